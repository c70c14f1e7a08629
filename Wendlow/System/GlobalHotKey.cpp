/*
 * Grabs Ctrl+Alt+U on the X11 root window, once for each set of lock modifiers, and watches native
 * xcb events for presses of that key. A matching press queues the callback on the object's thread.
 * `registerHotKey` checks every grab and undoes partial grabs when any fails; `release`, also run
 * by the destructor, ungrabs and removes the event filter.
 */
#include "Wendlow/System/GlobalHotKey.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

#include <xcb/xcb.h>

// Xlib last: its macros (None, Bool, Status…) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace wendlow {
namespace {

// Alt is taken as Mod1; the three masks combine with the lock bits found at run time.
constexpr std::uint16_t kControl = XCB_MOD_MASK_CONTROL, kAlt = XCB_MOD_MASK_1, kLock = XCB_MOD_MASK_LOCK;

// Null without an application or outside an X11 platform; the same holds for `connection`.
Display* display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The modifier bit that a lock key sets (Num Lock is usually Mod2), or 0 when it is not mapped.
std::uint16_t maskOf(Display* d, KeySym sym) {
  // Scans the eight modifier rows; the first row holding the key's code gives the bit. Num Lock in
  // the Mod2 row (index 4) yields 0x10.
  KeyCode code = XKeysymToKeycode(d, sym);
  if (code == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return 0;
  std::uint16_t mask = 0;
  for (int mod = 0; mod < 8 && !mask; ++mod)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[mod * map->max_keypermod + k] == code) mask = std::uint16_t(1u << mod);
  XFreeModifiermap(map);
  return mask;
}

// The first screen's root, or 0 when the server reports no screens.
xcb_window_t rootWindow(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem ? it.data->root : 0;
}

}  // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey() { release(); }

bool GlobalHotKey::isAvailable() { return connection() != nullptr && display() != nullptr; }

// Each usable lock doubles the list. With numLock 0x10 and scrollLock 0x80, the locks {0, 0x02,
// 0x10, 0x12, 0x80, 0x82, 0x90, 0x92} each get Control|Alt (0x0C), giving 8 sets.
std::vector<std::uint16_t> GlobalHotKey::modifierVariants(std::uint16_t numLock, std::uint16_t scrollLock) {
  std::vector<std::uint16_t> locks{0, kLock};
  for (std::uint16_t extra : {numLock, scrollLock}) {
    if (extra == 0 || extra == kLock) continue;
    std::size_t n = locks.size();
    for (std::size_t i = 0; i < n; ++i)
      if (!(locks[i] & extra)) locks.push_back(std::uint16_t(locks[i] | extra));
  }
  std::vector<std::uint16_t> out;
  for (auto l : locks) out.push_back(std::uint16_t(kControl | kAlt | l));
  return out;
}

void GlobalHotKey::registerHotKey(std::function<void()> onFire) {
  // An early return keeps the first callback; otherwise the callback is stored even when the grab
  // below fails.
  if (registered()) return;
  onFire_ = std::move(onFire);
  Display* d = display();
  xcb_connection_t* c = connection();
  if (!d || !c) return;
  keycode_ = XKeysymToKeycode(d, XK_u);
  xcb_window_t root = rootWindow(c);
  if (keycode_ == 0 || root == 0) return;
  auto variants = modifierVariants(maskOf(d, XK_Num_Lock), maskOf(d, XK_Scroll_Lock));
  std::vector<xcb_void_cookie_t> cookies;
  for (auto mods : variants)
    cookies.push_back(xcb_grab_key_checked(c, 1, root, mods, keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  bool ok = true;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    // `xcb_request_check` waits for the server's answer to that request; the error reply must be
    // freed by the caller.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookies[i])) {
      free(error);
      ok = false;
    } else {
      grabbed_.push_back(variants[i]);
    }
  }
  if (!ok) {
    // Another client holds the key: give back what we got, and stay silent.
    release();
    return;
  }
  if (!filterInstalled_) {
    // The filter is installed once, even across several grabs.
    QCoreApplication::instance()->installNativeEventFilter(this);
    filterInstalled_ = true;
  }
}

void GlobalHotKey::release() {
  // Ungrabs only the sets actually grabbed, then flushes so the server sees them at once.
  if (xcb_connection_t* c = connection(); c && !grabbed_.empty()) {
    xcb_window_t root = rootWindow(c);
    for (auto mods : grabbed_) xcb_ungrab_key(c, keycode_, root, mods);
    xcb_flush(c);
  }
  grabbed_.clear();
  if (filterInstalled_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  filterInstalled_ = false;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || grabbed_.empty()) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // Bit 0x80 marks events sent with SendEvent; it is masked off so those presses match too.
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
  if (press->detail != keycode_) return false;
  // Only the low 8 bits carry the modifiers, and they must equal one grabbed set exactly.
  if (std::find(grabbed_.begin(), grabbed_.end(), press->state & 0xFF) == grabbed_.end()) return false;
  // The press is handled later; `QPointer` skips the call if the object is destroyed before the
  // queued call runs.
  QPointer<GlobalHotKey> self = this;
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->fire();
      },
      Qt::QueuedConnection);
  // True consumes the press so no other filter sees it.
  return true;
}

void GlobalHotKey::fire() {
  if (onFire_) onFire_();
}

}  // namespace wendlow
