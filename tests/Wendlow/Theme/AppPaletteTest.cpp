/*
 * Tests the app's colour palette and the widgets built on it. It checks fixed light and dark
 * values, checks that the menu bridge's palettes agree with the app's, and checks how a window's
 * theme setting and the desktop scheme decide the appearance that widgets resolve. Several tests
 * force the desktop scheme with VQSystemAppearance::setOverride and clear it with nullopt at the
 * end, because the override is process-wide and would leak into later tests. The rest render real
 * widgets (buttons, cards, panels, menus, links, pages) and inspect sizes, palettes or grabbed
 * pixels, scaling logical positions by the image's device pixel ratio.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/AppStyle.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Theme/MenuKitBridge.h"

namespace wendlow {
namespace {

// HexRgb leaves out alpha and the result is upper-cased, so it compares directly with the
// upper-case literals below; alpha is checked separately with alphaF.
QString hexOf(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

TEST(AppPalette, DarkAndLightValues) {
  using namespace AppPalette;
  // accent and accentFill share one dark value, as do accentPressed and accentStrong.
  EXPECT_EQ(hexOf(accent().dark), "#8FBECE");
  EXPECT_EQ(hexOf(accentFill().dark), "#8FBECE");
  EXPECT_EQ(hexOf(onAccent().dark), "#10181C");
  EXPECT_EQ(hexOf(accentPressed().dark), "#A5CBD8");
  EXPECT_EQ(hexOf(accentStrong().dark), "#A5CBD8");
  EXPECT_NEAR(hairline().light.alphaF(), 0.18, 0.005);
  EXPECT_NEAR(hairline().dark.alphaF(), 0.20, 0.005);
  EXPECT_NEAR(hairlineSoft().light.alphaF(), 0.10, 0.005);
  EXPECT_NEAR(hairlineSoft().dark.alphaF(), 0.10, 0.005);
  EXPECT_NEAR(accentWash().dark.alphaF(), 0.13, 0.005);
  // resolve with an explicit appearance returns that side of the pair, with no widget involved.
  EXPECT_EQ(accent().resolve(Appearance::light), accent().light);
}

TEST(AppPalette, BridgePalettesMatchTheAppPalette) {
  using namespace AppPalette;
  // Each row pairs a palette colour with a pointer to the matching bridge field, so one loop
  // checks all nine in both palettes.
  const struct {
    const char* name;
    std::uint32_t MenuKitBridge::Palette::*field;
    const WLDynamicColor& color;
  } rows[] = {
      {"panel", &MenuKitBridge::Palette::panel, panel()},
      {"ink", &MenuKitBridge::Palette::ink, ink()},
      {"inkSecondary", &MenuKitBridge::Palette::inkSecondary, inkSecondary()},
      {"inkTertiary", &MenuKitBridge::Palette::inkTertiary, inkTertiary()},
      {"hairline", &MenuKitBridge::Palette::hairline, hairline()},
      {"accent", &MenuKitBridge::Palette::accent, accent()},
      {"accentStrong", &MenuKitBridge::Palette::accentStrong, accentStrong()},
      {"bg", &MenuKitBridge::Palette::bg, bg()},
      {"danger", &MenuKitBridge::Palette::danger, danger()},
  };
  const auto day = MenuKitBridge::Palette::daylight();
  const auto night = MenuKitBridge::Palette::midnight();
  for (const auto& row : rows) {
    // rgb() is ARGB, so masking with 0xFFFFFF drops alpha and leaves the bare RGB that the bridge
    // fields hold. Hairline's alpha is compared separately against hairlineAlpha.
    EXPECT_EQ(row.color.light.rgb() & 0xFFFFFF, day.*row.field) << row.name;
    EXPECT_EQ(row.color.dark.rgb() & 0xFFFFFF, night.*row.field) << row.name;
  }
  EXPECT_NEAR(hairline().light.alphaF(), day.hairlineAlpha, 0.005);
  EXPECT_NEAR(hairline().dark.alphaF(), night.hairlineAlpha, 0.005);
}

TEST(AppPalette, WindowsTakeTheSettingsAppearance) {
  // With the desktop forced dark, daylight must still make the child light, which shows the
  // window's setting wins over the desktop.
  vuzavovid::VQSystemAppearance::setOverride(vuzavovid::VQColorScheme::dark);
  QWidget window;
  auto* child = new QWidget(&window);
  applyAppearance(&window, ThemeSetting::daylight);
  EXPECT_EQ(appearanceOf(child), Appearance::light);
  EXPECT_EQ(AppPalette::ink().resolve(child), AppPalette::ink().light);
  // Applying an appearance also sets the window's Highlight role to the accent for that side.
  EXPECT_EQ(window.palette().color(QPalette::Highlight), AppPalette::accent().light);
  applyAppearance(&window, ThemeSetting::midnight);
  EXPECT_EQ(appearanceOf(child), Appearance::dark);
  // The system setting takes whatever the desktop scheme is, first dark and then light once the
  // override changes.
  applyAppearance(&window, ThemeSetting::system);
  EXPECT_EQ(appearanceOf(child), Appearance::dark) << "follows the desktop";
  vuzavovid::VQSystemAppearance::setOverride(vuzavovid::VQColorScheme::light);
  applyAppearance(&window, ThemeSetting::system);
  EXPECT_EQ(appearanceOf(child), Appearance::light);
  vuzavovid::VQSystemAppearance::setOverride(std::nullopt);
}

// The follower re-applies as soon as the override changes, with no event processing in between, as
// the check right after the change shows.
TEST(AppPalette, FollowerTracksTheDesktopAndTheSetting) {
  vuzavovid::VQSystemAppearance::setOverride(vuzavovid::VQColorScheme::light);
  QWidget window;
  auto* follower = new AppearanceFollower(&window, ThemeSetting::system);
  EXPECT_EQ(appearanceOf(&window), Appearance::light);
  vuzavovid::VQSystemAppearance::setOverride(vuzavovid::VQColorScheme::dark);
  EXPECT_EQ(appearanceOf(&window), Appearance::dark) << "the desktop turned dark";
  // Once the setting is daylight, a dark desktop no longer moves the window.
  follower->setSetting(ThemeSetting::daylight);
  EXPECT_EQ(appearanceOf(&window), Appearance::light);
  vuzavovid::VQSystemAppearance::setOverride(vuzavovid::VQColorScheme::dark);
  EXPECT_EQ(appearanceOf(&window), Appearance::light) << "daylight ignores the desktop";
  vuzavovid::VQSystemAppearance::setOverride(std::nullopt);
}

// A colour set on a widget made before it joins a window, or before the window's appearance changes, follows the
// window from then on.
TEST(AppPalette, TintedRolesFollowTheWindowTheyJoin) {
  vuzavovid::VQSystemAppearance::setOverride(vuzavovid::VQColorScheme::light);
  QWidget window;
  applyAppearance(&window, ThemeSetting::midnight);
  // The label is tinted and hooked up while it has no window, so its first colour comes from the
  // forced light desktop.
  auto* holder = new QWidget;  // built apart, as a pane builds its rows
  auto* label = new QLabel(holder);
  tintRole(label, QPalette::WindowText, AppPalette::inkSecondary());
  int applied = 0;
  followAppearance(label, [&applied] { ++applied; });
  EXPECT_EQ(label->palette().color(QPalette::WindowText), AppPalette::inkSecondary().light) << "the desktop's, alone";
  // Joining the midnight window and being shown re-resolves the tint to the dark value.
  holder->setParent(&window);
  window.show();
  EXPECT_EQ(label->palette().color(QPalette::WindowText), AppPalette::inkSecondary().dark) << "shown in the window";
  applyAppearance(&window, ThemeSetting::daylight);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), AppPalette::inkSecondary().light);
  // The hook counts how often the appearance is applied. Neither re-applying the same setting nor
  // hiding and showing the label may run it again.
  const int before = applied;
  applyAppearance(&window, ThemeSetting::daylight);
  label->hide();
  label->show();
  EXPECT_EQ(applied, before) << "applied again only when the appearance differs";
  vuzavovid::VQSystemAppearance::setOverride(std::nullopt);
}

TEST(DesignSystem, MicroLabelUpperCasesItselfWithTracking) {
  MicroLabel label("Sign in", AppPalette::inkTertiary(), 11);
  EXPECT_EQ(label.text(), "SIGN IN");
  // 11 × 0.16 = 1.76 points, and Qt stores letter spacing in 1/64-point steps, hence the
  // tolerance.
  EXPECT_NEAR(label.font().letterSpacing(), 1.76, 1.0 / 64) << "size × 0.16, to Qt's 1/64 pt steps";
  EXPECT_TRUE(label.font().bold());
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(DesignSystem, ButtonStylesSizeAndColours) {
  QPushButton gold("Go");
  GoldButtonStyle::apply(&gold, false);
  // The metrics copy the gold button's label font: 12-point bold, 1.6 points of spacing, upper
  // case.
  const QFontMetricsF fm([] {
    QFont f = vuzavovid::vqFont(12, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    f.setCapitalization(QFont::AllUppercase);
    return f;
  }());
  // The gold button's width is the text advance alone, it is 44 high, and it is fixed in width
  // unless apply is told to expand it.
  EXPECT_EQ(gold.sizeHint().width(), int(std::ceil(fm.horizontalAdvance("Go")))) << "no side padding";
  EXPECT_EQ(gold.sizeHint().height(), 44);
  EXPECT_EQ(gold.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  QPushButton wide("Continue");
  GoldButtonStyle::apply(&wide, true);
  EXPECT_EQ(wide.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(GoldButtonStyle::fill(true).light, AppPalette::accentPressed().light);
  EXPECT_EQ(GoldButtonStyle::fill(false).dark, AppPalette::accentFill().dark);

  QPushButton ghost("Google");
  GhostButtonStyle::apply(&ghost, false);
  // The ghost button adds 28 points of padding to the same text advance.
  EXPECT_EQ(ghost.sizeHint().width(), int(std::ceil(fm.horizontalAdvance("Google")) + 28));
  EXPECT_EQ(GhostButtonStyle::labelColor(true).light, AppPalette::accentStrong().light);
  EXPECT_EQ(GhostButtonStyle::labelColor(false).light, AppPalette::ink().light);
  // A click inside the outline, away from the label, still presses the button.
  int clicks = 0;
  QObject::connect(&ghost, &QPushButton::clicked, [&] { ++clicks; });
  ghost.resize(ghost.sizeHint());
  ghost.show();
  // The press lands 2 points from the left edge, inside the outline but off the label, and must
  // still count as one click.
  QTest::mouseClick(&ghost, Qt::LeftButton, {}, QPoint(2, ghost.height() / 2));
  EXPECT_EQ(clicks, 1);
  // Disabled looks the same as enabled.
  const QImage enabled = gold.grab().toImage();
  gold.setEnabled(false);
  EXPECT_EQ(gold.grab().toImage(), enabled);
}

TEST(DesignSystem, SettingsCardDividesItsRows) {
  // With one row there is no divider, and with no title no label becomes a direct child of the
  // card.
  SettingsCard one(std::nullopt, std::nullopt, AppPalette::settingsGround(), {new QLabel("A")});
  EXPECT_EQ(one.dividerCount(), 0);
  EXPECT_EQ(one.findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 0) << "no title, no line";
  SettingsCard three("Account", "Signed in as someone.", AppPalette::settingsGround(),
                     {new QLabel("A"), new QLabel("B"), new QLabel("C")});
  // Dividers go only between rows, so three rows give two.
  EXPECT_EQ(three.dividerCount(), 2);
  three.resize(400, three.sizeHint().height());
  three.show();
  QCoreApplication::processEvents();
  const auto dividers = three.cardView()->findChildren<QWidget*>("divider");
  ASSERT_EQ(dividers.size(), 2);
  // Every row that is not a divider must be at least 44 high once the card is laid out.
  for (QWidget* row : three.cardView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (row->objectName() != "divider") {
      EXPECT_GE(row->height(), 44);
    }
  }
}

// A washed row paints its own ground and leaves its labels' text to the window: built before its window took an
// appearance or built inside it, through any number of appearance changes, the label reads in the window's ink and
// the wash is the appearance's.
TEST(DesignSystem, RoundedPanelKeepsItsLabelsInTheWindowsInk) {
  // Both builds run the same checks: the panel made with no parent and later laid into the window,
  // or made inside a window that already has an appearance.
  for (bool builtInWindow : {false, true}) {
    SCOPED_TRACE(builtInWindow ? "built in the window" : "built apart");
    QWidget window;
    if (builtInWindow) applyAppearance(&window, ThemeSetting::daylight);
    auto* layout = new QHBoxLayout(&window);
    auto* row = new RoundedPanel(12, RoundedPanel::of(AppPalette::well()), builtInWindow ? &window : nullptr);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel("Couldn't send. Check your connection and try again.", row);
    rowLayout->addWidget(label);
    layout->addWidget(row);
    window.show();
    // Switching midnight, daylight, midnight checks that each change, in both directions, reaches
    // the label and the fill.
    for (ThemeSetting theme : {ThemeSetting::midnight, ThemeSetting::daylight, ThemeSetting::midnight}) {
      applyAppearance(&window, theme);
      QCoreApplication::processEvents();
      const bool dark = theme == ThemeSetting::midnight;
      EXPECT_EQ(hexOf(label->palette().color(QPalette::WindowText)),
                hexOf(dark ? AppPalette::ink().dark : AppPalette::ink().light));
      // The sample point is 4 points in from the left at mid-height, inside the 12-point margin
      // and clear of the label, so it reads the panel's own fill.
      const QImage picture = row->grab().toImage();
      EXPECT_EQ(hexOf(picture.pixelColor(int(4 * picture.devicePixelRatio()), picture.height() / 2)),
                hexOf(dark ? AppPalette::well().dark : AppPalette::well().light));
    }
  }
}

// A disabled menu item is drawn once, in the disabled ink: no lighter copy a pixel off that doubles it on a dark
// menu.
TEST(AppStyle, DisabledMenuTextIsDrawnOnce) {
  QWidget window;
  applyAppearance(&window, ThemeSetting::midnight);
  window.resize(300, 200);
  window.show();
  QMenu menu(&window);
  QAction* off = menu.addAction("Subscribe in your calendar app…");
  off->setEnabled(false);
  menu.popup(window.mapToGlobal(QPoint(10, 10)));
  QCoreApplication::processEvents();
  const QImage picture = menu.grab().toImage();
  const QRect item = menu.actionGeometry(off);
  // On the dark menu the disabled text is the brightest thing in the item, so a lighter offset
  // copy would show up as a pixel above this ink's lightness.
  const QColor ink = menu.palette().color(QPalette::Disabled, QPalette::Text);
  double brightest = 0;
  // Logical item coordinates are scaled to image pixels by the ratio of image size to menu size;
  // 0.02 allows for antialiasing.
  for (int y = item.top(); y <= item.bottom(); ++y)
    for (int x = item.left(); x <= item.right(); ++x)
      brightest = std::max<double>(
          brightest,
          picture.pixelColor(x * picture.width() / menu.width(), y * picture.height() / menu.height()).lightnessF());
  EXPECT_LE(brightest, ink.lightnessF() + 0.02)
      << "nothing brighter than the disabled ink " << hexOf(ink).toStdString();
  menu.close();
}

// A link's text starts at its own leading edge, in line with the text above it; the link takes the ink it is given
// and the tertiary ink while disabled.
TEST(DesignSystem, LinkButtonHasNoInnerPadding) {
  QWidget window;
  applyAppearance(&window, ThemeSetting::daylight);
  auto* link = new LinkButton("Open link", AppPalette::accent(), &window);
  link->move(20, 20);
  link->resize(link->sizeHint());
  window.resize(200, 80);
  window.show();
  QCoreApplication::processEvents();
  const QFontMetrics fm(link->font());
  // The hint may be at most 2 points wider than the text, so there is no inner padding.
  EXPECT_LE(link->sizeHint().width(), fm.horizontalAdvance("Open link") + 2);
  const QImage picture = link->grab().toImage();
  int first = picture.width();
  // The scan finds the leftmost opaque pixel darker than lightness 0.8, which skips the light
  // ground and leaves the accent-coloured text.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y).alpha() > 0 && picture.pixelColor(x, y).lightnessF() < 0.8)
        first = std::min(first, x);
  EXPECT_LE(first, 3 * int(picture.devicePixelRatio())) << "the text begins at the link's edge";
  EXPECT_EQ(link->currentColor(), AppPalette::accent().light);
  link->setEnabled(false);
  EXPECT_EQ(link->currentColor(), AppPalette::inkTertiary().light);
}

// Dividers stop at the card's border: the border's pixels on a divider's row are the border's own colour.
TEST(DesignSystem, SettingsCardDividersStopAtTheBorder) {
  QWidget window;
  applyAppearance(&window, ThemeSetting::midnight);
  auto* layout = new QHBoxLayout(&window);
  auto* card = new SettingsCard(std::nullopt, std::nullopt, AppPalette::settingsGround(),
                                {new QLabel("A"), new QLabel("B")}, &window);
  layout->addWidget(card);
  window.resize(400, 160);
  window.show();
  QCoreApplication::processEvents();
  QWidget* surface = card->cardView();
  QWidget* divider = surface->findChild<QWidget*>("divider");
  ASSERT_TRUE(divider);
  const QImage picture = surface->grab().toImage();
  const qreal ratio = picture.devicePixelRatio();
  // Each sample is taken at the middle of a logical pixel row (+0.5), scaled to image pixels. The
  // rightmost column on the divider's row is compared with the same column 10 points higher, where
  // only border shows.
  const int edge = picture.width() - 1;
  const QColor onDivider = picture.pixelColor(edge, int((divider->y() + 0.5) * ratio));
  const QColor plainEdge = picture.pixelColor(edge, int((divider->y() - 10 + 0.5) * ratio));
  EXPECT_EQ(hexOf(onDivider), hexOf(plainEdge)) << "no notch where the divider meets the border";
  // At x = 30 the divider's row must differ from the plain ground above it, so the border check
  // cannot pass just because no divider was drawn.
  const QColor inside = picture.pixelColor(int(30 * ratio), int((divider->y() + 0.5) * ratio));
  const QColor ground = picture.pixelColor(int(30 * ratio), int((divider->y() - 10 + 0.5) * ratio));
  EXPECT_NE(hexOf(inside), hexOf(ground)) << "the divider itself is drawn";
}

TEST(DesignSystem, SettingsPageColumnAndTitle) {
  auto* content = new QLabel("Body");
  SettingsPage page(std::nullopt, content);
  page.resize(1000, 600);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(page.titleView(), nullptr);
  // The content starts 8 points below the column's top, and the column is 560 wide and centred in
  // the viewport: for example, a 1000-wide viewport gives x = 220.
  EXPECT_EQ(content->mapTo(page.column(), QPoint(0, 0)).y(), 8) << "content starts 8 below the top";
  EXPECT_EQ(page.column()->width(), 560);
  EXPECT_EQ(page.column()->x(), (page.viewport()->width() - 560) / 2);

  // With a title far too long for 300 points, the title's height must equal its one-line size
  // hint, so it never wraps to a second line.
  SettingsPage titled(QString("A very long settings title that cannot possibly fit"), new QLabel("x"));
  titled.resize(300, 400);
  titled.show();
  QCoreApplication::processEvents();
  ASSERT_NE(titled.titleView(), nullptr);
  EXPECT_EQ(titled.titleView()->height(), titled.titleView()->sizeHint().height()) << "one line";
}

}  // namespace
}  // namespace wendlow
