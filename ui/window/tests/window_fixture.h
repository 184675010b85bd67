#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>

#include "fakes.h"
#include "testing/prerequisites.h"
#include "ui/app/app_controller.h"
#include "ui/window/main_window.h"

namespace tavrin::window::testing {

// The real main window over a controller with fake services, shown and active so that
// focus and keys behave as for a user.
class WindowFixture : public ::testing::Test {
 protected:
  app::testing::MemoryStore store;
  app::testing::FakeBridge bridge;
  app::testing::FakeLoader loader;
  app::testing::FakeScheduler scheduler;
  app::testing::FakeViewer viewer;
  app::testing::FakePointer pointer;
  std::unique_ptr<app::AppController> controller;
  std::unique_ptr<MainWindow> window;

  void SetUp() override { TAVRIN_REQUIRE(qApp, "a display (DISPLAY or WAYLAND_DISPLAY)"); }
  void TearDown() override {
    window.reset();
    controller.reset();
  }

  // A fresh window, as after a start of the program, over the same storage. `now` is the
  // controller's clock; `windowNow`, when given, the window's (for relative dates).
  void start(QSize size = {MainWindow::kWidth, MainWindow::kHeight}, std::int64_t now = 0,
             std::optional<std::int64_t> windowNow = std::nullopt) {
    window.reset();
    controller.reset();
    controller = std::make_unique<app::AppController>(app::AppServices{
        bridge, loader, store, scheduler, nullptr, [now] { return now; }, [](std::string_view) {}});
    window = std::make_unique<MainWindow>();
    if (windowNow) window->setClock([t = *windowNow] { return t; });
    window->resize(size);
    window->attach(*controller);
    controller->setOnChange([this] { window->render(controller->state()); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Focus follows only in the active window; the keyboard tests need it.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controller->start(viewer, &pointer);
    window->render(controller->state());
  }

  const app::AppState& state() const { return controller->state(); }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
  }
};

}  // namespace tavrin::window::testing
