#pragma once

#include <string_view>

#include "channel/command_registry.h"
#include "channel/protocol.h"
#include "host/commands/pending_files.h"

namespace tavrin::host {

// The answer of the document commands that only the mobile platform serves.
inline constexpr std::string_view kCadhostDesktopRefusal = "cadhost: dostupné jen na Androidu";

// Registers `startup_files`, which takes the whole list out of `pending` in one locked step.
// `pending` must outlive the registry's use.
void registerStartupFiles(channel::CommandRegistry& registry, PendingFiles& pending);

// Registers the eight document commands ("plugin:cadhost|…") with their arguments and
// permission identifiers, and their desktop answers: `take_pending_uris` an empty list,
// `release_uri` nothing, every other one the refusal text.
void registerCadhostCommands(channel::CommandRegistry& registry);

// Allows the window "main" every command registered so far.
void grantMainWindow(channel::CommandRegistry& registry);

}  // namespace tavrin::host
