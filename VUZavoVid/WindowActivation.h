#pragma once
// Every request to make a window the active one, in the kit and in the app, goes through
// `activateWindow`, so that a gate the app installs (its self-check focus guard) can refuse it.

#include <functional>

class QWidget;

namespace vuzavovid {

/// Asks the window manager to activate `window`'s window, unless the gate refuses. True when asked.
bool activateWindow(QWidget* window);

/// The gate: answers whether the activation may go ahead. Empty: always.
void setActivationGate(std::function<bool(QWidget*)> gate);

}  // namespace vuzavovid
