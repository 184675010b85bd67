#pragma once

#include <QString>

namespace tavrin::window {

// The one style sheet with the window's colours and sizes.
[[nodiscard]] QString windowStyleSheet();

}  // namespace tavrin::window
