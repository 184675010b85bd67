#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/prerequisites.h"

// `tavrin export` to images and `tavrin thumbnail`, run as processes with no display server
// at all, checked by decoders other than ours and against the window's own picture.
namespace tavrin::host {
namespace {

namespace fs = std::filesystem;

// The limit for one child process, Python included, not for a whole test.
constexpr int kDeadlineMs = 120000;

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

Outcome runTavrin(const QStringList& args, bool display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!display) {
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
  }
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProgram(TAVRIN_EXECUTABLE);
  p.setArguments(args);
  p.start();
  Outcome r;
  if (!p.waitForFinished(kDeadlineMs)) return r;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// PIL's reading of a file: "FORMAT WIDTH HEIGHT MODE", or empty without PIL.
std::string identify(const std::string& path) {
  // The system Python comes first because a distribution's PIL package belongs to it, while the
  // one on PATH may be another installation. The file's path travels as an argument, not inside
  // the script, so it needs no quoting.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    QProcess p;
    p.start(python, {"-c",
                     "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                     "print(im.format, im.size[0], im.size[1], im.mode)",
                     QString::fromStdString(path)});
    if (p.waitForFinished(kDeadlineMs) && p.exitCode() == 0) {
      return p.readAllStandardOutput().trimmed().toStdString();
    }
  }
  return {};
}

// Tries the same interpreters as identify(), so a missing PIL shows up as an unmet prerequisite
// and not as an empty description.
bool havePil() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    QProcess p;
    p.start(python, {"-c", "import PIL.Image"});
    if (p.waitForFinished(kDeadlineMs) && p.exitStatus() == QProcess::NormalExit &&
        p.exitCode() == 0) {
      return true;
    }
  }
  return false;
}

class ImageCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("tavrin-image-" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  // The folder's name has no test name in it, so tests in one process use the same one in turn.
  // Removing it matters: the first test writes t.png, and the failure test expects none.
  void TearDown() override { fs::remove_all(m_folder); }
  [[nodiscard]] std::string file(const std::string& name) const {
    return (m_folder / name).string();
  }

  fs::path m_folder;
};

TEST_F(ImageCommandTest, ExportsAndThumbnailsWithoutADisplayLikeTheWindowDrawsThem) {
  const std::string drawing = std::string(TAVRIN_CORPUS_DIR) + "/dxf/example_2000.dxf";
  TAVRIN_REQUIRE(fs::exists(drawing), "the corpus drawing " + drawing);
  TAVRIN_REQUIRE(havePil(), "Python with PIL (python3-pil)");
  const QString d = QString::fromStdString(drawing);

  struct Case {
    const char* name;
    QStringList args;
    std::string output;
    std::string expected;  // as PIL reports it
  };
  const Case cases[] = {
      {"png",
       {"export", d, "-o", QString::fromStdString(file("a.png")), "--long-side", "1000"},
       file("a.png"),
       "PNG 1000 807 RGB"},
      {"jpeg",
       {"export", d, "-o", QString::fromStdString(file("a.jpg")), "--dark", "--mono"},
       file("a.jpg"),
       "JPEG 4000 3227 RGB"},
      {"gif capped at 4000",
       {"export", d, "-o", QString::fromStdString(file("a.gif")), "--long-side", "8000"},
       file("a.gif"),
       "GIF 4000 3227 P"},
      {"thumbnail",
       {"thumbnail", d, QString::fromStdString(file("t.png")), "--size", "256"},
       file("t.png"),
       "PNG 256 207 RGB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = runTavrin(c.args, false);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(identify(c.output), c.expected);
  }

  // The window draws the same range through Qt's context; the headless picture matches it.
  TAVRIN_REQUIRE(std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"), "a display");
  const Outcome windowed = runTavrin(
      {"view", d, "--image", QString::fromStdString(file("w.png")), "--long-side", "1000"}, true);
  ASSERT_EQ(windowed.status, 0) << windowed.err.toStdString();
  const QImage headless(QString::fromStdString(file("a.png")));
  const QImage window(QString::fromStdString(file("w.png")));
  ASSERT_EQ(headless.size(), window.size());
  int differing = 0;
  int ink = 0;
  for (int y = 0; y < headless.height(); ++y) {
    for (int x = 0; x < headless.width(); ++x) {
      const QRgb a = headless.pixel(x, y);
      const QRgb b = window.pixel(x, y);
      // Light colours are drawn in their own hue, only as dark as legibility asks (this
      // drawing is cyan): ink is what stands clearly off the white paper.
      ink += qGray(a) < 200 ? 1 : 0;
      if (std::abs(qGray(a) - qGray(b)) > 40) ++differing;
    }
  }
  EXPECT_GT(ink, 1000) << "the drawing is in the picture";
  EXPECT_LE(differing, headless.width() * headless.height() / 1000);
}

// A DWG and its DXF twin make the same picture: colours from the layer table included, which
// entity counts alone do not show.
TEST_F(ImageCommandTest, DwgPicturesMatchTheirDxfTwins) {
  const std::string corpus = TAVRIN_CORPUS_DIR;
  TAVRIN_REQUIRE(fs::exists(corpus + "/dwg/example_2018.dwg"), "the drawing corpus");
  struct Twin {
    const char* dwg;
    const char* dxf;
  };
  // R13 keeps hatches and multileaders as insertions of anonymous blocks of lines, which
  // the picture shows as the twin does; R14's layer names differ only in case.
  const Twin twins[] = {
      {"example_r13.dwg", "example_2000.dxf"},  {"example_r14.dwg", "example_2000.dxf"},
      {"example_2000.dwg", "example_2000.dxf"}, {"example_2004.dwg", "example_2000.dxf"},
      {"example_2007.dwg", "example_2018.dxf"}, {"example_2010.dwg", "example_2018.dxf"},
      {"example_2013.dwg", "example_2018.dxf"}, {"example_2018.dwg", "example_2018.dxf"},
  };
  if (!TAVRIN_WITH_DWG) {
    // A build without LibreDWG names the reason for every DWG instead of drawing it.
    for (const Twin& twin : twins) {
      SCOPED_TRACE(twin.dwg);
      const Outcome r =
          runTavrin({"info", QString::fromStdString(corpus + "/dwg/" + twin.dwg)}, false);
      EXPECT_NE(r.status, 0);
      EXPECT_TRUE(r.out.contains("\"dwgNotAvailable\"")) << r.out.toStdString();
    }
    return;
  }
  for (const Twin& twin : twins) {
    SCOPED_TRACE(twin.dwg);
    const QString fromDwg = QString::fromStdString(file("dwg.png"));
    const QString fromDxf = QString::fromStdString(file("dxf.png"));
    for (const auto& [drawing, out] : {std::pair{corpus + "/dwg/" + twin.dwg, fromDwg},
                                       std::pair{corpus + "/dxf/" + twin.dxf, fromDxf}}) {
      const Outcome r = runTavrin(
          {"export", QString::fromStdString(drawing), "-o", out, "--long-side", "1000"}, false);
      ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const QImage a(fromDwg);
    const QImage b(fromDxf);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    int ink = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        ink += a.pixel(x, y) != a.pixel(0, 0) ? 1 : 0;
        differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 1000) << "the drawing is in the picture";
    EXPECT_LE(differing, a.width() * a.height() / 1000);
  }
}

// A thumbnail cache (Xfce's tumbler) makes the output file with mkstemp, runs the command
// and reads the picture through the descriptor it kept: the file must be written where it
// is, not replaced by another one under its name.
TEST_F(ImageCommandTest, ThumbnailLandsInTheFileTheCallerHoldsOpen) {
  const std::string drawing = std::string(TAVRIN_CORPUS_DIR) + "/dxf/example_2000.dxf";
  TAVRIN_REQUIRE(fs::exists(drawing), "the corpus drawing " + drawing);
  struct Case {
    const char* name;
    const char* suffix;
    const char* format;
  };
  const Case cases[] = {{"png", ".png", "PNG"}, {"jpeg", ".jpg", "JPG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(std::string("tumbler-XXXXXX") + c.suffix);
    const int fd = ::mkstemps(path.data(), static_cast<int>(std::strlen(c.suffix)));
    ASSERT_GE(fd, 0);
    // Whatever was there before is replaced whole, not merely overwritten at the front.
    ASSERT_EQ(::write(fd, std::string(1 << 20, 'x').data(), 1 << 20), 1 << 20);
    const Outcome r = runTavrin({"thumbnail", QString::fromStdString(drawing),
                                 QString::fromStdString(path), "--size", "128"},
                                false);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QByteArray bytes;
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    char buffer[1 << 16];
    for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(fd);
    const QImage picture = QImage::fromData(bytes, c.format);
    ASSERT_FALSE(picture.isNull()) << bytes.size() << " bytes through the descriptor";
    EXPECT_EQ(std::max(picture.width(), picture.height()), 128);
  }
}

// A drawing that carries a preview at least as large as asked gives it, scaled down, for
// the cost of the read; a larger size or --render draws the drawing. The DWG's own preview
// has a black background, the rendering a white one.
TEST_F(ImageCommandTest, ThumbnailUsesTheDrawingsOwnPreviewWhenLargeEnough) {
  const std::string drawing = std::string(TAVRIN_CORPUS_DIR) + "/dwg/example_2007.dwg";
  TAVRIN_REQUIRE(fs::exists(drawing), "the corpus drawing " + drawing);
  struct Case {
    const char* name;
    QStringList extra;
    int longSide;
    bool preview;
  };
  const Case cases[] = {
      {"preview scaled down", {"--size", "256"}, 256, true},
      {"preview at its own size", {"--size", "672"}, 672, true},
      {"larger than the preview", {"--size", "700"}, 700, false},
      {"rendering forced", {"--size", "256", "--render"}, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = QString::fromStdString(file("p.png"));
    const Outcome r =
        runTavrin(QStringList{"thumbnail", QString::fromStdString(drawing), out} + c.extra, false);
    if (!c.preview && !TAVRIN_WITH_DWG) {
      // Drawing it needs LibreDWG, which a build without DWG lacks.
      EXPECT_NE(r.status, 0);
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage picture(out);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(std::max(picture.width(), picture.height()), c.longSide);
    EXPECT_EQ(qGray(picture.pixel(1, 1)) < 64, c.preview);
  }
}

TEST_F(ImageCommandTest, FailuresAreMessagesWithAStatusNotCrashes) {
  const QString missing = QString::fromStdString(file("chybí.dxf"));
  const Outcome unreadable =
      runTavrin({"thumbnail", missing, QString::fromStdString(file("t.png"))}, false);
  EXPECT_EQ(unreadable.status, 3) << unreadable.err.toStdString();
  const Outcome usage =
      runTavrin({"thumbnail", missing, QString::fromStdString(file("t.bmp"))}, false);
  EXPECT_EQ(usage.status, 1);
  EXPECT_FALSE(fs::exists(file("t.png")));
  EXPECT_FALSE(fs::exists(file("t.bmp")));
#if !defined(__SANITIZE_ADDRESS__)
  // The thumbnailer's memory cannot hold the load of a 1 GB drawing: refused by its size
  // before it is read (sparse, nothing is written). Under the address sanitizer the
  // thumbnailer runs without its memory limit (the shadow memory would count against it),
  // so there is no size to refuse by.
  const fs::path big = fs::path(file("velký.dxf"));
  std::ofstream(big).put('0');
  fs::resize_file(big, std::uintmax_t{1} << 30);
  const Outcome tooLarge = runTavrin(
      {"thumbnail", QString::fromStdString(big.string()), QString::fromStdString(file("t.png"))},
      false);
  EXPECT_EQ(tooLarge.status, 3) << tooLarge.err.toStdString();
  EXPECT_TRUE(tooLarge.err.contains("tooLarge")) << tooLarge.err.toStdString();
  EXPECT_FALSE(fs::exists(file("t.png")));
#endif
}

}  // namespace
}  // namespace tavrin::host
