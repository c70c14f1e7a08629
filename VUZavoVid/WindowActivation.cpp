/*
 * Routes window activation through one optional process-wide gate. A null window or a refused
 * activation returns false without asking the window manager.
 */
#include "VUZavoVid/WindowActivation.h"

#include <QWidget>

namespace vuzavovid {
namespace {

std::function<bool(QWidget*)>& gate() {
  static std::function<bool(QWidget*)> g;
  return g;
}

}  // namespace

bool activateWindow(QWidget* window) {
  if (!window) return false;
  if (gate() && !gate()(window)) return false;
  window->activateWindow();
  return true;
}

void setActivationGate(std::function<bool(QWidget*)> g) { gate() = std::move(g); }

}  // namespace vuzavovid
