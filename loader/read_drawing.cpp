/*
 * Sends a file's bytes to the reader for their format: DXF to readDxf, DWG to the caller's
 * converter. A detection error is returned unchanged, and the DWG version is checked before the
 * converter, so an unsupported version is reported as such even when there is no converter.
 */
#include "loader/read_drawing.h"

#include <utility>

#include "loader/format.h"

namespace tavrin::loader {

namespace {

// Tag reading takes the first 40 % of the reading progress, section parsing the rest.
StageProgress mapProgress(const StageProgress& progress) {
  if (!progress) return {};
  // Holds `progress` by reference, so the returned function must not outlive it. Halfway through
  // "tokenize" reports 0.2, halfway through any other stage 0.7.
  return [&progress](double f, std::string_view stage) {
    progress(stage == "tokenize" ? 0.4 * f : 0.4 + 0.6 * f, {});
  };
}

}  // namespace

LoadResult<Drawing> readDrawing(Bytes bytes, std::string_view fileName,
                                const StageProgress& progress, const DwgConverter* converter,
                                ReadStats* stats, const ReadOptions& options) {
  auto format = detectFormat(bytes, fileName);
  if (!format) return std::unexpected(format.error());
  const StageProgress mapped = mapProgress(progress);

  if (*format == "DWG") {
    const std::string version(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 6));
    if (!isSupportedDwgVersion(version)) {
      return loadFailure(LoadErrorCode::unsupportedDwgVersion, versionDisplayName(version));
    }
    if (converter == nullptr || !*converter) {
      return loadFailure(LoadErrorCode::dwgNotAvailable, versionDisplayName(version));
    }
    if (progress) progress(0, "convert");
    auto drawing = (*converter)(bytes);
    if (drawing) drawing->format = "DWG";
    return drawing;
  }
  return readDxf(std::move(bytes), mapped, stats, options);
}

}  // namespace tavrin::loader
