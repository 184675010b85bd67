#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::host {

// A command-line argument is a drawing when its lower-case form ends with ".dwg" or ".dxf"
// or begins with "content://". Everything else is dropped without a message.
[[nodiscard]] bool isDrawingArgument(std::string_view argument);

// The drawings among `arguments` (the program's name already removed), unchanged and in
// order.
[[nodiscard]] std::vector<std::string> drawingArguments(std::span<const std::string> arguments);

// Whether a file-system path names a drawing by its content (the host reads its first bytes).
using DrawingFileTest = std::function<bool(const std::string& path)>;

// The drawings among `arguments` as a launch gives them, made absolute against
// `workingDirectory` (resolveAgainst): those named like drawings, and also each other
// argument that is a file-system path (not an option, not an address) for which
// `isDrawingFile` holds on its absolute path. A file manager's "Open with" passes a
// drawing saved without its extension that way; "notes.txt" stays out.
[[nodiscard]] std::vector<std::string> launchDrawings(std::span<const std::string> arguments,
                                                      std::string_view workingDirectory,
                                                      const DrawingFileTest& isDrawingFile);

// Makes relative file-system paths absolute against `workingDirectory`, so that a drawing
// named by a later launch started elsewhere is still found by the running instance. URIs
// and absolute paths stay as they are; an empty `workingDirectory` changes nothing.
[[nodiscard]] std::vector<std::string> resolveAgainst(std::vector<std::string> locators,
                                                      std::string_view workingDirectory);

}  // namespace tavrin::host
