/*
 * Picks what the program does from argv[1] alone and returns the chosen command's result as the
 * exit status. The info and export arguments are parsed here before any work starts, and a mistake
 * in them prints the usage text to stderr; view and thumbnail receive argv unchanged. Whatever is
 * not recognised, including no argument at all, goes to the viewer.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/export_command.h"
#include "host/cli/info_command.h"
#include "host/image_command.h"
#include "host/shell/viewer_app.h"
#include "host/view_command.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a mistake, which keeps
// the text out of redirected results.
void usage(std::ostream& out) {
  out << "Použití:\n"
         "  tavrin [VÝKRES…]       otevře okno prohlížeče s posledním z výkresů\n"
         "  tavrin info VÝKRES [--texts] [--search DOTAZ [--exact] [--whole-word]]\n"
         "                         vypíše souhrn výkresu jako JSON; s --texts i rejstřík "
         "textů,\n"
         "                         s --search nalezené texty v pořadí zobrazení\n"
         "  tavrin view VÝKRES [--layout NÁZEV|ČÍSLO] [--screenshot SOUBOR.png]\n"
         "                         otevře výkres v okně (zvolené rozvržení), případně\n"
         "                         uloží jeho obraz\n"
         "  tavrin export VÝKRES -o VÝSTUP.pdf|.png|.jpg|.gif [--layout NÁZEV|ČÍSLO]\n"
         "                [--paper A4..A0|layout] [--orientation auto|portrait|landscape]\n"
         "                [--mono] [--no-lineweights] [--range extents]\n"
         "                [--long-side N] [--dark]\n"
         "                         uloží rozvržení jako vektorové PDF nebo jako obrázek\n"
         "                         (bez displeje); je-li VÝSTUP složka, soubor dostane\n"
         "                         navržený název\n"
         "  tavrin thumbnail VÝKRES VÝSTUP.png|.jpg [--size N]\n"
         "                         uloží náhled modelového prostoru (bez displeje)\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before any output. From here on C stdio and the C++ streams buffer separately, so
  // mixing them could reorder the output.
  std::ios::sync_with_stdio(false);
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "info") {
    tavrin::cli::InfoOptions options;
    const char* path = nullptr;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--texts") {
        options.texts = true;
      } else if (arg == "--search" && i + 1 < argc) {
        // The next argument is taken whatever it looks like, even if it starts with "--". A
        // trailing --search has no value and ends in the error branch.
        options.search = argv[++i];
      } else if (arg == "--exact") {
        options.exact = true;
      } else if (arg == "--whole-word") {
        options.wholeWord = true;
      } else if (!path && !arg.starts_with("--")) {
        // One path is accepted: a second one finds path already set and is a usage error.
        path = argv[i];
      } else {
        ok = false;
      }
    }
    if (!ok || !path) {
      usage(std::cerr);
      return tavrin::cli::kExitUsage;
    }
    return tavrin::cli::runInfo(path, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, options);
  }
  if (command == "export") {
    // argv + 2 is within range, since matching the command proves that argc is at least 2.
    std::vector<std::string_view> args(argv + 2, argv + argc);
    const auto parsed = tavrin::cli::parseExportArguments(args);
    if (!parsed) {
      std::cerr << "tavrin export: " << parsed.error() << "\n\n";
      usage(std::cerr);
      return tavrin::cli::kExitUsage;
    }
    const bool bar = ::isatty(STDERR_FILENO) == 1;
    if (parsed->options.format != "pdf") {
      return tavrin::host::runImageExport(*parsed, std::cout, std::cerr, bar);
    }
    return tavrin::cli::runExport(*parsed, std::cout, std::cerr, bar);
  }
  if (command == "thumbnail") return tavrin::host::runThumbnail(argc, argv, std::cout, std::cerr);
  if (command == "--help" || command == "-h") {
    usage(std::cout);
    return tavrin::cli::kExitOk;
  }
  // A drawing that is itself named view, or like another command, needs a path such as ./view to
  // reach the viewer.
  if (command == "view") return tavrin::host::runView(argc, argv, std::cerr);
  // No subcommand: the viewer, with its single instance. Subcommands never get here.
  return tavrin::host::runViewer(argc, argv);
}
