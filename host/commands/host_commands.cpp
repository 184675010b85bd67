/*
 * Fills the command registry with the host's commands and then opens them to the main window. Each
 * command is a definition made of a name, its arguments, a permission and a function that answers
 * with JSON or an error text. The document commands are registered on the desktop too, where most
 * of them share one refusal. Granting goes by the names present at that moment, so it has to
 * follow the registrations.
 */
#include "host/commands/host_commands.h"

#include <string>
#include <utility>

namespace tavrin::host {

using channel::ArgType;
using channel::CommandArg;
using channel::CommandDefinition;
using channel::CommandRegistry;
using channel::CommandResult;
using channel::Json;
using channel::kCadhostPrefix;
using channel::kStartupFiles;

namespace {

CommandResult refuse(const Json&) {
  return std::unexpected(std::string(kCadhostDesktopRefusal));
}

// Puts the group's prefix before the command name, so callers pass the bare name. An empty
// permission means the command declares none.
void addCadhost(CommandRegistry& registry, std::string_view command, std::vector<CommandArg> args,
                std::string permission, std::function<CommandResult(const Json&)> run) {
  registry.add(CommandDefinition{std::string(kCadhostPrefix) + std::string(command),
                                 std::move(args), std::move(permission), std::move(run)});
}

}  // namespace

void registerStartupFiles(CommandRegistry& registry, PendingFiles& pending) {
  // The function keeps a reference to the list, not a copy, so files added after registration are
  // still handed out. A second call returns only what arrived since the first.
  registry.add(CommandDefinition{std::string(kStartupFiles), {}, {}, [&pending](const Json&) {
                                   return CommandResult(Json(pending.take()));
                                 }});
}

void registerCadhostCommands(CommandRegistry& registry) {
  using enum ArgType;
  // This succeeds with an empty list instead of refusing, so a caller that asks at start sees
  // nothing waiting rather than an error.
  addCadhost(registry, "take_pending_uris", {}, "take-pending-uris", [](const Json&) {
    return CommandResult(Json{{"uris", Json::array()}});
  });
  addCadhost(registry, "open_document", {}, "open-document", refuse);
  addCadhost(registry, "copy_to_cache", {{"uri", text}}, "copy-to-cache", refuse);
  addCadhost(registry, "release_uri", {{"uri", text}}, "release-uri",
             [](const Json&) { return CommandResult(Json(nullptr)); });
  addCadhost(registry, "prepare_export", {{"name", text}}, "prepare-export", refuse);
  addCadhost(registry, "save_document", {{"path", text}, {"name", text}, {"mime", text}},
             "save-document", refuse);
  // Printing declares no permission identifiers of its own; the window is granted it
  // together with the rest of the group.
  addCadhost(registry, "print_pdf",
             {{"path", text}, {"name", text}, {"paper", text}, {"landscape", flag}}, {}, refuse);
  addCadhost(registry, "set_immersive", {{"on", flag}}, "set-immersive", refuse);
}

void grantMainWindow(CommandRegistry& registry) {
  // A command added after this loop stays without a grant.
  for (const std::string& name : registry.commandNames()) registry.grant(name);
}

}  // namespace tavrin::host
