#pragma once
// Whether a compositing manager draws the desktop. Only then do a window's clear pixels show what lies beneath
// it; without one an X server shows them black, so a window that keeps clear room around its shape for a
// shadow (a popup, a dialog panel, a banner) must then be exactly its shape: opaque, without that room, with no
// shadow, and cut to its rounded corners.
//
// On X11 the state is whether some client owns the selection _NET_WM_CM_S<screen>, followed as it changes (the
// XFixes selection notification), so a compositor that starts or stops while a window is up reshapes it at once.
// On every other platform it counts as compositing: Wayland always composites, and the offscreen and other
// image-based platforms keep a window's transparency in its picture.

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPainterPath>

class QWidget;

namespace vuzavovid {

class VQCompositorWatch : public QObject {
  Q_OBJECT
 public:
  /// The one watch of the process, made on first use (once the application object exists).
  static VQCompositorWatch& shared();
  /// Shorthand for `shared().isActive()`.
  static bool compositing() { return shared().isActive(); }

  bool isActive() const { return active_; }
  /// Sets the state and reports a change: the X11 watch does when the selection changes hands, tests do to
  /// draw windows both ways.
  void setActive(bool active);

 Q_SIGNALS:
  void activeChanged(bool active);

 private:
  VQCompositorWatch();
  bool active_ = true;
};

/// What a window keeps around its visible shape while the desktop composites: clear room for the shadow on
/// every side, and the shape's corner radius (only the top corners rounded for a sheet).
struct VQWindowShape {
  qreal room = 0;
  qreal radius = 0;
  bool topCornersOnly = false;
};

/// `color` laid over `under` and then over black, fully opaque: a fill for a window whose every pixel shows as
/// it is (the panel colours are opaque already; this guards a theme's translucent one).
QColor vqOpaqueOver(const QColor& color, const QColor& under);

/// Cuts the top-level `window` to `shape` (in its own coordinates) while nothing composites, so that no corner
/// outside a rounded shape shows black; leaves it whole while something does.
void vqCutWindowToShape(QWidget* window, const QPainterPath& shape);

/// Tells the desktop that the top-level `window` draws its own shadow in `room`, the clear room round its visible
/// shape, as the desktop's conventions ask of such a window: on X11 its _GTK_FRAME_EXTENTS (left, right, top,
/// bottom, in device pixels), so that a compositor casts no shadow of its own under that room. Empty room takes
/// the mark away. Does nothing until the window has its native window (call it again once shown), nor on other
/// platforms.
void vqMarkShadowRoom(QWidget* window, const QMargins& room);

/// Puts `type` (the name of an _NET_WM_WINDOW_TYPE_… atom) first among the window types of the top-level `window` on
/// X11, ahead of those the toolkit gave it (a frameless tool window is a "utility" to it), so that the window
/// manager and the compositor take the window for what it is. Call it before the window is mapped (from its show
/// event). Nothing before the window has its native window, nor on other platforms.
void vqPreferWindowType(QWidget* window, const char* type);

}  // namespace vuzavovid
