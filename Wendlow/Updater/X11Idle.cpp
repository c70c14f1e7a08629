#include "Wendlow/Updater/X11Idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace wendlow {

std::optional<double> x11IdleSeconds(_XDisplay* display) {
  if (!display) return std::nullopt;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(display, &event, &error)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<double> idle;
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) idle = static_cast<double>(info->idle) / 1000.0;
  XFree(info);
  return idle;
}

}  // namespace wendlow
