#pragma once

#include <iosfwd>

#include "host/cli/export_command.h"

namespace tavrin::host {

// `tavrin export` to PNG, JPEG or GIF: the drawing is prepared as for PDF, drawn by the
// window's GL renderer in an offscreen context (EGL's surfaceless platform, so no display
// server is needed) and encoded: PNG and JPEG (quality 92) by Qt's writers, GIF in the
// export worker, for each drawing and layout of `arguments` (cli::runExports). Each file
// is written atomically (or to standard output) and its path printed on `out`. Without
// OpenGL the command fails with the export failure text and cli::kExitExportError.
int runImageExport(const cli::ExportArguments& arguments, std::ostream& out, std::ostream& err,
                   bool progressBar);

// `tavrin thumbnail DRAWING OUT.png|.jpg [--size N]`: model space's extents in the light
// theme, N pixels (default 256, 16..8192) on the longer side, as a desktop thumbnailer
// wants it. Ends by SIGALRM after 10 seconds, and fails beyond 4 GiB of data, leaving the
// output as it was. The picture is written into the output file itself (truncated), not
// renamed over it, because thumbnail caches read it through the descriptor they opened.
// Returns the exit status.
int runThumbnail(const cli::ParsedArguments& parsed, std::ostream& out, std::ostream& err);

}  // namespace tavrin::host
