/*
 * Carries out opening, saving, drops, launch hand-overs and full screen on top of the platform
 * services and the command registry, with helpers in `detail` that the mobile variant shares. An
 * open or save request travels as a chain of replies: dialog, then whole-file read or write, then
 * the caller's `done`, which is moved from link to link. A host error ends the chain and is passed
 * on unchanged, while a cancelled dialog ends it with an empty optional. Replies may run after the
 * starting method has returned, so they own their strings and bytes and refer only to the
 * services.
 */
#include "ui/bridge/desktop_bridge.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "channel/protocol.h"
#include "ui/bridge/locators.h"

namespace tavrin::bridge {

std::string_view dropPhaseText(DropPhase phase) {
  switch (phase) {
    case DropPhase::enter: return "enter";
    case DropPhase::leave: return "leave";
    case DropPhase::drop: return "drop";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast; without it
  // the function would end without returning, which is undefined behaviour.
  return "drop";
}

// The refusal for variants that do not override it, given before the call returns. `kind()` is
// virtual, so the text names the actual variant: "printPdf is not offered by the desktop bridge".
void HostBridge::printPdf(std::string, Bytes, PaperChoice, Reply<void> done) {
  done(std::unexpected(std::string("printPdf is not offered by the ") + std::string(kind()) +
                       " bridge"));
}

FileFilter drawingFilter() {
  // Both spellings are listed for dialogs that match case exactly; there "Plan.Dwg" would still
  // match neither.
  return FileFilter{"Výkresy CAD", {"dwg", "dxf", "DWG", "DXF"}};
}

// Only the last dot counts: "plan.v2.pdf" gives "pdf", and "plan." gives an empty text.
std::string saveExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::string defaultSavePath(std::string_view name,
                            const std::optional<std::string>& drawingLocator) {
  // A content URI or a bare file name yields no folder to propose, so the name stands alone.
  if (!drawingLocator || !isAbsolutePathLocator(*drawingLocator)) return std::string(name);
  // The last separator of either kind ends the folder: for "C:\plans\a.dwg" and the name "a.pdf"
  // the cut is 8, which gives "C:\plans\a.pdf".
  const std::size_t cut = drawingLocator->find_last_of("\\/");
  // Keeps the indexing below in range should the locator hold no separator.
  if (cut == std::string::npos) return std::string(name);
  // Joined with the separator the drawing's path uses, so that a Windows path keeps its
  // backslash and a POSIX path its slash.
  return drawingLocator->substr(0, cut) + (*drawingLocator)[cut] + std::string(name);
}

namespace detail {

Unsubscribe once(Unsubscribe end) {
  // Copies of a std::function have separate targets, so the state is shared: a call through one
  // copy disarms the others too.
  auto shared = std::make_shared<Unsubscribe>(std::move(end));
  return [shared] {
    if (!*shared) return;
    // Emptied before the call, so that an `end` which reaches this function again finds nothing to
    // run.
    Unsubscribe e = std::exchange(*shared, nullptr);
    e();
  };
}

Deferred<std::vector<OpenedFile>> readAll(const std::vector<std::string>& paths,
                                          const ReadFunction& read) {
  // Copies of `result` share one state, so the replies below can resolve it after this function
  // has returned it.
  Deferred<std::vector<OpenedFile>> result;
  // Without paths no reply would ever come, and the result would stay unresolved.
  if (paths.empty()) {
    result.resolve(std::vector<OpenedFile>{});
    return result;
  }
  struct Gather {
    std::vector<std::optional<OpenedFile>> files;
    std::size_t left = 0;
    bool failed = false;
  };
  auto gather = std::make_shared<Gather>();
  gather->files.resize(paths.size());
  // Set in full before the first read, because a read may reply before it returns; counting up
  // inside the loop could reach zero after the first file.
  gather->left = paths.size();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    read(paths[i], [gather, i, result](BridgeResult<OpenedFile> file) {
      // After a failure the remaining replies are dropped and no longer counted, so `left` cannot
      // reach zero and the first error stands.
      if (gather->failed) return;
      if (!file) {
        gather->failed = true;
        result.resolve(std::unexpected(std::move(file.error())));
        return;
      }
      // Stored by index, since replies may come in another order: if file 2 of 3 arrives first it
      // fills slot 1, and `left` goes from 3 to 2.
      gather->files[i] = std::move(*file);
      if (--gather->left > 0) return;
      std::vector<OpenedFile> files;
      files.reserve(gather->files.size());
      // `left` reaches zero only when every slot has been filled, so the dereference is valid.
      for (auto& f : gather->files) files.push_back(std::move(*f));
      result.resolve(std::move(files));
    });
  }
  return result;
}

void readWithServices(PlatformServices& services, std::string locator, Reply<OpenedFile> done) {
  std::string name = fileNameOf(locator);
  // The locator is copied both for the call and for the reply: the service needs the path now, the
  // reply needs it for the OpenedFile later.
  services.readFile(locator, [locator, name = std::move(name),
                              done = std::move(done)](BridgeResult<Bytes> bytes) mutable {
    if (!bytes) {
      done(std::unexpected(std::move(bytes.error())));
      return;
    }
    done(OpenedFile{std::move(name), std::move(locator), std::move(*bytes)});
  });
}

Unsubscribe subscribeDrops(PlatformServices& services, HostBridge::DropCallback callback,
                           ReadFunction read) {
  // "Enter" and "leave" pass a fresh Deferred that nobody resolves, so a consumer attached to it
  // never runs. "Drop" is reported at once, with the files possibly still being read.
  return once(services.onDragDrop(
      [callback = std::move(callback), read = std::move(read)](const DragEvent& event) {
        switch (event.kind) {
          case DragKind::enter: callback(DropPhase::enter, {}); break;
          case DragKind::leave: callback(DropPhase::leave, {}); break;
          case DragKind::over: break;
          case DragKind::drop: callback(DropPhase::drop, readAll(event.paths, read)); break;
        }
      }));
}

std::vector<std::string> takeStartupFiles(const channel::CommandRegistry& registry) {
  const channel::CommandResult answer = registry.invoke(channel::kStartupFiles);
  std::vector<std::string> files;
  if (!answer || !answer->is_array()) return files;
  for (const channel::Json& item : *answer) {
    // Items that are not texts are skipped and the rest keep their order, so one odd entry does
    // not lose the others.
    if (item.is_string()) files.push_back(item.get<std::string>());
  }
  return files;
}

Unsubscribe listenAll(channel::CommandRegistry& registry, const std::vector<std::string>& events,
                      std::function<void()> callback) {
  std::vector<channel::CommandRegistry::ListenerId> ids;
  for (const std::string& event : events) {
    // The event's content is ignored: the callback is only a signal, and the caller fetches the
    // data itself.
    ids.push_back(registry.listen(event, [callback](const channel::Json&) { callback(); }));
  }
  // The listeners stay until this function is called; merely destroying it removes none. It refers
  // to the registry, which must still exist at that call.
  return once([&registry, ids] {
    for (const auto id : ids) registry.unlisten(id);
  });
}

void pickDrawing(PlatformServices& services, bool keepPath, Reply<std::optional<OpenedFile>> done) {
  OpenDialogOptions options;
  options.filters.push_back(drawingFilter());
  services.openDialog(options, [&services, keepPath, done = std::move(done)](
                                   BridgeResult<std::optional<std::string>> chosen) mutable {
    // Two levels are told apart here: no outer value is a failed dialog, an outer value without a
    // path is a cancelled one.
    if (!chosen) {
      done(std::unexpected(std::move(chosen.error())));
      return;
    }
    if (!*chosen) {
      done(std::optional<OpenedFile>{});
      return;
    }
    readWithServices(services, std::move(**chosen),
                     [keepPath, done = std::move(done)](BridgeResult<OpenedFile> file) mutable {
                       if (!file) {
                         done(std::unexpected(std::move(file.error())));
                         return;
                       }
                       // `readWithServices` has always set the path by now, so it is removed here
                       // for callers that must not see it.
                       if (!keepPath) file->path.reset();
                       done(std::optional<OpenedFile>(std::move(*file)));
                     });
  });
}

}  // namespace detail

void DesktopBridge::openFileDialog(Reply<std::optional<OpenedFile>> done) {
  detail::pickDrawing(m_services, true, std::move(done));
}

void DesktopBridge::readFile(std::string locator, Reply<OpenedFile> done) {
  detail::readWithServices(m_services, std::move(locator), std::move(done));
}

Unsubscribe DesktopBridge::onFileDrop(DropCallback callback) {
  PlatformServices& services = m_services;
  // The reader refers to the services and not to the bridge, so the subscription does not depend
  // on the bridge object.
  return detail::subscribeDrops(
      services, std::move(callback), [&services](std::string path, Reply<OpenedFile> done) {
        detail::readWithServices(services, std::move(path), std::move(done));
      });
}

void DesktopBridge::startupFiles(std::move_only_function<void(std::vector<std::string>)> done) {
  done(detail::takeStartupFiles(m_registry));
}

Unsubscribe DesktopBridge::onOpenRequest(std::function<void()> callback) {
  return detail::listenAll(m_registry, {std::string(channel::kFilesOpenedEvent)},
                           std::move(callback));
}

void DesktopBridge::saveFile(std::string name, std::string, Bytes bytes,
                             std::optional<std::string> drawingLocator,
                             Reply<std::optional<std::string>> done) {
  const std::string extension = saveExtension(name);
  std::string upper = extension;
  // The conversion to unsigned char matters: std::toupper is undefined for negative values, which
  // bytes of a UTF-8 name can be where char is signed.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  SaveDialogOptions options;
  options.defaultPath = defaultSavePath(name, drawingLocator);
  // For "plan.pdf" the filter is named "PDF" and matches "pdf".
  options.filters.push_back(FileFilter{upper, {extension}});
  PlatformServices& services = m_services;
  // The bytes wait inside the reply until the user has chosen; on a cancel or an error they are
  // released and nothing is written.
  services.saveDialog(options, [&services, bytes = std::move(bytes), done = std::move(done)](
                                   BridgeResult<std::optional<std::string>> chosen) mutable {
    if (!chosen) {
      done(std::unexpected(std::move(chosen.error())));
      return;
    }
    if (!*chosen) {
      done(std::optional<std::string>{});
      return;
    }
    std::string path = std::move(**chosen);
    services.writeFile(path, std::move(bytes),
                       [path, done = std::move(done)](BridgeResult<void> written) mutable {
                         if (!written) {
                           done(std::unexpected(std::move(written.error())));
                         } else {
                           // The path is reported only after the write has succeeded.
                           done(std::optional<std::string>(path));
                         }
                       });
  });
}

void DesktopBridge::setFullscreen(bool on, Reply<void> done) {
  done(m_services.setFullscreen(on));
}

void DesktopBridge::isFullscreen(Reply<bool> done) {
  done(m_services.isFullscreen());
}

}  // namespace tavrin::bridge
