/*
 * Tests for the popup machinery and the pickers that use it. vqPopupFrame works out where a panel
 * goes from the anchor, the visible area, the content size and a minimum width; VQPopupPresenter
 * shows one panel at a time, hands out tokens from its ledger and reports each close with a
 * VQPopupClose reason. VQMenuPicker opens a VQMenuList in the shared presenter's panel and draws
 * its face with VQFieldFace, and VQPanelSurface paints the panel's fills and shape. Tests using
 * the shared presenter must leave it closed, since every picker in the process uses that one
 * presenter.
 */
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/MenuList.h"
#include "VUZavoVid/MenuPicker.h"
#include "VUZavoVid/PanelSurface.h"
#include "VUZavoVid/PopupPanel.h"

namespace vuzavovid {
namespace {

TEST(PopupFrame, PlacementUnderAndOverTheAnchor) {
  const QRectF visible(0, 0, 1600, 1000);
  // Ample room below: 336 wide (300 + 36), as tall as the content, the surface 6 pt under the anchor.
  QRectF f = vqPopupFrame(QRectF(100, 100, 300, 30), visible, {150, 120}, 220);
  EXPECT_EQ(f, QRectF(100 - 18, 130 + 6 - 18, 336, 120));
  // A wide anchor is capped at 420 + 36 unless the content is wider.
  EXPECT_EQ(vqPopupFrame(QRectF(100, 100, 500, 30), visible, {150, 120}, 220).width(), 456);
  EXPECT_EQ(vqPopupFrame(QRectF(100, 100, 500, 30), visible, {600, 120}, 220).width(), 600);
  // The minimum width wins over a narrow anchor.
  EXPECT_EQ(vqPopupFrame(QRectF(100, 100, 80, 30), visible, {50, 120}, 220).width(), 256);
  // Anchor 100 above the visible bottom, 600 below its top: above unless height - 36 is at most 100.
  const QRectF low(100, 600, 300, 300);
  // The anchor runs from 600 to 900, leaving 100 below: content 136 needs 136 − 36 = 100 and fits,
  // so the top is 900 + 6 − 18 = 888; content 200 needs 164, so the frame opens above with its
  // bottom at 600 − 6 + 18 = 612.
  f = vqPopupFrame(low, visible, {150, 136}, 220);
  EXPECT_EQ(f.top(), low.bottom() + 6 - 18) << "fits below";
  f = vqPopupFrame(low, visible, {150, 200}, 220);
  EXPECT_EQ(f.bottom(), low.top() - 6 + 18) << "opens above";
  // Height: room clamped to 160…420 plus 36.
  EXPECT_EQ(vqPopupFrame(QRectF(100, 100, 300, 30), visible, {150, 2000}, 220).height(), 456);
  // The anchor runs from 40 to 970 in a 1000-high area, leaving 30 below and 40 above; the room is
  // raised to the 160 floor, giving 196.
  EXPECT_EQ(vqPopupFrame(QRectF(100, 40, 300, 930), visible, {150, 2000}, 220).height(), 196);
  // At the screen's edges the panel stays within 12 pt of the visible area.
  EXPECT_EQ(vqPopupFrame(QRectF(-50, 100, 300, 30), visible, {150, 120}, 220).left(), -12);
  EXPECT_EQ(vqPopupFrame(QRectF(1500, 100, 300, 30), visible, {150, 120}, 220).right(), 1612);
}

TEST(PopupClose, RulesAndLedger) {
  // Only an explicit dismissal gives the focus back; outside clicks, clicks on the field,
  // replacement and a closing parent do not.
  EXPECT_TRUE(popup_close::restoresFocus(VQPopupClose::dismissed));
  for (auto r : {VQPopupClose::outside, VQPopupClose::ownField, VQPopupClose::replaced, VQPopupClose::parentClosed}) {
    EXPECT_FALSE(popup_close::restoresFocus(r));
  }
  // The second argument changes the answer for dismissed but not for the other reasons shown.
  EXPECT_TRUE(popup_close::isCancel(VQPopupClose::outside, true));
  EXPECT_TRUE(popup_close::isCancel(VQPopupClose::dismissed, false));
  EXPECT_FALSE(popup_close::isCancel(VQPopupClose::dismissed, true));
  EXPECT_FALSE(popup_close::isCancel(VQPopupClose::parentClosed, false));
  VQPopupLedger ledger;
  // Before any token is issued, an empty token counts as current.
  EXPECT_TRUE(ledger.isCurrent(std::nullopt));
  EXPECT_EQ(ledger.next(), 1);
  EXPECT_EQ(ledger.next(), 2);
  // Tokens count up from 1 and only the latest is current.
  EXPECT_FALSE(ledger.isCurrent(1));
  EXPECT_TRUE(ledger.isCurrent(2));
}

// An active 600×400 window whose 200×40 child serves as the anchor's view.
struct Window {
  QWidget window;
  QWidget* field;
  VQAnchor anchor;
  Window() {
    window.resize(600, 400);
    field = new QWidget(&window);
    field->setGeometry(20, 20, 200, 40);
    anchor.view = field;
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
};

// A plain fixed-size widget used as popup content, so the frame's size follows w and h.
QWidget* label(int w, int h) {
  auto* l = new QWidget;
  l->setFixedSize(w, h);
  return l;
}

TEST(PopupPresenter, OnePopupAtATimeWithTokens) {
  Window w;
  VQPopupPresenter presenter;
  std::vector<std::pair<char, VQPopupClose>> closes;
  // Returns a token for this popup; 220 is the minimum width, and the last lambda builds the
  // content only once the panel is being made.
  const int a = presenter.present(
      w.anchor, VQMenuStyle::standard(), VQColorScheme::light, 220,
      [&](VQPopupClose r) {
        closes.push_back({'A', r});
      },
      [] { return label(100, 80); });
  // The panel is a child of the anchor's window.
  ASSERT_NE(presenter.panel(), nullptr);
  EXPECT_EQ(presenter.panel()->parentWidget(), &w.window);
  bool bSawPanel = true;
  const int b = presenter.present(
      w.anchor, VQMenuStyle::standard(), VQColorScheme::light, 220,
      [&](VQPopupClose r) {
        closes.push_back({'B', r});
      },
      [&] {
        bSawPanel = presenter.panel() != nullptr;
        return label(100, 80);
      });
  // B's token is newer, and A was closed as replaced before B's builder ran, so the builder saw no
  // panel.
  EXPECT_GT(b, a);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0], std::make_pair('A', VQPopupClose::replaced));
  EXPECT_FALSE(bSawPanel) << "A was gone before B's content was built";
  // Closing with A's token does nothing once B holds the panel.
  presenter.close(a);
  EXPECT_NE(presenter.panel(), nullptr) << "a stale token leaves B open";
  presenter.close(b);
  EXPECT_EQ(presenter.panel(), nullptr);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[1], std::make_pair('B', VQPopupClose::dismissed));
  // A dismissal gives the activation back to the parent window, which can take a while on some
  // platforms, hence the long wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.isActiveWindow(); }, 120000)) << "dismissed restores the parent";
  // With nothing open, a close calls no callback.
  presenter.close(b);
  EXPECT_EQ(closes.size(), 2u) << "closing while idle calls nobody";
}

TEST(PopupPresenter, ParentClosingAndMissingWindow) {
  Window w;
  VQPopupPresenter presenter;
  std::vector<VQPopupClose> closes;
  presenter.present(
      w.anchor, VQMenuStyle::standard(), VQColorScheme::dark, 220, [&](VQPopupClose r) { closes.push_back(r); },
      [] { return label(100, 80); });
  // Closing the parent window closes the popup at once with parentClosed and drops the panel.
  w.window.close();
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0], VQPopupClose::parentClosed);
  EXPECT_EQ(presenter.panel(), nullptr);

  VQAnchor nowhere;
  bool built = false;
  closes.clear();
  // An anchor without a view cannot be placed, so the popup is dismissed at once without building
  // its content, though its token is still the current one.
  const int token = presenter.present(
      nowhere, VQMenuStyle::standard(), VQColorScheme::light, 220, [&](VQPopupClose r) { closes.push_back(r); },
      [&] {
        built = true;
        return label(1, 1);
      });
  EXPECT_EQ(token, presenter.ledger().current);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0], VQPopupClose::dismissed);
  EXPECT_FALSE(built);
}

TEST(PopupPresenter, ClickElsewhereClosesAsOutsideAndRefitKeepsTheTop) {
  Window w;
  VQPopupPresenter presenter;
  std::vector<VQPopupClose> closes;
  QWidget* content = nullptr;
  presenter.present(
      w.anchor, VQMenuStyle::standard(), VQColorScheme::light, 220, [&](VQPopupClose r) { closes.push_back(r); },
      [&] {
        content = label(100, 80);
        return content;
      });
  // The panel must be active before it can lose activation to the parent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.panel()->isActiveWindow(); }, 120000));
  const QRect before = presenter.panel()->geometry();
  content->setFixedSize(500, 200);
  // Refit after the content grows keeps the top edge where it was and widens the panel.
  presenter.refit();
  const QRect grown = presenter.panel()->geometry();
  EXPECT_EQ(grown.top(), before.top());
  EXPECT_GT(grown.width(), before.width());
  content->setFixedSize(50, 40);
  // Shrinking the content lowers the height but keeps the wider width.
  presenter.refit();
  EXPECT_EQ(presenter.panel()->geometry().width(), grown.width()) << "never narrower";
  EXPECT_LT(presenter.panel()->geometry().height(), grown.height());

  // The cursor is moved off the panel, and activating the parent window then closes the popup as
  // outside.
  QCursor::setPos(w.window.mapToGlobal(QPoint(500, 350)));
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !closes.empty(); }, 120000));
  EXPECT_EQ(closes[0], VQPopupClose::outside);
}

// Cherry is disabled by the fifth argument, so stepping and picking must skip it.
std::vector<VQMenuItem> fruit() {
  return {VQMenuItem("Apple", "apple"), VQMenuItem("Banana", "banana"),
          VQMenuItem("Cherry", "cherry", std::nullopt, std::nullopt, true), VQMenuItem("Date", "date")};
}

TEST(MenuPicker, FaceShowsTheChoiceOrTheLabel) {
  // kiwi is not among the options, so the face falls back to the label as a muted placeholder and
  // the accessible value reads None.
  VQMenuPicker none("Fruit", fruit(), QVariant("kiwi"));
  EXPECT_EQ(none.face()->text(), "Fruit");
  EXPECT_TRUE(none.face()->isPlaceholder());
  EXPECT_EQ(none.face()->textColor(), VQMenuTheme::standardLight().muted);
  EXPECT_EQ(none.accessibleValue(), "None");
  VQMenuPicker some("Fruit", fruit(), QVariant("banana"));
  EXPECT_EQ(some.face()->text(), "Banana");
  EXPECT_EQ(some.face()->textColor(), VQMenuTheme::standardLight().ink);
  EXPECT_EQ(some.accessibleValue(), "Banana");
  // Beyond the halo rim on both sides, the field is at least 38 high.
  EXPECT_GE(some.sizeHint().height() - 2 * VQFieldFace::haloRim, 38);
}

TEST(FieldFace, ActiveLookAndChevron) {
  VQFieldFace face("x", false, std::nullopt, VQGlyph::chevronDown);
  EXPECT_EQ(face.outlineColor(), VQMenuTheme::standardLight().line);
  EXPECT_EQ(face.haloWidth(), 0);
  // The first flag gives the accent outline, a 6-wide halo and a chevron turned 180; the second
  // keeps the halo but turns the chevron back; the third dims the face to 55%.
  face.setState(true, false, false);
  EXPECT_EQ(face.outlineColor(), VQMenuTheme::standardLight().accent);
  EXPECT_EQ(face.haloWidth(), 6);
  EXPECT_EQ(face.trailingRotation(), 180);
  face.setState(false, true, false);
  EXPECT_EQ(face.haloWidth(), 6) << "focused and closed";
  EXPECT_EQ(face.trailingRotation(), 0);
  face.setState(false, false, true);
  EXPECT_EQ(face.drawnOpacity(), 0.55);
  // A calendar glyph never turns, even with the fifth argument set.
  VQFieldFace calendar("x", false, std::nullopt, VQGlyph::calendar, true);
  EXPECT_EQ(calendar.trailingRotation(), 0) << "only the chevron turns";
}

TEST(MenuPicker, AdjustStepsAmongEnabledOptions) {
  const struct {
    const char* start;
    bool increment;
    const char* expected;
  } cases[] = {
      {"apple", true, "banana"}, {"banana", true, "date"},   {"date", true, "date"},  {"apple", false, "apple"},
      {"date", false, "banana"}, {"cherry", false, "apple"}, {"kiwi", true, "apple"},
  };
  // Stepping skips the disabled Cherry in both directions and stops at the ends; from Cherry, down
  // goes to Apple, and an unknown start like kiwi goes to the first enabled option; adjusting
  // never opens the list.
  for (const auto& c : cases) {
    VQMenuPicker picker("Fruit", fruit(), QVariant(c.start));
    picker.adjust(c.increment);
    EXPECT_EQ(picker.selection(), QVariant(c.expected)) << c.start << (c.increment ? " +" : " -");
    EXPECT_FALSE(picker.isOpen());
  }
  VQMenuPicker disabled("Fruit", fruit(), QVariant("apple"));
  // A disabled picker ignores adjust and draws dimmed.
  disabled.setEnabled(false);
  disabled.adjust(true);
  EXPECT_EQ(disabled.selection(), QVariant("apple"));
  EXPECT_EQ(disabled.face()->drawnOpacity(), 0.55);
  auto allOff = fruit();
  for (auto& o : allOff) o.disabled = true;
  // With every option disabled there is nowhere to step, so the selection stays.
  VQMenuPicker none("Fruit", allOff, QVariant("apple"));
  none.adjust(true);
  EXPECT_EQ(none.selection(), QVariant("apple"));
}

TEST(MenuPicker, AccessibleValueAndAdjustment) {
  VQMenuPicker picker("Fruit", fruit(), QVariant("kiwi"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&picker);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), "Fruit");
  EXPECT_EQ(a->text(QAccessible::Value), "None");
  ASSERT_NE(a->actionInterface(), nullptr);
  // Increase from an unknown selection picks the first enabled option; a second increase steps to
  // Banana, again without opening.
  a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(a->text(QAccessible::Value), "Apple") << "not found: the first enabled choice";
  a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(picker.selection(), QVariant("banana"));
  EXPECT_FALSE(picker.isOpen());
}

struct PickerWindow {
  QWidget window;
  VQMenuPicker* first;
  VQMenuPicker* second;
  // Two pickers side by side: the first starts on Apple, the second with no selection.
  PickerWindow() {
    auto* layout = new QHBoxLayout(&window);
    first = new VQMenuPicker("Fruit", fruit(), QVariant("apple"));
    second = new VQMenuPicker("More", fruit(), QVariant());
    layout->addWidget(first);
    layout->addWidget(second);
    window.resize(600, 300);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Finds the list inside the shared presenter's panel, or returns null when nothing is open.
  VQMenuList* openList() const {
    auto* panel = VQPopupPresenter::shared().panel();
    return panel ? panel->findChild<VQMenuList*>() : nullptr;
  }
};

TEST(MenuPicker, PickingWritesTheSelectionAndReturnsFocus) {
  PickerWindow w;
  w.first->setFocus();
  // Space opens the list with the current selection highlighted.
  QTest::keyClick(w.first, Qt::Key_Space);
  ASSERT_TRUE(w.first->isOpen());
  VQMenuList* list = w.openList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model().highlighted(), QVariant("apple"));
  EXPECT_TRUE(w.first->face()->isOpen());
  std::vector<QVariant> changes;
  QObject::connect(w.first, &VQMenuPicker::selectionChanged, [&](const QVariant& v) { changes.push_back(v); });
  // The focus reaches the rows view only after the panel activates, so the test waits before
  // sending keys.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list->rowsView(); }, 120000));
  QTest::keyClick(list->rowsView(), Qt::Key_Down);
  // Down then Return picks Banana, emits selectionChanged once, closes the panel and returns the
  // focus to the picker.
  QTest::keyClick(list->rowsView(), Qt::Key_Return);
  EXPECT_EQ(w.first->selection(), QVariant("banana"));
  EXPECT_EQ(changes, std::vector<QVariant>{QVariant("banana")});
  EXPECT_FALSE(w.first->isOpen());
  EXPECT_EQ(VQPopupPresenter::shared().panel(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.first->hasFocus(); }, 120000));
  EXPECT_EQ(w.first->face()->text(), "Banana");
}

TEST(MenuPicker, EscapeClosesAndASecondPickerReplacesTheFirst) {
  PickerWindow w;
  w.first->toggle();
  ASSERT_TRUE(w.first->isOpen());
  // Opening the second picker closes the first as replaced, so the first never regains the focus.
  w.second->toggle();
  EXPECT_FALSE(w.first->isOpen()) << "replaced";
  EXPECT_TRUE(w.second->isOpen());
  VQMenuList* list = w.openList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list->rowsView(); }, 120000));
  // Escape closes without changing the empty selection and gives the focus back to the second
  // picker.
  QTest::keyClick(list->rowsView(), Qt::Key_Escape);
  EXPECT_FALSE(w.second->isOpen());
  EXPECT_EQ(w.second->selection(), QVariant());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.second->hasFocus(); }, 120000));
  EXPECT_FALSE(w.first->hasFocus());
}

TEST(MenuPicker, AClickOnTheOpenFieldClosesItAndIsSwallowed) {
  PickerWindow w;
  w.first->toggle();
  ASSERT_TRUE(w.first->isOpen());
  // Closing because of a click on its own field marks the picker to swallow the next tap, so the
  // same click cannot reopen it.
  VQPopupPresenter::shared().close(VQPopupClose::ownField);
  EXPECT_FALSE(w.first->isOpen());
  EXPECT_TRUE(w.first->swallowsNextTap());
  // The swallowed tap clears the mark; the toggle after it opens again.
  w.first->toggle();
  EXPECT_FALSE(w.first->isOpen()) << "the same click does not reopen it";
  EXPECT_FALSE(w.first->swallowsNextTap());
  w.first->toggle();
  EXPECT_TRUE(w.first->isOpen()) << "the next click does";
  // Leaves the shared presenter with no panel for later tests.
  w.first->setOpen(false);
}

TEST(PanelSurface, FillsBorderAndShape) {
  VQResolved solid{VQMenuTheme::standardLight(), VQMenuMaterial::solid, false};
  // A solid material paints one fill in the panel colour.
  ASSERT_EQ(VQPanelSurface::backgroundFills(solid, false).size(), 1u);
  EXPECT_EQ(VQPanelSurface::backgroundFills(solid, true)[0].color, solid.t.panel);
  VQResolved glass{VQMenuTheme::standardDark(), VQMenuMaterial::glass, false};
  // Glass with the second argument true paints two fills, the last the panel colour at about 78%
  // opacity.
  const auto fills = VQPanelSurface::backgroundFills(glass, true);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_NEAR(fills.back().color.alphaF(), 0.78, 0.005);
  EXPECT_EQ(fills.back().color.rgb(), glass.t.panel.rgb());

  VQPanelSurface surface(label(100, 50), solid, false);
  surface.resize(surface.sizeHint());
  // The shape sits 18 in from each edge and adds 6 on each side of the 100×50 content, giving
  // 112×62.
  EXPECT_EQ(surface.shapeRect(), QRectF(18, 18, 100 + 12, 50 + 12));
  EXPECT_EQ(surface.cornerRadius(), 14);
  surface.setSheet(true);
  // As a sheet the corners grow from 14 to 18 and the bottom corners are square, so a point just
  // inside the bottom right corner is in the shape while one at the top right is not.
  EXPECT_EQ(surface.cornerRadius(), 18);
  // A sheet's bottom corners are square.
  const QRectF s = surface.shapeRect();
  EXPECT_TRUE(surface.shape().contains(QPointF(s.right() - 0.5, s.bottom() - 0.5)));
  EXPECT_FALSE(surface.shape().contains(QPointF(s.right() - 0.5, s.top() + 0.5)));

  // The surface draws its panel colour inside the shape.
  surface.setSheet(false);
  const QImage image = surface.grab().toImage();
  // The point (60, 40) lies inside the shape, so it shows the panel colour.
  EXPECT_EQ(QColor(image.pixel(60, 40)), solid.t.panel);
}

}  // namespace
}  // namespace vuzavovid
