/*
 * Serves the bridge's operations on a mobile host by combining prefixed registry commands, which
 * answer at once, with the file service, whose replies may come later. Incoming content and file
 * URIs are first copied by the host, and the copy is read; outgoing bytes are first written to a
 * path the host prepares, and a second command saves or prints that file. Drops, startup files and
 * open requests reuse the desktop bridge's helpers. Command answers are JSON whose fields are
 * checked before use: a missing "uri" means a cancelled dialog, while a missing working path is an
 * error.
 */
#include "ui/bridge/mobile_bridge.h"

#include <utility>

#include "channel/protocol.h"
#include "ui/bridge/desktop_bridge.h"
#include "ui/bridge/locators.h"

namespace tavrin::bridge {

namespace {

std::string cadhost(std::string_view command) {
  return std::string(channel::kCadhostPrefix) + std::string(command);
}

// A text field of a command's answer; none when absent or not a text.
std::optional<std::string> textField(const channel::Json& answer, const char* field) {
  // Checked first because a command may answer null or another non-object, which has no fields to
  // look up.
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find(field);
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// For answers that arrived without an error but lack a needed field; the full command name, prefix
// included, goes into the text.
std::string oddAnswer(std::string_view command) {
  return "unexpected answer of " + cadhost(command);
}

}  // namespace

void MobileBridge::readThroughCache(std::string uri, Reply<OpenedFile> done) {
  // The URI is copied into the arguments, as it is moved into the read's reply further down.
  const channel::CommandResult copied = m_registry.invoke(cadhost("copy_to_cache"), {{"uri", uri}});
  if (!copied) {
    done(std::unexpected(copied.error()));
    return;
  }
  const std::optional<std::string> path = textField(*copied, "path");
  const std::optional<std::string> name = textField(*copied, "name");
  // Both are required: the path is what gets read, and the name comes from the host instead of
  // being cut from the URI.
  if (!path || !name) {
    done(std::unexpected(oddAnswer("copy_to_cache")));
    return;
  }
  m_services.readFile(*path, [uri = std::move(uri), name = *name,
                              done = std::move(done)](BridgeResult<Bytes> bytes) mutable {
    if (!bytes) {
      done(std::unexpected(std::move(bytes.error())));
      return;
    }
    // The file is known by its original URI, not by the path of the copy, so `readFile` and
    // `forget` can be given the same locator later.
    done(OpenedFile{std::move(name), std::move(uri), std::move(*bytes)});
  });
}

void MobileBridge::openFileDialog(Reply<std::optional<OpenedFile>> done) {
  const channel::CommandResult picked = m_registry.invoke(cadhost("open_document"));
  if (!picked) {
    done(std::unexpected(picked.error()));
    return;
  }
  std::optional<std::string> uri = textField(*picked, "uri");
  // An answer without a text "uri" counts as cancelled, not as a failure.
  if (!uri) {
    done(std::optional<OpenedFile>{});
    return;
  }
  // Only wraps the result: the file becomes a filled optional, and an error passes through
  // unchanged.
  readThroughCache(std::move(*uri), [done = std::move(done)](BridgeResult<OpenedFile> f) mutable {
    if (!f) {
      done(std::unexpected(std::move(f.error())));
    } else {
      done(std::optional<OpenedFile>(std::move(*f)));
    }
  });
}

void MobileBridge::readFile(std::string locator, Reply<OpenedFile> done) {
  if (startsWithIgnoreCase(locator, "content://") || startsWithIgnoreCase(locator, "file://")) {
    readThroughCache(std::move(locator), std::move(done));
  } else {
    detail::readWithServices(m_services, std::move(locator), std::move(done));
  }
}

Unsubscribe MobileBridge::onFileDrop(DropCallback callback) {
  // The reader captures the bridge, so that dropped URIs take the same routes as `readFile`. The
  // bridge must therefore outlive this subscription.
  return detail::subscribeDrops(m_services, std::move(callback),
                                [this](std::string path, Reply<OpenedFile> done) {
                                  readFile(std::move(path), std::move(done));
                                });
}

void MobileBridge::startupFiles(std::move_only_function<void(std::vector<std::string>)> done) {
  std::vector<std::string> files = detail::takeStartupFiles(m_registry);
  // A second source next to the startup list. If this command fails or answers oddly, the files
  // gathered so far are still delivered.
  const channel::CommandResult pending = m_registry.invoke(cadhost("take_pending_uris"));
  if (pending && pending->is_object()) {
    const auto uris = pending->find("uris");
    if (uris != pending->end() && uris->is_array()) {
      for (const channel::Json& uri : *uris) {
        // Appended after the startup files without removing duplicates: one path and two URIs give
        // three locators, the path first.
        if (uri.is_string()) files.push_back(uri.get<std::string>());
      }
    }
  }
  done(std::move(files));
}

Unsubscribe MobileBridge::onOpenRequest(std::function<void()> callback) {
  // Either event triggers the same callback, and the one returned function ends both listeners.
  return detail::listenAll(
      m_registry,
      {std::string(channel::kFilesOpenedEvent), std::string(channel::kCadhostOpenedEvent)},
      std::move(callback));
}

void MobileBridge::forget(std::string locator) {
  // Other locators are left alone and no command is sent for them. The command's own result is
  // dropped, since the interface promises that forgetting never fails.
  if (!startsWithIgnoreCase(locator, "content://")) return;
  (void)m_registry.invoke(cadhost("release_uri"), {{"uri", locator}});
}

void MobileBridge::writeForExport(const std::string& name, Bytes bytes, Reply<std::string> done) {
  // `name` is used only in this call, before anything can be delayed, so a reference is enough;
  // callers that need it in their reply keep a copy.
  const channel::CommandResult prepared =
      m_registry.invoke(cadhost("prepare_export"), {{"name", name}});
  if (!prepared) {
    done(std::unexpected(prepared.error()));
    return;
  }
  std::optional<std::string> path = textField(*prepared, "path");
  if (!path) {
    done(std::unexpected(oddAnswer("prepare_export")));
    return;
  }
  // The path is copied for the call and for the reply, which hands it to the next command only
  // once the bytes are written.
  m_services.writeFile(*path, std::move(bytes),
                       [path = *path, done = std::move(done)](BridgeResult<void> written) mutable {
                         if (!written) {
                           done(std::unexpected(std::move(written.error())));
                         } else {
                           done(std::move(path));
                         }
                       });
}

void MobileBridge::saveFile(std::string name, std::string mime, Bytes bytes,
                            std::optional<std::string>, Reply<std::optional<std::string>> done) {
  channel::CommandRegistry& registry = m_registry;
  // The unnamed parameter, the folder hint, is not used here. The file must be complete before
  // "save_document" runs, because that command receives a path and not the bytes.
  writeForExport(name, std::move(bytes),
                 [&registry, name, mime = std::move(mime),
                  done = std::move(done)](BridgeResult<std::string> path) mutable {
                   if (!path) {
                     done(std::unexpected(std::move(path.error())));
                     return;
                   }
                   const channel::CommandResult saved = registry.invoke(
                       cadhost("save_document"), {{"path", *path}, {"name", name}, {"mime", mime}});
                   if (!saved) {
                     done(std::unexpected(saved.error()));
                     return;
                   }
                   // As in `openFileDialog`, no "uri" means that the user cancelled; the file
                   // written for the export is not reported.
                   if (!textField(*saved, "uri")) {
                     done(std::optional<std::string>{});
                     return;
                   }
                   // The host may have stored the document under another name: asked for
                   // "plan.pdf", an answer of "plan (1).pdf" is what the caller gets. Without a
                   // name in the answer, the requested one is returned.
                   done(std::optional<std::string>(textField(*saved, "name").value_or(name)));
                 });
}

void MobileBridge::setFullscreen(bool on, Reply<void> done) {
  const channel::CommandResult answer = m_registry.invoke(cadhost("set_immersive"), {{"on", on}});
  if (!answer) {
    done(std::unexpected(answer.error()));
  } else {
    // An empty initialiser makes a successful result without a value, not an error.
    done({});
  }
}

void MobileBridge::isFullscreen(Reply<bool> done) {
  done(m_services.isFullscreen());
}

void MobileBridge::printPdf(std::string name, Bytes bytes, PaperChoice paper, Reply<void> done) {
  channel::CommandRegistry& registry = m_registry;
  // Same preparation as `saveFile`: the write comes first, because the print command is given the
  // path. A failed write is reported and nothing is sent to print.
  writeForExport(name, std::move(bytes),
                 [&registry, name, paper = std::move(paper),
                  done = std::move(done)](BridgeResult<std::string> path) mutable {
                   if (!path) {
                     done(std::unexpected(std::move(path.error())));
                     return;
                   }
                   // The paper choice travels as separate fields, by default "A4" with landscape
                   // false.
                   const channel::CommandResult printed =
                       registry.invoke(cadhost("print_pdf"), {{"path", *path},
                                                              {"name", name},
                                                              {"paper", paper.paper},
                                                              {"landscape", paper.landscape}});
                   if (!printed) {
                     done(std::unexpected(printed.error()));
                   } else {
                     // Success means that the command returned without an error; its answer is not
                     // examined further.
                     done({});
                   }
                 });
}

}  // namespace tavrin::bridge
