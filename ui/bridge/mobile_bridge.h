#pragma once

#include "channel/command_registry.h"
#include "ui/bridge/host_bridge.h"
#include "ui/bridge/platform_services.h"

namespace tavrin::bridge {

// The variant of a mobile host: documents reached through content URIs and the
// "plugin:cadhost|…" commands, plus the host's file service for the cached copies.
// `services` and `registry` must outlive the bridge and every reply it has asked for.
class MobileBridge final : public HostBridge {
 public:
  MobileBridge(PlatformServices& services, channel::CommandRegistry& registry)
      : m_services(services), m_registry(registry) {}

  [[nodiscard]] std::string_view kind() const override { return "mobile"; }
  void openFileDialog(Reply<std::optional<OpenedFile>> done) override;
  void readFile(std::string locator, Reply<OpenedFile> done) override;
  Unsubscribe onFileDrop(DropCallback callback) override;
  void startupFiles(std::move_only_function<void(std::vector<std::string>)> done) override;
  Unsubscribe onOpenRequest(std::function<void()> callback) override;
  void forget(std::string locator) override;
  void saveFile(std::string name, std::string mime, Bytes bytes,
                std::optional<std::string> drawingLocator,
                Reply<std::optional<std::string>> done) override;
  void setFullscreen(bool on, Reply<void> done) override;
  void isFullscreen(Reply<bool> done) override;
  [[nodiscard]] bool offersPrintPdf() const override { return true; }
  void printPdf(std::string name, Bytes bytes, PaperChoice paper, Reply<void> done) override;

 private:
  // The content-URI route: a private copy made by the host, read through the file service.
  void readThroughCache(std::string uri, Reply<OpenedFile> done);
  // "prepare_export" then the bytes written to the path it gives; the path.
  void writeForExport(const std::string& name, Bytes bytes, Reply<std::string> done);

  PlatformServices& m_services;
  channel::CommandRegistry& m_registry;
};

}  // namespace tavrin::bridge
