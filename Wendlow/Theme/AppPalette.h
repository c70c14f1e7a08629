#pragma once
// The look every window of the app shares: twenty-one named colours with a light and a dark value, the scaled
// font, and how a window takes on the appearance the theme setting asks for.

#include <QColor>
#include <QFont>
#include <QObject>

#include "Wendlow/Theme/ThemeSetting.h"

namespace vuzavovid {
struct VQEnvironment;
}

class QWidget;

namespace wendlow {

/// A colour with one value per appearance.
struct WLDynamicColor {
  QColor light;
  QColor dark;
  QColor resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
  /// The value for the appearance `widget` is drawn in.
  QColor resolve(const QWidget* widget) const;
};

/// The appearance a widget is drawn in: its window's, set through `applyAppearance`, else the desktop's.
Appearance appearanceOf(const QWidget* widget);

/// Makes `window` (and everything in it) take the appearance of `setting`: the kit style and colour scheme for
/// kit widgets, and a matching Qt palette tinted with the accent for plain widgets. "system" follows the desktop
/// at the time of the call; call again when the desktop's preference changes.
/// The kit's environment for `setting` under the desktop's present appearance.
vuzavovid::VQEnvironment kitEnvironment(ThemeSetting setting);
void applyAppearance(QWidget* window, ThemeSetting setting);

/// Keeps a window in the appearance of a theme setting: applies it now, again on every `setSetting`, and again
/// whenever the desktop's preference changes. Owned by the window.
class AppearanceFollower : public QObject {
  Q_OBJECT
 public:
  AppearanceFollower(QWidget* window, ThemeSetting setting);
  void setSetting(ThemeSetting setting);
  ThemeSetting setting() const { return setting_; }

 private:
  void apply();
  QWidget* window_;
  ThemeSetting setting_;
};

namespace AppPalette {
const WLDynamicColor& accent();
const WLDynamicColor& accentFill();
const WLDynamicColor& accentPressed();
const WLDynamicColor& accentStrong();
const WLDynamicColor& accentWash();
const WLDynamicColor& onAccent();
const WLDynamicColor& ink();
const WLDynamicColor& inkSecondary();
const WLDynamicColor& inkTertiary();
const WLDynamicColor& hairline();
const WLDynamicColor& hairlineSoft();
const WLDynamicColor& bg();
const WLDynamicColor& panel();
const WLDynamicColor& card();
const WLDynamicColor& canvas();
const WLDynamicColor& settingsGround();
const WLDynamicColor& well();
const WLDynamicColor& danger();
const WLDynamicColor& warningInk();
const WLDynamicColor& warning();
const WLDynamicColor& success();
}  // namespace AppPalette

/// A system font whose size follows the desktop's text size, relative to a text style.
struct WLScaledFont {
  enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption };
  enum class Design { standard, serif, rounded, monospaced };

  qreal baseSize = 13;
  TextStyle relativeTo = TextStyle::body;
  QFont::Weight weight = QFont::Normal;
  Design design = Design::standard;

  /// The size now, in points (1 pt = 1 device-independent pixel).
  qreal size(const QWidget* widget = nullptr) const;
  QFont font(const QWidget* widget = nullptr) const;
  /// Sets the font on `widget`.
  void apply(QWidget* widget) const;
};

}  // namespace wendlow
