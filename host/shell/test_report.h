#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/app/app_state.h"
#include "ui/bridge/host_bridge.h"

namespace tavrin::window {
class MainWindow;
}

namespace tavrin::host {

// The developer option `--test-report FILE`: writes what the window shows as JSON lines,
// so that tests started as separate processes can see it. Events: "started" (the window
// is up and the instance listens; with the recent list), "handedOver" (a non-empty list taken with
// startupFiles), "progress" (the progress card entered a stage), "shown" (a drawing's
// first frame: the title, the name and whether the drawing area shows more than one
// colour) and "error" (the error dialog's texts as the window shows them). The last three
// save a picture of the window as FILE.N.png. After `exitAfter` "shown" and "error"
// events (0: never) the application quits. User-interface thread only.
class TestReport final : public QObject {
 public:
  TestReport(std::string file, int exitAfter, window::MainWindow& window);

  void started(const app::AppState& state);
  void handedOver(const std::vector<std::string>& files);
  // Called after the window has rendered the new state.
  void stateChanged(const app::AppState& state);

 private:
  void write(nlohmann::ordered_json event);
  void counted();
  void reportFrame(std::string name, std::optional<std::string> path);
  // The whole window as it looks now, saved beside the report; the picture's path.
  std::string screenshot();

  std::string m_file;
  std::ofstream m_out;
  int m_exitAfter;
  int m_count = 0;
  int m_pictures = 0;
  window::MainWindow& m_window;
  std::shared_ptr<const scene::Scene> m_lastScene;
  std::optional<app::OpenError> m_lastError;
  std::string m_lastStage;
};

// The desktop bridge with its hand-overs written to the test report.
class ReportingBridge final : public bridge::HostBridge {
 public:
  ReportingBridge(bridge::HostBridge& inner, TestReport& report)
      : m_inner(inner), m_report(report) {}

  [[nodiscard]] std::string_view kind() const override { return m_inner.kind(); }
  void openFileDialog(bridge::Reply<std::optional<bridge::OpenedFile>> done) override {
    m_inner.openFileDialog(std::move(done));
  }
  void readFile(std::string locator, bridge::Reply<bridge::OpenedFile> done) override {
    m_inner.readFile(std::move(locator), std::move(done));
  }
  bridge::Unsubscribe onFileDrop(DropCallback callback) override {
    return m_inner.onFileDrop(std::move(callback));
  }
  void startupFiles(std::move_only_function<void(std::vector<std::string>)> done) override {
    m_inner.startupFiles([this, done = std::move(done)](std::vector<std::string> files) mutable {
      if (!files.empty()) m_report.handedOver(files);
      done(std::move(files));
    });
  }
  bridge::Unsubscribe onOpenRequest(std::function<void()> callback) override {
    return m_inner.onOpenRequest(std::move(callback));
  }
  void forget(std::string locator) override { m_inner.forget(std::move(locator)); }
  void saveFile(std::string name, std::string mime, bridge::Bytes bytes,
                std::optional<std::string> drawingLocator,
                bridge::Reply<std::optional<std::string>> done) override {
    m_inner.saveFile(std::move(name), std::move(mime), std::move(bytes), std::move(drawingLocator),
                     std::move(done));
  }
  void setFullscreen(bool on, bridge::Reply<void> done) override {
    m_inner.setFullscreen(on, std::move(done));
  }
  void isFullscreen(bridge::Reply<bool> done) override { m_inner.isFullscreen(std::move(done)); }

 private:
  bridge::HostBridge& m_inner;
  TestReport& m_report;
};

}  // namespace tavrin::host
