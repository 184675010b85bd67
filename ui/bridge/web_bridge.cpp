/*
 * Serves the bridge calls of a page that has no desktop host, by passing them to the platform
 * services and the URL fetcher. A locator's prefix decides whether it is fetched or read from
 * disk, and both ways end in an OpenedFile that carries the locator as its path. Files that come
 * by drop, in contrast, have their path removed before the caller sees them. Replies are moved
 * into the callbacks, so the services and the fetcher decide when they run.
 */
#include "ui/bridge/web_bridge.h"

#include <memory>
#include <utility>

#include "ui/bridge/desktop_bridge.h"
#include "ui/bridge/locators.h"

namespace tavrin::bridge {

namespace {

bool isWebAddress(std::string_view locator) {
  return startsWithIgnoreCase(locator, "http:") || startsWithIgnoreCase(locator, "https:") ||
         startsWithIgnoreCase(locator, "blob:");
}

// A picked or dropped file is known by its content only, like a browser's File object.
void readWithoutPath(PlatformServices& services, std::string path, Reply<OpenedFile> done) {
  detail::readWithServices(services, std::move(path),
                           [done = std::move(done)](BridgeResult<OpenedFile> file) mutable {
                             // The path is cleared on success alone; an error passes through
                             // unchanged.
                             if (file) file->path.reset();
                             done(std::move(file));
                           });
}

}  // namespace

void WebBridge::openFileDialog(Reply<std::optional<OpenedFile>> done) {
  detail::pickDrawing(m_services, false, std::move(done));
}

void WebBridge::readFile(std::string locator, Reply<OpenedFile> done) {
  if (!isWebAddress(locator)) {
    std::string path = startsWithIgnoreCase(locator, "file://") ? locator.substr(7) : locator;
    detail::readWithServices(m_services, std::move(path),
                             [locator, done = std::move(done)](BridgeResult<OpenedFile> f) mutable {
                               if (f) f->path = locator;
                               done(std::move(f));
                             });
    return;
  }
  const std::size_t slash = locator.rfind('/');
  // Without a slash the whole locator serves as the name; "blob:x/plan.dxf" gives "plan.dxf". If
  // decoding yields no value, the raw text stays.
  const std::string last = slash == std::string::npos ? locator : locator.substr(slash + 1);
  std::string name = percentDecode(last).value_or(last);
  m_fetcher.fetch(locator, [locator, name = std::move(name),
                            done = std::move(done)](BridgeResult<Bytes> bytes) mutable {
    if (!bytes) {
      done(std::unexpected(std::move(bytes.error())));
      return;
    }
    done(OpenedFile{std::move(name), std::move(locator), std::move(*bytes)});
  });
}

Unsubscribe WebBridge::onFileDrop(DropCallback callback) {
  // Nested elements report an enter and a leave each; only the outermost pair counts.
  auto depth = std::make_shared<int>(0);
  PlatformServices& services = m_services;
  // The listener captures the services and not `this`, so it does not reach into the bridge. The
  // depth sits behind a shared pointer so that copies of the listener count together.
  return detail::once(m_services.onDragDrop([&services, depth, callback = std::move(callback)](
                                                const DragEvent& event) {
    switch (event.kind) {
      case DragKind::enter:
        if (++*depth == 1) callback(DropPhase::enter, {});
        break;
      case DragKind::over: break;
      case DragKind::leave:
        // Enter, enter, leave, leave takes the depth through 1, 2, 1, 0 and reports one enter and
        // one leave. An unmatched leave would make it -1; without the reset to 0 the next enter
        // would reach 0 instead of 1 and go unreported.
        if (--*depth <= 0) {
          *depth = 0;
          callback(DropPhase::leave, {});
        }
        break;
      // A drop ends the drag without needing a leave, so the count restarts here and the next
      // drag's first enter reaches 1 again.
      case DragKind::drop:
        *depth = 0;
        callback(DropPhase::drop,
                 detail::readAll(event.paths, [&services](std::string path, Reply<OpenedFile> d) {
                   readWithoutPath(services, std::move(path), std::move(d));
                 }));
        break;
    }
  }));
}

void WebBridge::startupFiles(std::move_only_function<void(std::vector<std::string>)> done) {
  std::vector<std::string> files;
  if (m_fileQuery) files.push_back(*m_fileQuery);
  done(std::move(files));
}

void WebBridge::saveFile(std::string name, std::string, Bytes bytes, std::optional<std::string>,
                         Reply<std::optional<std::string>> done) {
  // Only the name's last piece is used: a name must not steer the write out of the folder.
  const std::string base = fileNameOf(name);
  // "." and ".." name folders, and an empty name would leave just the folder as the target.
  if (base.empty() || base == "." || base == "..") {
    done(std::unexpected("invalid file name: " + name));
    return;
  }
  std::string target = m_downloadFolder;
  // "/dl" and "/dl/" both lead to "/dl/plan.pdf". An empty folder gets no slash, which would turn
  // the bare name into a path at the root.
  if (!target.empty() && !target.ends_with('/')) target += '/';
  target += base;
  m_services.writeFile(std::move(target), std::move(bytes),
                       [base, done = std::move(done)](BridgeResult<void> written) mutable {
                         if (!written) {
                           done(std::unexpected(std::move(written.error())));
                         } else {
                           // The reply carries the bare file name and not the folder it was
                           // written to.
                           done(std::optional<std::string>(base));
                         }
                       });
}

void WebBridge::setFullscreen(bool on, Reply<void> done) {
  // Like a page asking the browser: failures are not reported.
  const BridgeResult<bool> now = m_services.isFullscreen();
  // Nothing is called if the state cannot be read or already matches the request.
  if (now && *now != on) (void)m_services.setFullscreen(on);
  done({});
}

void WebBridge::isFullscreen(Reply<bool> done) {
  done(m_services.isFullscreen());
}

}  // namespace tavrin::bridge
