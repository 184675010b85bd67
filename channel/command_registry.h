#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::channel {

using Json = nlohmann::json;
// A command's answer: a JSON value, or the host's error text.
using CommandResult = std::expected<Json, std::string>;

enum class ArgType : std::uint8_t { text, flag };

struct CommandArg {
  std::string name;
  ArgType type = ArgType::text;
};

struct CommandDefinition {
  // As the user interface calls it: "startup_files", "plugin:cadhost|copy_to_cache".
  std::string name;
  // Checked before `run`: each must be present in the argument record with its type.
  std::vector<CommandArg> required;
  // The stem of the command's permission identifiers ("copy-to-cache" declares
  // "allow-copy-to-cache" and "deny-copy-to-cache"); empty when it declares none.
  std::string permission;
  std::function<CommandResult(const Json& args)> run;
};

// The in-process channel between the user interface and the host: named commands with a
// record of named arguments, and named events. Lives on the user-interface thread; every
// operation and every callback runs there.
class CommandRegistry {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(const Json& payload)>;

  // Registers a command; false (and nothing changes) when the name is taken.
  bool add(CommandDefinition definition);
  // Allows the window to call the command. A command that is registered but not granted
  // refuses like an unknown one would, with its own text.
  void grant(std::string_view name);

  // Runs a command. Refused before the command runs: an unknown or ungranted name, an
  // argument value that is not a record, a missing or wrongly typed required argument.
  // A command that throws answers its exception's text. Never throws.
  [[nodiscard]] CommandResult invoke(std::string_view name,
                                     const Json& args = Json::object()) const;

  [[nodiscard]] bool has(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> commandNames() const;
  // Every "allow-…" and "deny-…" identifier declared by the commands whose name begins
  // with `prefix`, in registration order.
  [[nodiscard]] std::vector<std::string> permissions(std::string_view prefix = {}) const;

  // Listeners of one event run in the order they were added. A listener removed while an
  // event is being delivered is not called afterwards.
  ListenerId listen(std::string event, Listener listener);
  void unlisten(ListenerId id);
  // Delivers `payload` to the event's listeners; returns how many were called.
  std::size_t emitEvent(std::string_view event, const Json& payload = nullptr);

 private:
  struct Command {
    CommandDefinition definition;
    bool granted = false;
    std::uint64_t order = 0;
  };
  struct Subscription {
    std::string event;
    Listener listener;
  };

  std::map<std::string, Command, std::less<>> m_commands;
  std::uint64_t m_nextOrder = 0;
  std::map<ListenerId, Subscription> m_listeners;
  ListenerId m_nextListener = 1;
};

}  // namespace tavrin::channel
