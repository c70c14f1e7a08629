/*
 * Holds the kit's colour helpers, the menu-material text mapping and the two standard themes, each
 * built once on first use. VQEnvironment is stored as a dynamic property on a widget. of reads it
 * by walking up the parents and falls back to the system appearance. set and clear change the
 * property and then announce the change by sending the custom environment event to the widget and
 * every descendant and repainting each of them.
 */
#include "VUZavoVid/KitTheme.h"

#include <QCoreApplication>
#include <QWidget>

#include "VUZavoVid/KitMetrics.h"

#include "VUZavoVid/SystemAppearance.h"
#include "WendlowKit/Coding/EnumTable.h"

namespace vuzavovid {

namespace menu_material {
namespace {
constexpr wendlow::EnumTable<VQMenuMaterial, 2> texts{
    {{{VQMenuMaterial::solid, "solid"}, {VQMenuMaterial::glass, "glass"}}}, "menu material"};
}  // namespace

QString rawValue(VQMenuMaterial material) {
  const std::string_view text = texts.text(material);
  // The table's text comes as a string_view, which need not end in a null, so its length is passed
  // explicitly.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
// The text is matched as Latin-1 against the table entries.
std::optional<VQMenuMaterial> fromRawValue(QStringView raw) { return texts.find(raw.toLatin1().toStdString()); }
}  // namespace menu_material

QColor vqHex(quint32 rgb) {
  // Each byte is scaled to 0-1: 0x336699 gives 0x33 / 255 = 0.2, 0x66 / 255 = 0.4 and 0x99 / 255 =
  // 0.6.
  return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                          float((rgb & 0xFF) / 255.0), 1.0f);
}

QColor vqRgb(double red, double green, double blue, double opacity) {
  return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(opacity));
}

QColor vqWithOpacity(const QColor& color, double factor) {
  QColor c = color;
  c.setAlphaF(float(color.alphaF() * factor));
  return c;
}

VQMenuTheme VQMenuTheme::make(QColor panel, QColor ink, QColor muted, QColor line, QColor hover, QColor accent,
                              QColor accentInk, QColor accentSoft, QColor onAccent, QColor danger, QColor onDanger,
                              std::optional<QColor> dangerInk, QColor bg, qreal radius) {
  VQMenuTheme t;
  t.panel = panel;
  t.ink = ink;
  t.muted = muted;
  t.line = line;
  t.hover = hover;
  t.accent = accent;
  t.accentInk = accentInk;
  t.accentSoft = accentSoft;
  t.onAccent = onAccent;
  t.danger = danger;
  t.onDanger = onDanger;
  // Themes that give no separate danger ink use the danger colour itself.
  t.dangerInk = dangerInk.value_or(danger);
  t.bg = bg;
  t.radius = radius;
  return t;
}

VQMenuTheme VQMenuTheme::standardLight() {
  // Function-local static: the theme is built on the first call and the same value is returned
  // afterwards.
  static const VQMenuTheme theme =
      make(vqRgb(255, 255, 255), vqRgb(31, 30, 28), vqRgb(95, 91, 85), vqRgb(217, 212, 204), vqRgb(31, 30, 28, 0.06),
           vqRgb(47, 93, 110), vqRgb(47, 93, 110), vqRgb(47, 93, 110, 0.12), vqRgb(255, 255, 255), vqRgb(179, 38, 30),
           vqRgb(255, 255, 255), vqRgb(179, 38, 30), vqRgb(247, 246, 243), 10);
  return theme;
}

VQMenuTheme VQMenuTheme::standardDark() {
  static const VQMenuTheme theme =
      make(vqRgb(29, 27, 24), vqRgb(238, 234, 228), vqRgb(169, 163, 154), vqRgb(58, 54, 49), vqRgb(238, 234, 228, 0.08),
           vqRgb(143, 195, 212), vqRgb(167, 211, 225), vqRgb(143, 195, 212, 0.16), vqRgb(16, 38, 46),
           vqRgb(201, 58, 50), vqRgb(255, 255, 255), vqRgb(233, 119, 111), vqRgb(20, 19, 17), 10);
  return theme;
}

// Every colour and the radius are compared exactly, so two themes that differ only in radius are
// unequal.
bool VQMenuTheme::operator==(const VQMenuTheme& o) const {
  return panel == o.panel && ink == o.ink && muted == o.muted && line == o.line && hover == o.hover &&
         accent == o.accent && accentInk == o.accentInk && accentSoft == o.accentSoft && onAccent == o.onAccent &&
         danger == o.danger && onDanger == o.onDanger && dangerInk == o.dangerInk && bg == o.bg && radius == o.radius;
}

VQMenuStyle VQMenuStyle::standard() {
  VQMenuStyle s;
  s.light = VQMenuTheme::standardLight();
  s.dark = VQMenuTheme::standardDark();
  s.material = VQMenuMaterial::solid;
  return s;
}

// Under increased contrast the outline is the ink colour at 45% of its own opacity, which replaces
// the theme's line colour.
QColor VQResolved::stroke() const { return increasedContrast ? vqWithOpacity(t.ink, 0.45) : t.line; }

namespace {
constexpr const char* kEnvironmentProperty = "_vq_environment";
}

VQEnvironment VQEnvironment::of(const QWidget* widget) {
  // The widget's own property is checked first, so the nearest setting wins: an environment set on
  // a child overrides its parent's for that child's subtree.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kEnvironmentProperty);
    if (v.isValid()) return v.value<VQEnvironment>();
  }
  // Only the scheme and contrast come from the desktop; the style stays the standard one and the
  // rendering flags stay false.
  VQEnvironment env;
  env.scheme = VQSystemAppearance::colorScheme();
  env.increasedContrast = VQSystemAppearance::increasedContrast();
  return env;
}

namespace {
// sendEvent delivers at once; findChildren is recursive, so every descendant gets its own event
// and repaint, not only direct children.
void announce(QWidget* widget) {
  QEvent event(vqEnvironmentChangeEvent());
  QCoreApplication::sendEvent(widget, &event);
  widget->update();
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    QEvent childEvent(vqEnvironmentChangeEvent());
    QCoreApplication::sendEvent(child, &childEvent);
    child->update();
  }
}
}  // namespace

void VQEnvironment::set(QWidget* widget, const VQEnvironment& environment) {
  // widget must not be null, because it is used without a check.
  widget->setProperty(kEnvironmentProperty, QVariant::fromValue(environment));
  announce(widget);
}

void VQEnvironment::clear(QWidget* widget) {
  // An invalid QVariant removes the dynamic property, so of goes on to the ancestors' environment
  // or to the defaults.
  widget->setProperty(kEnvironmentProperty, QVariant());
  announce(widget);
}

}  // namespace vuzavovid
