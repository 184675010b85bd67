#pragma once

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

// Makes relative file-system paths absolute against `workingDirectory`, so that a drawing
// named by a later launch started elsewhere is still found by the running instance. URIs
// and absolute paths stay as they are; an empty `workingDirectory` changes nothing.
[[nodiscard]] std::vector<std::string> resolveAgainst(std::vector<std::string> locators,
                                                      std::string_view workingDirectory);

}  // namespace tavrin::host
