#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line's one table of subcommands and options, and everything made from it:
// the parser, the `--help` texts, the manual page's synopsis and command sections, and the
// bash completion. A new option is one row in the table; its help, manual entry and
// completion follow.
namespace tavrin::cli {

enum class ValueKind : std::uint8_t {
  // A switch: `--mono`.
  Flag,
  // Any text: `--layout NAME`.
  Text,
  // A whole number within [minimum, maximum].
  Integer,
  // One of `choices`, in any letter case; the value is given in the table's spelling.
  Choice,
  // A file name; `files` is the bash pattern of the names to offer ("png|jpg").
  File,
};

struct OptionSpec {
  std::string_view name;            // "--paper"
  std::string_view shortName = {};  // "-o", or empty
  ValueKind kind = ValueKind::Flag;
  std::string_view valueName = {};    // "NÁZEV|ČÍSLO" in the Czech help
  std::string_view manualValue = {};  // "NAME|INDEX" in the English manual
  std::span<const std::string_view> choices = {};
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::string_view files = {};
  std::string_view help = {};    // Czech, one line
  std::string_view manual = {};  // English, plain text (escaped for roff when written)
  // Left out of the help, the manual and the completion: tools for visual checks.
  bool hidden = false;
};

struct OperandSpec {
  std::string_view name;        // "VÝKRES"
  std::string_view manualName;  // "DRAWING"
  std::string_view files;       // bash pattern of the names to offer
};

struct CommandSpec {
  std::string_view name;  // "export"
  // The operands in order; the last may repeat when `repeatLast` is set.
  std::span<const OperandSpec> operands;
  bool repeatLast = false;
  std::span<const OptionSpec> options;
  std::string_view help;    // Czech, what the command does
  std::string_view manual;  // English paragraph for the manual page
};

// The subcommands in the order the help lists them.
[[nodiscard]] std::span<const CommandSpec> commands();
[[nodiscard]] const CommandSpec* findCommand(std::string_view name);

struct OptionValue {
  const OptionSpec* option = nullptr;
  std::string value;  // empty for a switch
};

struct ParsedArguments {
  const CommandSpec* command = nullptr;
  std::vector<std::string> operands;
  std::vector<OptionValue> options;  // in the order given
  // `--help` or `-h` was given: everything else is ignored.
  bool help = false;

  [[nodiscard]] bool has(std::string_view name) const;
  // The last value given for the option.
  [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
  [[nodiscard]] std::optional<std::int64_t> number(std::string_view name) const;
};

// Parses the arguments after the subcommand's name. `--name=value` and `--name value` are
// the same; `--` ends the options; a lone `-` is an operand (standard input). Values are
// checked against the table (numbers, choices). Fails with a Czech message naming the
// offending argument; `--help` anywhere before `--` wins over any fault.
[[nodiscard]] std::expected<ParsedArguments, std::string> parseArguments(
    const CommandSpec& command, std::span<const std::string_view> args);

// "tavrin export: MESSAGE" and where the help is.
[[nodiscard]] std::string usageError(const CommandSpec& command, std::string_view message);

// The program's overview (`tavrin --help`) and a subcommand's help (`tavrin info --help`).
[[nodiscard]] std::string overviewHelp();
[[nodiscard]] std::string commandHelp(const CommandSpec& command);

// The manual page: `manualTemplate` with "@SYNOPSIS@" and "@COMMANDS@" replaced by the
// sections made from the table.
[[nodiscard]] std::string manualPage(std::string_view manualTemplate);

// The bash completion script for `tavrin`.
[[nodiscard]] std::string bashCompletion();

}  // namespace tavrin::cli
