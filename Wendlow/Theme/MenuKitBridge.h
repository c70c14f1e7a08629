#pragma once
// The app's one point of contact with the UI kit: the app theme turned into the kit's style with text colours
// corrected to a 4.5:1 contrast, the updater's notices and questions as kit dialogs, and the kit's self-checks.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "VUZavoVid/DialogContent.h"
#include "VUZavoVid/KitTheme.h"
#include "Wendlow/Theme/ThemeSetting.h"

namespace wendlow::MenuKitBridge {

/// One appearance of the app theme as fixed numbers (0xRRGGBB, sRGB, opaque).
struct Palette {
  std::uint32_t panel;
  std::uint32_t ink;
  std::uint32_t inkSecondary;
  std::uint32_t inkTertiary;
  std::uint32_t hairline;
  double hairlineAlpha;
  std::uint32_t accent;
  std::uint32_t accentStrong;
  std::uint32_t bg;
  std::uint32_t danger;
  std::uint32_t dangerFill;

  static Palette daylight();
  static Palette midnight();
};

/// sRGB components 0…1 and an opacity.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
};

/// A colour's sRGB components; an invalid colour gives opaque black.
Rgba components(const QColor& color);
QColor toColor(const Rgba& c);

/// The dark text colour weighed against white: sRGB 0.07, 0.07, 0.08.
QColor darkInk();

/// WCAG 2.x relative luminance of an opaque colour.
double relativeLuminance(const Rgba& c);
/// `fg` composited over `bg` by its opacity (the background's own opacity is ignored).
Rgba composite(const Rgba& fg, const Rgba& bg);
/// Contrast ratio of `fg` drawn over `bg`.
double contrastRatio(const Rgba& fg, const Rgba& bg);
inline double contrastRatio(const QColor& fg, const QColor& bg) {
  return contrastRatio(components(fg), components(bg));
}

/// Darkens (brightness × 0.97, up to 40 times) until white or the dark ink reaches 4.5:1 on it.
QColor darkenUntilReadable(const QColor& color);
/// The dark ink, or white when white reads better on the background (a tie gives the dark ink).
QColor readableInk(double red, double green, double blue);

/// The kit theme for one palette; `dark` is on for the style's dark slot.
vuzavovid::VQMenuTheme theme(const Palette& palette, bool dark);

/// The kit style for a theme setting: both slots daylight, both midnight, or daylight and midnight for system.
vuzavovid::VQMenuStyle style(ThemeSetting setting);
/// The kit style for the theme setting stored in the standard defaults (read again on every call).
vuzavovid::VQMenuStyle style();

/// A one-button notice; returns when it closes. Callable from any thread.
void notice(const QString& title, const QString& message);
/// A two-button question; true exactly when the confirm button was chosen. Callable from any thread.
bool confirm(const QString& title, const QString& message, const QString& confirmLabel, const QString& cancelLabel);

// ---- self-checks and shots

struct ContrastReport {
  QString text;
  int status = 0;
};

/// Measures seven pairings in both themes; "MENU_KIT_SABOTAGE"=1 makes muted text fail in both.
ContrastReport runContrastSelfTest();

/// The five updater dialogs shown in the shots, with their ids.
std::vector<std::pair<QString, vuzavovid::VQDialogContent>> updateDialogSamples();

/// Writes the light and dark shot of each sample as PNG under `dir`; returns the paths written, in order.
QStringList renderShots(const QString& dir);

/// "--selftest-menu-kit": prints the contrast report and returns the exit status.
int runMenuKitSelfCheck(QTextStream& out);
/// "--shot-menu-kit DIR": writes the shots, prints each path and returns 0 when any file was written, else 1.
/// Creates the application object when there is none yet (offscreen when no display is available).
int runMenuKitShots(const QString& dir, QTextStream& out);

/// The menu-kit part of its launch gate, after the updater's "--selftest-update-experience": "--selftest-menu-kit"
/// runs the contrast check; else the first "--shot-menu-kit" followed by another argument writes the shots there.
/// Switches match exactly. Returns the exit status, or nothing when the launch goes on.
std::optional<int> runMenuKitGate(const QStringList& args, QTextStream& out);

}  // namespace wendlow::MenuKitBridge
