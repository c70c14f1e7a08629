#pragma once
// Colours that follow the appearance a widget is drawn in. A colour resolved once, when a widget is made, is the
// colour of the appearance of that moment, and of the desktop's while the widget is not yet in a window: these
// helpers resolve again whenever that may have changed (the window's appearance changes, the widget moves to
// another parent, or it is shown), and only when the appearance differs from the one last applied.

#include <QPalette>

#include <functional>

#include "Wendlow/Theme/AppPalette.h"

class QWidget;

namespace wendlow {

/// Runs `apply` now and again whenever `widget`'s appearance changes. `apply` sets what it resolves with
/// `widget` (palette roles, style sheets, icons); it lives as long as the widget.
void followAppearance(QWidget* widget, std::function<void()> apply);

/// Keeps `role` of `widget`'s palette (every colour group) at `color`.
void tintRole(QWidget* widget, QPalette::ColorRole role, WLDynamicColor color);

}  // namespace wendlow
