#pragma once
// Seconds since the last input event on the X11 display, from the screensaver extension. Kept apart
// because the X11 headers define macros that clash with Qt's names.

#include <optional>

namespace wendlow {

/// Opens its own connection to $DISPLAY for the question (callable from any thread); none when
/// there is no X11 display or it lacks the screensaver extension.
std::optional<double> x11IdleSeconds();

}  // namespace wendlow
