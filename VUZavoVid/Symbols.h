#pragma once
// Symbols named the way the app's records and views name them ("chevron.right", "checkmark.circle.fill"), always
// drawn with the kit's own drawings, whatever icon theme the desktop has: a theme's icon of the same meaning is a
// different picture (a warning sign for a plain exclamation mark in a ring, a full-colour emblem for a seal with
// a tick), and flooded with one colour most of them lose their inner marks.
// The kit's drawings are black ink on a 24-unit grid; white in one cuts through (a mark inside a filled disc).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

namespace vuzavovid {

/// The kit's own drawing for a symbol: the exact name, else the name with its trailing parts dropped one by one
/// ("exclamationmark.triangle.fill" → "exclamationmark.triangle"); empty when the kit draws none.
QString vqShippedSymbolPath(const QString& symbol);

/// The symbol as an icon for any size, drawn when it is shown in the text colour of `inkFrom`'s palette (its
/// disabled text colour for a disabled icon), so that it follows that widget's appearance; without a widget, in
/// the application palette's.
QIcon vqSymbolIcon(const QString& symbol, const QWidget* inkFrom = nullptr);

/// The symbol drawn `size` points square in one colour (for monochrome use on any background).
QPixmap vqSymbolPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

/// The symbols asked for so far that had to be drawn as the plain circle (the kit draws nothing for them), each
/// once.
QStringList vqMissingSymbols();

}  // namespace vuzavovid
