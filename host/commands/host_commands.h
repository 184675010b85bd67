#pragma once

#include <string_view>

#include "host/commands/command_registry.h"
#include "host/commands/pending_files.h"

namespace tavrin::host {

inline constexpr std::string_view kStartupFiles = "startup_files";
// Sent with no payload after a later launch has added drawings to the pending files.
inline constexpr std::string_view kFilesOpenedEvent = "files-opened";
// The document command group's own event; the desktop host never emits it.
inline constexpr std::string_view kCadhostOpenedEvent = "plugin:cadhost|opened";
inline constexpr std::string_view kCadhostPrefix = "plugin:cadhost|";
// The answer of the document commands that only the mobile platform serves.
inline constexpr std::string_view kCadhostDesktopRefusal = "cadhost: dostupné jen na Androidu";

// Registers `startup_files`, which takes the whole list out of `pending` in one locked step.
// `pending` must outlive the registry's use.
void registerStartupFiles(CommandRegistry& registry, PendingFiles& pending);

// Registers the eight document commands ("plugin:cadhost|…") with their arguments and
// permission identifiers, and their desktop answers: `take_pending_uris` an empty list,
// `release_uri` nothing, every other one the refusal text.
void registerCadhostCommands(CommandRegistry& registry);

// Allows the window "main" every command registered so far.
void grantMainWindow(CommandRegistry& registry);

}  // namespace tavrin::host
