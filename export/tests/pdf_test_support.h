#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_plan.h"
#include "scene/scene.h"

// Helpers of the PDF tests: outside tools (qpdf, pdfinfo, pdftoppm) read the files, so
// that the checks do not trust our own writer's idea of the format.
namespace tavrin::exporting::testing {

struct ToolRun {
  int status = -1;
  std::string output;
};

// Runs a command through the shell, stdout and stderr together.
ToolRun runTool(const std::string& command);
bool haveTool(const std::string& name);

// A scratch folder removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] const std::string& path() const { return m_path; }
  [[nodiscard]] std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

void writeBytes(const std::string& path, const Bytes& bytes);

// A Python that has PIL (Debian's python3-pil), as a shell command; empty when there is
// none. PIL decodes the images, independently of our encoders and of Qt.
std::string pilPython();

// The decompressed content stream of a file this writer made (zlib, not our code).
std::string inflateContent(const Bytes& pdf);

// An RGB raster of a page, from pdftoppm.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                3];
  }
  // The darkest pixel's largest channel within `r` pixels of (x, y): ink near a point.
  [[nodiscard]] int darkestNear(int x, int y, int r) const;
  [[nodiscard]] bool isInk(int x, int y) const {
    return at(x, y)[0] + at(x, y)[1] + at(x, y)[2] < 600;
  }
};

// Rasterises page 1 at `dpi`; an empty raster when pdftoppm fails.
Raster rasterise(const std::string& pdfPath, int dpi);

// Colour bytes for the batch arrays.
inline void addColour(std::vector<std::uint8_t>& out, std::uint32_t rgb, int vertices,
                      bool foreground = false) {
  for (int i = 0; i < vertices; ++i) {
    out.push_back(static_cast<std::uint8_t>(rgb >> 16));
    out.push_back(static_cast<std::uint8_t>(rgb >> 8));
    out.push_back(static_cast<std::uint8_t>(rgb));
    out.push_back(foreground ? 0 : 255);
  }
}

void addLine(scene::Batch& b, float x0, float y0, float x1, float y1, std::uint32_t rgb,
             bool foreground = false);
void addWide(scene::Batch& b, float x0, float y0, float x1, float y1, float widthMm,
             std::uint32_t rgb, bool foreground = false);
void addTriangle(scene::Batch& b, float x0, float y0, float x1, float y1, float x2, float y2,
                 std::uint32_t rgb);

}  // namespace tavrin::exporting::testing
