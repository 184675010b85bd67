#pragma once

#include <optional>
#include <string>

#include "ui/bridge/host_bridge.h"
#include "ui/bridge/platform_services.h"

namespace tavrin::bridge {

// The variant without a host: files picked or dropped are read without a locator, web
// addresses are fetched, other locators are read as plain files, and saving writes into
// the user's download folder. `fileQuery` is the locator handed over at start, if any.
// `services` and `fetcher` must outlive the bridge and every reply it has asked for.
class WebBridge final : public HostBridge {
 public:
  WebBridge(PlatformServices& services, UrlFetcher& fetcher, std::string downloadFolder,
            std::optional<std::string> fileQuery = {})
      : m_services(services),
        m_fetcher(fetcher),
        m_downloadFolder(std::move(downloadFolder)),
        m_fileQuery(std::move(fileQuery)) {}

  [[nodiscard]] std::string_view kind() const override { return "web"; }
  void openFileDialog(Reply<std::optional<OpenedFile>> done) override;
  void readFile(std::string locator, Reply<OpenedFile> done) override;
  Unsubscribe onFileDrop(DropCallback callback) override;
  void startupFiles(std::move_only_function<void(std::vector<std::string>)> done) override;
  Unsubscribe onOpenRequest(std::function<void()>) override {
    return [] {};
  }
  void forget(std::string) override {}
  void saveFile(std::string name, std::string mime, Bytes bytes,
                std::optional<std::string> drawingLocator,
                Reply<std::optional<std::string>> done) override;
  void setFullscreen(bool on, Reply<void> done) override;
  void isFullscreen(Reply<bool> done) override;

 private:
  PlatformServices& m_services;
  UrlFetcher& m_fetcher;
  std::string m_downloadFolder;
  std::optional<std::string> m_fileQuery;
};

}  // namespace tavrin::bridge
