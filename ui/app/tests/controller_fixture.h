#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "ui/app/app_controller.h"
#include "ui/app/tests/fakes.h"

namespace tavrin::app::testing {

// A started controller over the fakes, for tests of one flow on an open drawing; open()
// loads a drawing as the user opening "plan.dxf" would.
class ControllerTest : public ::testing::Test {
 protected:
  FakeBridge bridge;
  FakeLoader loader;
  MemoryStore store;
  FakeScheduler scheduler;
  FakeViewer viewer;
  std::unique_ptr<AppController> controller;

  void SetUp() override {
    controller = std::make_unique<AppController>(
        AppServices{bridge, loader, store, scheduler, nullptr, [] { return std::int64_t{0}; },
                    [](std::string_view) {}});
    controller->start(viewer, nullptr);
  }
  void open(scene::Scene s) {
    controller->openFile({"plan.dxf", "/v/plan.dxf", {1}});
    loader.succeed(loader.requests.size() - 1, std::move(s));
    scheduler.frame();
  }
  const AppState& state() const { return controller->state(); }
};

}  // namespace tavrin::app::testing
