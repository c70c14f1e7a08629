#pragma once
// The kit's visual vocabulary: a colour theme per appearance, the panel material, the optional brand, and the
// environment that carries them down a widget tree to every kit widget.

#include <QColor>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QStringView>

#include <optional>

#include "VUZavoVid/ColorScheme.h"

class QWidget;

namespace vuzavovid {

/// How kit surfaces fill: the opaque panel colour, or a translucent look.
enum class VQMenuMaterial { solid, glass };

namespace menu_material {
inline constexpr VQMenuMaterial allCases[] = {VQMenuMaterial::solid, VQMenuMaterial::glass};
QString rawValue(VQMenuMaterial material);
/// Exactly "solid" or "glass"; nothing for any other text.
std::optional<VQMenuMaterial> fromRawValue(QStringView raw);
}  // namespace menu_material

/// A colour from 0xRRGGBB, sRGB, opaque.
QColor vqHex(quint32 rgb);
/// A colour from 0-255 components and an opacity, sRGB.
QColor vqRgb(double red, double green, double blue, double opacity = 1.0);

struct VQMenuTheme {
  QColor panel, ink, muted, line, hover, accent, accentInk, accentSoft, onAccent, danger, onDanger, dangerInk, bg;
  qreal radius = 10;

  /// Builds a theme field by field; a missing `dangerInk` takes `danger`.
  static VQMenuTheme make(QColor panel, QColor ink, QColor muted, QColor line, QColor hover, QColor accent,
                          QColor accentInk, QColor accentSoft, QColor onAccent, QColor danger, QColor onDanger,
                          std::optional<QColor> dangerInk, QColor bg, qreal radius = 10);

  static VQMenuTheme standardLight();
  static VQMenuTheme standardDark();

  bool operator==(const VQMenuTheme& other) const;
  bool operator!=(const VQMenuTheme& other) const { return !(*this == other); }
};

struct VQMenuStyle {
  VQMenuTheme light;
  VQMenuTheme dark;
  VQMenuMaterial material = VQMenuMaterial::solid;
  std::optional<QString> brand;
  std::optional<QPixmap> mark;

  /// The kit's built-in style: the two standard themes, solid, no brand, no mark.
  static VQMenuStyle standard();
  /// `dark` for the dark scheme, `light` for every other.
  const VQMenuTheme& theme(VQColorScheme scheme) const { return scheme == VQColorScheme::dark ? dark : light; }
};

/// A theme resolved for one appearance and contrast.
struct VQResolved {
  VQMenuTheme t;
  VQMenuMaterial material = VQMenuMaterial::solid;
  bool increasedContrast = false;

  /// Outline colour: `ink` at 0.45 under increased contrast, else `line`.
  QColor stroke() const;
  /// Outline width: 1.5 under increased contrast, else 1.
  qreal strokeWidth() const { return increasedContrast ? 1.5 : 1.0; }
  QColor lineColor() const { return stroke(); }
  qreal lineWidth() const { return strokeWidth(); }
};

/// The values a widget tree hands down to kit widgets (style, colour scheme, contrast and rendering flags).
struct VQEnvironment {
  VQMenuStyle style = VQMenuStyle::standard();
  VQColorScheme scheme = VQColorScheme::light;
  bool increasedContrast = false;
  bool staticRender = false;
  bool touchMetrics = false;

  VQResolved resolved() const { return {style.theme(scheme), style.material, increasedContrast}; }

  /// The environment set on `widget` or its nearest ancestor; the defaults (standard style, the desktop's
  /// colour scheme and contrast) when nobody set one.
  static VQEnvironment of(const QWidget* widget);
  /// Sets the environment for `widget` and everything below it, and repaints the subtree.
  static void set(QWidget* widget, const VQEnvironment& environment);
  /// Removes an environment set on `widget` itself.
  static void clear(QWidget* widget);
};

/// A colour with its opacity multiplied by `factor`.
QColor vqWithOpacity(const QColor& color, double factor);

}  // namespace vuzavovid

Q_DECLARE_METATYPE(vuzavovid::VQEnvironment)
