/*
 * Supplies what the export tests share: running shell tools and collecting their output, scratch
 * folders, unpacking a PDF's content stream, rasterising a page, and filling scene batches. The
 * usual path is to fill a batch, write the resulting bytes into a ScratchDir and hand that path to
 * a tool. Tool and parse failures come back as values, such as a status of -1 or an empty raster,
 * so callers have to check them.
 */
#include "export/tests/pdf_test_support.h"

#include <unistd.h>
#include <zlib.h>

#include <sys/wait.h>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin::exporting::testing {

ToolRun runTool(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    run.output.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  // A tool ended by a signal has no exit code, so it reports -1, the same as a pipe that could not
  // be opened.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool haveTool(const std::string& name) {
  return runTool("command -v " + name + " >/dev/null").status == 0;
}

std::string pilPython() {
  // The system's Python first: another one earlier on the PATH may lack Debian's PIL.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (runTool(std::string(python) + " -c 'import PIL.Image'").status == 0) return python;
  }
  return {};
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at the same time, and the counter separates
  // folders within one.
  m_path = (std::filesystem::temp_directory_path() /
            ("tavrin-export-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
               .string();
  std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string inflateContent(const Bytes& pdf) {
  const std::string text(pdf.begin(), pdf.end());
  // When the marker is missing, npos + 7 wraps round to 6, which the `start < 7` check below
  // catches.
  const std::size_t start = text.find("stream\n") + 7;
  const std::size_t end = text.rfind("\nendstream");
  if (start < 7 || end == std::string::npos || end < start) return {};
  std::string out;
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(pdf.data() + start);
  z.avail_in = static_cast<uInt>(end - start);
  std::array<char, 1 << 16> buffer{};
  int rc = Z_OK;
  // Inflates in pieces of 64 KiB until the stream ends or an error breaks the loop; only a proper
  // end counts as success.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = buffer.size();
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string("<damaged stream>");
}

int Raster::darkestNear(int x, int y, int r) const {
  // The sum of three white channels, 765, is the result when no pixel in the square is darker or
  // none lies inside the raster.
  int best = 255 * 3;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= width || py >= height) continue;
      const std::uint8_t* p = at(px, py);
      best = std::min(best, p[0] + p[1] + p[2]);
    }
  }
  return best;
}

Raster rasterise(const std::string& pdfPath, int dpi) {
  Raster r;
  const std::string base = pdfPath + ".r" + std::to_string(dpi);
  const ToolRun run = runTool("pdftoppm -r " + std::to_string(dpi) + " -singlefile '" + pdfPath +
                              "' '" + base + "'");
  if (run.status != 0) return r;
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  // Exactly one whitespace byte separates the PPM header from the pixels. Skipping more could
  // swallow pixel bytes that look like spaces.
  in.get();
  if (magic != "P6" || max != 255 || r.width <= 0 || r.height <= 0) return {};
  r.rgb.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3);
  in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  return r;
}

void addLine(scene::Batch& b, float x0, float y0, float x1, float y1, std::uint32_t rgb,
             bool foreground) {
  b.lines.insert(b.lines.end(), {x0, y0, x1, y1});
  // Thin lines carry a colour per end point, hence 2; a wide line has one per segment and a
  // triangle one per corner. The counts must match the coordinates added.
  addColour(b.lineColors, rgb, 2, foreground);
}

void addWide(scene::Batch& b, float x0, float y0, float x1, float y1, float widthMm,
             std::uint32_t rgb, bool foreground) {
  b.wide.insert(b.wide.end(), {x0, y0, x1, y1});
  b.wideWidths.push_back(widthMm);
  addColour(b.wideColors, rgb, 1, foreground);
}

void addTriangle(scene::Batch& b, float x0, float y0, float x1, float y1, float x2, float y2,
                 std::uint32_t rgb) {
  b.fills.insert(b.fills.end(), {x0, y0, x1, y1, x2, y2});
  addColour(b.fillColors, rgb, 3);
}

}  // namespace tavrin::exporting::testing
