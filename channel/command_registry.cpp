/*
 * Keeps named commands and event subscriptions in two independent maps. A command must be added
 * before it is granted, since a grant for a name not yet registered has no effect, and invoke
 * refuses it until then. Each call passes the name, grant and argument checks in that order before
 * the command's own function runs, and refusals and exceptions alike come back as error text.
 * Registration numbers and listener ids only count upwards, which is what keeps listings and event
 * delivery in the order things were added.
 */
#include "channel/command_registry.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace tavrin::channel {

bool CommandRegistry::add(CommandDefinition definition) {
  // The name is copied out first because the definition itself is moved into the map in the same
  // call. For a taken name the passed definition is used up, but the registered command and its
  // grant stay as they were.
  std::string name = definition.name;
  const auto [it, inserted] =
      m_commands.try_emplace(std::move(name), Command{std::move(definition), false, m_nextOrder});
  if (inserted) ++m_nextOrder;
  return inserted;
}

void CommandRegistry::grant(std::string_view name) {
  const auto it = m_commands.find(name);
  if (it != m_commands.end()) it->second.granted = true;
}

CommandResult CommandRegistry::invoke(std::string_view name, const Json& args) const {
  const auto it = m_commands.find(name);
  if (it == m_commands.end()) return std::unexpected("command " + std::string(name) + " not found");
  const Command& command = it->second;
  if (!command.granted) {
    return std::unexpected(std::string(name) + " not allowed on window \"main\"");
  }
  // Null stands for an empty record, so a command without required arguments can be called with
  // either.
  const bool isRecord = args.is_object() || args.is_null();
  if (!isRecord) return std::unexpected("invalid args for command " + std::string(name));
  for (const CommandArg& arg : command.definition.required) {
    // A key that is present with the value null counts as missing.
    const auto found = args.is_object() ? args.find(arg.name) : args.end();
    if (!args.is_object() || found == args.end() || found->is_null()) {
      return std::unexpected("invalid args `" + arg.name + "` for command " + std::string(name) +
                             ": command " + std::string(name) + " missing required key " +
                             arg.name);
    }
    const bool typeOk = arg.type == ArgType::text ? found->is_string() : found->is_boolean();
    if (!typeOk) {
      return std::unexpected("invalid args `" + arg.name + "` for command " + std::string(name) +
                             ": invalid type " + std::string(found->type_name()));
    }
  }
  // A command without a function answers null, but only after its grant and arguments have passed.
  if (!command.definition.run) return Json(nullptr);
  try {
    return command.definition.run(args.is_object() ? args : Json::object());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string(name) + " failed");
  }
}

bool CommandRegistry::has(std::string_view name) const {
  return m_commands.contains(name);
}

std::vector<std::string> CommandRegistry::commandNames() const {
  std::vector<const Command*> ordered;
  for (const auto& [name, command] : m_commands) ordered.push_back(&command);
  // The map iterates by name, so the registration number restores the order of adding.
  std::sort(ordered.begin(), ordered.end(),
            [](const Command* a, const Command* b) { return a->order < b->order; });
  std::vector<std::string> names;
  for (const Command* c : ordered) names.push_back(c->definition.name);
  return names;
}

std::vector<std::string> CommandRegistry::permissions(std::string_view prefix) const {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  for (const std::string& name : commandNames()) {
    if (!name.starts_with(prefix)) continue;
    const std::string& stem = m_commands.find(name)->second.definition.permission;
    if (stem.empty()) continue;
    allow.push_back("allow-" + stem);
    deny.push_back("deny-" + stem);
  }
  // All allow identifiers come before the deny ones: stems a and b give allow-a, allow-b, deny-a,
  // deny-b.
  allow.insert(allow.end(), deny.begin(), deny.end());
  return allow;
}

CommandRegistry::ListenerId CommandRegistry::listen(std::string event, Listener listener) {
  const ListenerId id = m_nextListener++;
  m_listeners.emplace(id, Subscription{std::move(event), std::move(listener)});
  return id;
}

void CommandRegistry::unlisten(ListenerId id) {
  m_listeners.erase(id);
}

std::size_t CommandRegistry::emitEvent(std::string_view event, const Json& payload) {
  // Listeners may add or remove listeners while they run; walk a snapshot of the ids and
  // skip those that are gone by the time their turn comes.
  std::vector<ListenerId> ids;
  for (const auto& [id, s] : m_listeners) {
    if (s.event == event) ids.push_back(id);
  }
  std::size_t called = 0;
  for (const ListenerId id : ids) {
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end()) continue;
    // The copy keeps the function alive while it runs, even if it removes its own subscription.
    const Listener listener = it->second.listener;
    listener(payload);
    ++called;
  }
  return called;
}

}  // namespace tavrin::channel
