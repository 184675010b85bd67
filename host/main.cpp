#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "host/cli/info_command.h"

namespace {

void usage(std::ostream& out) {
  out << "Použití:\n"
         "  tavrin info VÝKRES     vypíše souhrn výkresu jako JSON\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "info") {
    if (argc != 3) {
      usage(std::cerr);
      return tavrin::cli::kExitUsage;
    }
    return tavrin::cli::runInfo(argv[2], std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  }
  if (command == "--help" || command == "-h") {
    usage(std::cout);
    return tavrin::cli::kExitOk;
  }
  // The viewer window comes with the application shell; until then the program only
  // offers its command-line tools.
  usage(std::cerr);
  return tavrin::cli::kExitUsage;
}
