// What the window and the exports build from a scene, without GL: the frame plan of each
// layout (viewport passes included), the tiles of its image, the export plan and the PDF
// content. The scene comes from whatever the DXF reader makes of the bytes; the view and
// the export options are picked by the input's last bytes, so the DXF seeds serve as they
// are.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/export_plan.h"
#include "export/pdf_writer.h"
#include "loader/read_drawing.h"
#include "scene/scene_builder.h"
#include "viewer/frame_plan.h"
#include "viewer/image_tiles.h"

namespace {

namespace sc = tavrin::scene;
namespace ex = tavrin::exporting;
namespace vw = tavrin::viewer;

constexpr const char* kPapers[] = {"A4", "A3", "A0", "layout"};
constexpr const char* kOrientations[] = {"auto", "portrait", "landscape"};

void planLayout(const std::shared_ptr<const sc::Scene>& scene, int index, std::uint8_t pick,
                std::uint8_t zoom) {
  const sc::SceneLayout& layout = scene->layouts[static_cast<std::size_t>(index)];
  const sc::SceneLayout* model = nullptr;
  for (const sc::SceneLayout& l : scene->layouts) {
    if (l.isModel) model = &l;
  }

  vw::FrameParams frame;
  frame.width = 1 + (pick % 7) * 300;
  frame.height = 1 + (zoom % 5) * 200;
  frame.pr = 1 + (pick & 1);
  if (layout.bounds) {
    const sc::Bounds& b = *layout.bounds;
    frame.view.cx = (b.minX + b.maxX) / 2 - layout.originX;
    frame.view.cy = (b.minY + b.maxY) / 2 - layout.originY;
    const double extent = b.maxX - b.minX;
    frame.view.scale = (extent > 0 ? frame.width / extent : 1) * (1 << (zoom % 16)) / 256;
  }
  (void)vw::planFrame(frame, layout, layout.isModel ? nullptr : model);

  ex::ExportOptions options;
  options.format = (pick & 2) ? "pdf" : "png";
  options.paper = kPapers[(pick >> 2) % 4];
  options.orientation = kOrientations[(zoom >> 4) % 3];
  options.mono = (pick & 16) != 0;
  options.lineweights = (pick & 32) == 0;
  options.range = (pick & 64) ? "view" : "extents";
  options.longSide = ex::kMinLongSide + (zoom * 31) % (ex::kMaxLongSide - ex::kMinLongSide);
  ex::ExportView view;
  view.scene = scene;
  view.layoutIndex = index;
  if (layout.bounds) view.visible = layout.bounds;
  if ((pick & 128) && !scene->layers.empty()) view.hidden.push_back(scene->layers[0].name);
  const auto plan = ex::planExport(view, options);
  if (!plan) return;
  if (options.format == "pdf") {
    const ex::PdfInput input = ex::pdfInput(*plan, options, "fuzz.pdf", view.hidden);
    (void)ex::buildPdf(input, {}, std::chrono::system_clock::time_point{});
    return;
  }
  const ex::RasterPlan raster = ex::rasterPlan(*plan, options);
  const auto width = static_cast<int>(raster.size.width);
  const auto height = static_cast<int>(raster.size.height);
  const std::vector<vw::ImageTile> tiles =
      vw::planTiles(width, height, vw::tileSize((zoom & 1) ? 4096 : 16384));
  for (std::size_t i = 0; i < tiles.size() && i < 16; ++i) {
    (void)vw::tileView(raster.range, width, height, tiles[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::loader::Bytes bytes(data, data + size);
  const auto drawing = tavrin::loader::readDrawing(std::move(bytes), "fuzz.dxf", {});
  if (!drawing) return 0;
  sc::SceneOptions options;
  // As in the scene harness: a tenth of the real budget reaches every place that stops at
  // a spent one, within libFuzzer's time limit under the sanitizers.
  options.workBudget = sc::kWorkBudget / 10;
  const auto scene = std::make_shared<const sc::Scene>(sc::buildScene(*drawing, options, 0));
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  const std::uint8_t zoom = size > 1 ? data[size - 2] : 0;
  const int layouts = static_cast<int>(std::min<std::size_t>(scene->layouts.size(), 4));
  for (int i = 0; i < layouts; ++i) planLayout(scene, i, pick, zoom);
  return 0;
}
