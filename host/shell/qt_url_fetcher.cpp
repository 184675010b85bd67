/*
 * Answers an address with its bytes or an error text. Addresses with the qrc: prefix are resolved
 * inside the program and answered before fetch returns; http and https ones are answered later,
 * when the network reply finishes.
 */
#include "host/shell/qt_url_fetcher.h"

#include <QFile>
#include <QNetworkReply>
#include <QUrl>
#include <memory>

#include "assets/embedded_assets.h"
#include "ui/bridge/locators.h"

namespace tavrin::host {

void QtUrlFetcher::fetch(std::string address, bridge::Reply<bridge::Bytes> done) {
  if (bridge::startsWithIgnoreCase(address, "qrc:")) {
    // Only the prefix is cut off: "qrc:/a/b.svg" gives "/a/b.svg", and the Qt resource name below
    // becomes ":/a/b.svg".
    const std::string path = address.substr(4);
    if (const auto asset = assets::embeddedAsset(path)) {
      done(bridge::Bytes(asset->begin(), asset->end()));
      return;
    }
    QFile resource(":" + QString::fromStdString(path));
    if (!resource.open(QIODevice::ReadOnly)) {
      // Worded like a network failure, so that callers see one form for a missing file.
      done(std::unexpected(std::string("HTTP 404")));
      return;
    }
    const QByteArray data = resource.readAll();
    done(bridge::Bytes(data.begin(), data.end()));
    return;
  }
  const QUrl url(QString::fromStdString(address));
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https")) {
    done(std::unexpected("unsupported address: " + address));
    return;
  }
  QNetworkRequest request(url);
  // Redirects are followed, for example from http to https, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = m_network.get(request);
  auto shared = std::make_shared<bridge::Reply<bridge::Bytes>>(std::move(done));
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, shared] {
    // The reply is still emitting its signal, so it is freed later; doing this first covers the
    // early returns too.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the Qt error, which is also set for such answers, so a missing page reads
    // "HTTP 404". A status of 0 means no HTTP answer arrived, and the Qt error below explains why.
    if (status != 0 && (status < 200 || status > 299)) {
      (*shared)(std::unexpected("HTTP " + std::to_string(status)));
      return;
    }
    if (reply->error() != QNetworkReply::NoError) {
      (*shared)(std::unexpected(reply->errorString().toStdString()));
      return;
    }
    const QByteArray data = reply->readAll();
    (*shared)(bridge::Bytes(data.begin(), data.end()));
  });
}

}  // namespace tavrin::host
