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

#include <cstdlib>
#include <memory>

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
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    if (roots.rem <= 0) return nullptr;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return nullptr;
    auto watch = std::unique_ptr<X11CompositorWatch>(new X11CompositorWatch(atom->atom, sink));
    std::free(atom);
    if (xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, watch->atom_), nullptr)) {
      sink->setActive(owner->owner != XCB_NONE);
      std::free(owner);
    }
    // Without the XFixes extension the state stays as it was at start.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
      xcb_discard_reply(
          connection,
          xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
      xcb_xfixes_select_selection_input(connection, roots.data->root, watch->atom_,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      xcb_flush(connection);
      watch->notifyEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
      qGuiApp->installNativeEventFilter(watch.get());
    }
    return watch;
  }

  ~X11CompositorWatch() override {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (notifyEvent_ < 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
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
  static std::unique_ptr<X11CompositorWatch> x11 = X11CompositorWatch::start(this);
}

VQCompositorWatch& VQCompositorWatch::shared() {
  static auto* watch = new VQCompositorWatch;  // lives for the process
  return *watch;
}

void VQCompositorWatch::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged(active);
}

QColor vqOpaqueOver(const QColor& color, const QColor& under) {
  const auto over = [](double top, double topAlpha, double bottom) { return top * topAlpha + bottom * (1 - topAlpha); };
  const double a = color.alphaF(), b = under.alphaF();
  return QColor::fromRgbF(float(over(color.redF(), a, under.redF() * b)),
                          float(over(color.greenF(), a, under.greenF() * b)),
                          float(over(color.blueF(), a, under.blueF() * b)));
}

void vqCutWindowToShape(QWidget* window, const QPainterPath& shape) {
  if (!window) return;
  if (VQCompositorWatch::compositing()) {
    if (!window->mask().isEmpty()) window->clearMask();
    return;
  }
  const QRegion region(shape.toFillPolygon().toPolygon(), Qt::WindingFill);
  if (window->mask() != region) window->setMask(region);
}

}  // namespace vuzavovid
