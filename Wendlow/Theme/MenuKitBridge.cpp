/*
 * Turns the app's two fixed palettes into the UI kit's menu style, raising text and accent colours
 * to WCAG contrast bars on the way, and shows kit dialogs from any thread by moving the work to
 * the GUI thread. The colour helpers (fromHex, components, composite, contrastRatio) feed theme(),
 * which makeStyle() calls for both slots of every style the dialogs use. The self-checks reuse
 * theme() to measure the pairings the dialogs draw, and they render each updater sample to PNG.
 * runMenuKitGate picks which check a launch runs. style() reads the standard defaults reader on
 * every call and counts the setting as system while none is installed.
 */
#include "Wendlow/Theme/MenuKitBridge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QPixmap>
#include <QThread>

#include <cmath>
#include <limits>

#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/DialogCard.h"

namespace wendlow::MenuKitBridge {

using vuzavovid::VQColorScheme;
using vuzavovid::VQDialogContent;
using vuzavovid::VQMenuStyle;
using vuzavovid::VQMenuTheme;

namespace {

// Splits 0xRRGGBB into 0…1 channels, dropping any bits above the low 24: 0x2F5D6E gives about
// 0.184, 0.365 and 0.431.
Rgba fromHex(std::uint32_t rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// The two candidate inks that every text colour is weighed against; kBar is the 4.5:1 contrast
// that every text pairing must reach.
const Rgba kWhite{1, 1, 1, 1};
const Rgba kDarkInk{0.07, 0.07, 0.08, 1};
constexpr double kBar = 4.5;

// Undoes the sRGB transfer curve: values up to 0.04045 are scaled linearly and larger ones take a
// 2.4 power, so 0.5 gives about 0.214.
double linearise(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The contrast maths treats a background as fully opaque, whatever alpha it carries.
Rgba opaque(Rgba c) {
  c.a = 1;
  return c;
}

// The host of the product's update feed; the updater owns the real setting.
const QString kUpdateFeedAddress = QStringLiteral("https://updates.halvorn.app/wendlow-mac");

// The window icon at 40×40, used as the style's mark. Gives nothing when the running application
// is not a QGuiApplication, has no icon, or the icon yields no pixmap.
std::optional<QPixmap> appMark() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QIcon icon = QGuiApplication::windowIcon();
  if (icon.isNull()) return std::nullopt;
  QPixmap pixmap = icon.pixmap(QSize(40, 40));
  if (pixmap.isNull()) return std::nullopt;
  return pixmap;
}

// Both slots go through theme(), so their colours are already corrected; the dark flag changes
// only the translucent fills.
VQMenuStyle makeStyle(const Palette& lightSlot, const Palette& darkSlot) {
  VQMenuStyle s;
  s.light = theme(lightSlot, false);
  s.dark = theme(darkSlot, true);
  s.material = vuzavovid::VQMenuMaterial::solid;
  s.brand = QStringLiteral("Wendlow");
  s.mark = appMark();
  return s;
}

// Runs `fn` on the GUI thread; from another thread the caller waits for it.
template <typename Fn>
auto onGuiThread(Fn fn) -> decltype(fn()) {
  // With no application, or when already on its thread, `fn` runs inline. Otherwise it is queued
  // on the application object and the caller blocks until it has run, which keeps the by-reference
  // captures valid. `fn` must return a value, because std::optional<void> cannot be formed; that
  // is why notice() returns 0.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return fn();
  std::optional<decltype(fn())> result;
  QMetaObject::invokeMethod(
      app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return *result;
}

// Fixed two decimals for ratios in the report: 4.4999 gives "4.50".
QString twoDecimals(double x) { return QString::number(x, 'f', 2); }

// Writes a bar in its shortest form but keeps a decimal point: 4.5 gives "4.5", and 3 gives "3",
// which becomes "3.0".
QString barText(double bar) {
  QString s = QString::number(bar, 'g', 6);
  if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
  return s;
}

}  // namespace

// The numbers follow Palette's field order: panel, ink, inkSecondary, inkTertiary, hairline,
// hairlineAlpha, accent, accentStrong, bg, danger, dangerFill.
Palette Palette::daylight() {
  return {0xFFFFFF, 0x2B2B2B, 0x6E6A5E, 0x706C65, 0x2B2B2B, 0.18, 0x2F5D6E, 0x274E5C, 0xFFFFFF, 0x9A3A34, 0xBF3829};
}

Palette Palette::midnight() {
  return {0x262013, 0xF0E8D5, 0xB3A88C, 0x968E74, 0xF0E8D5, 0.20, 0x8FBECE, 0xA5CBD8, 0x14100A, 0xE39A92, 0xBF3829};
}

// Converts with toRgb first, so colours held in another spec such as HSV still give sRGB channels.
Rgba components(const QColor& color) {
  if (!color.isValid()) return {0, 0, 0, 1};
  const QColor rgb = color.toRgb();
  float r, g, b, a;
  rgb.getRgbF(&r, &g, &b, &a);
  return {r, g, b, a};
}

QColor toColor(const Rgba& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

QColor darkInk() { return toColor(kDarkInk); }

// Weights the linearised channels, so white gives 1 and black gives 0. Alpha is ignored, so pass
// opaque colours.
double relativeLuminance(const Rgba& c) {
  return 0.2126 * linearise(c.r) + 0.7152 * linearise(c.g) + 0.0722 * linearise(c.b);
}

// Source-over blend with an opaque result: white at alpha 0.5 over black gives 0.5 in each
// channel.
Rgba composite(const Rgba& fg, const Rgba& bg) {
  const double a = fg.a;
  return {fg.r * a + bg.r * (1 - a), fg.g * a + bg.g * (1 - a), fg.b * a + bg.b * (1 - a), 1};
}

// The foreground is first blended over the opaque background, so translucent ink is measured as it
// is drawn. The lighter luminance goes on top: white on black gives 1.05 / 0.05 = 21, and equal
// colours give 1.
double contrastRatio(const Rgba& fg, const Rgba& bg) {
  const double l1 = relativeLuminance(composite(fg, opaque(bg)));
  const double l2 = relativeLuminance(opaque(bg));
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// Each step scales every channel by 0.97 until white or the dark ink reaches 4.5:1. After 40 steps
// the colour is at about 0.296 of its start and is returned whether or not the bar was met. Alpha
// is dropped.
QColor darkenUntilReadable(const QColor& color) {
  Rgba c = opaque(components(color));
  for (int i = 0; i < 40; ++i) {
    if (std::max(contrastRatio(kDarkInk, c), contrastRatio(kWhite, c)) >= kBar) return toColor(c);
    // Same hue and saturation with the brightness times 0.97 scales every channel by 0.97.
    c = {c.r * 0.97, c.g * 0.97, c.b * 0.97, 1};
  }
  return toColor(c);
}

// Equal ratios choose the dark ink.
QColor readableInk(double red, double green, double blue) {
  const Rgba background{red, green, blue, 1};
  return contrastRatio(kDarkInk, background) >= contrastRatio(kWhite, background) ? darkInk() : toColor(kWhite);
}

// Builds one kit theme, checking each foreground against the opaque panel with kBar.
VQMenuTheme theme(const Palette& p, bool dark) {
  const QColor panel = toColor(fromHex(p.panel));
  const Rgba panelRgba = fromHex(p.panel);
  QColor muted = toColor(fromHex(p.ink));
  // Muted text takes the first of tertiary, secondary and primary ink that reaches 4.5:1 on the
  // panel; when none does, it stays the primary ink.
  for (std::uint32_t candidate : {p.inkTertiary, p.inkSecondary, p.ink}) {
    if (contrastRatio(fromHex(candidate), panelRgba) >= kBar) {
      muted = toColor(fromHex(candidate));
      break;
    }
  }
  // The accent is darkened until some ink reads on it. The text on the accent then uses whichever
  // of the dark ink and white reads better.
  const QColor accent = darkenUntilReadable(toColor(fromHex(p.accent)));
  const Rgba a = components(accent);
  QColor accentSoft = accent;
  // A translucent wash of the accent for the chosen row, made stronger on the dark slot so it
  // shows on a dark panel.
  accentSoft.setAlphaF(dark ? 0.22f : 0.14f);
  // Red text on the panel falls back to the primary ink when the palette's danger colour misses
  // the bar.
  const QColor dangerInk =
      contrastRatio(fromHex(p.danger), panelRgba) >= kBar ? toColor(fromHex(p.danger)) : toColor(fromHex(p.ink));
  // The arguments follow VQMenuTheme::make's order. The hairline keeps the palette's own alpha,
  // and text on the red fill is always white.
  return VQMenuTheme::make(panel, toColor(fromHex(p.ink)), muted, toColor(fromHex(p.hairline, p.hairlineAlpha)),
                           dark ? toColor({1, 1, 1, 0.08}) : toColor({0, 0, 0, 0.05}), accent, toColor(fromHex(p.ink)),
                           accentSoft, readableInk(a.r, a.g, a.b), toColor(fromHex(p.dangerFill)), toColor(kWhite),
                           dangerInk, toColor(fromHex(p.bg)), 10);
}

// Each fixed setting fills both slots with one palette, so the kit draws that palette whichever
// scheme it is in.
VQMenuStyle style(ThemeSetting setting) {
  switch (setting) {
    case ThemeSetting::daylight:
      return makeStyle(Palette::daylight(), Palette::daylight());
    case ThemeSetting::midnight:
      return makeStyle(Palette::midnight(), Palette::midnight());
    case ThemeSetting::system:
      break;
  }
  // System, and any value outside the three cases, gets daylight for the light slot and midnight
  // for the dark slot.
  return makeStyle(Palette::daylight(), Palette::midnight());
}

// Without an installed reader, the setting counts as system.
VQMenuStyle style() {
  const DefaultsReader* defaults = standardDefaultsReader();
  return style(defaults ? theme_setting::load(*defaults) : ThemeSetting::system);
}

// Blocks until the dialog closes, even when called from another thread; it has no parent window
// and no cancel label.
void notice(const QString& title, const QString& message) {
  onGuiThread([&] {
    VQDialogContent content;
    content.title = title;
    content.message = message;
    content.confirm = QStringLiteral("OK");
    content.cancel = std::nullopt;
    vuzavovid::vq_dialog::runModal(content, style(), nullptr);
    return 0;
  });
}

// Any result kind other than confirmed gives false.
bool confirm(const QString& title, const QString& message, const QString& confirmLabel, const QString& cancelLabel) {
  return onGuiThread([&] {
    VQDialogContent content;
    content.title = title;
    content.message = message;
    content.confirm = confirmLabel;
    content.cancel = cancelLabel;
    const auto result = vuzavovid::vq_dialog::runModal(content, style(), nullptr);
    return result.kind() == vuzavovid::VQDialogResult::Kind::confirmed;
  });
}

// ---- self-checks

ContrastReport runContrastSelfTest() {
  // The sabotage switch sets muted text to the panel colour itself, a 1:1 pairing, so the report
  // shows failures and a status of 1.
  const bool sabotage = qgetenv("MENU_KIT_SABOTAGE") == "1";
  struct NamedTheme {
    const char* name;
    Palette palette;
  };
  const NamedTheme themes[] = {{"light", Palette::daylight()}, {"dark", Palette::midnight()}};

  double lowest = std::numeric_limits<double>::infinity();
  int failures = 0;
  int pairings = 0;
  QStringList failLines;
  for (const NamedTheme& named : themes) {
    // The dark flag comes from the entry's name, matching midnight's use as the style's dark slot.
    const bool dark = QLatin1String(named.name) == QLatin1String("dark");
    VQMenuTheme t = theme(named.palette, dark);
    if (sabotage) t.muted = toColor(fromHex(named.palette.panel));
    const Rgba panel = components(t.panel);
    struct Pairing {
      const char* label;
      Rgba fg;
      Rgba bg;
      double bar;
    };
    // Seven pairings per theme, 14 in all. The chosen row's background is the accent wash blended
    // over the panel, and the focus ring is held to the 3:1 bar for non-text parts rather than
    // 4.5:1.
    const Pairing measured[] = {
        {"text on panel", components(t.ink), panel, 4.5},
        {"muted text on panel", components(t.muted), panel, 4.5},
        {"chosen row text", components(t.accentInk), composite(components(t.accentSoft), panel), 4.5},
        {"text on accent button", components(t.onAccent), components(t.accent), 4.5},
        {"text on red button", components(t.onDanger), components(t.danger), 4.5},
        {"red menu text on panel", components(t.dangerInk), panel, 4.5},
        {"focus ring on panel", components(t.accent), panel, 3.0},
    };
    for (const Pairing& pairing : measured) {
      ++pairings;
      const double ratio = contrastRatio(pairing.fg, pairing.bg);
      lowest = std::min(lowest, ratio);
      // Only failures get a line, for example "FAIL dark: muted text on panel 1.00:1 < 4.5".
      if (ratio < pairing.bar) {
        ++failures;
        failLines << QStringLiteral("FAIL %1: %2 %3:1 < %4")
                         .arg(QLatin1String(named.name), QLatin1String(pairing.label), twoDecimals(ratio),
                              barText(pairing.bar));
      }
    }
  }
  // A known-bad pairing showing that the arithmetic can fail: 0x999999 on white is about 2.85:1,
  // under every bar used here.
  const double control = contrastRatio(fromHex(0x999999), kWhite);
  const QString summary = QStringLiteral(
                              "selftest-menu-kit: %1 themes, %2 pairings, %3 under the bar; lowest %4:1; "
                              "control %5:1 correctly fails")
                              .arg(int(std::size(themes)))
                              .arg(pairings)
                              .arg(failures)
                              .arg(twoDecimals(lowest), twoDecimals(control));
  QStringList lines{summary};
  lines << failLines;
  // The summary comes first, then one line per failure; the status is 1 when any pairing failed.
  return {lines.join(QLatin1Char('\n')), failures > 0 ? 1 : 0};
}

std::vector<std::pair<QString, VQDialogContent>> updateDialogSamples() {
  // A cancel label of nullopt makes the sample a one-button dialog.
  auto sample = [](const char* title, QString message, const char* confirmLabel, std::optional<QString> cancel) {
    VQDialogContent c;
    c.title = QString::fromUtf8(title);
    c.message = std::move(message);
    c.confirm = QString::fromUtf8(confirmLabel);
    c.cancel = std::move(cancel);
    return c;
  };
  return {
      {QStringLiteral("update-available"),
       sample("A new version is available",
              QStringLiteral("v0.23.4 (1129) is ready. Install it now? The app will relaunch."), "Install and Relaunch",
              QStringLiteral("Later"))},
      {QStringLiteral("up-to-date"),
       sample("You're up to date", QStringLiteral("v0.23.3 (1128) is the latest build."), "OK", std::nullopt)},
      {QStringLiteral("feed-unreachable"),
       sample("Couldn't reach the update feed",
              QStringLiteral("No update was applied. ") + kUpdateFeedAddress +
                  QStringLiteral(" may be unreachable from this network; the app keeps working as-is."),
              "OK", std::nullopt)},
      {QStringLiteral("needs-newer-macos"),
       sample("Update needs a newer system", QStringLiteral("v1.0.0 requires a newer system than this computer has."),
              "OK", std::nullopt)},
      {QStringLiteral("update-failed"),
       sample("Update failed", QStringLiteral("The signature on the downloaded update could not be verified."), "OK",
              std::nullopt)},
  };
}

QStringList renderShots(const QString& dir) {
  // When the directory cannot be made, every save fails and is skipped, so the result comes back
  // empty.
  QDir().mkpath(dir);
  // Daylight and midnight slots, as for the system setting; env.scheme below picks which slot the
  // card draws.
  const VQMenuStyle shotStyle = makeStyle(Palette::daylight(), Palette::midnight());
  QStringList written;
  // Five samples times two schemes gives up to ten files, in sample order with light before dark.
  for (const auto& [id, content] : updateDialogSamples()) {
    for (const auto& [scheme, palette, word] :
         {std::tuple{VQColorScheme::light, Palette::daylight(), QStringLiteral("light")},
          std::tuple{VQColorScheme::dark, Palette::midnight(), QStringLiteral("dark")}}) {
      // The result callback does nothing, because the cards are only drawn and never answered.
      vuzavovid::VQDialogCard card(content, [](const vuzavovid::VQDialogResult&) {});
      vuzavovid::VQEnvironment env;
      env.style = shotStyle;
      env.scheme = scheme;
      vuzavovid::VQEnvironment::set(&card, env);
      // A 40-point margin in the palette's window background surrounds the card in the image.
      card.setOuterMargin(40, toColor(fromHex(palette.bg)));
      // With this attribute, show() lays out and polishes the card without putting a window on
      // screen.
      card.setAttribute(Qt::WA_DontShowOnScreen);
      card.setFixedWidth(520);
      // The height comes from the card's own height-for-width at 520, so the text wraps as it
      // would at that width.
      card.setFixedHeight(card.heightForWidth(520));
      card.show();
      // Let pending layout requests settle (the column's scroll bar decides on them).
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      // Activated after the posted requests so that the grab sees the final geometry.
      card.layout()->activate();
      const QPixmap shot = card.grab();
      card.hide();
      // A failed grab or save skips only that image; a path is listed only after a successful
      // write.
      if (shot.isNull()) continue;
      // For example DIR/update-available-dark.png.
      const QString path = dir + QLatin1Char('/') + id + QLatin1Char('-') + word + QStringLiteral(".png");
      if (!shot.save(path, "PNG")) continue;
      written << path;
    }
  }
  return written;
}

// Prints the report and passes its status on as the exit code.
int runMenuKitSelfCheck(QTextStream& out) {
  const ContrastReport report = runContrastSelfTest();
  out << report.text << '\n';
  out.flush();
  return report.status;
}

int runMenuKitShots(const QString& dir, QTextStream& out) {
  if (!QCoreApplication::instance()) {
    // Falls back to the offscreen platform only when nothing names a display or a platform, so an
    // explicit QT_QPA_PLATFORM wins.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "wendlow";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends right after the shots
  }
  const QStringList paths = renderShots(dir);
  for (const QString& path : paths) out << path << '\n';
  out.flush();
  // Exits with 1 when no image at all was written.
  return paths.isEmpty() ? 1 : 0;
}

std::optional<int> runMenuKitGate(const QStringList& args, QTextStream& out) {
  // The self-test switch wins over the shot switch when both are given.
  if (args.contains(QStringLiteral("--selftest-menu-kit"))) return runMenuKitSelfCheck(out);
  const qsizetype shot = args.indexOf(QStringLiteral("--shot-menu-kit"));
  // The switch needs a following argument; with "--shot-menu-kit" as the last argument, the call
  // falls through and the launch goes on.
  if (shot >= 0 && shot + 1 < args.size()) return runMenuKitShots(args.at(shot + 1), out);
  return std::nullopt;
}

}  // namespace wendlow::MenuKitBridge
