/*
 * Tests for the pure menu rules (filtering, the first highlight, type-ahead), for
 * VQMenuListModel's keyboard and hover handling, and for the VQMenuList widget built on them. The
 * rule and model tests pass the time explicitly, so type-ahead timing is checked without waiting;
 * the widget tests install a fake clock through setClock instead. ListFixture shows a list in its
 * own active window and records picks and cancels from the two callbacks, so each widget test
 * drives real key and mouse events and then reads the model. A list of more than twelve options
 * shows a search field that takes the focus; shorter lists take keys on the rows view and use
 * type-ahead instead.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/MenuList.h"
#include "VUZavoVid/MenuRules.h"

namespace vuzavovid {
namespace {

using Option = VQMenuOption<QString>;
using namespace std::chrono_literals;
using menu_rules::TimePoint;

// Reduces options to their labels so a filter result compares as a plain list in one assertion.
std::vector<QString> labels(const std::vector<Option>& options) {
  std::vector<QString> out;
  for (const auto& o : options) out.push_back(o.label);
  return out;
}

// Two European cities with a detail and a fourth argument, and one with a detail only, so the
// filter cases can tell label, detail and the fourth argument apart.
std::vector<Option> cities() {
  return {Option("Paris", "paris", QString("France"), QString("Europe")),
          Option("Parma", "parma", QString("Italy"), QString("Europe")), Option("Oslo", "oslo", QString("Norway"))};
}

TEST(MenuRules, FilterMatchesLabelOrDetailIgnoringCaseAndOuterSpace) {
  const struct {
    QString query;
    std::vector<QString> expected;
  } cases[] = {
      {" PAR ", {"Paris", "Parma"}},
      {"ar", {"Paris", "Parma"}},
      {"x", {}},
      {"nor", {"Oslo"}},
      {"europe", {}},
      {" \t ", {"Paris", "Parma", "Oslo"}},
      {"", {"Paris", "Parma", "Oslo"}},
  };
  // "nor" finds Oslo only through its detail Norway, while "europe" finds nothing, so the fourth
  // argument is not searched; a blank or space-only query keeps every option.
  for (const auto& c : cases) EXPECT_EQ(labels(VQMenuRules::filter(cities(), c.query)), c.expected) << c.query;
  // A line break is not trimmed, so it matches nothing.
  EXPECT_TRUE(VQMenuRules::filter(cities(), "par\n").empty());
  // Canonically equivalent spellings match; accents are not folded away.
  std::vector<Option> cafes = {Option(QString::fromUtf8("Caf\u00e9"), "a"), Option("Cafe", "b")};
  // The query spells é as e plus a combining accent, yet matches only the precomposed Café and not
  // Cafe, so matching compares canonical forms without dropping accents.
  EXPECT_EQ(labels(VQMenuRules::filter(cafes, QString::fromUtf8("cafe\u0301"))),
            std::vector<QString>{QString::fromUtf8("Caf\u00e9")});
  // Disabled options stay in the result.
  auto withDisabled = cities();
  withDisabled[0].disabled = true;
  EXPECT_EQ(VQMenuRules::filter(withDisabled, "paris").size(), 1u);
}

TEST(MenuRules, InitialHighlight) {
  auto options = cities();
  // The selection wins while it exists and is enabled; a missing, unknown or disabled selection
  // falls back to the first enabled option, and none is highlighted when every option is disabled.
  EXPECT_EQ(VQMenuRules::initialHighlight(options, std::optional<QString>("parma")), QString("parma"));
  EXPECT_EQ(VQMenuRules::initialHighlight(options, std::optional<QString>()), QString("paris"));
  EXPECT_EQ(VQMenuRules::initialHighlight(options, std::optional<QString>("rome")), QString("paris"));
  options[1].disabled = true;
  EXPECT_EQ(VQMenuRules::initialHighlight(options, std::optional<QString>("parma")), QString("paris"));
  for (auto& o : options) o.disabled = true;
  EXPECT_EQ(VQMenuRules::initialHighlight(options, std::optional<QString>("paris")), std::nullopt);
}

TEST(MenuRules, TypeAheadBufferGrowsWithinOneSecond) {
  const TimePoint t0 = TimePoint() + 100s;
  // Within one second the new letter is appended; at 1010 ms, or after distantPast, the buffer
  // restarts with just the new letter, always in lower case.
  EXPECT_EQ(VQMenuRules::typeAheadBuffer("b", "E", t0, t0 + 1s), "be");
  EXPECT_EQ(VQMenuRules::typeAheadBuffer("b", "E", t0, t0 + 1010ms), "e");
  EXPECT_EQ(VQMenuRules::typeAheadBuffer("b", "E", menu_rules::distantPast, t0), "e");
}

TEST(MenuRules, TypeAheadMatch) {
  const std::vector<Option> options = {Option("Berlin", "berlin"), Option("Bern", "bern"), Option("Boston", "boston")};
  const struct {
    QString buffer;
    std::optional<QString> current;
    std::optional<QString> expected;
  } cases[] = {
      {"b", std::nullopt, "berlin"},     {"b", "berlin", "bern"},     {"b", "boston", "berlin"},
      {"bbb", "bern", "boston"},         {"ber", "berlin", "berlin"}, {"bern", "berlin", "bern"},
      {"x", std::nullopt, std::nullopt}, {"", "bern", std::nullopt},  {"b", "rome", "berlin"},
  };
  // One letter moves to the next label starting with it after the current one, wrapping from
  // Boston to Berlin; a repeated letter such as "bbb" acts as one letter; a longer prefix keeps
  // the current option when it still matches; an empty buffer or no match gives nothing, and an
  // unknown current acts like none.
  for (const auto& c : cases) {
    EXPECT_EQ(VQMenuRules::typeAheadMatch(options, c.buffer, c.current), c.expected)
        << c.buffer << " from " << c.current.value_or("none");
  }
}

// Items carry their index as value, so a highlight reads back as an int; any index in disabled
// marks that item disabled.
std::vector<VQMenuItem> items(int n, std::initializer_list<int> disabled = {}) {
  std::vector<VQMenuItem> out;
  for (int i = 0; i < n; ++i) {
    VQMenuItem item(QString("Item %1").arg(i), QVariant(i));
    for (int d : disabled) item.disabled = item.disabled || d == i;
    out.push_back(item);
  }
  return out;
}

// Converts the highlighted value back to its index, or nothing when no row is highlighted.
std::optional<int> highlightOf(const VQMenuListModel& m) {
  if (!m.highlighted()) return std::nullopt;
  return m.highlighted()->toInt();
}

TEST(MenuListModel, PagingAndEndsClampWithoutWrapping) {
  const TimePoint now{};
  struct Step {
    int key;
    std::optional<int> expected;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"down from none", {{Qt::Key_Down, 0}}},
      {"up from none", {{Qt::Key_Up, 19}}},
      {"page down from none", {{Qt::Key_PageDown, 7}}},
      {"page up from none", {{Qt::Key_PageUp, 12}}},
      {"down stops at the end", {{Qt::Key_End, 19}, {Qt::Key_Down, 19}, {Qt::Key_PageDown, 19}}},
      {"up stops at the start", {{Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_PageUp, 0}}},
      {"page near the end", {{Qt::Key_PageUp, 12}, {Qt::Key_PageDown, 19}}},
  };
  // A fresh model of 20 per case: from no highlight Down gives 0 and Up 19, PageDown gives 7 and
  // PageUp 12, eight rows in from either end; from 12 PageDown would reach 20 and clamps to 19,
  // and no key wraps past an end.
  for (const auto& c : cases) {
    VQMenuListModel m(items(20), std::nullopt);
    for (const Step& s : c.steps) {
      EXPECT_TRUE(m.key(s.key, {}, {}, now).handled) << c.name;
      EXPECT_EQ(highlightOf(m), s.expected) << c.name;
    }
  }
  // Disabled options are skipped.
  VQMenuListModel m(items(4, {1, 2}), std::nullopt);
  m.appear();
  EXPECT_EQ(highlightOf(m), 0);
  // From 0 one step skips the disabled 1 and 2 and lands on 3.
  m.move(1);
  EXPECT_EQ(highlightOf(m), 3);
}

TEST(MenuListModel, AppearingHighlightsAnEnabledShownSelection) {
  VQMenuListModel selected(items(5), QVariant(3));
  selected.appear();
  EXPECT_EQ(highlightOf(selected), 3);
  VQMenuListModel disabled(items(5, {3}), QVariant(3));
  disabled.appear();
  // Item 3 is the selection but disabled, so appearing falls back to the first enabled item.
  EXPECT_EQ(highlightOf(disabled), 0);
  VQMenuListModel allDisabled(items(2, {0, 1}), QVariant(1));
  allDisabled.appear();
  EXPECT_EQ(highlightOf(allDisabled), std::nullopt);
}

TEST(MenuListModel, QueryMovesTheHighlightAndReturnPicksOnlyNavigable) {
  const TimePoint now{};
  VQMenuListModel m(items(20, {5}), std::nullopt);
  m.appear();
  // The query leaves Item 1 and Items 10 to 19, and the highlight moves to the first enabled of
  // them.
  m.setQuery("item 1");
  EXPECT_EQ(highlightOf(m), 1);
  EXPECT_EQ(m.key(Qt::Key_Return, {}, {}, now).pick, QVariant(1));
  // Only a disabled option matches: it is shown, nothing is highlighted, Return does nothing.
  m.setQuery("item 5");
  EXPECT_EQ(m.filtered().size(), 1u);
  EXPECT_EQ(highlightOf(m), std::nullopt);
  const auto outcome = m.key(Qt::Key_Return, {}, {}, now);
  EXPECT_TRUE(outcome.handled);
  EXPECT_FALSE(outcome.pick.has_value());
  // Escape cancels; hovering a disabled row changes nothing.
  EXPECT_TRUE(m.key(Qt::Key_Escape, {}, {}, now).cancel);
  m.setQuery("");
  m.hover(QVariant(4));
  // Hovering the disabled Item 5 leaves the highlight on Item 4 rather than clearing it.
  m.hover(QVariant(5));
  EXPECT_EQ(highlightOf(m), 4);
}

TEST(MenuListModel, TypeAheadOnlyForShortListsAndPlainLetters) {
  std::vector<VQMenuItem> options = {VQMenuItem("Berlin", "berlin"), VQMenuItem("Bern", "bern"),
                                     VQMenuItem("Boston", "boston"), VQMenuItem("Brno", "brno")};
  VQMenuListModel m(options, std::nullopt);
  m.appear();
  const TimePoint t0 = TimePoint() + 10s;
  auto at = [&](QString text, TimePoint t, Qt::KeyboardModifiers mods = {}) {
    return m.key(Qt::Key_unknown, text, mods, t).handled;
  };
  // Appearing highlighted Berlin, so one "b" moves on to Bern, and a second "b" within a second
  // makes "bb", which cycles on to Boston.
  EXPECT_TRUE(at("b", t0));
  EXPECT_EQ(m.highlighted(), QVariant("bern")) << "from Berlin, one letter moves on";
  EXPECT_TRUE(at("b", t0 + 500ms));
  EXPECT_EQ(m.highlighted(), QVariant("boston"));
  // Shift is allowed and the letter is lowered, so the buffer becomes "bbr"; the key still counts
  // as handled though nothing matches.
  EXPECT_TRUE(at("R", t0 + 900ms, Qt::ShiftModifier));
  EXPECT_EQ(m.typeAheadBuffer(), "bbr");
  EXPECT_EQ(m.highlighted(), QVariant("boston")) << "no label starts with bbr";
  // Three seconds on the buffer restarts at "b"; half a second later "br" finds Brno.
  EXPECT_TRUE(at("b", t0 + 3s));
  EXPECT_EQ(m.typeAheadBuffer(), "b");
  EXPECT_TRUE(at("r", t0 + 3500ms));
  EXPECT_EQ(m.highlighted(), QVariant("brno"));
  // Modified keys and punctuation are not type-ahead.
  EXPECT_FALSE(at("b", t0 + 4s, Qt::ControlModifier));
  EXPECT_FALSE(at("b", t0 + 4s, Qt::AltModifier));
  EXPECT_FALSE(at("b", t0 + 4s, Qt::MetaModifier));
  EXPECT_FALSE(at(".", t0 + 4s));
  EXPECT_FALSE(at("", t0 + 4s));
  // A long list shows the search field instead.
  VQMenuListModel longList(items(13), std::nullopt);
  EXPECT_TRUE(longList.showsSearch());
  // Thirteen items pass the search threshold, so a letter is left unhandled for the search field,
  // while twelve stay a short list.
  EXPECT_FALSE(longList.key(Qt::Key_unknown, "i", {}, t0).handled);
  EXPECT_FALSE(VQMenuListModel(items(12), std::nullopt).showsSearch());
}

// A list in its own window with a fake clock.
struct ListFixture {
  // Every value passed to the pick callback, in order.
  std::vector<QVariant> picks;
  // How many times the cancel callback ran.
  int cancels = 0;
  // The fake time the list reads through setClock; tests advance it by hand to stay within or
  // leave the type-ahead window.
  TimePoint now = TimePoint() + 100s;
  std::unique_ptr<VQMenuList> list;
  ListFixture(std::vector<VQMenuItem> options, std::optional<QVariant> selection = std::nullopt) {
    // The 12 is the count above which the list shows a search field, matching the model tests; the
    // callbacks capture this, so the fixture must outlive the list.
    list = std::make_unique<VQMenuList>(
        std::move(options), selection, "Cities", false, 12, [this](const QVariant& v) { picks.push_back(v); },
        [this] { ++cancels; });
    list->setClock([this] { return now; });
    list->resize(300, 200);
    list->show();
    list->activateWindow();
    // Keys are sent to the focused widget, so the window must be active before any test sends one.
    EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
  }
  // Sends the key to whichever widget has the focus, the search field or the rows view; the text
  // argument is ignored.
  void key(Qt::Key k, const QString& text = {}) {
    QTest::keyClick(QApplication::focusWidget(), k, Qt::NoModifier);
    (void)text;
  }
};

TEST(MenuList, KeyboardDrivesHighlightAndPick) {
  ListFixture f(items(20));
  EXPECT_EQ(QApplication::focusWidget(), f.list->searchField()) << "20 options show the search field";
  EXPECT_EQ(f.list->model().highlighted(), QVariant(0));
  f.key(Qt::Key_Down);
  // Down moves from 0 to 1, then PageDown moves eight rows to 9.
  f.key(Qt::Key_PageDown);
  EXPECT_EQ(f.list->model().highlighted(), QVariant(9));
  f.key(Qt::Key_Up);
  EXPECT_EQ(f.list->model().highlighted(), QVariant(8));
  f.key(Qt::Key_Return);
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0], QVariant(8));
  f.key(Qt::Key_Escape);
  EXPECT_EQ(f.cancels, 1);
}

TEST(MenuList, TypingAQueryThenReturnPicksTheFirstEnabledMatch) {
  ListFixture f(items(20, {1}));
  QTest::keyClicks(f.list->searchField(), "item 1");
  // Item 1 matches but is disabled, so the highlight goes to Item 10, the first enabled match.
  EXPECT_EQ(f.list->model().highlighted(), QVariant(10)) << "Item 1 is disabled";
  QTest::keyClick(f.list->searchField(), Qt::Key_Return);
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0], QVariant(10));
}

TEST(MenuList, NoMatchesAndEmptyLists) {
  ListFixture f(items(20));
  QTest::keyClicks(f.list->searchField(), "zzz");
  EXPECT_TRUE(f.list->model().filtered().empty());
  EXPECT_EQ(f.list->model().highlighted(), std::nullopt);
  // With nothing filtered and no highlight, Return calls no pick.
  QTest::keyClick(f.list->searchField(), Qt::Key_Return);
  EXPECT_TRUE(f.picks.empty());

  // An empty list shows no search field and puts the focus on the rows view; movement and Return
  // do nothing, but Escape still cancels.
  ListFixture empty({});
  EXPECT_EQ(empty.list->searchField(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), empty.list->rowsView());
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_End, Qt::Key_Return}) empty.key(k);
  EXPECT_TRUE(empty.picks.empty());
  empty.key(Qt::Key_Escape);
  EXPECT_EQ(empty.cancels, 1);
  EXPECT_GT(empty.list->rowsView()->sizeHint().height(), 20) << "the No matches row takes room";
}

TEST(MenuList, TypeAheadAndHomeEndInAShortList) {
  std::vector<VQMenuItem> options = {VQMenuItem("Berlin", "berlin"), VQMenuItem("Bern", "bern"),
                                     VQMenuItem("Boston", "boston")};
  ListFixture f(options, QVariant("bern"));
  EXPECT_EQ(QApplication::focusWidget(), f.list->rowsView());
  EXPECT_EQ(f.list->model().highlighted(), QVariant("bern"));
  // Shift+B reaches type-ahead as a lower-case "b", moving from the selected Bern to Boston.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ShiftModifier);
  EXPECT_EQ(f.list->model().highlighted(), QVariant("boston"));
  f.now += 300ms;
  // 300 ms later the buffer is "bb", which acts as one letter and wraps from Boston to Berlin.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
  EXPECT_EQ(f.list->model().highlighted(), QVariant("berlin")) << "wraps to the first";
  f.key(Qt::Key_End);
  EXPECT_EQ(f.list->model().highlighted(), QVariant("boston"));
  f.key(Qt::Key_Home);
  EXPECT_EQ(f.list->model().highlighted(), QVariant("berlin"));
  // Enter picks just as Return does.
  f.key(Qt::Key_Enter);
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0], QVariant("berlin"));
}

TEST(MenuList, ClickPicksEnabledRowsAndHoverSkipsDisabledOnes) {
  ListFixture f(items(4, {2}));
  auto center = [&](int v) { return f.list->rowRect(QVariant(v))->center(); };
  // Hover follows the pointer onto an enabled row; onto the disabled row 2 it keeps the last
  // highlight, and a click there picks nothing.
  QTest::mouseMove(f.list->rowsView(), center(1));
  EXPECT_EQ(f.list->model().highlighted(), QVariant(1));
  QTest::mouseMove(f.list->rowsView(), center(2));
  EXPECT_EQ(f.list->model().highlighted(), QVariant(1));
  QTest::mouseClick(f.list->rowsView(), Qt::LeftButton, {}, center(2));
  EXPECT_TRUE(f.picks.empty());
  QTest::mouseClick(f.list->rowsView(), Qt::LeftButton, {}, center(3));
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0], QVariant(3));
}

TEST(MenuList, HighlightScrollsIntoView) {
  ListFixture f(items(8));
  f.list->resize(300, 120);
  QCoreApplication::processEvents();
  QScrollBar* bar = f.list->scrollArea()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  f.key(Qt::Key_End);
  const QRect last = *f.list->rowRect(QVariant(7));
  // End scrolls only until the last row's bottom edge meets the viewport's bottom edge; Home
  // scrolls back to the top.
  EXPECT_EQ(bar->value(), last.bottom() + 1 - f.list->scrollArea()->viewport()->height());
  f.key(Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0);
}

TEST(MenuList, GroupHeadingsOnlyWhereTheGroupChanges) {
  std::vector<VQMenuItem> options = {VQMenuItem("A", 1, std::nullopt, QString("One")),
                                     VQMenuItem("B", 2, std::nullopt, QString("One")),
                                     VQMenuItem("C", 3, std::nullopt, QString("Two")), VQMenuItem("D", 4)};
  ListFixture f(options);
  // Rows of one group sit back to back; a heading separates groups.
  EXPECT_EQ(f.list->rowRect(2)->top(), f.list->rowRect(1)->bottom() + 1);
  EXPECT_GT(f.list->rowRect(3)->top(), f.list->rowRect(2)->bottom() + 1);
  EXPECT_EQ(f.list->rowRect(4)->top(), f.list->rowRect(3)->bottom() + 1);
  // Each row is at least 40 high.
  EXPECT_GE(f.list->rowRect(1)->height(), 40);
}

}  // namespace
}  // namespace vuzavovid

namespace vuzavovid {
namespace {

TEST(MenuList, StaticRenderLaysEveryRowOutWithThePreviews) {
  QWidget host;
  VQEnvironment env;
  env.staticRender = true;
  VQEnvironment::set(&host, env);
  // The arguments after the two empty callbacks are the query to show and the row to draw as
  // highlighted; the environment on the host makes the list render statically.
  auto* list =
      new VQMenuList(items(30), QVariant(3), "Cities", false, 12, {}, {}, QString(" item 2"), QVariant(21), &host);
  EXPECT_EQ(list->scrollArea(), nullptr) << "no scrolling";
  EXPECT_EQ(list->searchField(), nullptr) << "no live field";
  auto* shown = list->findChild<QLabel*>();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), " item 2") << "shown as given";
  // The query is trimmed for filtering, leaving Item 2 and Items 20 to 29, eleven rows, while the
  // label shows the text untouched.
  EXPECT_EQ(list->model().filtered().size(), 11u) << "Item 2 and Item 20 to 29";
  EXPECT_EQ(list->model().drawnHighlight(), QVariant(21));
  // With no scroll area, the rows view is a direct child of the list.
  EXPECT_EQ(list->rowsView()->parentWidget(), list);

  auto* placeholder =
      new VQMenuList(items(30), std::nullopt, "Cities", false, 12, {}, {}, std::nullopt, std::nullopt, &host);
  // With no query the label shows the word Search instead.
  EXPECT_EQ(placeholder->findChild<QLabel*>()->text(), "Search");
}

}  // namespace
}  // namespace vuzavovid
