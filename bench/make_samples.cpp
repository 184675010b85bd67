#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/sample_drawings.h"

// Writes the sample drawings and their manifest into a folder at build time:
//   tavrin_make_samples OUT_DIR
namespace {

// Through a temporary file, so that an interrupted build never leaves a torn sample that
// a later build would take for finished.
bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: tavrin_make_samples OUT_DIR\n", stderr);
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto samples = tavrin::bench::sampleDrawings();
  for (const auto& sample : samples) {
    if (!writeFile(folder / sample.file, sample.bytes)) {
      std::fprintf(stderr, "tavrin_make_samples: cannot write %s\n", sample.file.c_str());
      return 1;
    }
  }
  if (!writeFile(folder / "index.json", tavrin::bench::sampleManifest(samples))) {
    std::fputs("tavrin_make_samples: cannot write index.json\n", stderr);
    return 1;
  }
  return 0;
}
