#include <fstream>
#include <iostream>
#include <sstream>

#include "host/cli/command_line.h"

// Build step: writes the manual page and the bash completion from the command line's
// option table, so that neither can disagree with `tavrin --help`.
// Usage: tavrin_make_cli_docs MANUAL_TEMPLATE MANUAL_OUT COMPLETION_OUT
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tavrin_make_cli_docs MANUAL_TEMPLATE MANUAL_OUT COMPLETION_OUT\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream manualTemplate;
  manualTemplate << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << argv[1] << '\n';
    return 1;
  }
  std::ofstream manual(argv[2], std::ios::binary);
  manual << tavrin::cli::manualPage(manualTemplate.str());
  std::ofstream completion(argv[3], std::ios::binary);
  completion << tavrin::cli::bashCompletion();
  manual.close();
  completion.close();
  if (!manual || !completion) {
    std::cerr << "cannot write the manual page or the completion\n";
    return 1;
  }
  return 0;
}
