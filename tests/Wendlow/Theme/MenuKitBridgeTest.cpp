/*
 * These tests exercise the menu-kit bridge's free functions. `theme` turns a Palette into a kit
 * theme with exact colours, and the tests check its contrast arithmetic, its darkening and
 * fallback rules, and `style` reading the stored theme through a fake defaults reader. They also
 * cover the contrast self-check and its sabotage switch, the update-dialog samples, the screenshot
 * writer, the dialog presenters answered by timed key presses, and the launch switches. Two pieces
 * of global state are shared between tests: the installed defaults reader, which is reset to null
 * afterwards, and the MENU_KIT_SABOTAGE environment variable, which is unset before and after the
 * tests that depend on it.
 */
#include "Wendlow/Theme/MenuKitBridge.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/PopupPanel.h"

namespace wendlow {
namespace {

using namespace MenuKitBridge;

// Gives the uppercase form of the colour without its alpha, which `expectColor` checks separately.
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

double ratio(const QColor& fg, const QColor& bg) { return contrastRatio(fg, bg); }

// Colours compare by their 8-bit channels and their opacity to two decimals.
void expectColor(const QColor& actual, const char* rgb, double alpha, const char* what) {
  EXPECT_EQ(hex(actual), QString::fromLatin1(rgb)) << what;
  // A tolerance of 0.005 accepts any opacity that rounds to the table's two decimals.
  EXPECT_NEAR(actual.alphaF(), alpha, 0.005) << what;
}

TEST(MenuKitBridge, StandardThemesResolveToTheirTable) {
  struct Row {
    const char* field;
    QColor VQMenuThemeField;
  };
  // The second argument selects the dark variant.
  const auto light = theme(Palette::daylight(), false);
  const auto dark = theme(Palette::midnight(), true);
  // field, light rgb, light alpha, dark rgb, dark alpha
  struct Expect {
    const char* field;
    QColor lightValue;
    const char* lightRgb;
    double lightAlpha;
    QColor darkValue;
    const char* darkRgb;
    double darkAlpha;
  };
  const Expect table[] = {
      {"panel", light.panel, "#FFFFFF", 1, dark.panel, "#262013", 1},
      {"ink", light.ink, "#2B2B2B", 1, dark.ink, "#F0E8D5", 1},
      {"muted", light.muted, "#706C65", 1, dark.muted, "#968E74", 1},
      {"line", light.line, "#2B2B2B", 0.18, dark.line, "#F0E8D5", 0.20},
      {"hover", light.hover, "#000000", 0.05, dark.hover, "#FFFFFF", 0.08},
      {"accent", light.accent, "#2F5D6E", 1, dark.accent, "#8FBECE", 1},
      {"accentInk", light.accentInk, "#2B2B2B", 1, dark.accentInk, "#F0E8D5", 1},
      {"accentSoft", light.accentSoft, "#2F5D6E", 0.14, dark.accentSoft, "#8FBECE", 0.22},
      {"onAccent", light.onAccent, "#FFFFFF", 1, dark.onAccent, "#121214", 1},
      {"danger", light.danger, "#BF3829", 1, dark.danger, "#BF3829", 1},
      {"onDanger", light.onDanger, "#FFFFFF", 1, dark.onDanger, "#FFFFFF", 1},
      {"dangerInk", light.dangerInk, "#9A3A34", 1, dark.dangerInk, "#E39A92", 1},
      {"bg", light.bg, "#FFFFFF", 1, dark.bg, "#14100A", 1},
  };
  for (const Expect& e : table) {
    expectColor(e.lightValue, e.lightRgb, e.lightAlpha, e.field);
    expectColor(e.darkValue, e.darkRgb, e.darkAlpha, e.field);
  }
  EXPECT_EQ(light.radius, 10);
  EXPECT_EQ(dark.radius, 10);
  // The dark theme's text on accent is the same dark ink that `readableInk` offers.
  EXPECT_EQ(dark.onAccent, darkInk());
}

TEST(MenuKitBridge, ContrastArithmeticMatchesKnownRatios) {
  const auto white = QColor(Qt::white);
  struct Case {
    QColor fg, bg;
    double expected;
  };
  const Case cases[] = {
      {QColor(0x70, 0x6C, 0x65), white, 5.22},                     // daylight muted
      {QColor(0x96, 0x8E, 0x74), QColor(0x26, 0x20, 0x13), 4.94},  // midnight muted
      {white, QColor(0x2F, 0x5D, 0x6E), 7.21},                     // white on the daylight accent
      {darkInk(), QColor(0x8F, 0xBE, 0xCE), 9.30},                 // dark ink on the midnight accent
      {QColor(0x9A, 0x3A, 0x34), white, 6.93},                     // daylight red text
      {QColor(0xE3, 0x9A, 0x92), QColor(0x26, 0x20, 0x13), 7.17},  // midnight red text
      {QColor(153, 153, 153), white, 2.85},                        // the control
      {white, QColor(0x77, 0x77, 0x77), 4.48},
      {darkInk(), QColor(0x77, 0x77, 0x77), 4.18},
      {darkInk(), QColor(0xFF, 0x00, 0x00), 4.68},
  };
  // Each expected ratio is rounded to two decimals, so 0.005 allows for that rounding only.
  for (const Case& c : cases) EXPECT_NEAR(ratio(c.fg, c.bg), c.expected, 0.005) << hex(c.fg) << " on " << hex(c.bg);
  // A translucent foreground is composited over the background first.
  QColor halfBlack(0, 0, 0);
  halfBlack.setAlphaF(0.0f);
  // With alpha 0, compositing over white leaves pure white, so the ratio is exactly 1.
  EXPECT_NEAR(ratio(halfBlack, white), 1.0, 1e-9);
  // An unconvertible colour counts as opaque black.
  const Rgba invalid = components(QColor());
  EXPECT_EQ(invalid.r, 0);
  EXPECT_EQ(invalid.a, 1);
}

TEST(MenuKitBridge, DarkenUntilReadable) {
  struct Case {
    QColor in;
    const char* out;
    const char* ink;
  };
  // Per the contrast cases above, 0x777777 gives white 4.48:1 and dark ink 4.18:1, so it is
  // darkened one step to 0x737373, where white reads. Pure red already gives dark ink 4.68:1 and
  // stays as it is.
  const Case cases[] = {
      {QColor(0x77, 0x77, 0x77), "#737373", "#FFFFFF"},  // darkened once, white text
      {QColor(0xFF, 0x00, 0x00), "#FF0000", "#121214"},  // unchanged, dark ink
      {QColor(0x3A, 0x7B, 0xD5), "#3774C8", "#FFFFFF"},  // darkened twice
      {QColor(0x2F, 0x5D, 0x6E), "#2F5D6E", "#FFFFFF"}, {QColor(0x8F, 0xBE, 0xCE), "#8FBECE", "#121214"},
  };
  for (const Case& c : cases) {
    const QColor out = darkenUntilReadable(c.in);
    EXPECT_EQ(hex(out), c.out) << hex(c.in);
    const Rgba a = components(out);
    EXPECT_EQ(hex(readableInk(a.r, a.g, a.b)), c.ink) << hex(c.in);
  }
}

TEST(MenuKitBridge, MutedFallsBackToInkWhenNoInkReads) {
  Palette p = Palette::daylight();
  // Every ink is close to the grey panel, so none reads and `muted` falls back to plain ink.
  p.panel = 0x808080;
  p.ink = 0x777777;
  p.inkSecondary = 0x888888;
  p.inkTertiary = 0x999999;
  EXPECT_EQ(hex(theme(p, false).muted), "#777777");
  // Secondary is taken when tertiary fails.
  Palette q = Palette::daylight();
  // A light tertiary ink that fails on the panel pushes `muted` to the secondary ink.
  q.inkTertiary = 0xBBBBBB;
  EXPECT_EQ(hex(theme(q, false).muted), "#6E6A5E");
  // Red text that does not read on the panel falls back to ink.
  q.danger = 0xFFC0C0;
  EXPECT_EQ(hex(theme(q, false).dangerInk), "#2B2B2B");
}

// A fake defaults store that answers only the "themeSetting" key. An empty `value` stands for a
// missing key.
struct StoredTheme : DefaultsReader {
  std::optional<std::string> value;
  std::optional<std::string> stringForKey(std::string_view key) const override {
    return key == "themeSetting" ? value : std::nullopt;
  }
};

TEST(MenuKitBridge, StyleFollowsTheStoredThemeOnEveryCall) {
  StoredTheme stored;
  setStandardDefaultsReader(&stored);
  auto s = style();
  EXPECT_EQ(hex(s.light.panel), "#FFFFFF") << "missing key is system";
  EXPECT_EQ(hex(s.dark.panel), "#262013");
  EXPECT_EQ(s.brand, QStringLiteral("Wendlow"));
  EXPECT_EQ(s.material, vuzavovid::VQMenuMaterial::solid);

  // The stored "daylight" setting puts daylight colours into the dark slot's panel, while that
  // slot's hover and accentSoft opacity keep their dark values.
  stored.value = "daylight";
  s = style();
  EXPECT_EQ(hex(s.dark.panel), "#FFFFFF") << "the dark slot carries the daylight colours";
  expectColor(s.dark.hover, "#FFFFFF", 0.08, "dark hover");
  EXPECT_NEAR(s.dark.accentSoft.alphaF(), 0.22, 0.005);

  stored.value = "midnight";
  s = style();
  EXPECT_EQ(hex(s.light.panel), "#262013");
  expectColor(s.light.hover, "#000000", 0.05, "light hover");

  // The match is case-sensitive, so "Midnight" is treated like a missing key.
  stored.value = "Midnight";
  EXPECT_EQ(hex(style().light.panel), "#FFFFFF");
  setStandardDefaultsReader(nullptr);
}

TEST(MenuKitBridge, ContrastSelfCheckPassesWithEveryRatioAsExpected) {
  // Clears any sabotage left in the environment, so the report shows the real ratios.
  qunsetenv("MENU_KIT_SABOTAGE");
  const ContrastReport report = runContrastSelfTest();
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.text,
            "selftest-menu-kit: 2 themes, 14 pairings, 0 under the bar; lowest 4.94:1; control 2.85:1 correctly fails");

  // The per-pairing ratios, in the check's order.
  const double expected[2][7] = {{14.16, 5.22, 11.47, 7.21, 5.51, 6.93, 7.21},
                                 {13.25, 4.94, 8.35, 9.30, 5.51, 7.17, 8.03}};
  const vuzavovid::VQMenuTheme themes[2] = {theme(Palette::daylight(), false), theme(Palette::midnight(), true)};
  for (int i = 0; i < 2; ++i) {
    const auto& t = themes[i];
    const Rgba panel = components(t.panel);
    const double got[7] = {
        contrastRatio(components(t.ink), panel),
        contrastRatio(components(t.muted), panel),
        contrastRatio(components(t.accentInk), composite(components(t.accentSoft), panel)),
        contrastRatio(components(t.onAccent), components(t.accent)),
        contrastRatio(components(t.onDanger), components(t.danger)),
        contrastRatio(components(t.dangerInk), panel),
        contrastRatio(components(t.accent), panel),
    };
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(got[j], expected[i][j], 0.005) << "theme " << i << " pairing " << j;
  }
}

TEST(MenuKitBridge, SabotageFailsMutedTextInBothThemesOnlyWhenExactlyOne) {
  // With exactly "1", muted text measures 1.00:1 in both themes, two pairings fall under 4.5, and
  // the check exits with 1.
  qputenv("MENU_KIT_SABOTAGE", "1");
  QString text;
  QTextStream out(&text);
  EXPECT_EQ(runMenuKitSelfCheck(out), 1);
  EXPECT_EQ(text,
            "selftest-menu-kit: 2 themes, 14 pairings, 2 under the bar; lowest 1.00:1; control 2.85:1 correctly fails\n"
            "FAIL light: muted text on panel 1.00:1 < 4.5\n"
            "FAIL dark: muted text on panel 1.00:1 < 4.5\n");
  // Any other value, including empty, leaves the check passing.
  for (const char* value : {"0", "yes", ""}) {
    qputenv("MENU_KIT_SABOTAGE", value);
    EXPECT_EQ(runContrastSelfTest().status, 0) << value;
  }
  qunsetenv("MENU_KIT_SABOTAGE");
}

TEST(MenuKitBridge, UpdateDialogSamples) {
  const auto samples = updateDialogSamples();
  ASSERT_EQ(samples.size(), 5u);
  const char* ids[] = {"update-available", "up-to-date", "feed-unreachable", "needs-newer-macos", "update-failed"};
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].first, ids[i]);
    const auto& c = samples[i].second;
    EXPECT_FALSE(c.destructive || c.cautious || c.field || c.alternate) << ids[i];
    // Only the first sample, the update offer, has a cancel button.
    EXPECT_EQ(c.cancel.has_value(), i == 0) << ids[i];
  }
  EXPECT_EQ(samples[0].second.confirm, "Install and Relaunch");
  EXPECT_EQ(samples[0].second.cancel, QStringLiteral("Later"));
  const QString& feed = samples[2].second.message;
  EXPECT_TRUE(feed.startsWith("No update was applied. https://")) << feed.toStdString();
  EXPECT_TRUE(feed.endsWith("/wendlow-mac may be unreachable from this network; the app keeps working as-is."));
}

TEST(MenuKitBridge, ShotsWriteTenPicturesLightBeforeDark) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  // Nested folders that do not exist beforehand, with a trailing slash, so the printed paths
  // contain a doubled slash.
  const QString dir = tmp.path() + "/shots/nested/";
  QString text;
  QTextStream out(&text);
  ASSERT_EQ(runMenuKitShots(dir, out), 0);
  const QStringList paths = text.split('\n', Qt::SkipEmptyParts);
  // Five samples times two appearances, printed one per line with light before dark.
  ASSERT_EQ(paths.size(), 10);
  EXPECT_EQ(paths[0], dir + "/update-available-light.png") << "a trailing slash doubles";
  EXPECT_EQ(paths[1], dir + "/update-available-dark.png");
  EXPECT_EQ(paths[9], dir + "/update-failed-dark.png");
  for (const QString& path : paths) {
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    // 520 is the logical width, independent of the pixel ratio the picture was written at.
    EXPECT_EQ(image.width() / image.devicePixelRatio(), 520) << path.toStdString();
    EXPECT_GT(image.height(), 150) << path.toStdString();
  }
  // The corner shows the palette's background; the middle of the card shows its panel.
  const QImage dark(paths[1]);
  // The dark background from the theme table, which shows in the picture's corner.
  EXPECT_EQ(QColor(dark.pixel(2, 2)).name(), "#14100a");
  const QImage light(paths[0]);
  EXPECT_EQ(QColor(light.pixel(light.width() / 2, 60)).name(), "#ffffff");
  // Copies the pictures to the folder named in WL_KEEP_SHOTS, when that variable is set.
  if (qEnvironmentVariableIsSet("WL_KEEP_SHOTS")) {
    for (const QString& path : paths)
      QFile::copy(path, qEnvironmentVariable("WL_KEEP_SHOTS") + "/" + QFileInfo(path).fileName());
  }
}

TEST(MenuKitBridge, ShotsReportFailureWhenNothingCanBeWritten) {
  QTemporaryDir tmp;
  // A plain file where a folder is expected makes every picture path unwritable.
  const QString blocker = tmp.path() + "/file";
  QFile f(blocker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QString text;
  QTextStream out(&text);
  EXPECT_EQ(runMenuKitShots(blocker + "/under-a-file", out), 1);
  // A failed run prints no paths.
  EXPECT_TRUE(text.isEmpty());
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

// Answers the next kit dialog with a key once it has the keyboard (polled, at most about two seconds).
void answerSoon(Qt::Key key, int attempts = 200) {
  // Polls every 10 ms, re-arming itself, so 200 attempts is about two seconds. It must be
  // scheduled before the blocking call, so that it fires inside that call's event loop.
  QTimer::singleShot(10, [key, attempts] {
    QWidget* focus = QApplication::focusWidget();
    // Presses the key only once focus is inside a kit popup panel, so the key cannot land on
    // another window.
    if (focus && qobject_cast<vuzavovid::VQPopupPanel*>(focus->window())) {
      QTest::keyClick(focus, key);
    } else if (attempts > 0) {
      answerSoon(key, attempts - 1);
    } else {
      ADD_FAILURE() << "no dialog took the keyboard";
    }
  });
}

TEST(MenuKitBridge, ConfirmIsTrueOnlyForTheConfirmButton) {
  answerSoon(Qt::Key_Return);
  // Return answers the confirm button, giving true; Escape answers the cancel button, giving
  // false.
  EXPECT_TRUE(MenuKitBridge::confirm("A new version is available", "Install?", "Install and Relaunch", "Later"));
  answerSoon(Qt::Key_Escape);
  EXPECT_FALSE(MenuKitBridge::confirm("A new version is available", "Install?", "Install and Relaunch", "Later"));
  // A notice returns once it is dismissed, whichever key ends it.
  answerSoon(Qt::Key_Escape);
  MenuKitBridge::notice("You're up to date", "v0.23.3 (1128) is the latest build.");
}

TEST(MenuKitBridge, PresentersCalledFromAnotherThreadRunOnTheGuiThread) {
  std::optional<bool> answer;
  answerSoon(Qt::Key_Return);
  // Calls `confirm` off the GUI thread. `answer` is captured by reference and stays unset unless
  // the call returns.
  QThread* worker = QThread::create([&] { answer = MenuKitBridge::confirm("Question", "", "Yes", "No"); });
  worker->start();
  // `qWaitFor` keeps the GUI thread's events flowing, so the dialog can run there and `answerSoon`
  // can fire. The limit is 120 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 120000));
  // Joins the thread before it is deleted.
  worker->wait();
  delete worker;
  EXPECT_EQ(answer, true);
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

TEST(MenuKitBridge, LaunchGateSwitches) {
  // Sabotage would change the self-check's output.
  qunsetenv("MENU_KIT_SABOTAGE");
  QTemporaryDir tmp;
  const struct {
    QStringList args;
    std::optional<int> status;
    qsizetype lines;
  } cases[] = {
      {{"wendlow"}, std::nullopt, 0},
      {{"wendlow", "--selftest-menu-kit"}, 0, 1},
      {{"wendlow", "--selftest-menu-kit=1"}, std::nullopt, 0},
      {{"wendlow", "--shot-menu-kit"}, std::nullopt, 0},
      {{"wendlow", "--shot-menu-kit", tmp.path()}, 0, 10},
      {{"wendlow", "--shot-menu-kit", tmp.path(), "--selftest-menu-kit"}, 0, 1},
  };
  for (const auto& c : cases) {
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(MenuKitBridge::runMenuKitGate(c.args, out), c.status) << c.args.join(' ');
    EXPECT_EQ(text.split('\n', Qt::SkipEmptyParts).size(), c.lines) << c.args.join(' ');
  }
}

}  // namespace
}  // namespace wendlow
