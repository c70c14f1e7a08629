/*
 * Gives every window one shared look, built from twenty-one light/dark colour pairs.
 * kitEnvironment turns a theme setting, the desktop's current scheme and its contrast preference
 * into a kit environment. applyAppearance resolves the palette against that environment's scheme
 * and stores both on the window; appearanceOf later reads the scheme back through the kit
 * environment. AppearanceFollower reruns applyAppearance at construction, on each setting change
 * and on each desktop change. WLScaledFont derives a pixel size from its base size times the kit's
 * text scale.
 */
#include "Wendlow/Theme/AppPalette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/KitTheme.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/Theme/MenuKitBridge.h"

namespace wendlow {

namespace {

// The alpha is set after the kit's hex conversion, so a colour like hairline keeps its channels
// and only gains translucency; the default 1.0 leaves it opaque.
QColor hex(quint32 rgb, double alpha = 1.0) {
  QColor c = vuzavovid::vqHex(rgb);
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

// Any scheme other than the kit's dark one counts as light.
Appearance appearanceOf(const QWidget* widget) {
  return vuzavovid::VQEnvironment::of(widget).scheme == vuzavovid::VQColorScheme::dark ? Appearance::dark
                                                                                       : Appearance::light;
}

QColor WLDynamicColor::resolve(const QWidget* widget) const { return resolve(appearanceOf(widget)); }

namespace AppPalette {

// Each getter builds its pair on first call and returns a reference to a function-local static,
// valid for the rest of the program, so the hex calls run at first use rather than at load.
#define WL_PALETTE_COLOR(name, lightValue, darkValue)         \
  const WLDynamicColor& name() {                              \
    static const WLDynamicColor color{lightValue, darkValue}; \
    return color;                                             \
  }

// accent and accentFill hold the same values but are separate statics; changing one leaves the
// other as it is.
WL_PALETTE_COLOR(accent, hex(0x2F5D6E), hex(0x8FBECE))
WL_PALETTE_COLOR(accentFill, hex(0x2F5D6E), hex(0x8FBECE))
WL_PALETTE_COLOR(accentPressed, hex(0x223F4A), hex(0xA5CBD8))
WL_PALETTE_COLOR(accentStrong, hex(0x274E5C), hex(0xA5CBD8))
WL_PALETTE_COLOR(accentWash, hex(0x2F5D6E, 0.10), hex(0x8FBECE, 0.13))
WL_PALETTE_COLOR(onAccent, hex(0xFFFFFF), hex(0x10181C))
WL_PALETTE_COLOR(ink, hex(0x2B2B2B), hex(0xF0E8D5))
WL_PALETTE_COLOR(inkSecondary, hex(0x6E6A5E), hex(0xB3A88C))
WL_PALETTE_COLOR(inkTertiary, hex(0x706C65), hex(0x968E74))
WL_PALETTE_COLOR(hairline, hex(0x2B2B2B, 0.18), hex(0xF0E8D5, 0.20))
WL_PALETTE_COLOR(hairlineSoft, hex(0x2B2B2B, 0.10), hex(0xF0E8D5, 0.10))
WL_PALETTE_COLOR(bg, hex(0xFFFFFF), hex(0x14100A))
WL_PALETTE_COLOR(panel, hex(0xFFFFFF), hex(0x262013))
WL_PALETTE_COLOR(card, hex(0xFFFFFF), hex(0x1E1810))
WL_PALETTE_COLOR(canvas, hex(0xF8F6F1), hex(0x191410))
WL_PALETTE_COLOR(settingsGround, hex(0xF8F6F1), hex(0x1E1810))
WL_PALETTE_COLOR(well, hex(0xF5F2EA), hex(0x2A2415))
WL_PALETTE_COLOR(danger, hex(0x9A3A34), hex(0xE39A92))
WL_PALETTE_COLOR(warningInk, hex(0x8A551F), hex(0xE0A268))
WL_PALETTE_COLOR(warning, hex(0xB8763F), hex(0xCE9057))
WL_PALETTE_COLOR(success, hex(0x4C8B6B), hex(0x6FAE8C))

#undef WL_PALETTE_COLOR

}  // namespace AppPalette

// The desktop's scheme is read at the time of the call. Increased contrast always follows the
// desktop, whatever the setting.
vuzavovid::VQEnvironment kitEnvironment(ThemeSetting setting) {
  const Appearance desktop = vuzavovid::VQSystemAppearance::colorScheme() == vuzavovid::VQColorScheme::dark
                                 ? Appearance::dark
                                 : Appearance::light;
  vuzavovid::VQEnvironment env;
  env.style = MenuKitBridge::style(setting);
  env.scheme = theme_setting::effectiveAppearance(setting, desktop) == Appearance::dark
                   ? vuzavovid::VQColorScheme::dark
                   : vuzavovid::VQColorScheme::light;
  env.increasedContrast = vuzavovid::VQSystemAppearance::increasedContrast();
  return env;
}

void applyAppearance(QWidget* window, ThemeSetting setting) {
  const vuzavovid::VQEnvironment env = kitEnvironment(setting);
  // The palette's appearance is taken from the environment just built, so the Qt palette and the
  // kit scheme cannot disagree.
  const Appearance a = env.scheme == vuzavovid::VQColorScheme::dark ? Appearance::dark : Appearance::light;

  using namespace AppPalette;
  QPalette pal = window->palette();
  // All three groups get the same colours first; the disabled text roles are overridden after the
  // loop, which would otherwise overwrite them.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Window, bg().resolve(a));
    pal.setColor(group, QPalette::WindowText, ink().resolve(a));
    pal.setColor(group, QPalette::Base, card().resolve(a));
    pal.setColor(group, QPalette::AlternateBase, well().resolve(a));
    pal.setColor(group, QPalette::Text, ink().resolve(a));
    pal.setColor(group, QPalette::Button, panel().resolve(a));
    pal.setColor(group, QPalette::ButtonText, ink().resolve(a));
    pal.setColor(group, QPalette::Highlight, accent().resolve(a));
    pal.setColor(group, QPalette::HighlightedText, onAccent().resolve(a));
    pal.setColor(group, QPalette::Link, accent().resolve(a));
    pal.setColor(group, QPalette::PlaceholderText, inkTertiary().resolve(a));
    pal.setColor(group, QPalette::ToolTipBase, panel().resolve(a));
    pal.setColor(group, QPalette::ToolTipText, ink().resolve(a));
  }
  pal.setColor(QPalette::Disabled, QPalette::WindowText, inkTertiary().resolve(a));
  pal.setColor(QPalette::Disabled, QPalette::Text, inkTertiary().resolve(a));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, inkTertiary().resolve(a));
  // The environment is set after the palette, so anything that resolves colours through
  // appearanceOf from then on sees the new scheme.
  window->setPalette(pal);
  vuzavovid::VQEnvironment::set(window, env);
}

// Parented to the window, the follower is deleted with it, which also drops the connection.
AppearanceFollower::AppearanceFollower(QWidget* window, ThemeSetting setting)
    : QObject(window), window_(window), setting_(setting) {
  connect(vuzavovid::VQSystemAppearance::instance(), &vuzavovid::VQSystemAppearance::changed, this,
          &AppearanceFollower::apply);
  apply();
}

// Reapplies even when the setting is unchanged.
void AppearanceFollower::setSetting(ThemeSetting setting) {
  setting_ = setting;
  apply();
}

void AppearanceFollower::apply() { applyAppearance(window_, setting_); }

namespace {

// Body text on the desktop is 13 pt at the standard text size; styles keep their own base sizes and all scale
// together with the desktop's text scaling factor.
qreal styleFactor(const QWidget* widget) { return vuzavovid::vqTextScale(widget); }

}  // namespace

// For example, a base of 13 at a text scale of 1.25 gives 16.25.
qreal WLScaledFont::size(const QWidget* widget) const { return baseSize * styleFactor(widget); }

QFont WLScaledFont::font(const QWidget* widget) const {
  QFont f;
  switch (design) {
    case Design::serif:
      f.setFamily(QStringLiteral("serif"));
      f.setStyleHint(QFont::Serif);
      break;
    case Design::monospaced:
      f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      break;
    case Design::standard:
    case Design::rounded:
      f = QApplication::font();
      break;
  }
  // 16.25 rounds to 16 pixels; the floor of 1 keeps a zero or tiny size from yielding an invalid
  // pixel size.
  f.setPixelSize(qMax(1, qRound(size(widget))));
  f.setWeight(weight);
  return f;
}

void WLScaledFont::apply(QWidget* widget) const { widget->setFont(font(widget)); }

}  // namespace wendlow
