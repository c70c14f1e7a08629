/*
 * Tracks whether a compositing manager is running and adapts top-level windows to it through raw
 * XCB calls. VQCompositorWatch::shared() builds the single watch, whose constructor starts an
 * X11CompositorWatch once; that reads the current owner of the _NET_WM_CM_S<screen> selection and,
 * when XFixes is present, installs itself as a native event filter that pushes each ownership
 * change into setActive. setActive emits activeChanged only when the state really changes.
 * vqCutWindowToShape reads that state, while vqPreferWindowType and vqMarkShadowRoom write X11
 * window properties and return early without an X11 connection or a created native window.
 */
#include "VUZavoVid/CompositorWatch.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vuzavovid {

namespace {

// Follows the owner of the compositing manager's selection on the X server the application talks to.
class X11CompositorWatch final : public QAbstractNativeEventFilter {
 public:
  // Null when the application does not run on X11 or the server cannot say.
  static std::unique_ptr<X11CompositorWatch> start(VQCompositorWatch* sink) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // With a null name xcb_parse_display reads DISPLAY, and the screen number after the dot picks
    // the root and the selection to watch, so ":0.1" gives screen 1. A failed parse falls back to
    // screen 0, and host is freed either way.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stepping past the last root leaves rem at 0, which returns null below instead of using a
    // screen the server does not have.
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    if (roots.rem <= 0) return nullptr;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // only_if_exists is 0, so the atom is created if no client has named it yet; a null reply
    // means the request itself failed.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return nullptr;
    auto watch = std::unique_ptr<X11CompositorWatch>(new X11CompositorWatch(atom->atom, sink));
    std::free(atom);
    // The starting state is true exactly when some client owns the selection. If this reply fails,
    // active_ keeps its default of true.
    if (xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, watch->atom_), nullptr)) {
      sink->setActive(owner->owner != XCB_NONE);
      std::free(owner);
    }
    // Without the XFixes extension the state stays as it was at start.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
      // XFixes needs its version negotiated before other requests are used; the reply itself is
      // not needed, so it is discarded.
      xcb_discard_reply(
          connection,
          xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
      // Selected on the root of the watched screen, for a new owner and for the owner's window or
      // client going away.
      xcb_xfixes_select_selection_input(connection, roots.data->root, watch->atom_,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      xcb_flush(connection);
      // Extension events are numbered from the extension's first_event, so the notify code is
      // known only at run time; without XFixes it stays -1 and the filter ignores everything.
      watch->notifyEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
      qGuiApp->installNativeEventFilter(watch.get());
    }
    return watch;
  }

  ~X11CompositorWatch() override {
    // Removing the filter keeps Qt from calling into a destroyed object; this is skipped once the
    // application object is gone.
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (notifyEvent_ < 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent with SendEvent; masking it lets those match
    // as well.
    if ((event->response_type & 0x7f) != notifyEvent_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection == atom_) {
      // A new owner took the selection, or the owner's window or connection went away.
      sink_->setActive(notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE);
    }
    return false;  // the toolkit may watch the same selection
  }

 private:
  X11CompositorWatch(xcb_atom_t atom, VQCompositorWatch* sink) : atom_(atom), sink_(sink) {}

  xcb_atom_t atom_;
  VQCompositorWatch* sink_;
  int notifyEvent_ = -1;
};

}  // namespace

VQCompositorWatch::VQCompositorWatch() {
  // A function-local static, so the X11 watch starts on the first construction only and lives
  // until the process ends.
  static std::unique_ptr<X11CompositorWatch> x11 = X11CompositorWatch::start(this);
}

VQCompositorWatch& VQCompositorWatch::shared() {
  // Never deleted, so the returned reference stays valid for the whole process.
  static auto* watch = new VQCompositorWatch;  // lives for the process
  return *watch;
}

void VQCompositorWatch::setActive(bool active) {
  // An unchanged state returns here, so activeChanged fires only on a real change.
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged(active);
}

QColor vqOpaqueOver(const QColor& color, const QColor& under) {
  // The backdrop is first laid over black by multiplying it by its own alpha, then color is laid
  // over that. For example, 50% red over opaque white gives red 1*0.5+1*0.5 = 1 and green
  // 0*0.5+1*0.5 = 0.5, so (1, 0.5, 0.5), fully opaque.
  const auto over = [](double top, double topAlpha, double bottom) { return top * topAlpha + bottom * (1 - topAlpha); };
  const double a = color.alphaF(), b = under.alphaF();
  return QColor::fromRgbF(float(over(color.redF(), a, under.redF() * b)),
                          float(over(color.greenF(), a, under.greenF() * b)),
                          float(over(color.blueF(), a, under.blueF() * b)));
}

void vqCutWindowToShape(QWidget* window, const QPainterPath& shape) {
  if (!window) return;
  if (VQCompositorWatch::compositing()) {
    // With a compositor the clear corners show what is behind, so a mask left from a time without
    // one is removed; checking first avoids a needless reshape.
    if (!window->mask().isEmpty()) window->clearMask();
    return;
  }
  // The path is flattened to an integer polygon, so curved corners become pixel steps in the mask.
  const QRegion region(shape.toFillPolygon().toPolygon(), Qt::WindingFill);
  if (window->mask() != region) window->setMask(region);
}

namespace {

// The X11 connection of a top-level window that has its native window; null otherwise.
xcb_connection_t* x11Connection(const QWidget* window) {
  // WA_WState_Created means the native window already exists; calling winId() without it would
  // create one as a side effect.
  if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created)) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

void vqPreferWindowType(QWidget* window, const char* type) {
  xcb_connection_t* connection = x11Connection(window);
  if (!connection) return;
  const xcb_atom_t types = internAtom(connection, "_NET_WM_WINDOW_TYPE"), wanted = internAtom(connection, type);
  if (types == XCB_NONE || wanted == XCB_NONE) return;
  const auto id = xcb_window_t(window->winId());
  // The wanted type goes first, then the existing types in their order with any copy of it
  // dropped: [UTILITY] with DIALOG wanted becomes [DIALOG, UTILITY].
  std::vector<xcb_atom_t> list{wanted};
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, id, types, XCB_ATOM_ATOM, 0, 32), nullptr)) {
    const auto* given = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit atoms.
    const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
    for (int i = 0; i < count; ++i)
      if (given[i] != wanted) list.push_back(given[i]);
    std::free(reply);
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, types, XCB_ATOM_ATOM, 32, uint32_t(list.size()),
                      list.data());
  xcb_flush(connection);
}

void vqMarkShadowRoom(QWidget* window, const QMargins& room) {
  xcb_connection_t* connection = x11Connection(window);
  if (!connection) return;
  // Interned on the first call only and reused for every later window.
  static const xcb_atom_t extents = internAtom(connection, "_GTK_FRAME_EXTENTS");
  if (extents == XCB_NONE) return;
  const auto id = xcb_window_t(window->winId());
  if (room.isNull()) {
    xcb_delete_property(connection, id, extents);
  } else {
    const qreal ratio = window->devicePixelRatioF();
    // Negative margins clamp to 0 and points scale by the window's device pixel ratio, rounded: 12
    // pt at ratio 1.5 becomes 18 device pixels.
    const auto device = [ratio](int points) { return uint32_t(std::lround(std::max(0, points) * ratio)); };
    const uint32_t values[4] = {device(room.left()), device(room.right()), device(room.top()), device(room.bottom())};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, extents, XCB_ATOM_CARDINAL, 32, 4, values);
  }
  // Sends the request now instead of leaving it in the connection's buffer.
  xcb_flush(connection);
}

}  // namespace vuzavovid
