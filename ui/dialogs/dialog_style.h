#pragma once

#include <QString>

// The style rules of the dialog frame and its controls, in the chrome's colours for one
// scheme. User-interface thread only.
namespace tavrin::window {

[[nodiscard]] QString dialogStyleSheet(bool dark);

}  // namespace tavrin::window
