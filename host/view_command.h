#pragma once

#include <iosfwd>

namespace tavrin::host {

// `tavrin view DRAWING`: the developer's window. Reads the drawing through the load service
// exactly as the application does and shows it in a plain 1280 x 800 window with just the
// viewer, titled with the file name. Options for visual checks, not in the usage text:
// `--zoom-window X1,Y1,X2,Y2` (repeatable) applies zoom windows in screen pixels after the
// zoom to extents; `--screenshot OUT.png` saves the first frame of the drawing and exits.
//
// `argv[1]` is "view". Creates the Qt application, so it needs a display. Errors go to
// `err` with their code; returns the exit status (that of `tavrin info` for the same error).
int runView(int argc, char** argv, std::ostream& err);

}  // namespace tavrin::host
