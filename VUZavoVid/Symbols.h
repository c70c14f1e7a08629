#pragma once
// Symbols named the way the app's records and views name them ("chevron.right", "checkmark.circle.fill"), shown
// with the desktop's icon theme where it has a matching freedesktop icon, else with the kit's own drawings.
// The kit's drawings are black ink on a 24-unit grid; white in one cuts through (a mark inside a filled disc).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vuzavovid {

/// The freedesktop icon names that stand for a symbol, best first; empty when the theme has none for it.
QStringList vqThemeIconNames(const QString& symbol);

/// The kit's own drawing for a symbol: the exact name, else the name with its trailing parts dropped one by one
/// ("exclamationmark.triangle.fill" → "exclamationmark.triangle"); empty when the kit draws none.
QString vqShippedSymbolPath(const QString& symbol);

/// The icon for a symbol: the theme's, else the kit's drawing, else a plain circle.
QIcon vqSymbolIcon(const QString& symbol);

/// The symbol drawn `size` points square in one colour (for monochrome use on any background).
QPixmap vqSymbolPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

/// The symbols asked for so far that had to be drawn as the plain circle (no theme icon, no drawing), each once.
QStringList vqMissingSymbols();

}  // namespace vuzavovid
