#pragma once
// Seconds since the last input event on an X11 display, from the screensaver extension. Kept apart
// because the X11 headers define macros that clash with Qt's names.

#include <optional>

struct _XDisplay;

namespace wendlow {

/// None when there is no display or it lacks the screensaver extension.
std::optional<double> x11IdleSeconds(_XDisplay* display);

}  // namespace wendlow
