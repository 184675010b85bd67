#pragma once

#include <QNetworkAccessManager>
#include <QObject>

#include "ui/bridge/platform_services.h"

namespace tavrin::host {

// Fetches http and https addresses over the network, and the program's own assets by the
// address "qrc:/path" (built-in assets first, then Qt resources). Nothing else is
// fetched: the program reaches the network only for an address the user named.
// User-interface thread only.
class QtUrlFetcher final : public bridge::UrlFetcher {
 public:
  QtUrlFetcher() = default;
  void fetch(std::string address, bridge::Reply<bridge::Bytes> done) override;

 private:
  QNetworkAccessManager m_network;
};

}  // namespace tavrin::host
