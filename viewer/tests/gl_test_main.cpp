#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "gl_test_support.h"
#include "viewer/viewer.h"

// The application object exists only with a display; without one every GL test skips (and
// fails on CI).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  if (tavrin::viewer::test::haveDisplay()) {
    QSurfaceFormat::setDefaultFormat(tavrin::viewer::Viewer::surfaceFormat());
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
