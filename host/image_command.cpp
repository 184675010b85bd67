#include "host/image_command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "export/atomic_file.h"
#include "export/export_worker.h"
#include "export/gif_encoder.h"
#include "host/cli/drawing_input.h"
#include "host/cli/embedded_preview.h"
#include "host/cli/error_text.h"
#include "host/cli/event_loop.h"
#include "host/cli/info_command.h"
#include "host/cli/output_file.h"
#include "viewer/image_encoding.h"
#include "viewer/image_render.h"

namespace tavrin::host {

namespace {

constexpr std::int64_t kDefaultThumbnailSize = 256;
// File managers run the thumbnailer unattended on any file they show, downloads included.
constexpr unsigned kThumbnailSeconds = 10;
// The operand is widened first because 4 << 30 is 4294967296, more than a 32-bit int can hold.
constexpr rlim_t kThumbnailBytes = rlim_t{4} << 30;

int exportFailed(std::ostream& err, const std::string& detail) {
  err << cli::errorLine(exporting::ExportError{exporting::ExportErrorCode::failed, detail});
  return cli::kExitExportError;
}

viewer::ImageRenderRequest imageRequest(const exporting::RasterPlan& raster) {
  viewer::ImageRenderRequest request;
  request.range = raster.range;
  request.width = static_cast<int>(raster.size.width);
  request.height = static_cast<int>(raster.size.height);
  request.pxPerMm = raster.size.pxPerMm;
  request.theme = raster.theme;
  request.mono = raster.mono;
  request.lineweights = raster.lineweights;
  return request;
}

// GIF in the export worker, as the window does it; PNG and JPEG here.
std::expected<exporting::Bytes, std::string> encode(viewer::RgbaImage image,
                                                    std::string_view format) {
  // The quality applies to "jpg" only; other formats here pass -1.
  if (format != "gif") {
    const QImage view = viewer::asQImage(image);
    return viewer::encodeImage(view, format, format == "jpg" ? viewer::kJpegExportQuality : -1);
  }
  // The order of these three matters. Locals are destroyed in reverse, so the job goes first,
  // while the loop and the outcome that its callbacks refer to still exist.
  cli::EventLoop loop;
  std::optional<exporting::ExportOutcome> outcome;
  exporting::ExportJob job(
      [image = std::move(image)](const exporting::WorkProgress&) {
        return exporting::encodeGif(image.pixels, image.width, image.height);
      },
      [&loop](std::move_only_function<void()> task) { loop.post(std::move(task)); }, {},
      [&](exporting::ExportOutcome result) {
        // The result is stored before the loop is told to quit, because the code after run() reads
        // it straight away.
        outcome = std::move(result);
        loop.quit();
      });
  loop.run();
  // There are two layers to check: no outcome means the loop ended without a result, while an
  // outcome can itself hold the encoder's error.
  if (!outcome) return std::unexpected(std::string("export worker"));
  if (!*outcome) return std::unexpected(outcome->error().message());
  return std::move(**outcome);
}

enum class Write : std::uint8_t { Atomically, InPlace };

int renderAndWrite(const cli::PreparedExport& prepared, const exporting::RasterPlan& raster,
                   std::string_view format, Write how, std::ostream& out, std::ostream& err,
                   cli::ProgressBar* bar) {
  viewer::ImageRenderRequest request = imageRequest(raster);
  if (bar) request.onProgress = [bar](double fraction) { bar->show("render", fraction); };
  viewer::ImageSource source{prepared.scene, prepared.plan.layoutIndex,
                             viewer::LayerSet(prepared.hidden.begin(), prepared.hidden.end())};
  auto image = viewer::renderImageNow(std::move(source), std::move(request));
  if (!image) {
    if (bar) bar->clear();
    return exportFailed(err, image.error());
  }
  if (bar) bar->show("encode", 0);
  auto bytes = encode(std::move(*image), format);
  if (bar) bar->clear();
  if (!bytes) return exportFailed(err, bytes.error());
  if (how == Write::Atomically) return cli::deliverExport(prepared, *bytes, out, err);
  if (auto written = cli::writeFileInPlace(prepared.target, *bytes); !written) {
    err << cli::errorLine(written.error());
    return cli::kExitExportError;
  }
  out << prepared.target << '\n';
  return cli::kExitOk;
}

// The thumbnail from the drawing's embedded preview: scaled down with smooth filtering to
// the asked size and written in place. None when there is no usable preview (absent,
// damaged, smaller than asked), so that the drawing is rendered instead.
std::optional<int> fromPreview(const cli::ExportArguments& arguments, std::ostream& out,
                               std::ostream& err) {
  const auto bytes = cli::readDrawing(arguments.drawing);
  if (!bytes) return std::nullopt;  // the render path reports it
  const std::optional<cli::EmbeddedPreview> preview = cli::findEmbeddedPreview(*bytes);
  const std::int64_t size = arguments.options.longSide;
  if (!preview || std::max(preview->width, preview->height) < size) return std::nullopt;
  QImage picture = QImage::fromData(preview->image.data(), static_cast<int>(preview->image.size()),
                                    preview->format == cli::PreviewFormat::png ? "PNG" : "BMP");
  if (picture.isNull()) return std::nullopt;
  const int side = static_cast<int>(size);
  if (std::max(picture.width(), picture.height()) > side) {
    picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  picture = picture.convertToFormat(QImage::Format_RGB888);
  const std::string_view format = arguments.options.format;
  const auto encoded =
      viewer::encodeImage(picture, format, format == "jpg" ? viewer::kJpegExportQuality : -1);
  if (!encoded) return std::nullopt;
  if (auto written = cli::writeFileInPlace(arguments.output, *encoded); !written) {
    err << cli::errorLine(written.error());
    return cli::kExitExportError;
  }
  out << arguments.output << '\n';
  return cli::kExitOk;
}

}  // namespace

int runImageExport(const cli::ExportArguments& arguments, std::ostream& out, std::ostream& err,
                   bool progressBar) {
  // Qt's image writers find their plugins through the application object; it needs no
  // display, unlike a GUI application.
  int argc = 1;
  char name[] = "tavrin";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const auto write = [](const cli::PreparedExport& prepared, std::ostream& written,
                        std::ostream& says, cli::ProgressBar* bar) {
    const exporting::RasterPlan raster = exporting::rasterPlan(prepared.plan, prepared.options);
    return renderAndWrite(prepared, raster, prepared.options.format, Write::Atomically, written,
                          says, bar);
  };
  return cli::runExports(arguments, write, out, err, progressBar);
}

int runThumbnail(const cli::ParsedArguments& parsed, std::ostream& out, std::ostream& err) {
  cli::ExportArguments arguments;
  arguments.drawing = parsed.operands.at(0);
  arguments.output = parsed.operands.at(1);
  std::string lowered = arguments.output;
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const bool jpeg = lowered.ends_with(".jpg") || lowered.ends_with(".jpeg");
  if (!jpeg && !lowered.ends_with(".png")) {
    err << cli::usageError(*parsed.command, "výstup musí končit .png nebo .jpg");
    return cli::kExitUsage;
  }
  arguments.options.format = jpeg ? "jpg" : "png";
  arguments.options.longSide = parsed.number("--size").value_or(kDefaultThumbnailSize);

  // A drawing that takes too long or too much memory ends the process by signal; the
  // output is opened only once the picture is encoded, so it is left as it was.
  ::alarm(kThumbnailSeconds);
#if !defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's shadow memory would count against the limit.
  const rlimit memory{kThumbnailBytes, kThumbnailBytes};
  ::setrlimit(RLIMIT_DATA, &memory);
#endif

  int appArgc = 1;
  char name[] = "tavrin";
  char* appArgv[] = {name, nullptr};
  QCoreApplication app(appArgc, appArgv);
  // The drawing's own preview, when it is at least as large as asked, costs only the read.
  if (!parsed.has("--render") && arguments.drawing != cli::kStandardInput) {
    if (auto used = fromPreview(arguments, out, err)) {
      ::alarm(0);
      return *used;
    }
  }
  auto prepared = cli::prepareExport(arguments, err, nullptr);
  if (!prepared) return prepared.error();
  const exporting::RasterPlan raster = exporting::rasterPlan(prepared->plan, arguments.options);
  // In place: a file manager's thumbnail cache makes the output file itself and reads the
  // picture back through the descriptor it holds, which a rename would leave empty.
  const int status = renderAndWrite(*prepared, raster, arguments.options.format, Write::InPlace,
                                    out, err, nullptr);
  // The picture is written: tearing down GL and Qt must not turn it into a failure that
  // tells the file manager there is no thumbnail.
  ::alarm(0);
  return status;
}

}  // namespace tavrin::host
