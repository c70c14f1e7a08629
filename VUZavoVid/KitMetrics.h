#pragma once
// Text sizes that follow the desktop's text scaling, and the custom event that tells kit widgets their
// environment changed.

#include <QEvent>
#include <QFont>

class QWidget;

namespace vuzavovid {

/// The desktop's text scale: the logical DPI over 96 (the text-scaling factor desktops apply through it).
qreal vqTextScale(const QWidget* widget = nullptr);

/// `base` points scaled with the desktop's text size.
inline qreal vqScaled(qreal base, const QWidget* widget = nullptr) { return base * vqTextScale(widget); }

/// The system font at `pointSize` points (1 pt = 1 device-independent pixel) with the given weight.
QFont vqFont(qreal size, QFont::Weight weight = QFont::Normal);

/// Sent to a widget and all its descendants when VQEnvironment::set changes their environment.
QEvent::Type vqEnvironmentChangeEvent();

}  // namespace vuzavovid
