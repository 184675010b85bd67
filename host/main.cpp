/*
 * Turns the process's arguments into one action and returns its exit status. Help and version
 * requests are answered first from argv[1]; a recognised subcommand is then parsed against its own
 * specification and dispatched by name, and whatever remains starts the viewer. Results go to
 * standard output, usage errors to standard error.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/export_command.h"
#include "host/cli/info_command.h"
#include "host/image_command.h"
#include "host/shell/viewer_app.h"
#include "host/version_text.h"
#include "host/view_command.h"
#include "loader/process_heap.h"

namespace {

int runCommand(const tavrin::cli::CommandSpec& command, int argc, char** argv) {
  namespace cli = tavrin::cli;
  // Skips the program's name and the subcommand: for `tavrin export a.dwg`, argc is 3 and args
  // holds just "a.dwg". The views point into argv, which outlives them.
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  const auto parsed = cli::parseArguments(command, args);
  if (!parsed) {
    std::cerr << cli::usageError(command, parsed.error());
    return cli::kExitUsage;
  }
  // Answered before info and export check their options, so those checks cannot turn a help
  // request into a usage error.
  if (parsed->help) {
    std::cout << cli::commandHelp(command);
    return cli::kExitOk;
  }
  const bool bar = ::isatty(STDERR_FILENO) == 1;
  const std::string_view name = command.name;
  if (name == "info") {
    const auto options = cli::infoOptions(*parsed);
    if (!options) {
      std::cerr << cli::usageError(command, options.error());
      return cli::kExitUsage;
    }
    return cli::runInfos(parsed->operands, std::cout, std::cerr, bar, *options);
  }
  if (name == "export") {
    const auto arguments = cli::exportArguments(*parsed);
    if (!arguments) {
      std::cerr << cli::usageError(command, arguments.error());
      return cli::kExitUsage;
    }
    if (arguments->options.format != "pdf") {
      return tavrin::host::runImageExport(*arguments, std::cout, std::cerr, bar);
    }
    return cli::runExport(*arguments, std::cout, std::cerr, bar);
  }
  if (name == "thumbnail") return tavrin::host::runThumbnail(*parsed, std::cout, std::cerr);
  // The fallback for every other name: a command added to the table without a branch above would
  // run as a view.
  return tavrin::host::runView(argc, argv, *parsed, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  tavrin::loader::setUpHeapForLoads();
  // Must precede any stream output; afterwards C stdio and the C++ streams buffer separately, so
  // mixing them can reorder text.
  std::ios::sync_with_stdio(false);
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout << tavrin::cli::overviewHelp();
    return tavrin::cli::kExitOk;
  }
  if (first == "--version" || first == "-V") {
    std::cout << tavrin::host::versionText();
    return tavrin::cli::kExitOk;
  }
  if (const tavrin::cli::CommandSpec* command = tavrin::cli::findCommand(first)) {
    return runCommand(*command, argc, argv);
  }
  // No subcommand: the viewer, with its single instance; it keeps the arguments that name
  // drawings and drops the rest. Subcommands never get here.
  return tavrin::host::runViewer(argc, argv);
}
