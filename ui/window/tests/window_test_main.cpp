#include <gtest/gtest.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <cstdlib>
#include <memory>

#include "viewer/viewer.h"

// The window tests need a display (ctest runs them inside xvfb-run); without one the
// application object is not made and they skip.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    QSurfaceFormat::setDefaultFormat(tavrin::viewer::Viewer::surfaceFormat());
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
