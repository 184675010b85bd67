/*
 * Turns command-line options into a generated DXF drawing on disk and prints its size, entity
 * counts and writing time. Options are parsed and checked first, then control splits: the plain
 * variant goes through its own writer and returns, while the full generator feeds a text sink and,
 * if asked, a binary sink in a single pass. Both paths close their sinks before flushing the
 * underlying files, and they report success only when both steps worked. The exit code is 0 on
 * success or help and 1 on any failure.
 */
#include "bench/dxf_gen.h"
#include "bench/plain_gen.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

using tavrin::bench::ByteSink;
using tavrin::bench::GenOptions;

// Callers pass data() to C functions that need a terminating zero. That works because the view
// covers a whole string literal.
constexpr std::string_view kUsage =
    "Usage: tavrin_gen_dxf --size-mb N --out FILE.dxf [--binary-out FILE.dxf] [--seed N]\n"
    "                      [--plain]\n"
    "  Writes an AutoCAD 2000 drawing of about N MiB (fractions allowed) as text DXF and,\n"
    "  with --binary-out, the same drawing as binary DXF. The same seed gives the same files.\n"
    "  --plain writes only lines, arcs, circles, polylines, texts and insertions on\n"
    "  continuous layers (text DXF only).\n";

// The result of fclose is dropped here, so write errors have to be caught by an explicit fflush
// before the handle goes out of scope.
struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Succeeds only if the whole text is one number. For "12x", from_chars stops at the x, the end
// pointers differ and the result is false; empty text fails through the error code.
template <typename T>
bool parseArg(std::string_view text, T& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Returns the process exit code. The file stays owned by the caller, which closes it.
int writePlain(const GenOptions& options, std::FILE* file, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  ByteSink sink(file);
  const auto stats = tavrin::bench::generatePlainDrawing({options.targetBytes, options.seed}, sink);
  if (!sink.close() || std::fflush(file) != 0) {
    std::fputs("tavrin_gen_dxf: writing failed\n", stderr);
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu bytes, %llu tags, %llu entities\nwritten in %.2f s\n", path.c_str(),
              static_cast<unsigned long long>(stats.bytes),
              static_cast<unsigned long long>(stats.tags),
              static_cast<unsigned long long>(stats.entities), seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double sizeMb = 0;
  std::string textPath;
  std::string binaryPath;
  GenOptions options;
  bool plain = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    }
    if (arg == "--plain") {
      plain = true;
      continue;
    }
    // Help and --plain were handled above, so whatever reaches this point must be followed by a
    // value, even an unknown option.
    if (!hasValue) {
      std::fprintf(stderr, "tavrin_gen_dxf: %s needs a value\n%s", argv[i], kUsage.data());
      return 1;
    }
    // Steps over the value, which is why the error message below finds the option at argv[i - 1]
    // and its value at argv[i].
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--size-mb") {
      ok = parseArg(value, sizeMb) && sizeMb > 0;
    } else if (arg == "--out") {
      textPath = value;
    } else if (arg == "--binary-out") {
      binaryPath = value;
    } else if (arg == "--seed") {
      ok = parseArg(value, options.seed);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "tavrin_gen_dxf: bad argument %s %s\n%s", argv[i - 1], argv[i],
                   kUsage.data());
      return 1;
    }
  }
  // sizeMb still holds its initial 0 when --size-mb was not given, so this catches both missing
  // required options.
  if (sizeMb <= 0 || textPath.empty()) {
    std::fputs(kUsage.data(), stderr);
    return 1;
  }
  // Fractions survive until this cast: 1.5 becomes 1572864 bytes.
  options.targetBytes = static_cast<std::uint64_t>(sizeMb * 1024.0 * 1024.0);

  const File textFile(std::fopen(textPath.c_str(), "wb"));
  if (!textFile) {
    std::perror(textPath.c_str());
    return 1;
  }
  File binaryFile;
  if (plain && !binaryPath.empty()) {
    std::fputs("tavrin_gen_dxf: --plain writes text DXF only\n", stderr);
    return 1;
  }
  if (plain) return writePlain(options, textFile.get(), textPath);
  if (!binaryPath.empty()) {
    binaryFile.reset(std::fopen(binaryPath.c_str(), "wb"));
    if (!binaryFile) {
      std::perror(binaryPath.c_str());
      return 1;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  ByteSink textSink(textFile.get());
  std::unique_ptr<ByteSink> binarySink;
  // Stays null without --binary-out, and the generator then receives a null second sink.
  if (binaryFile) binarySink = std::make_unique<ByteSink>(binaryFile.get());
  const auto stats = tavrin::bench::generateDrawing(options, textSink, binarySink.get());
  bool ok = textSink.close();
  // close() stands on the left of && so that the binary sink is closed even when the text sink has
  // already failed.
  if (binarySink) ok = binarySink->close() && ok;
  // Pushes out what stdio still buffers, so that a full disk shows up here and the time measured
  // below includes the flush.
  if (std::fflush(textFile.get()) != 0) ok = false;
  if (binaryFile && std::fflush(binaryFile.get()) != 0) ok = false;
  if (!ok) {
    std::fputs("tavrin_gen_dxf: writing failed\n", stderr);
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The generator counts entities per type; the report needs only their sum.
  std::size_t model = 0;
  for (const auto& [type, count] : stats.modelEntities) model += count;
  std::printf("%s: %llu bytes, %llu tags, %zu model-space entities, %zu layers, %zu blocks\n",
              textPath.c_str(), static_cast<unsigned long long>(stats.textBytes),
              static_cast<unsigned long long>(stats.tagCount), model, stats.layerCount,
              stats.blockCount);
  if (binarySink) {
    std::printf("%s: %llu bytes\n", binaryPath.c_str(),
                static_cast<unsigned long long>(stats.binaryBytes));
  }
  std::printf("written in %.2f s\n", seconds);
  return 0;
}
