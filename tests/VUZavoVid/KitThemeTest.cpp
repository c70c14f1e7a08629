/*
 * Tests for the menu theme values, their resolution per colour scheme, the environment widgets
 * inherit, the desktop colour-scheme mapping and the glyph geometry. Themes are built with
 * VQMenuTheme::make or taken from the standard light and dark sets; VQResolved pairs a theme with
 * a material and a high-contrast flag to give stroke colour and width. VQEnvironment::set attaches
 * settings to a widget and VQEnvironment::of reads them back from any descendant, falling back to
 * the standard style and the scheme of VQSystemAppearance. The environment test sets a global
 * appearance override and must clear it at the end, because later tests read the same global.
 */
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/Glyphs.h"
#include "VUZavoVid/KitTheme.h"
#include "VUZavoVid/SystemAppearance.h"

namespace vuzavovid {
namespace {

TEST(KitTheme, ConstructionEqualityAndMaterials) {
  const QColor a = vqHex(0x112233), b = vqHex(0x445566);
  // Only the tenth argument, danger, is b, so a dangerInk of b in the result can only have come
  // from that fallback when the twelfth argument is empty.
  const auto t = VQMenuTheme::make(a, a, a, a, a, a, a, a, a, b, a, std::nullopt, a);
  EXPECT_EQ(t.dangerInk, b) << "a missing dangerInk takes danger";
  EXPECT_EQ(t.radius, 10);
  const auto given = VQMenuTheme::make(a, a, a, a, a, a, a, a, a, b, a, a, a);
  EXPECT_EQ(given.dangerInk, a);
  // Copies that differ in one field, radius or one colour, show that equality compares each of
  // them and not just identity.
  auto otherRadius = t;
  otherRadius.radius = 12;
  EXPECT_NE(t, otherRadius);
  auto otherColour = t;
  otherColour.hover = b;
  EXPECT_NE(t, otherColour);
  EXPECT_EQ(t, VQMenuTheme(t));

  EXPECT_EQ(menu_material::fromRawValue(u"glass"), VQMenuMaterial::glass);
  EXPECT_EQ(menu_material::fromRawValue(u"solid"), VQMenuMaterial::solid);
  // Raw material names match exactly: a capitalised or empty name gives no material.
  EXPECT_EQ(menu_material::fromRawValue(u"Glass"), std::nullopt);
  EXPECT_EQ(menu_material::fromRawValue(u""), std::nullopt);

  EXPECT_EQ(vqHex(0x2F5D6E).name(), "#2f5d6e");
  // The fourth vqRgb argument is a fraction of opacity, read back through alphaF.
  EXPECT_NEAR(vqRgb(31, 30, 28, 0.06).alphaF(), 0.06, 0.001);
}

TEST(KitTheme, StyleResolutionAndContrast) {
  const VQMenuStyle standard = VQMenuStyle::standard();
  EXPECT_EQ(standard.theme(VQColorScheme::light), VQMenuTheme::standardLight());
  EXPECT_EQ(standard.theme(VQColorScheme::dark), VQMenuTheme::standardDark());
  EXPECT_EQ(standard.material, VQMenuMaterial::solid);
  EXPECT_FALSE(standard.brand || standard.mark);
  EXPECT_EQ(VQMenuTheme::standardDark().panel.name(), "#1d1b18");
  EXPECT_EQ(VQMenuTheme::standardLight().accentSoft.rgb(), vqHex(0x2F5D6E).rgb());

  // The third field is the high-contrast flag: off, the outline uses the theme's line colour at
  // width 1; on, it uses the ink colour at 45% opacity and width 1.5.
  VQResolved plain{VQMenuTheme::standardLight(), VQMenuMaterial::solid, false};
  EXPECT_EQ(plain.stroke(), plain.t.line);
  EXPECT_EQ(plain.strokeWidth(), 1);
  VQResolved high{VQMenuTheme::standardLight(), VQMenuMaterial::solid, true};
  EXPECT_EQ(high.stroke().rgb(), high.t.ink.rgb());
  EXPECT_NEAR(high.stroke().alphaF(), 0.45, 0.001);
  EXPECT_EQ(high.strokeWidth(), 1.5);
}

TEST(KitTheme, EnvironmentFlowsDownAndDefaultsOtherwise) {
  // The override pins the scheme to light so the first lookup does not depend on the desktop the
  // tests run on.
  VQSystemAppearance::setOverride(VQColorScheme::light, false);
  QWidget root;
  auto* child = new QWidget(&root);
  auto* grandchild = new QWidget(child);
  // Nothing is set on any ancestor, so the lookup falls back to the standard style under the
  // overridden scheme.
  VQEnvironment nothingSet = VQEnvironment::of(grandchild);
  EXPECT_EQ(nothingSet.resolved().t, VQMenuTheme::standardLight());
  EXPECT_FALSE(nothingSet.staticRender || nothingSet.touchMetrics);

  VQSystemAppearance::setOverride(VQColorScheme::dark);
  EXPECT_EQ(VQEnvironment::of(grandchild).resolved().t, VQMenuTheme::standardDark()) << "follows the desktop";

  VQEnvironment env;
  env.scheme = VQColorScheme::light;
  env.staticRender = true;
  env.style.brand = QString("Brand");
  // Set on the middle widget, so the grandchild inherits it while the root above stays on the
  // defaults.
  VQEnvironment::set(child, env);
  const VQEnvironment seen = VQEnvironment::of(grandchild);
  EXPECT_TRUE(seen.staticRender);
  EXPECT_EQ(seen.style.brand, QString("Brand"));
  EXPECT_EQ(seen.scheme, VQColorScheme::light);
  EXPECT_EQ(VQEnvironment::of(&root).style.brand, std::nullopt) << "only the subtree";
  // Clearing the override keeps later tests following the real desktop again.
  VQSystemAppearance::setOverride(std::nullopt);
}

TEST(SystemAppearance, PortalValues) {
  // Portal value 1 alone means dark; 2, 0 and a missing value all fall back to light.
  EXPECT_EQ(VQSystemAppearance::schemeFromPortalValue(1u), VQColorScheme::dark);
  EXPECT_EQ(VQSystemAppearance::schemeFromPortalValue(2u), VQColorScheme::light);
  EXPECT_EQ(VQSystemAppearance::schemeFromPortalValue(0u), VQColorScheme::light);
  EXPECT_EQ(VQSystemAppearance::schemeFromPortalValue(std::nullopt), VQColorScheme::light);
}

// The points of every element of a path, in order.
std::vector<QPointF> points(const QPainterPath& path) {
  // Collects each element's point, so a move, line or curve point can be checked by index.
  std::vector<QPointF> out;
  for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i));
  return out;
}

TEST(Glyphs, GridGeometry) {
  // Default size 16: unit 2/3; the check mark's corner at (6.67, 11.33).
  const auto check = points(vqGlyphPath(VQGlyph::check, QRectF(0, 0, 16, 16)));
  // Three points: the start, the corner and the end of the check stroke.
  ASSERT_EQ(check.size(), 3u);
  // The glyph is drawn on a 24-unit grid, so 16 px gives 16/24 = 2/3 per unit and the corner at
  // grid (10, 17) lands at (6.67, 11.33).
  EXPECT_NEAR(check[1].x(), 6.6667, 1e-3);
  EXPECT_NEAR(check[1].y(), 11.3333, 1e-3);
  EXPECT_TRUE(vqGlyphPath(VQGlyph::check, QRectF(0, 0, 16, 16)).elementAt(0).isMoveTo());
  // A wide rectangle gets a square grid centred horizontally.
  const QRectF bounds = vqGlyphPath(VQGlyph::chevronRight, QRectF(0, 0, 40, 20)).boundingRect();
  // In a 40×20 box the grid is 20 square, 20/24 per unit, and starts (40 − 20) / 2 = 10 in; the
  // chevron spans grid x 9 to 15.
  EXPECT_NEAR(bounds.left(), 10 + 9 * 20.0 / 24, 1e-9);
  EXPECT_NEAR(bounds.right(), 10 + 15 * 20.0 / 24, 1e-9);
  // Every glyph stays within 3…20.5 grid units, so a default stroke is never clipped.
  for (VQGlyph g : {VQGlyph::check, VQGlyph::chevronDown, VQGlyph::chevronLeft, VQGlyph::chevronRight,
                    VQGlyph::calendar, VQGlyph::clock, VQGlyph::search}) {
    const QRectF b = vqGlyphPath(g, QRectF(0, 0, 24, 24)).boundingRect();
    EXPECT_GE(b.left(), 3 - 1e-9);
    EXPECT_GE(b.top(), 3 - 1e-9);
    EXPECT_LE(b.right(), 20.5 + 1e-9);
    EXPECT_LE(b.bottom(), 20.5 + 1e-9);
  }
  // Clock and search: a closed circle plus open strokes.
  const QRectF clock = vqGlyphPath(VQGlyph::clock, QRectF(0, 0, 24, 24)).boundingRect();
  // The clock's circle reaches from grid 3.5 to 20.5 in each direction, so at one unit per pixel
  // its bounds are 17 wide and high.
  EXPECT_EQ(clock, QRectF(3.5, 3.5, 17, 17));
}

TEST(Glyphs, ViewDrawsInItsColour) {
  VQGlyphView view(VQGlyph::chevronDown, Qt::red, 24, 2);
  EXPECT_EQ(view.size(), QSize(24, 24));
  const QImage image = view.grab().toImage();
  // The chevron's tip at grid (12, 15).
  const QColor tip = image.pixelColor(12, 14);
  EXPECT_GT(tip.alpha(), 128);
  EXPECT_EQ(tip.green(), 0);
  EXPECT_GT(tip.red(), 200);
  // A corner pixel far from the strokes must not carry the stroke colour.
  EXPECT_NE(image.pixelColor(2, 2).rgb(), tip.rgb()) << "nothing drawn away from the strokes";
}

}  // namespace
}  // namespace vuzavovid
