#pragma once

#include <iosfwd>

#include "host/cli/command_line.h"

namespace tavrin::host {

// `tavrin view DRAWING [--layout NAME|INDEX] [--screenshot OUT.png]`: the developer's
// window. Reads the drawing through the load service exactly as the application does and
// shows it in a plain 1280 x 800 window with just the viewer, titled with the file name,
// with the layers that are off or frozen hidden as the window hides them. `--layout` shows
// that layout (cli::findLayout) zoomed to its extents instead of model space; an unknown
// one is a usage error that lists the drawing's layouts. `--screenshot OUT.png` saves the
// first frame of the drawing and exits. For visual checks, not in the usage text:
// `--zoom-window X1,Y1,X2,Y2` (repeatable) applies zoom windows in screen pixels after the
// zoom to extents. `--image OUT.png [--long-side N]` saves the window's offscreen picture
// of the layout's extents, planned as `tavrin export` plans a PNG, and exits. The options
// are those of the command-line table.
//
// `argc`/`argv` go to the Qt application, which needs a display. Errors go to `err` with
// their code; returns the exit status (that of `tavrin info` for the same error).
int runView(int argc, char** argv, const cli::ParsedArguments& parsed, std::ostream& err);

}  // namespace tavrin::host
