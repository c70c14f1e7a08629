// The window checker on small windows that each hold one fault, and on one that holds none.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "support/LayoutAudit.h"

namespace wendlow::test {
namespace {

using Kind = LayoutFinding::Kind;

// Builds a plain-text label whose ink is set through the WindowText role of its own palette and
// whose size is in pixels; the defaults give 13-pixel #2B2B2B text, and cases pass another ink or
// size to probe the contrast rule.
QLabel* label(const QString& text, QWidget* parent, const char* colour = "#2B2B2B", int pixels = 13) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(colour));
  l->setPalette(p);
  QFont f = l->font();
  f.setPixelSize(pixels);
  l->setFont(f);
  return l;
}

// Each case builds in a fresh white window and compares the set of kinds found, so several
// findings of one kind count once and an empty expected set demands no finding at all.
TEST(LayoutAudit, FindsEachFaultAndNothingInATidyWindow) {
  const QString sentence = "A sentence long enough to need three or four lines in a narrow column of the window.";
  struct Case {
    const char* name;
    std::function<void(QWidget*)> build;  // places widgets by hand in a 300 × 200 white window
    std::set<Kind> expected;
  } cases[] = {
      {"tidy",
       [&](QWidget* w) {
         // The layout gives the wrapped label the height its lines need, so nothing is cut,
         // overlaps or leaves the window.
         auto* v = new QVBoxLayout(w);
         QLabel* l = label(sentence, w);
         l->setWordWrap(true);
         v->addWidget(l);
         v->addWidget(new QPushButton("Sign in", w));
         v->addStretch(1);
       },
       {}},
      {"a wrapped label given one line",
       [&](QWidget* w) {
         QLabel* l = label(sentence, w);
         l->setWordWrap(true);
         // At 150 wide the sentence wraps to several lines, but 16 pixels hold only one line of
         // 13-pixel text.
         l->setGeometry(10, 10, 150, 16);
       },
       {Kind::textCut}},
      {"a single line cut", [&](QWidget* w) { label(sentence, w)->setGeometry(10, 10, 120, 20); }, {Kind::textCut}},
      {"a squeezed button",
       [&](QWidget* w) {
         auto* b = new QPushButton("Continue", w);
         // The width stays at the hint and only the height is halved, so the one expected finding
         // is squeezed, not a cut text.
         b->setGeometry(10, 10, b->sizeHint().width(), b->sizeHint().height() / 2);
       },
       {Kind::squeezed}},
      {"siblings on each other",
       [&](QWidget* w) {
         // One spans 10 to 70 across and 10 to 30 down, Two spans 40 to 100 and 15 to 35; they
         // share the box 40 to 70 by 15 to 30.
         label("One", w)->setGeometry(10, 10, 60, 20);
         label("Two", w)->setGeometry(40, 15, 60, 20);
       },
       {Kind::overlap}},
      {"an overlay may lie over its siblings",
       [&](QWidget* w) {
         label("One", w)->setGeometry(10, 10, 60, 20);
         QLabel* badge = label("2", w);
         badge->setGeometry(40, 15, 20, 20);
         // The same overlap as the case before, but the overlay property exempts the badge, so no
         // finding is expected.
         badge->setProperty(LayoutAuditOptions::overlayProperty, true);
       },
       {}},
      {"a child outside its parent",
       [&](QWidget* w) {
         auto* box = new QWidget(w);
         box->setGeometry(0, 0, 100, 40);
         // The box is 100 wide and the label runs from 80 to 120, 20 pixels past its parent's
         // right edge.
         label("Hi", box)->setGeometry(80, 10, 40, 20);
       },
       {Kind::outside}},
      {"faint text", [&](QWidget* w) { label("Faint", w, "#949494")->setGeometry(10, 10, 100, 24); }, {Kind::contrast}},
      {"the same ink is enough for large text",
       [&](QWidget* w) { label("Large", w, "#949494", 24)->setGeometry(10, 10, 120, 40); },
       {}},
      {"dark text painted on a dark fill",
       [&](QWidget* w) {
         // The style sheet paints both the fill and the text dark, so contrast is judged against
         // the painted fill rather than the window's white.
         auto* b = new QPushButton("Sign in", w);
         b->setStyleSheet("QPushButton{background:#2F5D6E;color:#10181C;border:none;}");
         b->setGeometry(10, 10, 160, 44);
       },
       {Kind::contrast}},
      {"a button scrolled out of its viewport is not judged by what lies there",
       [&](QWidget* w) {
         // The page is 400 high behind a 100-high viewport; the second button at 130 to 162 lies
         // wholly below the visible band, and no finding is expected for it.
         auto* area = new QScrollArea(w);
         area->setGeometry(0, 0, 300, 100);
         auto* page = new QWidget;
         page->setFixedSize(280, 400);
         (new QPushButton("Shown", page))->setGeometry(10, 10, 120, 32);
         (new QPushButton("Scrolled away", page))->setGeometry(10, 130, 120, 32);  // the window's bare ground there
         area->setWidget(page);
       },
       {}},
      {"a placeholder glyph",
       [&](QWidget* w) { label(QString(QChar(0xFFFD)) + " Ok", w)->setGeometry(10, 10, 100, 24); },
       {Kind::missingGlyph}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    // The white palette with automatic fill paints the ground that the contrast cases are measured
    // against.
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::white);
    window.setPalette(p);
    window.setAutoFillBackground(true);
    // The case places its widgets before the resize and show, so hand-set geometry stands and
    // every widget is visible when the audit runs.
    c.build(&window);
    window.resize(300, 200);
    window.show();
    std::vector<LayoutFinding> findings = LayoutAudit(&window).run();
    std::set<Kind> kinds;
    for (const LayoutFinding& f : findings) kinds.insert(f.kind);
    EXPECT_EQ(kinds, c.expected) << describe(findings);
  }
}

// What `audit` finds in a small window that `build` fills, shown.
template <typename Audit>
std::vector<LayoutFinding> findingsIn(const std::function<void(QWidget*)>& build, Audit audit) {
  // The vertical layout exists before `build` runs, so cases can add to it through `w->layout()`;
  // `Audit` is any callable taking the window.
  QWidget window;
  new QVBoxLayout(&window);
  build(&window);
  window.resize(300, 200);
  window.show();
  return audit(&window);
}

// What a screen reader is told of a list, a panel of controls and a title, one fault a window, against the tidy
// window that names and presents each as a reader expects.
TEST(LayoutAudit, AccessibilityFindsUnnamedListsAndGroupsPanelsReadAsWindowsAndTitlesThatAreNotHeadings) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> build;
    QStringList titles;
    // When this is empty the case expects no finding; otherwise exactly one accessibility finding
    // whose detail holds this text.
    QString finding;  // a part of the one finding's detail; empty: none
  } cases[] = {
      {"tidy",
       [](QWidget* w) {
         (new QListView(w))->setAccessibleName("Trips");
         // A group box with a title names itself, so only the unnamed box of the later case is
         // reported.
         auto* group = new QGroupBox("Alerts", w);
         (new QVBoxLayout(group))->addWidget(new QPushButton("Open", group));
         w->layout()->addWidget(group);
       },
       {},
       {}},
      {"an unnamed list", [](QWidget* w) { w->layout()->addWidget(new QListView(w)); }, {}, "a List with no name"},
      {"a bare frame of controls",
       [](QWidget* w) {
         // A bare QFrame holding controls is presented with the Border role, which the expected
         // detail names.
         auto* frame = new QFrame(w);
         (new QVBoxLayout(frame))->addWidget(new QPushButton("Open", frame));
         w->layout()->addWidget(frame);
       },
       {},
       "a part of the window read as a Border"},
      {"an unnamed group of controls",
       [](QWidget* w) {
         auto* group = new QGroupBox(w);
         (new QVBoxLayout(group))->addWidget(new QPushButton("Open", group));
         w->layout()->addWidget(group);
       },
       {},
       "a group of controls with no name"},
      {"a title read as text",
       [](QWidget* w) { w->layout()->addWidget(label("MONDAY, 5 MARCH", w)); },
       {"MONDAY, 5 MARCH"},
       "the title \"MONDAY, 5 MARCH\" is not read as a heading"},
      {"a row made between others, read last",
       [](QWidget* w) {
         // Second is inserted at layout index 1 so it shows between First and Third, but it is
         // created last, so it comes last among the window's children and is read after Third.
         w->layout()->addWidget(label("First", w));
         w->layout()->addWidget(label("Third", w));
         static_cast<QVBoxLayout*>(w->layout())->insertWidget(1, label("Second", w));
       },
       {},
       "read after QWidget > QLabel, which shows below or right of it"},
      {"a row made between others, put in its place",
       [](QWidget* w) {
         w->layout()->addWidget(label("First", w));
         QLabel* third = label("Third", w);
         w->layout()->addWidget(third);
         QLabel* second = label("Second", w);
         static_cast<QVBoxLayout*>(w->layout())->insertWidget(1, second);
         // stackUnder moves Second below Third in the parent's child order, so reading order
         // matches what is shown and no finding is expected.
         second->stackUnder(third);
       },
       {},
       {}},
      {"the start of a line made after its end",
       [](QWidget* w) {
         auto* line = new QWidget(w);
         auto* row = new QHBoxLayout(line);
         row->addWidget(label("to Porto", line));
         // Lisbon is inserted at index 0 and shows at the start of the row, yet it was created
         // after "to Porto", so it is read after the end of its own line.
         row->insertWidget(0, label("Lisbon", line));
         w->layout()->addWidget(line);
       },
       {},
       "read after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LayoutFinding> found =
        findingsIn(c.build, [&](QWidget* window) { return accessibilityFindings(window, c.titles); });
    if (c.finding.isEmpty()) {
      EXPECT_TRUE(found.empty()) << describe(found);
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].kind, Kind::accessibility);
    EXPECT_TRUE(found[0].detail.contains(c.finding)) << describe(found);
  }
}

// Unlike the accessibility test, other findings may appear alongside; a case passes when any
// accessibility finding holds its text.
TEST(LayoutAudit, TabStopsFindSilentStopsLikeNamedStopsAndChoicesEnteredAwayFromTheChosenOne) {
  auto button = [](const QString& text, QWidget* w) { w->layout()->addWidget(new QPushButton(text, w)); };
  struct Case {
    const char* name;
    std::function<void(QWidget*)> build;
    QString finding;  // a part of a finding's detail; empty: none
  } cases[] = {
      {"tidy",
       [&](QWidget* w) {
         button("Open", w);
         button("Close", w);
       },
       {}},
      {"a scroll area",
       [&](QWidget* w) {
         // An unnamed area holding a button becomes a Tab stop of its own, which is flagged as
         // nothing to act on.
         auto* area = new QScrollArea(w);
         area->setWidget(new QPushButton("Open"));
         w->layout()->addWidget(area);
       },
       "not a control a person acts on"},
      {"a named page of text",
       [](QWidget* w) {
         auto* area = new QScrollArea(w);
         area->setWidget(new QLabel(QString("A line of the page.\n").repeated(40)));
         // A page of 40 lines that carries a name is a place to scroll by keyboard, so as a stop
         // it draws no finding.
         area->setAccessibleName("Lisbon");
         w->layout()->addWidget(area);
       },
       {}},
      {"a button without a name", [&](QWidget* w) { button({}, w); }, "a Button stop that says nothing"},
      {"two stops of one name",
       [&](QWidget* w) {
         button("Open link", w);
         button("Open link", w);
       },
       "named \"Open link\" like"},
      {"choices entered away from the chosen one",
       [](QWidget* w) {
         for (const char* title : {"Daylight", "Midnight", "System"})
           w->layout()->addWidget(new QRadioButton(title, w));
         // The last radio button, "System", is the checked one while Tab enters the group on
         // "Daylight".
         w->findChildren<QRadioButton*>().back()->setChecked(true);
       },
       "Tab into the choices lands on \"Daylight\" while \"System\" is chosen"},
      {"a link in a label",
       [&](QWidget* w) {
         auto* text = new QLabel("Store credit. <a href=\"https://example.org\">How it works</a>", w);
         // Keyboard-reachable links give the label a Tab stop besides the Send button.
         text->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard);
         w->layout()->addWidget(text);
         button("Send", w);
       },
       "a second stop on the same control"},
      {"a window of one stop", [&](QWidget* w) { button("Done", w); }, {}},
      {"a button made between others, reached last",
       [&](QWidget* w) {
         button("Open", w);
         button("Close", w);
         // Save shows between Open and Close but is created last, and Qt's default Tab chain
         // follows creation order, so Tab reaches it last.
         static_cast<QVBoxLayout*>(w->layout())->insertWidget(1, new QPushButton("Save", w));
       },
       "Tab reaches it after QWidget > QPushButton, which shows below or right of it"},
      {"a button made between others, chained in its place",
       [&](QWidget* w) {
         auto* open = new QPushButton("Open", w);
         auto* close = new QPushButton("Close", w);
         auto* save = new QPushButton("Save", w);
         for (QPushButton* b : {open, save, close}) w->layout()->addWidget(b);
         // Laid out as Open, Save, Close, with the Tab chain set to the same order, so nothing is
         // reported.
         QWidget::setTabOrder(open, save);
         QWidget::setTabOrder(save, close);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LayoutFinding> found =
        findingsIn(c.build, [](QWidget* window) { return tabStopFindings(window); });
    if (c.finding.isEmpty()) {
      EXPECT_TRUE(found.empty()) << describe(found);
      continue;
    }
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const LayoutFinding& f) {
      return f.kind == Kind::accessibility && f.detail.contains(c.finding);
    })) << describe(found);
  }
}

TEST(LayoutAudit, ContrastFigures) {
  // Black on white is the largest possible ratio, 21; #777777 on white falls just short of 4.5 at
  // 4.48.
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor("#777777"), Qt::white), 4.48, 0.01);
  QFont f;
  // 18 pixels counts as large text and 14 does not unless it is bold.
  f.setPixelSize(18);
  EXPECT_TRUE(isLargeText(f));
  f.setPixelSize(14);
  EXPECT_FALSE(isLargeText(f));
  f.setBold(true);
  EXPECT_TRUE(isLargeText(f));
}

// A row an action shows is judged where it lies: in view, under a viewport's edge, past the window's edge; only
// what the action made appear is judged, outermost first.
TEST(LayoutAudit, RowsAnActionShowsMustBeInView) {
  struct Case {
    const char* name;
    // The page is 400 high and the viewport 100, so the visible band is from `scrolled` to
    // `scrolled` plus 100.
    int rowTop;  // in the scrolled page of 400 shown through a viewport of 100
    int scrolled;
    bool inView;
  } cases[] = {
      {"in the viewport", 20, 0, true},
      {"below the viewport's edge", 150, 0, false},
      {"cut by the viewport's edge", 80, 0, false},
      {"scrolled into view", 150, 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 100);
    auto* page = new QWidget;
    page->setFixedSize(280, 400);
    (new QPushButton("Sign in", page))->setGeometry(10, 0, 120, 32);
    auto* row = new QWidget(page);
    row->setGeometry(10, c.rowTop, 200, 40);
    label("That password doesn't match.", row)->setGeometry(0, 12, 200, 20);
    row->hide();
    area->setWidget(page);
    window.resize(300, 200);
    window.show();
    // The snapshot is taken while the row is hidden, so showing it afterwards makes it the only
    // new widget; its label child appears with it, yet only the outermost, the row, is listed.
    const QList<QPointer<QWidget>> before = shownWidgets(&window);
    row->show();
    // The scroll comes after the row is shown, so its position is judged where the scroll leaves
    // it.
    area->verticalScrollBar()->setValue(c.scrolled);
    const QList<QWidget*> appeared = newlyShown(&window, before);
    ASSERT_EQ(appeared, QList<QWidget*>{row});
    const std::vector<LayoutFinding> findings = rowsOutOfView(&window, appeared);
    EXPECT_EQ(findings.empty(), c.inView) << describe(findings);
    for (const LayoutFinding& f : findings) EXPECT_EQ(f.kind, Kind::outOfView);
  }
  // A row past the bottom of a window without a scroll area is out of view too.
  QWidget window;
  auto* row = label("Saved.", &window);
  // The label spans 190 to 210 in a window 200 high, so its lower part lies past the bottom edge.
  row->setGeometry(10, 190, 100, 20);
  window.resize(300, 200);
  window.show();
  EXPECT_EQ(rowsOutOfView(&window, {row}).size(), 1u);
}

TEST(LayoutAudit, AWindowIsPicturedAtTheSizeTheAppGivesIt) {
  QWidget window;
  window.resize(528, 62);
  // The window is pictured at 528×62 while the app's size is 528×108; the heights differ, so one
  // finding names both sizes, and a matching size gives none.
  const std::vector<LayoutFinding> findings = windowSizeFindings(&window, QSize(528, 108));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, Kind::windowSize);
  EXPECT_EQ(findings[0].detail, "pictured at 528×62, the app gives it 528×108");
  EXPECT_TRUE(windowSizeFindings(&window, QSize(528, 62)).empty());
}

// Tabbing finds a control whose focus shows nothing (one that says it draws its own and does not), one whose mark
// is too faint (a ring a shade off its ground), and passes controls that wear the app's ring.
TEST(LayoutAudit, TabbingFindsControlsThatDoNotShowTheFocus) {
  QWidget window;
  window.setObjectName("window");
  window.resize(300, 200);
  QPalette white = window.palette();
  white.setColor(QPalette::Window, Qt::white);
  window.setPalette(white);
  window.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&window);
  auto* ringed = new QPushButton("Ringed", &window);
  ringed->setObjectName("ringed");
  auto* silent = new QPushButton("Silent", &window);
  silent->setObjectName("silent");
  // The property says the button draws its own focus mark, yet it uses the plain style of the
  // others and paints nothing when focused.
  silent->setProperty("wendlowOwnFocus", true);  // claims to show the focus itself, and shows nothing
  // A ring of its own, too faint against the window: a light grey line where the focus is.
  class Faint : public QPushButton {
   public:
    using QPushButton::QPushButton;
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::white);
      p.setPen(QColor("#2B2B2B"));
      p.drawText(rect(), Qt::AlignCenter, text());
      // Only when focused, a 3-pixel #D8D8D8 bar is drawn at the bottom edge on a white ground, a
      // mark too faint to see.
      if (hasFocus()) p.fillRect(QRect(0, height() - 3, width(), 3), QColor("#D8D8D8"));
    }
  };
  auto* faint = new Faint("Faint", &window);
  faint->setObjectName("faint");
  faint->setProperty("wendlowOwnFocus", true);
  for (QPushButton* b : {ringed, silent, static_cast<QPushButton*>(faint)}) {
    // The shared sheet gives every button the same borderless white look, so only how each shows
    // the focus differs.
    b->setStyleSheet("QPushButton { border: none; background: white; color: #2B2B2B; padding: 8px; }");
    // Strong focus makes each button a Tab stop, which is why three stops are expected.
    b->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(b);
  }
  window.show();
  std::vector<FocusStop> stops;
  const std::vector<LayoutFinding> findings = focusFindings(&window, &stops);
  EXPECT_EQ(stops.size(), 3u);
  std::set<std::string> found;
  for (const LayoutFinding& f : findings) {
    EXPECT_EQ(f.kind, Kind::focus);
    // Keeps the text after the last '#' of the widget's description, matching it to the object
    // names set above.
    found.insert(f.widget.section('#', -1).toStdString());
  }
  // The ringed button wears the style's focus ring, so only the silent and faint ones are
  // reported.
  EXPECT_EQ(found, (std::set<std::string>{"silent", "faint"})) << describe(findings);
}

}  // namespace
}  // namespace wendlow::test
