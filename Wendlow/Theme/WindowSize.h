#pragma once
// The first size of every window of the app: the size it asks for, cut to the screen it opens on.

#include <QMargins>
#include <QSize>

class QWidget;

namespace wendlow {

/// The frame the window manager draws round a shown window, as far as it is known now (none before it is).
QMargins frameOf(const QWidget* window);

struct WindowFit {
  QSize size;     ///< the size of the window's content
  QSize minimum;  ///< the smallest size the window may take from then on
};

/// A window that wants its content at `wanted` and never smaller than `minimum`, in `available` (a screen's
/// available area, in logical pixels) with `frame` (the window manager's frame round the content) drawn round
/// it: `wanted` cut to the room that leaves, and never below `minimum` unless that room is itself smaller.
///
/// At a fractional `scale` (device pixels per logical pixel) the room is counted in device pixels, which the
/// logical figures only round to: the fewest device pixels `available` can stand for, less the most the frame's
/// margins can, back to logical pixels rounded down. So the window with its frame is never a device pixel larger
/// than the screen's area (at 1.5, a 720 high area with a frame of 1 logical pixel a side leaves 717, not 718).
WindowFit fitWindow(QSize wanted, QSize minimum, QSize available, QMargins frame = {}, qreal scale = 1);

/// Gives a window that is not yet shown its first size: `fitWindow` on the available area (and at the scale) of
/// the screen it opens on, with the frame the app's shown windows wear. A `fixed` window keeps that size. Should the
/// frame the window manager draws round it turn out larger, so that the window reaches past the screen's area, the
/// window is cut and moved inside once the frame is known. Call it again with a restored size to clamp that one the
/// same way.
void giveWindowFirstSize(QWidget* window, QSize wanted, QSize minimum, bool fixed = false);

}  // namespace wendlow
