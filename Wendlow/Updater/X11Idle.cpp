/*
 * Asks the X screensaver extension how long the $DISPLAY display has gone without input. It opens
 * a fresh connection on every call and closes it again.
 */
#include "Wendlow/Updater/X11Idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

namespace wendlow {

std::optional<double> x11IdleSeconds() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::nullopt;
  Display* display = XOpenDisplay(name);
  if (!display) return std::nullopt;
  std::optional<double> idle;
  int event = 0, error = 0;
  if (XScreenSaverQueryExtension(display, &event, &error)) {
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
      // The extension reports idle time in milliseconds, so 2500 becomes 2.5 seconds. A failed
      // query leaves the result empty, and info is still freed.
      if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = static_cast<double>(info->idle) / 1000.0;
      XFree(info);
    }
  }
  XCloseDisplay(display);
  return idle;
}

}  // namespace wendlow
