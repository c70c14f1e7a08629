/*
 * Drives the desktop main window end to end against an AppModel built by the AppModelTest fixture.
 * Each test changes the model through its setters, sign-in and refresh calls, or moves the view
 * with setPoint, the sidebar, the history and gestures. It then reads back the detail pane's
 * objectName, the selection, the sidebar rows, keyboard focus, accessible names and pixels.
 * signedInModel gives most tests a signed-in model holding the fixture's upcoming, past and others
 * lists, so the ids u1, u2, p1 and o1 mean the same in every case. Where network answers matter, a
 * FakeServer is routed and stored in apiBase before makeModel runs, and the keyboard tests host a
 * pane between two buttons in a window of its own.
 */
#include "WendlowKit/Coding/Json.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <unicode/locid.h>

#include "../Core/AppModelFixture.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/MacAssistBubble.h"
#include "Wendlow/AssistantChat/MacAssistComposer.h"
#include "Wendlow/AssistantChat/MacAssistantDetail.h"
#include "Wendlow/Core/TripListModels.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/SymbolView.h"
#include "Wendlow/Window/MacLanePanes.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacNavigation.h"
#include "Wendlow/Window/MacRootView.h"
#include "Wendlow/Window/MacSidebarList.h"
#include "Wendlow/Window/MacTripDetailView.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Days/TripDates.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"

namespace wendlow {
namespace {

using namespace std::chrono;
using testing::session;
using testing::spinUntil;
using Point = MacNavigation::Point;
using Kind = SidebarRow::Kind;

// Builds a trip summary for the tables below. A missing name falls back to "Trip " plus the id, so
// trip("u1", …) is named "Trip u1", the title later read from a detail's label. The location is
// always the same fixed place, which is what a nameless trip's sidebar row shows instead of a
// name.
TripSummary trip(std::string id, std::string start, std::string end, std::string name = {}) {
  TripSummary t;
  t.uuid = std::move(id);
  t.name = name.empty() ? "Trip " + t.uuid : std::move(name);
  t.start = std::move(start);
  t.end = std::move(end);
  t.location = "Lisbon";
  return t;
}

// Shares three lists across the tests. u1 starts the day before the clock's day and is still under
// way, u2 starts weeks later, p1 ended months before, and one group of others holds o1.
// signedInModel copies them into each model, so a test that edits a list works on its own copy.
class MainWindowTest : public testing::AppModelTest {
 protected:
  // The fixture's clock reads 2026-03-05 12:00 UTC.
  std::vector<TripSummary> upcoming{trip("u1", "2026-03-04", "2026-03-08"), trip("u2", "2026-05-01", "2026-05-09")};
  // p1 lies wholly before the clock's day, so it lands only in the past list and never in the
  // week's trips.
  std::vector<TripSummary> past{trip("p1", "2025-10-01", "2025-10-03")};
  // A single group of others holding only o1, so a pending link to o1 can be found only through
  // this list, which sends the view to the others lane.
  std::vector<OthersGroup> others{{"ana", "Ana", {trip("o1", "2026-06-01", "2026-06-02")}}};

  // Stores a session in the vault before makeModel runs, so the model starts signed in. The three
  // lists are then set on the model directly, so any view built afterwards starts from them
  // without waiting for a server.
  std::unique_ptr<AppModel> signedInModel() {
    vault->stored = session("tok");
    auto model = makeModel();
    model->setTrips(upcoming);
    model->setPastTrips(past);
    model->setOthers(others);
    return model;
  }
  // Names the pane the view shows by its objectName, the token every case compares, such as
  // "tripDetail" or "emptyDetail".
  static std::string detailName(MacMainView& view) { return view.detail()->objectName().toStdString(); }
};

TEST_F(MainWindowTest, RootSwapsOnSignInAndStartsAFreshWindowAfterwards) {
  // Built with nothing in the vault, so the root starts on the sign-in content and holds no main
  // view until adopt runs.
  auto model = makeModel();
  MacRootView root(*model);
  root.show();
  EXPECT_EQ(root.content()->objectName(), "signIn");
  EXPECT_FALSE(root.mainView());

  model->adopt(session("tok"), false);
  ASSERT_TRUE(root.mainView());
  model->setTrips(upcoming);
  // Each move pushes the point before it, so after these two the back stack holds the starting
  // travel point and travel/u1, a size of two.
  root.mainView()->setPoint("travel", "u1");
  root.mainView()->setPoint("past", "p1");
  EXPECT_EQ(root.mainView()->navigation().back().size(), 2u);

  // Signing out must drop the main view itself and not just hide it; the check after the next
  // sign-in relies on a new view.
  model->signOut();
  EXPECT_EQ(root.content()->objectName(), "signIn");
  EXPECT_FALSE(root.mainView());

  // The second account's view starts with no selection and both history stacks empty, so nothing
  // from the first account can be reached with back.
  model->adopt(session("tok2"), false);
  ASSERT_TRUE(root.mainView());
  MacMainView& fresh = *root.mainView();
  EXPECT_FALSE(fresh.selection());
  EXPECT_TRUE(fresh.navigation().back().empty());
  EXPECT_TRUE(fresh.navigation().forward().empty());
  // Lets the refresh the sign-in started finish before the model goes out of scope.
  spinUntil([&] { return !model->isRefreshing(); });
}

// A launch with a stored session refreshes once when nothing is shown, never when the snapshot
// already supplied trips (offline, the snapshot's trips show at once).
TEST_F(MainWindowTest, LaunchRefreshesOnlyWithNothingToShow) {
  // The first block launches against a server answering one trip, then saves a snapshot and
  // flushes the launch cache. The second block launches against a port that refuses connections,
  // and expects the snapshot's trip in the sidebar and no request at all.
  test::FakeServer server;
  server.route("GET", "/wendlow/api/v1/me/trips",
               test::Reply::json(R"({"trips":[{"uuid":"s1","name":"Porto","start":"2026-04-01","end":"2026-04-03",)"
                                 R"("location":"Porto","imageUrl":"","isPast":false,"travelers":[]}],"past":[]})"));
  apiBase = server.apiBase();
  vault->stored = session("tok");
  {
    auto model = makeModel();
    MacRootView root(*model);
    root.show();
    // Waits for the trip and for the refresh to end, so the count below sees a finished request.
    ASSERT_TRUE(spinUntil([&] { return model->trips().size() == 1 && !model->isRefreshing(); }));
    EXPECT_EQ(root.mainView()->sidebar().rows().selectableRow("s1") >= 0, true) << "the sidebar lists the trip";
    // Runs events still queued by the launch, so a second trips request, if one were scheduled,
    // would reach the server before the count.
    QCoreApplication::processEvents();
    std::size_t tripCalls = 0;
    // Counts only requests on the trips path; calls the launch makes to other endpoints are not
    // part of this check.
    for (const auto& r : server.requests()) tripCalls += r.path == "/wendlow/api/v1/me/trips";
    EXPECT_EQ(tripCalls, 1u);
    // The snapshot and the flushed cache are what the second launch reads back; both must happen
    // before this model is destroyed at the end of the block.
    model->saveSnapshot();
    LaunchCache::flush();
  }
  // Clears the first launch's requests, so the zero count at the end covers only the second
  // launch.
  server.clearRequests();
  apiBase = *Url::parse("http://127.0.0.1:9/wendlow/api/v1");  // offline
  auto model = makeModel();
  MacRootView root(*model);
  // Checked before show() and before any event runs, so the row can only have come from the
  // snapshot read while the model and root were built.
  EXPECT_EQ(root.mainView()->sidebar().rows().selectableRow("s1") >= 0, true) << "shown before any event runs";
  root.show();
  QCoreApplication::processEvents();
  // The snapshot supplied trips, so the launch starts no refresh and the offline address is never
  // tried.
  EXPECT_FALSE(model->isRefreshing());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MainWindowTest, DetailFollowsTheSelectionAndTheLane) {
  // The view starts on the travel lane with no selection; each case below replaces both the lane
  // and the selection in one setPoint.
  auto model = signedInModel();
  MacMainView view(*model);
  view.show();
  // Each case names the pane expected for a lane and a selection. A selection not listed in the
  // lane gives the empty pane, as does an unknown lane. A board id on dreams gives the dreams pane
  // even though no boards are loaded.
  struct Case {
    std::string lane;
    std::optional<std::string> selection;
    std::string detail;
  } cases[] = {
      {"travel", std::nullopt, "emptyDetail"},
      {"travel", "u1", "tripDetail"},
      {"today", "u1", "tripDetail"},   // u1 is under way this week
      {"today", "u2", "todayDetail"},  // u2 is not: the lane's own pane
      {"past", "u1", "emptyDetail"},   // selection kept but not listed
      {"past", "p1", "tripDetail"},
      {"others", "o1", "tripDetail"},
      {"dreams", "board-1", "dreamsDetail"},
      {"ask", "u1", "assistantDetail"},
      {"somewhere", std::nullopt, "emptyDetail"},
  };
  // Cases run in order on one view. The detail is checked only by name, so a pane kept or rebuilt
  // between cases passes alike.
  for (const auto& c : cases) {
    view.setPoint(c.lane, c.selection);
    EXPECT_EQ(detailName(view), c.detail) << c.lane << " " << c.selection.value_or("-");
  }
  // After the table comes the menu path: setActiveTab changes the lane but keeps the selection, so
  // the pane depends on whether u1 is listed in the new lane.
  view.setPoint("travel", "u1");
  auto* detail = qobject_cast<MacTripDetailView*>(view.detail());
  ASSERT_TRUE(detail);
  model->setActiveTab("today");  // from the menu: the selection stays
  // Comparing pointers shows the trip pane was kept across the lane change, not rebuilt.
  EXPECT_EQ(view.detail(), detail) << "the same trip keeps its detail";
  // u1 is not in the past list, so the kept selection has no row there and the empty pane shows.
  model->setActiveTab("past");
  EXPECT_EQ(detailName(view), "emptyDetail");
  // Back on travel the selection that survived the detour through past shows u1's trip pane again.
  model->setActiveTab("travel");
  EXPECT_EQ(detailName(view), "tripDetail");
  EXPECT_EQ(qobject_cast<MacTripDetailView*>(view.detail())->summary().uuid, "u1");
}

// Entering Ask AI again shows the lane left there, with the bubbles it had: what changed in the thread meanwhile
// shows laid out at the lane's width, and the lane opens as a new one would, the composer empty with the keyboard
// in it and the thread from its top. A hidden lane goes with the account it was made for.
TEST_F(MainWindowTest, TheAskLaneIsKeptAcrossEntriesAndShowsWhatChangedMeanwhile) {
  // Adding the ask lane to the view's ordinary lanes: the window is resized so the lane has a
  // known width for the wrapping checks.
  auto model = signedInModel();
  MacMainView view(*model);
  view.resize(1120, 720);
  view.show();
  // The window is made active because the focus check near the end needs a focus widget, which
  // only an active window has.
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(spinUntil([&] { return view.isActiveWindow(); }));
  view.setPoint("ask", std::nullopt);
  auto* lane = qobject_cast<MacAssistantDetail*>(view.detail());
  ASSERT_TRUE(lane);
  // Lists the bubbles on show, top to bottom by y, so the i-th entry can be matched to the i-th
  // message of the thread.
  auto bubbles = [](const QWidget* in) {
    QList<MacAssistBubble*> shown = in->findChildren<MacAssistBubble*>();
    shown.removeIf([](QWidget* w) { return w->isHidden(); });
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return shown;
  };
  AssistConversation& conversation = model->assistantConversation();
  std::vector<AssistThreadMessage> thread;
  // Twenty messages, alternating user and assistant, make the thread taller than the view, so the
  // scroll bar has a range to move.
  for (int i = 0; i < 10; ++i) {
    thread.emplace_back("user", "What is on the plan for day " + std::to_string(i + 1) + "?");
    thread.emplace_back("assistant", "The ferry leaves the quay at nine and is back by six in the evening.");
  }
  conversation.setThread(thread);
  QCoreApplication::processEvents();
  // The half written text and the bottom scroll position are state that entering the lane again
  // must reset. They are set here so the later checks have something to undo.
  lane->composer()->setText("A question half written");
  QScrollBar* bar = lane->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the thread is longer than the view";
  bar->setValue(bar->maximum());
  // Kept to tell, by pointer, which bubbles survive the time the lane is hidden.
  const QList<MacAssistBubble*> before = bubbles(lane);

  view.setPoint("travel", std::nullopt);
  EXPECT_FALSE(lane->isVisible());
  // Meanwhile one message changes, one goes, and a question and an answer with a word wider than the lane come.
  thread[3].content = "Changed while the lane was hidden.";
  // After changing index 3, erasing index 6 and adding two, the thread holds 21 messages, of which
  // 3 differ from before: the changed one and the two new ones.
  thread.erase(thread.begin() + 6);
  thread.emplace_back("user", "And the day after?");
  // 4000 repeated characters make one unbreakable word, wider than any lane, to check that
  // wrapping still keeps the text within the viewport.
  thread.emplace_back("assistant", "See https://w.example/" + std::string(4000, 'q'));
  conversation.setThread(thread);
  // Runs deferred deletions so bubbles dropped while the lane was hidden are really gone before
  // counting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  view.setPoint("ask", std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.detail(), lane) << "entering the lane made it again";
  auto* shown = qobject_cast<MacAssistantDetail*>(view.detail());
  ASSERT_TRUE(shown);
  const QList<MacAssistBubble*> after = bubbles(shown);
  // One bubble per message, in thread order, matched by message id rather than by text.
  ASSERT_EQ(after.size(), static_cast<qsizetype>(thread.size()));
  int kept = 0;
  for (std::size_t i = 0; i < thread.size(); ++i) {
    EXPECT_EQ(after[i]->messageId(), thread[i].id) << i;
    kept += before.contains(after[i]);
  }
  // With 21 messages and 3 changed, 18 bubbles must be the same objects as before the lane was
  // hidden.
  EXPECT_EQ(kept, static_cast<int>(thread.size()) - 3) << "unchanged messages kept their bubbles";
  // Every visible text must be at least as tall as its current width needs, and no wider than the
  // viewport; a text laid out for another width fails the first check.
  for (MacAssistText* text : shown->findChildren<MacAssistText*>()) {
    if (!text->isVisible()) continue;
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "squashed " << text->text().size();
    EXPECT_LE(text->width(), shown->scrollArea()->viewport()->width()) << "wider than the lane";
  }
  // The lane opens as a new one would: empty composer, the keyboard in its field, and the thread
  // scrolled back to its top.
  EXPECT_EQ(shown->composer()->text(), QString());
  EXPECT_EQ(QApplication::focusWidget(), shown->composer()->field());
  EXPECT_EQ(shown->scrollArea()->verticalScrollBar()->value(), 0);

  // Another account signs in while the lane is hidden: its lane goes, and the new account's lane is empty.
  view.setPoint("travel", std::nullopt);
  // A QPointer turns null when the lane is deleted, which is how its removal with the old account
  // is observed.
  QPointer<MacAssistantDetail> old = shown;
  model->adopt(session("tok2", "kim@example.com", "acct-2"), false);
  // The old lane is deleted later, so deferred deletions are run before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull()) << "the lane of the account before stays";
  view.setPoint("ask", std::nullopt);
  auto* fresh = qobject_cast<MacAssistantDetail*>(view.detail());
  ASSERT_TRUE(fresh);
  // The new account's lane starts with no bubbles, as its conversation is empty.
  EXPECT_TRUE(bubbles(fresh).isEmpty());
  // Lets any refresh the second sign-in started finish before the model is destroyed.
  spinUntil([&] { return !model->isRefreshing(); });
}

TEST_F(MainWindowTest, ThisWeekBoundariesInTheReadersZone) {
  // 02:00 UTC on March 5 is still March 4 in New York.
  clock.set(sys_days{year{2026} / 3 / 5} + hours{2});
  // The zone decides which calendar day is today. With the clock early in the UTC day, New York is
  // still on the day before, and the cases are written from that day.
  auto zone = TimeZone::named("America/New_York");
  ASSERT_TRUE(zone);
  // A trip is kept when its range meets the span from the reader's today through seven days later;
  // an empty end makes a one-day trip. A trip ending yesterday, a one-day trip yesterday and a
  // trip starting eight days later are out.
  struct Case {
    const char* start;
    const char* end;
    bool listed;
  } cases[] = {
      {"2026-02-20", "2026-03-03", false},  // ended yesterday
      {"2026-02-20", "2026-03-04", true},   // ends today
      {"2026-03-04", "", true},             // one day, today
      {"2026-03-05", "", true},
      {"2026-03-11", "2026-03-20", true},  // starts on the seventh day
      {"2026-03-12", "2026-03-20", false},
      {"2026-03-03", "", false},
  };
  for (const auto& c : cases) {
    std::vector<TripSummary> one = {trip("t", c.start, c.end)};
    // tripsThisWeek takes the clock's instant and the zone together, so the day boundaries are the
    // reader's rather than UTC's.
    auto kept = MacSidebarModel::tripsThisWeek(one, clock.now(), *zone);
    EXPECT_EQ(kept.size() == 1, c.listed) << c.start << " – " << c.end;
  }
}

// Collects the titles of the rows of one kind, in order, so a case can compare headers, hints or
// toggles as plain lists.
std::vector<std::string> texts(const std::vector<SidebarRow>& rows, Kind kind) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (r.kind == kind) out.push_back(r.title);
  return out;
}

TEST_F(MainWindowTest, SidebarRowsForEachLane) {
  // An empty dreams response and one with two boards of one and twelve places; the counts drive
  // the singular and plural subtitles checked after the table.
  DreamsResponse noBoards;
  DreamsResponse boards;
  boards.boards = {DreamBoard{"b1", "Coast", "", "", std::nullopt, 1, {}},
                   DreamBoard{"b2", "Alps", "", "", std::nullopt, 12, {}}};
  TodayHubFeed hub;
  // A badge of four becomes the today lane's count in the case that passes this hub.
  hub.badge = 4;
  // Two people, with four and one trips, give the headers Ana and Ben and five trip rows in the
  // others case.
  std::vector<OthersGroup> twoPeople{{"ana",
                                      "Ana",
                                      {trip("o1", "2026-06-01", ""), trip("o2", "2026-06-01", ""),
                                       trip("o3", "2026-06-01", ""), trip("o4", "2026-06-01", "")}},
                                     {"ben", "Ben", {trip("o5", "2026-06-01", "")}}};
  // Each case feeds rowsFor and lists what must come out: header, hint and toggle titles, trip ids
  // in order, and the lane rows' counts. An empty counts list skips that check.
  struct Case {
    std::string lane;
    bool loading;
    std::vector<TripSummary> trips, past;
    std::vector<OthersGroup> others;
    const DreamsResponse* dreams;
    const TodayHubFeed* hub;
    std::vector<std::string> headers, hints, toggle;
    std::vector<std::string> tripIds;
    std::vector<std::optional<std::int64_t>> counts;  // travel, others, dreams, today, ask
  } cases[] = {
      {"travel",
       false,
       {},
       {},
       {},
       nullptr,
       nullptr,
       {"Lanes", "Upcoming"},
       {"Nothing here yet"},
       {},
       {},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"travel", true, {}, {}, {}, nullptr, nullptr, {"Lanes", "Upcoming"}, {"Loading…"}, {}, {}, {}},
      {"travel",
       false,
       upcoming,
       past,
       {},
       nullptr,
       &hub,
       {"Lanes", "Upcoming"},
       {},
       {"Show past trips"},
       {"u1", "u2"},
       {2, std::nullopt, std::nullopt, 4, std::nullopt}},
      {"past", false, upcoming, past, {}, nullptr, nullptr, {"Lanes", "Past"}, {}, {"Show upcoming"}, {"p1"}, {}},
      {"today", false, upcoming, past, {}, nullptr, nullptr, {"Lanes", "This week"}, {}, {}, {"u1"}, {}},
      {"today",
       false,
       {upcoming[1]},
       {},
       {},
       nullptr,
       nullptr,
       {"Lanes", "This week"},
       {"No trips this week"},
       {},
       {},
       {}},
      {"others", true, {}, {}, {}, nullptr, nullptr, {"Lanes", "For Others"}, {"Loading…"}, {}, {}, {}},
      {"others",
       false,
       upcoming,
       {},
       {},
       nullptr,
       nullptr,
       {"Lanes", "For Others"},
       {"Trips you plan for other people show here"},
       {},
       {},
       {}},
      {"others",
       false,
       {},
       past,
       twoPeople,
       nullptr,
       nullptr,
       {"Lanes", "Ana", "Ben"},
       {},
       {},
       {"o1", "o2", "o3", "o4", "o5"},
       {std::nullopt, 2, std::nullopt, std::nullopt, std::nullopt}},
      {"dreams", false, {}, {}, {}, nullptr, nullptr, {"Lanes", "Boards"}, {"Loading…"}, {}, {}, {}},
      {"dreams",
       false,
       {},
       {},
       {},
       &noBoards,
       nullptr,
       {"Lanes", "Boards"},
       {"Places you want to go show here"},
       {},
       {},
       {}},
      {"ask",
       false,
       upcoming,
       past,
       {},
       nullptr,
       nullptr,
       {"Lanes", "Ask AI"},
       {"Answers use only your own trips. A trip it names opens here."},
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    // rowsFor works on this input alone, so each case builds rows without any view or model.
    MacSidebarModel::Input in;
    in.activeTab = c.lane;
    in.loading = c.loading;
    in.trips = c.trips;
    in.pastTrips = c.past;
    in.others = c.others;
    in.dreams = c.dreams;
    in.hub = c.hub;
    in.now = clock.now();
    auto rows = MacSidebarModel::rowsFor(in);
    // The label tells apart the two cases of one lane that differ only in loading.
    std::string label = c.lane + (c.loading ? " loading" : "");
    EXPECT_EQ(texts(rows, Kind::header), c.headers) << label;
    EXPECT_EQ(texts(rows, Kind::hint), c.hints) << label;
    EXPECT_EQ(texts(rows, Kind::pastToggle), c.toggle) << label;
    std::vector<std::string> ids;
    std::vector<std::optional<std::int64_t>> counts;
    // Exactly one lane row is current, except on past, which has no lane row of its own and is
    // reached through the toggle.
    int current = 0;
    for (const auto& r : rows) {
      if (r.kind == Kind::trip) ids.push_back(r.id);
      if (r.kind == Kind::lane) counts.push_back(r.count);
      if (r.kind == Kind::lane && r.current) ++current;
    }
    EXPECT_EQ(ids, c.tripIds) << label;
    // Only cases that list counts compare them.
    if (!c.counts.empty()) {
      EXPECT_EQ(counts, c.counts) << label;
    }
    EXPECT_EQ(current, c.lane == "past" ? 0 : 1) << label;
  }

  // Outside the table: a board's subtitle is singular only for one place, and zero takes the
  // plural.
  MacSidebarModel::Input in;
  in.activeTab = "dreams";
  in.dreams = &boards;
  auto rows = MacSidebarModel::rowsFor(in);
  std::vector<std::string> subtitles;
  for (const auto& r : rows)
    if (r.kind == Kind::board) subtitles.push_back(r.subtitle);
  EXPECT_EQ(subtitles, (std::vector<std::string>{"1 place", "12 places"}));
  EXPECT_EQ(MacSidebarModel::placesText(0), "0 places");

  // A nameless trip falls back to its location as its title, and its row's subtitle is its date
  // range in the default locale.
  in.activeTab = "travel";
  std::vector<TripSummary> unnamed = {trip("x", "2026-04-01", "2026-04-03", "")};
  // trip() would fill an empty name with "Trip x", so the name is cleared after the call.
  unnamed[0].name.clear();
  in.trips = unnamed;
  rows = MacSidebarModel::rowsFor(in);
  EXPECT_EQ(texts(rows, Kind::trip), std::vector<std::string>{"Lisbon"}) << "a trip without a name shows its place";
  // A standalone model gets the rows through replaceRows, which is enough for selectableRow and
  // the subtitle role.
  MacSidebarModel list;
  list.replaceRows(rows);
  int row = list.selectableRow("x");
  ASSERT_GE(row, 0);
  EXPECT_EQ(list.index(row).data(MacSidebarModel::SubtitleRole).toString().toStdString(),
            TripDates::rangeLabel("2026-04-01", "2026-04-03", icu::Locale::getDefault()))
      << "a trip row's second line is its dates";
}

TEST_F(MainWindowTest, SidebarSelectsOnlyTripAndBoardRowsAndKeepsTheSelectionAcrossRefreshes) {
  // A selection that is also shown by the sidebar's list is checked through its selection model.
  auto model = signedInModel();
  MacMainView view(*model);
  view.show();
  MacSidebarList& sidebar = view.sidebar();
  // The tester checks the sidebar model's consistency on every change and stops the test at the
  // first broken rule.
  QAbstractItemModelTester tester(&sidebar.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Finds a row by kind and id, so a test can activate a row without knowing where it falls in the
  // list.
  auto rowOf = [&](Kind kind, const std::string& id) {
    for (int i = 0; i < sidebar.rows().rowCount(); ++i)
      if (sidebar.rows().rowAt(i)->kind == kind && sidebar.rows().rowAt(i)->id == id) return i;
    return -1;
  };
  // Activating a trip row makes its id the view's selection.
  sidebar.activateRow(rowOf(Kind::trip, "u2"));
  EXPECT_EQ(view.selection(), "u2");
  sidebar.activateRow(0);  // the "Lanes" header
  EXPECT_EQ(view.selection(), "u2");
  // The list's own selection still holds exactly the u2 row after the header was activated.
  auto selected = sidebar.view()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].data(MacSidebarModel::IdRole).toString(), "u2");
  // Only trip and board rows carry the selectable flag, which is why activating the header left
  // the choice on u2.
  for (int i = 0; i < sidebar.rows().rowCount(); ++i) {
    bool selectable = sidebar.rows().flags(sidebar.rows().index(i)) & Qt::ItemIsSelectable;
    auto kind = sidebar.rows().rowAt(i)->kind;
    EXPECT_EQ(selectable, kind == Kind::trip || kind == Kind::board) << i;
  }

  // A refresh that adds a trip in front and renames u2 keeps u2 chosen; one without u2 keeps the
  // choice (the pane falls back) and shows it again when u2 returns.
  QSignalSpy resets(&sidebar.rows(), &QAbstractItemModel::modelReset);
  // A new trip in front shifts u2 down a row and the rename changes its text. Reading "Renamed"
  // from the selected row shows the selection followed the id, not the row number.
  auto renamed = upcoming;
  renamed[1].name = "Renamed";
  renamed.insert(renamed.begin(), trip("new", "2026-03-20", "2026-03-22"));
  model->setTrips(renamed);
  EXPECT_EQ(view.selection(), "u2");
  selected = sidebar.view()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].data().toString(), "Renamed");
  // Without u2 in the list, the choice stays on it while the pane falls back to empty. When u2
  // returns, the same choice shows its trip pane again.
  model->setTrips({upcoming[0]});
  EXPECT_EQ(view.selection(), "u2");
  EXPECT_EQ(detailName(view), "emptyDetail");
  model->setTrips(upcoming);
  EXPECT_EQ(detailName(view), "tripDetail");
  EXPECT_EQ(sidebar.view()->selectionModel()->selectedRows().size(), 1);
  // None of these refreshes reset the model; rows change without a reset signal.
  EXPECT_EQ(resets.count(), 0);

  // Lane rows switch the lane and clear the choice; the past toggle switches and keeps it.
  sidebar.activateRow(rowOf(Kind::lane, "today"));
  EXPECT_EQ(model->activeTab(), "today");
  EXPECT_FALSE(view.selection());
  EXPECT_EQ(detailName(view), "todayDetail");
  sidebar.activateRow(rowOf(Kind::lane, "travel"));
  sidebar.activateRow(rowOf(Kind::trip, "u1"));
  // The toggle has no id of its own, so it is found by its kind.
  int toggle = -1;
  for (int i = 0; i < sidebar.rows().rowCount(); ++i)
    if (sidebar.rows().rowAt(i)->kind == Kind::pastToggle) toggle = i;
  // Activating the toggle goes to past with u1 still chosen, unlike the lane rows above.
  sidebar.activateRow(toggle);
  EXPECT_EQ(model->activeTab(), "past");
  EXPECT_EQ(view.selection(), "u1");
}

// Switching between the upcoming and past lists after scrolling one opens the other at its top, its header in view.
TEST_F(MainWindowTest, SwitchedSidebarListOpensAtItsTop) {
  auto model = signedInModel();
  // Forty trips in each list, in a 480-high window, make both lists longer than the view.
  std::vector<TripSummary> many, old;
  for (int i = 0; i < 40; ++i) {
    many.push_back(trip("u" + std::to_string(i), "2026-04-01", "2026-04-02"));
    old.push_back(trip("p" + std::to_string(i), "2025-01-01", "2025-01-02"));
  }
  model->setTrips(many);
  model->setPastTrips(old);
  MacMainView view(*model);
  view.resize(1120, 480);
  view.show();
  QCoreApplication::processEvents();
  MacSidebarList& sidebar = view.sidebar();
  QListView* list = sidebar.view();
  // Matches a row by kind and, when the title is not empty, by title; an empty title takes the
  // first row of that kind.
  auto rowOf = [&](Kind kind, const std::string& title) {
    for (int i = 0; i < sidebar.rows().rowCount(); ++i)
      if (sidebar.rows().rowAt(i)->kind == kind && (title.empty() || sidebar.rows().rowAt(i)->title == title)) return i;
    return -1;
  };
  // Starting on upcoming, the first pass clicks the toggle to reach past and the second clicks it
  // back. Each pass scrolls to the bottom first, so a list kept at its old scroll position would
  // fail.
  for (const char* header : {"Past", "Upcoming"}) {
    SCOPED_TRACE(header);
    list->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_GT(list->verticalScrollBar()->value(), 0) << "the list is long enough to scroll";
    // The toggle's rectangle is read after scrolling, so the click lands where the row is drawn
    // now.
    const QRect toggle = list->visualRect(sidebar.rows().index(rowOf(Kind::pastToggle, "")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, toggle.center());
    QCoreApplication::processEvents();
    const int row = rowOf(Kind::header, header);
    ASSERT_GE(row, 0);
    const QRect at = list->visualRect(sidebar.rows().index(row));
    EXPECT_TRUE(list->viewport()->rect().contains(at)) << "header at y " << at.y();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  }
}

TEST_F(MainWindowTest, OpeningAPendingTrip) {
  // Each case opens a fresh model in a lane, optionally loading or emptied, then sets a pending
  // trip. The expected lane is the one listing the trip: today if it is under way this week, else
  // travel, past or others. The id stays pending only while the lists may still be incomplete.
  struct Case {
    std::string name;
    std::string lane;
    std::string pending;
    bool loading;
    bool empty;
    std::string wantLane;
    std::optional<std::string> wantSelection;
    bool stillPending;
    bool logged;
  } cases[] = {
      {"upcoming, listed this week", "today", "u1", false, false, "today", "u1", false, false},
      {"upcoming, not this week", "today", "u2", false, false, "travel", "u2", false, false},
      {"upcoming from past", "past", "u1", false, false, "travel", "u1", false, false},
      {"past", "travel", "p1", false, false, "past", "p1", false, false},
      {"others only", "travel", "o1", false, false, "others", "o1", false, false},
      {"unknown while loading", "travel", "zz", true, false, "travel", std::nullopt, true, false},
      {"unknown, nothing loaded", "travel", "zz", false, true, "travel", std::nullopt, true, false},
      {"unknown", "travel", "zz\n", false, false, "travel", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    auto model = signedInModel();
    // Emptying both lists without the loaded flag is the nothing-loaded state, in which an unknown
    // id waits instead of failing.
    if (c.empty) {
      model->setTrips({});
      model->setPastTrips({});
    }
    model->setActiveTab(c.lane);
    model->setLoading(c.loading);
    // The day is set before the trip, so it goes along with the trip to its pane.
    model->setPendingTripDay(std::string("2026-03-06"));
    MacMainView view(*model);
    view.show();
    // Clears the log so logged() sees only what this pending trip writes.
    log.clear();
    model->setPendingTrip(c.pending);
    EXPECT_EQ(model->activeTab(), c.wantLane) << c.name;
    EXPECT_EQ(view.selection(), c.wantSelection) << c.name;
    EXPECT_EQ(model->pendingTrip().has_value(), c.stillPending) << c.name;
    // The expected log text shows "?" where the pending id had a newline; only the last case
    // writes the line.
    EXPECT_EQ(logged("link: no trip zz? on this account"), c.logged) << c.name;
    if (c.wantSelection) {
      // The day is handed to the trip's pane, which uses it up once its detail has loaded.
      auto* detail = qobject_cast<MacTripDetailView*>(view.detail());
      ASSERT_NE(detail, nullptr) << c.name;
      EXPECT_EQ(detail->scrollToDay(), "2026-03-06") << c.name << ": left for the detail";
    }
    if (c.logged) {
      // A failed link also drops the pending day, so it cannot reach a later trip.
      EXPECT_FALSE(model->pendingTripDay()) << c.name;
      // The person is told, in the pane, instead of seeing what was there before.
      auto* missing = qobject_cast<MacMissingTripDetail*>(view.detail());
      ASSERT_NE(missing, nullptr) << c.name;
      EXPECT_EQ(missing->sentenceLabel()->text(), MacMissingTripDetail::sentence);
      EXPECT_EQ(missing->sentenceLabel()->textFormat(), Qt::PlainText);
    }
  }

  // A pending trip that arrives with a refresh opens once the list grows.
  auto model = signedInModel();
  MacMainView view(*model);
  view.show();
  // With loading on, the unknown id stays pending. Loading is turned off before the grown list is
  // set, so the list is taken as an answer.
  model->setLoading(true);
  model->setPendingTrip(std::string("late"));
  EXPECT_TRUE(model->pendingTrip());
  auto more = upcoming;
  more.push_back(trip("late", "2026-07-01", "2026-07-02"));
  model->setLoading(false);
  model->setTrips(more);
  // The late trip is opened as soon as it is listed, and nothing is left pending.
  EXPECT_EQ(view.selection(), "late");
  EXPECT_FALSE(model->pendingTrip());
}

// A trip whose detail answers 404 and that the refreshed lists then drop keeps its pane and sentence
// until the person picks something else; a later link to it says in the pane that it is not there.
TEST_F(MainWindowTest, ATripThatIsGoneIsToldUntilThePersonPicksSomethingElse) {
  test::FakeServer server;
  // The refreshed lists hold only u2 and p1, so u1 drops out once they arrive.
  const std::string listed = R"({"trips":[)" + encodeJson(upcoming[1]) + R"(],"past":[)" + encodeJson(past[0]) + "]}";
  server.route("GET", "/wendlow/api/v1/me/today", test::Reply::json(test::fixture("me-today.json")));
  // u1's detail answers 404 and u2's a minimal trip.
  server.route("GET", "/wendlow/api/v1/me/trip/u1", test::Reply::error(404, "Trip not found."));
  server.route("GET", "/wendlow/api/v1/me/trip/u2", test::Reply::json(R"({"uuid":"u2","name":"Trip u2"})"));
  apiBase = server.apiBase();
  struct Case {
    const char* name;
    std::function<void(AppModel&, MacMainView&)> pick;
    std::string detail;
  };
  // Three ways to pick something else: another trip, a lane from the sidebar and a lane from the
  // menu; each must replace the pane that reports the trip missing.
  const Case cases[] = {
      {"another trip", [](AppModel&, MacMainView& v) { v.setPoint("travel", "u2"); }, "tripDetail"},
      {"a lane in the sidebar", [](AppModel&, MacMainView& v) { v.setPoint("today", std::nullopt); }, "todayDetail"},
      {"a lane from the menu", [](AppModel& m, MacMainView&) { m.setActiveTab("past"); }, "emptyDetail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists that drop the trip answer only once its detail has answered 404: lists that came first would
    // drop a pane still waiting for its detail, which gives way as any dropped trip's pane does.
    std::function<void()> releaseLists = server.holdReply("GET", "/wendlow/api/v1/me/trips", test::Reply::json(listed));
    auto model = signedInModel();
    MacMainView view(*model);
    view.show();
    view.setPoint("travel", "u1");
    QPointer<MacTripDetailView> pane = qobject_cast<MacTripDetailView*>(view.detail());
    ASSERT_TRUE(pane);
    // pane is a QPointer, so the wait ends cleanly if the pane is deleted.
    const bool answered = spinUntil([&] { return pane && pane->notFound(); });
    // Released before the assertion, so a failed wait still lets the held reply go.
    releaseLists();
    ASSERT_TRUE(answered) << "the detail answers 404";
    ASSERT_TRUE(spinUntil([&] { return model->trips().size() == 1 && !model->isRefreshing(); }))
        << "the 404 asks for the lists, which no longer hold the trip";
    model->setOthers({});  // any later change of the lists leaves the pane too
    ASSERT_TRUE(pane && view.detail() == pane) << "the pane stays";
    EXPECT_TRUE(pane->errorLabel()->isVisible());
    EXPECT_EQ(pane->errorLabel()->text(), "Trip not found.");
    EXPECT_EQ(view.selection(), "u1");
    c.pick(*model, view);
    EXPECT_EQ(detailName(view), c.detail);
  }

  // A pane that shows its trip follows the lists as before: a dropped trip gives the lane's own detail.
  auto model = signedInModel();
  // The second part gives u2 a loaded detail, so its pane shows a trip rather than a 404.
  Trip u2;
  u2.uuid = "u2";
  model->setTripDetails({{"u2", u2}});
  MacMainView view(*model);
  view.show();
  view.setPoint("travel", "u2");
  // Waits until the pane holds the trip; only then does the pane count as showing its trip.
  ASSERT_TRUE(spinUntil([&] { return qobject_cast<MacTripDetailView*>(view.detail())->trip().has_value(); }));
  // u2 is dropped from the lists, and a pane showing its trip follows them to the lane's own
  // detail.
  model->setTrips({upcoming[0]});
  EXPECT_EQ(detailName(view), "emptyDetail");

  // A link to a trip that is no longer listed says so in the pane, until the person picks something else.
  model->setPendingTrip(std::string("u2"));
  // The pending u2 is not listed, so the pane that says so replaces the empty one.
  EXPECT_EQ(detailName(view), "missingTripDetail");
  EXPECT_FALSE(view.selection()) << "no row stands for the pane";
  EXPECT_FALSE(model->pendingTrip());
  model->setTrips(upcoming);
  EXPECT_EQ(detailName(view), "missingTripDetail") << "the lists changing is no pick";
  view.setPoint("travel", "u2");
  EXPECT_EQ(detailName(view), "tripDetail");

  // Also when it was the account's last trip: empty lists that have loaded are an answer too.
  model->setTrips({});
  model->setPastTrips({});
  // Without the loaded flag, empty lists mean nothing has arrived yet and the id would wait, as in
  // OpeningAPendingTrip.
  model->setTripsLoaded(true);
  model->setPendingTrip(std::string("u1"));
  EXPECT_EQ(detailName(view), "missingTripDetail");
}

TEST_F(MainWindowTest, HistoryRecordsOneVisitPerMoveAndAppliesBackAndForward) {
  // The view records one history entry per move, whatever started the move.
  auto model = signedInModel();
  MacMainView view(*model);
  view.show();
  MacNavigation& nav = view.navigation();
  EXPECT_EQ(nav.current(), (Point{"travel", std::nullopt}));
  view.sidebar().selectLane("today");  // lane and selection in one move
  view.setPoint("travel", "u1");
  model->setActiveTab("past");  // the menu
  // Three moves give three entries: the starting point, today (the selectLane move counts once),
  // and travel/u1. The menu's change to past is the current point, with u1 still chosen.
  EXPECT_EQ(nav.back(), (std::vector<Point>{{"travel", std::nullopt}, {"today", std::nullopt}, {"travel", "u1"}}));
  // Going back applies travel/u1 to the model and the view, and the moves this causes are not
  // recorded as new visits.
  nav.goBack();
  EXPECT_EQ(model->activeTab(), "travel");
  EXPECT_EQ(view.selection(), "u1");
  EXPECT_EQ(detailName(view), "tripDetail");
  // The apply window closes after a turn of the event loop, so events must run before applying()
  // clears.
  QCoreApplication::processEvents();
  EXPECT_FALSE(nav.applying());
  // The point left behind, past with u1 kept, is now the only forward entry.
  EXPECT_EQ(nav.forward(), (std::vector<Point>{{"past", "u1"}}));
  nav.goForward();
  EXPECT_EQ(model->activeTab(), "past");
  EXPECT_TRUE(nav.forward().empty());
}

TEST_F(MainWindowTest, HistoryChecksCapAndApplyWindow) {
  // selfTestHistory returns messages for failed checks; an empty list means all of its own checks
  // passed.
  EXPECT_EQ(MacNavigation::selfTestHistory(), std::vector<std::string>{});

  MacNavigation nav;
  // 102 visits push more than the 100 points the back stack keeps, so the oldest are dropped and
  // t1 ends up in front.
  for (int i = 0; i < 102; ++i) nav.visit(Point{"travel", "t" + std::to_string(i)});
  ASSERT_EQ(nav.back().size(), 100u);
  EXPECT_EQ(nav.back().front(), (Point{"travel", "t1"})) << "the first place was dropped";

  // The scheduled end closes the window after one turn of the loop; an earlier point's end never
  // closes a later one.
  nav.goBack();
  // applying() holds the point being applied; each goBack replaces it with the newer one.
  Point first = *nav.applying();
  nav.goBack();
  Point second = *nav.applying();
  // Ending the first window explicitly must leave the second one open.
  nav.endApplyWindow(first);
  EXPECT_EQ(nav.applying(), second);
  nav.visit(Point{"today", std::nullopt});  // ignored while applying
  EXPECT_EQ(nav.current(), second);
  // One loop turn runs the end the second goBack scheduled.
  QCoreApplication::processEvents();
  EXPECT_FALSE(nav.applying());
  // Outside any window again, a visit is recorded and clears the forward stack the two backs
  // built.
  nav.visit(Point{"today", std::nullopt});
  EXPECT_EQ(nav.current(), (Point{"today", std::nullopt}));
  EXPECT_TRUE(nav.forward().empty());
}

TEST_F(MainWindowTest, SectionStep) {
  auto model = signedInModel();
  // stepSection moves by step along the lane order and stays put at either end, on past, and when
  // signed out: travel+1 gives others, today+1 gives ask, while ask+1 and travel−1 stay.
  struct Case {
    std::string from;
    int step;
    bool signedIn;
    std::string to;
  } cases[] = {{"travel", 1, true, "others"}, {"others", -1, true, "travel"}, {"travel", -1, true, "travel"},
               {"ask", 1, true, "ask"},       {"today", 1, true, "ask"},      {"today", 1, false, "today"},
               {"past", 1, true, "past"},     {"past", -1, true, "past"}};
  for (const auto& c : cases) {
    // adopt runs only when signed out, so the session is restored for the cases after the
    // signed-out one.
    if (c.signedIn && !model->session()) model->adopt(session("tok"), true);
    if (!c.signedIn) model->signOut();
    model->setActiveTab(c.from);
    MacNavigation::stepSection(c.step, *model);
    EXPECT_EQ(model->activeTab(), c.to) << c.from << " " << c.step;
  }
  // Lets any refresh a sign-in started finish before the model is destroyed.
  spinUntil([&] { return !model->isRefreshing(); });
}

// ---- Swipes and two-finger scrolls delivered to the window ----------------------------------------

class GestureTest : public MainWindowTest {
 protected:
  // Builds a window with the main view above a 100-wide strip that scrolls a 400-wide widget, so a
  // sideways scroll can land on something that scrolls sideways itself. The history is left with
  // u1 current, the start behind it and u2 ahead: back clears the selection, forward gives u2.
  void SetUp() override {
    MainWindowTest::SetUp();
    model = signedInModel();
    window = std::make_unique<QWidget>();
    window->resize(900, 600);
    auto* layout = new QVBoxLayout(window.get());
    view = new MacMainView(*model, window.get());
    layout->addWidget(view);
    strip = new QScrollArea(window.get());
    strip->setFixedSize(100, 40);
    auto* wide = new QWidget;
    wide->resize(400, 40);
    strip->setWidget(wide);
    layout->addWidget(strip);
    window->show();
    // The navigation reads time from now, which scroll() advances, so gesture timing does not
    // depend on the wall clock.
    view->navigation().clock = [this] { return now; };
    view->setPoint("travel", "u1");
    view->setPoint("travel", "u2");
    view->navigation().goBack();  // back [travel], current u1, forward [u2]
    QCoreApplication::processEvents();
  }
  // One gesture: begin, two updates, end; `phases` false sends them without phases, 20 ms apart.
  bool scroll(QPoint delta, bool inverted, QPoint at = {400, 300}, bool phases = true) {
    bool consumed = false;
    for (int i = 0; i < 4; ++i) {
      // With phases, the first event begins, the last ends, and the two between update.
      Qt::ScrollPhase phase = !phases  ? Qt::NoScrollPhase
                              : i == 0 ? Qt::ScrollBegin
                              : i == 3 ? Qt::ScrollEnd
                                       : Qt::ScrollUpdate;
      QWheelEvent e(at, window->mapToGlobal(at), delta, delta, Qt::NoButton, Qt::NoModifier, phase, inverted);
      QCoreApplication::sendEvent(window->windowHandle(), &e);
      consumed = consumed || e.isAccepted();
      // Each event is 20 ms after the one before on the navigation's clock.
      now += 20;
    }
    if (!phases) now += 1000;  // the gap ends the gesture
    QCoreApplication::processEvents();
    // Runs events once so a page turn triggered by the gesture has taken effect before the caller
    // checks.
    return consumed;
  }
  std::unique_ptr<AppModel> model;
  std::unique_ptr<QWidget> window;
  MacMainView* view = nullptr;
  QScrollArea* strip = nullptr;
  qint64 now = 10'000;
};

TEST_F(GestureTest, SidewaysScrollTurnsThePage) {
  // Scrolls reach the navigation through its monitors; without them no case could turn the page.
  ASSERT_TRUE(view->navigation().monitorsInstalled());
  // The direction that means back flips with the inverted flag. A mostly vertical or short
  // movement does nothing and leaves u1.
  struct Case {
    const char* name;
    QPoint delta;
    bool inverted;
    std::optional<std::string> selection;
  } cases[] = {
      {"natural scrolling, fingers right: back", {30, 2}, true, std::nullopt},
      {"classic scrolling, delta left: back", {-30, 2}, false, std::nullopt},
      {"natural, fingers left: forward", {-30, 2}, true, "u2"},
      {"classic, delta right: forward", {30, 2}, false, "u2"},
      {"mostly vertical: nothing", {10, 30}, false, "u1"},
      {"too short: nothing", {5, 0}, false, "u1"},
  };
  for (const auto& c : cases) {
    // SetUp runs again so each case starts from the same history.
    SetUp();
    scroll(c.delta, c.inverted);
    EXPECT_EQ(view->selection(), c.selection) << c.name;
  }
}

TEST_F(GestureTest, ScrollsThatMustPassThrough) {
  // A notched wheel (no pixel delta), a sideways strip under the pointer, and a dialog over the window.
  QWheelEvent notched(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window->windowHandle(), &notched);
  EXPECT_EQ(view->selection(), "u1");

  // The point lies inside the strip, which scrolls sideways itself, so the gesture belongs to it.
  QPoint onStrip = strip->mapTo(window.get(), QPoint(50, 20));
  scroll({-30, 0}, false, onStrip);
  EXPECT_EQ(view->selection(), "u1") << "the strip keeps its own sideways scrolling";

  // A window-modal dialog over the window keeps the page from turning.
  QWidget sheet(window.get(), Qt::Dialog);
  sheet.setWindowModality(Qt::WindowModal);
  sheet.show();
  scroll({-30, 0}, false);
  EXPECT_EQ(view->selection(), "u1");
  sheet.hide();

  // Without phases, a pause of 150 ms ends the gesture.
  scroll({-30, 0}, false, {400, 300}, false);
  // Waits up to five seconds for the page to turn back, which clears the selection.
  EXPECT_TRUE(spinUntil([&] { return !view->selection(); }, seconds(5))) << "a phaseless gesture turns the page";
}

TEST_F(GestureTest, TouchpadSwipes) {
  // A native swipe of −1 goes forward and +1 goes back; a swipe with no history on its side
  // changes nothing, and once the monitors are removed swipes no longer reach the navigation.
  auto swipe = [&](double dx) {
    QNativeGestureEvent e(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 3, QPointF(400, 300),
                          QPointF(400, 300), QPointF(400, 300), 0, QPointF(dx, 0));
    QCoreApplication::sendEvent(window->windowHandle(), &e);
  };
  swipe(-1);
  EXPECT_EQ(view->selection(), "u2");
  swipe(-1);
  EXPECT_EQ(view->selection(), "u2") << "no forward history: passed through";
  swipe(1);
  EXPECT_EQ(view->selection(), "u1");
  view->navigation().removeMonitors();
  swipe(1);
  EXPECT_EQ(view->selection(), "u1") << "monitors removed";
}

// ---- Panes ------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, TodayLinksAndPanes) {
  // tripLink takes the id from a /me/trip/ path, with or without a host, query or trailing slash.
  // No id, another path, or the path in other case gives none.
  struct Link {
    std::string href;
    std::optional<std::string> trip;
  } links[] = {{"/me/trip/abc?x=1", "abc"},
               {"https://example.com/me/trip/abc/", "abc"},
               {"/me/trips", std::nullopt},
               {"/me/trip/#x", std::nullopt},
               {"/ME/trip/abc", std::nullopt}};
  for (const auto& l : links) EXPECT_EQ(MacTodayRow::tripLink(l.href), l.trip) << l.href;
  // webURL refuses empty text and a javascript: link, keeps an absolute https link, and makes a
  // relative path absolute.
  EXPECT_FALSE(MacTodayRow::webURL(""));
  EXPECT_FALSE(MacTodayRow::webURL("javascript:alert(1)"));
  EXPECT_EQ(MacTodayRow::webURL("https://example.org/x"), "https://example.org/x");
  auto help = MacTodayRow::webURL("/app/help");
  ASSERT_TRUE(help);
  // rfind at size − 9 checks the absolute link ends with the nine characters of the path.
  EXPECT_EQ(help->rfind("/app/help"), help->size() - 9);

  auto model = signedInModel();
  {
    // With no feed yet, the pane offers a control to try again.
    MacTodayDetail pane(*model);
    EXPECT_TRUE(pane.findChild<QWidget*>("tryAgain")) << "no feed yet";
  }
  TodayHubFeed feed;
  // Titles wrap the id in markup, to check every label shows it as plain text.
  auto entry = [](std::string id, TodaySeverity severity, std::string href, std::string cta) {
    TodayHubEntry e;
    e.id = std::move(id);
    e.severity = severity;
    e.title = "<b>" + e.id + "</b>";
    e.href = std::move(href);
    e.cta = std::move(cta);
    return e;
  };
  // Three warnings: a trip link with a fragment and a call to action, a web link, and a trip link
  // without one. Exactly one action button and one web link come out.
  feed.entries = {entry("w1", TodaySeverity::warning, "/me/trip/T1#items", "Open"),
                  entry("w2", TodaySeverity::warning, "/app/help", "Help"),
                  entry("w3", TodaySeverity::warning, "/me/trip/T1", "")};
  model->setHub(feed);
  MacTodayDetail pane(*model);
  EXPECT_FALSE(pane.findChild<QWidget*>("tryAgain"));
  EXPECT_TRUE(pane.findChild<QWidget*>("warning"));
  EXPECT_FALSE(pane.findChild<QWidget*>("critical"));
  // Three rows in one card give two dividers.
  EXPECT_EQ(pane.findChildren<Hairline*>("divider").size(), 2) << "none after the last row";
  EXPECT_EQ(pane.findChildren<QWidget*>("todayLink").size(), 1);
  auto actions = pane.findChildren<QPushButton*>("todayAction");
  ASSERT_EQ(actions.size(), 1);
  // Clicking the action sets the pending trip to the link's id, without the fragment.
  actions[0]->click();
  EXPECT_EQ(model->pendingTrip(), "T1");
  for (QLabel* label : pane.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

  // An empty feed, unlike a missing one, shows an all-clear sentence.
  TodayHubFeed empty;
  model->setHub(empty);
  bool allClear = false;
  for (QLabel* label : pane.findChildren<QLabel*>())
    allClear = allClear || label->text() == "Everything on your trips is in order.";
  EXPECT_TRUE(allClear);
}

// A row has a divider after it unless its entry's id is the id of its section's last entry: so an earlier entry
// that shares the last one's id has none either. Each case is read from the card's layout, in a pane that follows
// the feed from the case before (rows kept, replaced and gone) and in a new one.
TEST_F(MainWindowTest, TodayDividersFollowTheSectionsLastId) {
  // dividersAfter gives one flag per entry. layout writes the card's items in order: rows as their
  // id, divider layouts as a bar.
  struct Case {
    std::vector<std::string> ids;
    std::vector<bool> after;
    std::string layout;  // the card's rows by id, "|" for a divider; empty: no card
  } cases[] = {
      {{"a", "b", "c"}, {true, true, false}, "a | b | c"},
      {{"a", "b", "a"}, {false, true, false}, "a b | a"},
      {{"a", "a", "b"}, {true, true, false}, "a | a | b"},
      {{"b", "b"}, {false, false}, "b b"},
      {{"a"}, {false}, "a"},
      {{}, {}, ""},
      {{"c", "a", "b", "c", "d"}, {true, true, true, true, false}, "c | a | b | c | d"},
  };
  // Builds a feed of warning entries from ids, keeping titles apart by position.
  auto feedOf = [](const std::vector<std::string>& ids) {
    TodayHubFeed feed;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      TodayHubEntry e;
      e.id = ids[i];
      e.severity = TodaySeverity::warning;
      e.title = ids[i] + " #" + std::to_string(i);  // two rows of one id differ, as they may in a feed
      feed.entries.push_back(std::move(e));
    }
    return feed;
  };
  // Reads the warning card's layout item by item. A row gives its id, a layout holding only a
  // Hairline gives "|", anything else "?", so stray items show up in the comparison.
  auto layoutOf = [](const MacTodayDetail& pane) {
    auto* card = pane.findChild<MacCard*>("warning");
    if (!card) return std::string();
    std::string out;
    QLayout* col = card->layout();
    for (int i = 0; i < col->count(); ++i) {
      QLayoutItem* item = col->itemAt(i);
      std::string token = "?";
      if (auto* row = qobject_cast<MacTodayRow*>(item->widget()))
        token = row->entry().id;
      else if (item->layout() && item->layout()->count() == 1 &&
               qobject_cast<Hairline*>(item->layout()->itemAt(0)->widget()))
        token = "|";
      out += (out.empty() ? "" : " ") + token;
    }
    return out;
  };
  auto model = signedInModel();
  // The following pane starts from a feed sharing a and b with the first case, so that case
  // already keeps some rows and replaces others.
  model->setHub(feedOf({"x", "a", "b"}));
  MacTodayDetail following(*model);
  for (const Case& c : cases) {
    const std::string label = "ids " + ::testing::PrintToString(c.ids);
    const TodayHubFeed feed = feedOf(c.ids);
    // For c a b c d the last id is d, so every earlier entry, the first c included, has a divider.
    // For a b a the last id is a, so both a entries have none and only b has one.
    EXPECT_EQ(MacTodayDetail::dividersAfter(feed.entries), c.after) << label;
    model->setHub(feed);
    // Rows removed by setHub are deleted later; running deferred deletions keeps them out of the
    // count of dividers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(layoutOf(following), c.layout) << label << ", following the feed before";
    MacTodayDetail fresh(*model);
    EXPECT_EQ(layoutOf(fresh), c.layout) << label << ", in a new pane";
    // Equal divider counts in the following and the new pane show no divider was left behind by an
    // earlier feed.
    EXPECT_EQ(following.findChildren<Hairline*>("divider").size(), fresh.findChildren<Hairline*>("divider").size())
        << label << ": no divider left over";
  }
}

// A screen reader tells trips of one title apart: a sidebar row is read as it shows (title and dates), and each
// Today button names the trip it opens, following the trip lists, and its row's title, so that rows about one trip
// are told apart too; a web link is named by its row and not described by its address.
TEST_F(MainWindowTest, ReaderTellsTripsApart) {
  auto model = signedInModel();
  // Two trips share one name, so only their date ranges tell their rows apart.
  std::vector<TripSummary> osaka{trip("k1", "2026-04-03", "2026-04-09", "Osaka with the family"),
                                 trip("k2", "2026-07-10", "2026-07-20", "Osaka with the family")};
  model->setTrips(osaka);
  MacMainView view(*model);
  view.show();
  view.setPoint("travel", std::nullopt);
  const icu::Locale locale = icu::Locale::getDefault();
  QStringList rows;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.sidebar().view());
  // Reads every row's accessible name through the list's accessibility interface.
  for (int i = 0; i < list->childCount(); ++i) rows << list->child(i)->text(QAccessible::Name);
  for (const TripSummary& t : osaka)
    EXPECT_TRUE(rows.contains(QString::fromStdString(t.name + ", " + TripDates::rangeLabel(t.start, t.end, locale))))
        << rows.join(" | ").toStdString();

  const std::string flight = "Your flight changed its departure time", hotel = "The hotel moved your check-in";
  auto entry = [](std::string id, std::string href, std::string cta, std::string title) {
    TodayHubEntry e;
    e.id = std::move(id);
    e.severity = TodaySeverity::info;
    e.title = std::move(title);
    e.href = std::move(href);
    e.cta = std::move(cta);
    return e;
  };
  TodayHubFeed feed;
  // a and b open different trips under one title, e opens k1 under another title, c points at a
  // trip not yet listed, and d is a web link.
  feed.entries = {entry("a", "/me/trip/k1", "Open trip", flight), entry("b", "/me/trip/k2", "Open trip", flight),
                  entry("c", "/me/trip/later", "Open trip", flight),
                  entry("d", "https://example.org/deal", "See the deal", "A cheaper room opened up"),
                  entry("e", "/me/trip/k1", "Open trip", hotel)};
  model->setHub(feed);
  MacTodayDetail pane(*model);
  auto readerOf = [&](const char* id, const char* button) {
    // Rows are found by the object name "today:" plus the entry id.
    auto* row = pane.findChild<MacTodayRow*>(QString("today:") + id);
    return QAccessible::queryAccessibleInterface(row->findChild<QPushButton*>(button));
  };
  auto tripName = [&](const TripSummary& t, const std::string& title) {
    return QString::fromStdString("Open trip: " + t.name + ", " + TripDates::rangeLabel(t.start, t.end, locale) +
                                  " — " + title);
  };
  EXPECT_EQ(readerOf("a", "todayAction")->text(QAccessible::Name), tripName(osaka[0], flight));
  EXPECT_EQ(readerOf("b", "todayAction")->text(QAccessible::Name), tripName(osaka[1], flight));
  EXPECT_EQ(readerOf("e", "todayAction")->text(QAccessible::Name), tripName(osaka[0], hotel));
  // A trip not in the lists yet: the row's title, until the trip arrives.
  EXPECT_EQ(readerOf("c", "todayAction")->text(QAccessible::Name), "Open trip: Your flight changed its departure time");
  TripSummary later = trip("later", "2026-09-01", "2026-09-03", "Porto");
  // The trip arriving in the past list renames the button of row c without rebuilding the pane.
  model->setPastTrips({later});
  EXPECT_EQ(readerOf("c", "todayAction")->text(QAccessible::Name), tripName(later, flight));
  QAccessibleInterface* web = readerOf("d", "todayLink");
  EXPECT_EQ(web->text(QAccessible::Name), "See the deal: A cheaper room opened up");
  // The web link's address is kept out of its accessible name and shown only as its tooltip.
  EXPECT_EQ(web->text(QAccessible::Description), "Opens in your browser");
  EXPECT_EQ(pane.findChild<MacTodayRow*>("today:d")->findChild<QPushButton*>("todayLink")->toolTip(),
            "https://example.org/deal");
}

TEST_F(MainWindowTest, DreamsPane) {
  auto model = signedInModel();
  DreamsResponse dreams;
  // One board, b1, is the only board the response lists.
  dreams.boards = {DreamBoard{"b1", "Coast", "Summer", "", std::nullopt, 2, {}}};
  Dream a;
  a.id = "d1";
  a.boardID = "b1";
  a.title = "Cove";
  a.linkURL = "https://example.org/cove";
  // b copies a but has a link that does not parse, and c sits on another board, so b1 holds two
  // dreams, one with a usable link.
  Dream b = a;
  b.id = "d2";
  b.linkURL = "not a url";
  Dream c = a;
  c.id = "d3";
  c.boardID = "b2";
  dreams.dreams = {a, b, c};
  {
    // Before dreams load, a pane for b1 has no board and no dreams.
    MacDreamsDetail pane(*model, std::string("b1"));
    EXPECT_FALSE(pane.board()) << "not loaded yet";
    EXPECT_TRUE(pane.boardDreams().empty());
  }
  model->setDreams(dreams);
  MacDreamsDetail pane(*model, std::string("b1"));
  EXPECT_EQ(pane.board()->title, "Coast");
  EXPECT_EQ(pane.boardDreams().size(), 2u);
  EXPECT_EQ(MacDreamsDetail::linkOf(a), "https://example.org/cove");
  EXPECT_FALSE(MacDreamsDetail::linkOf(b));
  // Each card's link is named by its place: a reader tells the cards' links apart.
  const QList<QPushButton*> links = pane.findChildren<QPushButton*>();
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(links[0])->text(QAccessible::Name), "Open link: Cove");
  // An unknown board gives an empty pane; it is also the pane without links used for the focus
  // policy check.
  MacDreamsDetail none(*model, std::string("zz"));
  EXPECT_FALSE(none.board());
  EXPECT_TRUE(none.boardDreams().empty());
  // The page is the Tab stop that scrolls it, named, only while no link on it takes the focus.
  auto* page = none.findChild<QScrollArea*>();
  EXPECT_TRUE(page->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(page->accessibleName(), "Dreams");
  EXPECT_FALSE(pane.findChild<QScrollArea*>()->focusPolicy() & Qt::TabFocus);
  // With no board id, the pane shows the dreams of every board, c included.
  MacDreamsDetail all(*model, std::nullopt);
  EXPECT_EQ(all.boardDreams().size(), 3u);
}

// ---- The keyboard across a change of a pane's data -------------------------------------------------

namespace {

// Wraps entries in a feed; the keyboard cases build their changed feeds with it.
TodayHubFeed feedOf(std::vector<TodayHubEntry> entries) {
  TodayHubFeed feed;
  feed.entries = std::move(entries);
  return feed;
}

// Titles are "Entry " plus the id, so entries differ by title as well as by id.
TodayHubEntry todayEntry(std::string id, TodaySeverity severity, std::string href, std::string cta) {
  TodayHubEntry e;
  e.id = std::move(id);
  e.severity = severity;
  e.title = "Entry " + e.id;
  e.href = std::move(href);
  e.cta = std::move(cta);
  return e;
}

// A pane between two buttons, in a window of its own that holds the keyboard.
struct PaneHost {
  QWidget window;
  // before becomes a child first, then the pane, then after, which sets the default Tab order
  // tabStops walks.
  QPushButton* before = new QPushButton("Before", &window);
  QPushButton* after = nullptr;
  // Reparents the pane into the window, which then owns and deletes it; the pane takes the stretch
  // between the two buttons. The window is shown and activated so setFocus can take effect.
  explicit PaneHost(QWidget* pane) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    pane->setParent(&window);
    layout->addWidget(pane, 1);
    after = new QPushButton("After", &window);
    layout->addWidget(after);
    window.resize(800, 900);
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
  }
};

// The control `name` of the row `key` on show (a row that left may wait for its deletion, hidden).
QWidget* rowControl(QWidget* pane, const std::string& key, const char* name) {
  for (QWidget* row : pane->findChildren<QWidget*>(QString::fromStdString(key)))
    if (!row->isHidden()) return *name ? row->findChild<QWidget*>(name) : row->findChild<QPushButton*>();
  return nullptr;
}

// Falls back to the class name when there is no accessible name, and to "nothing" for null, so
// failure messages always say where the keyboard is.
QString nameOf(QWidget* w) {
  if (!w) return "nothing";
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  const QString name = a ? a->text(QAccessible::Name) : QString();
  return name.isEmpty() ? w->metaObject()->className() : name;
}

// The controls Tab meets from `host.before` to `host.after`, by name.
QStringList tabStops(PaneHost& host) {
  QStringList stops;
  host.before->setFocus(Qt::TabFocusReason);
  // At most 30 presses of Tab, stopping at after; the cap ends the walk if focus cycles without
  // reaching it.
  for (int i = 0; i < 30 && QApplication::focusWidget() != host.after; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() != host.after) stops << nameOf(QApplication::focusWidget());
  }
  return stops;
}

// The buttons a screen reader meets walking the pane's tree, by name, and the pane's buttons top to bottom.
std::pair<QStringList, QStringList> readingAndScreenOrder(QWidget* pane) {
  // Three loop turns let layouts settle before positions are read.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QStringList read;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
    // An invisible interface is skipped with its whole subtree.
    if (a->state().invisible) return;
    if (a->role() == QAccessible::Button) read << a->text(QAccessible::Name);
    for (int i = 0; i < a->childCount(); ++i)
      if (QAccessibleInterface* child = a->child(i)) walk(child);
  };
  walk(QAccessible::queryAccessibleInterface(pane));
  QList<QPushButton*> buttons = pane->findChildren<QPushButton*>();
  buttons.removeIf([](QPushButton* b) { return !b->isVisible(); });
  // Visible buttons sorted by their y in pane coordinates give the order they show in.
  std::sort(buttons.begin(), buttons.end(),
            [pane](QWidget* a, QWidget* b) { return a->mapTo(pane, QPoint()).y() < b->mapTo(pane, QPoint()).y(); });
  QStringList shown;
  for (QPushButton* b : buttons) shown << nameOf(b);
  return {read, shown};
}

}  // namespace

// A change of the feed makes again only the rows whose entry changed. The keyboard stays on a control whose row
// stays; a row made again hands it to its own control, a row that left to the nearest row's control below it (else
// above, else the page). Tab and a screen reader then meet the controls in the order they show.
TEST_F(MainWindowTest, TodayKeepsTheKeyboardAcrossAChangeOfTheFeed) {
  using S = TodaySeverity;
  // Two warnings and two infos. i2 has neither link nor action, so it has no control, which the
  // case where nothing with a control is below relies on.
  const std::vector<TodayHubEntry> base = {
      todayEntry("w1", S::warning, "/me/trip/u1", "Open trip"), todayEntry("w2", S::warning, "/app/help", "Help"),
      todayEntry("i1", S::info, "/me/trip/u2", "Open trip"), todayEntry("i2", S::info, "", "")};
  struct Case {
    const char* what;
    const char* focusRow;  // the row whose control holds the keyboard before the change
    std::function<std::optional<TodayHubFeed>(std::vector<TodayHubEntry>)> change;
    const char* focusAfter;  // the row whose control holds it after; "page" for the page
    bool sameControl;        // the very control kept it
  } cases[] = {
      {"the same feed again (a refresh)", "w1", [](auto e) { return std::optional<TodayHubFeed>(feedOf(e)); }, "w1",
       true},
      {"another row changed", "w1",
       [](auto e) {
         e[2].title = "Changed";
         return std::optional<TodayHubFeed>(feedOf(e));
       },
       "w1", true},
      {"a row came in above", "w2",
       [](auto e) {
         // c1 is critical, so its card comes first; w0 lands between w1 and w2. w2 moves down yet
         // keeps the keyboard.
         e.insert(e.begin(), todayEntry("c1", S::critical, "/me/trip/u1", "Open trip"));
         e.insert(e.begin() + 2, todayEntry("w0", S::warning, "/app/deals", "Deals"));
         return std::optional<TodayHubFeed>(feedOf(e));
       },
       "w2", true},
      {"the focused row's entry changed", "w1",
       [](auto e) {
         e[0].title = "Changed";
         return std::optional<TodayHubFeed>(feedOf(e));
       },
       "w1", false},
      {"the focused row left", "w1",
       [](auto e) {
         e.erase(e.begin());
         return std::optional<TodayHubFeed>(feedOf(e));
       },
       "w2", false},
      {"the focused row left, nothing with a control below it", "i1",
       [](auto e) {
         // Removing i1 leaves only i2 below it, which has no control, so the keyboard goes up to
         // w2.
         e.erase(e.begin() + 2);
         return std::optional<TodayHubFeed>(feedOf(e));
       },
       "w2", false},
      {"its whole card left", "i1",
       [](auto e) {
         // Keeping two entries removes both info rows and with them their card.
         e.resize(2);
         return std::optional<TodayHubFeed>(feedOf(e));
       },
       "w2", false},
      {"every row left", "w2", [](auto) { return std::optional<TodayHubFeed>(feedOf({})); }, "page", false},
      {"the feed went", "w1", [](auto) { return std::optional<TodayHubFeed>(); }, "status", false},
  };
  auto model = signedInModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the base feed and a new pane, so no case inherits another's state.
    model->setHub(feedOf(base));
    auto* pane = new MacTodayDetail(*model);
    PaneHost host(pane);
    auto controlOf = [&](const std::string& id) -> QWidget* {
      if (id == "page") return pane->findChild<QScrollArea*>();
      if (id == "status") return pane->findChild<QWidget*>("tryAgain");
      QWidget* w = rowControl(pane, "today:" + id, "todayAction");
      return w ? w : rowControl(pane, "today:" + id, "todayLink");
    };
    QWidget* focused = controlOf(c.focusRow);
    ASSERT_TRUE(focused);
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), focused);
    // Rows from before the change tell kept rows from rebuilt ones.
    QList<MacTodayRow*> rowsBefore = pane->findChildren<MacTodayRow*>();
    model->setHub(c.change(base));
    // Checked at once, before events run, and again after deferred deletions.
    EXPECT_EQ(QApplication::focusWidget(), controlOf(c.focusAfter))
        << "the keyboard is on " << nameOf(QApplication::focusWidget()).toStdString();
    if (c.sameControl) {
      EXPECT_EQ(QApplication::focusWidget(), focused) << "the very control keeps it";
    }
    // The deleted rows are gone once the events have run; the keyboard is still where it went.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), controlOf(c.focusAfter));
    // Any row showing an entry unchanged from base must be one that existed before.
    for (MacTodayRow* row : pane->findChildren<MacTodayRow*>())
      for (const TodayHubEntry& e : base)
        if (row->entry() == e) {
          EXPECT_TRUE(rowsBefore.contains(row)) << "the unchanged row of " << e.id << " was made again";
        }
    auto [read, shown] = readingAndScreenOrder(pane);
    EXPECT_EQ(read, shown) << "read: " << read.join(" | ").toStdString();
    QStringList tab = tabStops(host);
    // With no buttons shown, the only Tab stop is the page, read by its name.
    EXPECT_EQ(tab, shown.isEmpty() ? QStringList{"Today"} : shown) << "Tab: " << tab.join(" | ").toStdString();
  }
}

// The same on the dreams of a board: a card stays while its dream is unchanged.
TEST_F(MainWindowTest, DreamsKeepTheKeyboardAcrossAChangeOfTheDreams) {
  // Dreams on b1 whose titles differ by id; a card's control is its link button.
  auto dream = [](std::string id, std::string link) {
    Dream d;
    d.id = std::move(id);
    d.boardID = "b1";
    d.title = "Place " + d.id;
    d.linkURL = std::move(link);
    return d;
  };
  DreamsResponse base;
  base.boards = {DreamBoard{"b1", "Coast", "Summer", "", std::nullopt, 3, {}}};
  base.dreams = {dream("d1", "https://example.org/1"), dream("d2", "https://example.org/2"),
                 dream("d3", "https://example.org/3")};
  // Same fields as the Today cases. A card without a link has no control, so when d2's link goes
  // the keyboard moves to the card below.
  struct Case {
    const char* what;
    const char* focusCard;
    std::function<void(DreamsResponse&)> change;
    const char* focusAfter;
    bool sameControl;
  } cases[] = {
      {"the same dreams again", "d2", [](DreamsResponse&) {}, "d2", true},
      {"a card came in above", "d2",
       [&](DreamsResponse& r) { r.dreams.insert(r.dreams.begin(), dream("d0", "https://example.org/0")); }, "d2", true},
      {"the focused card's dream changed", "d2", [](DreamsResponse& r) { r.dreams[1].notes = "Go in May"; }, "d2",
       false},
      {"the focused card left", "d2", [](DreamsResponse& r) { r.dreams.erase(r.dreams.begin() + 1); }, "d3", false},
      {"the last card left", "d3", [](DreamsResponse& r) { r.dreams.pop_back(); }, "d2", false},
      {"its link went", "d2", [](DreamsResponse& r) { r.dreams[1].linkURL.clear(); }, "d3", false},
      {"every card left", "d1", [](DreamsResponse& r) { r.dreams.clear(); }, "page", false},
  };
  auto model = signedInModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model->setDreams(base);
    auto* pane = new MacDreamsDetail(*model, std::string("b1"));
    PaneHost host(pane);
    auto controlOf = [&](const std::string& id) -> QWidget* {
      if (id == "page") return pane->findChild<QScrollArea*>();
      // An empty name picks the card's first push button.
      return rowControl(pane, "dream:" + id, "");
    };
    QWidget* focused = controlOf(c.focusCard);
    ASSERT_TRUE(focused);
    focused->setFocus(Qt::TabFocusReason);
    DreamsResponse next = base;
    c.change(next);
    model->setDreams(next);
    // Checked only after events run, unlike the Today cases.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), controlOf(c.focusAfter))
        << "the keyboard is on " << nameOf(QApplication::focusWidget()).toStdString();
    if (c.sameControl) {
      EXPECT_EQ(QApplication::focusWidget(), focused);
    }
    auto [read, shown] = readingAndScreenOrder(pane);
    EXPECT_EQ(read, shown) << "read: " << read.join(" | ").toStdString();
    QStringList tab = tabStops(host);
    // With no cards, Tab stops only on the page, read by the board's title.
    EXPECT_EQ(tab, shown.isEmpty() ? QStringList{"Coast"} : shown) << "Tab: " << tab.join(" | ").toStdString();
  }
}

// A refresh on Today with the keyboard on a row's trip button: the server answers the same feed, and the button
// keeps the keyboard.
TEST_F(MainWindowTest, ARefreshOnTodayKeepsTheKeyboardOnTheRow) {
  test::FakeServer server;
  server.route("GET", "/wendlow/api/v1/me/trips",
               test::Reply::json(R"({"trips":[{"uuid":"u1","name":"Porto","start":"2026-04-01","end":"2026-04-03",)"
                                 R"("location":"Porto","imageUrl":"","isPast":false,"travelers":[]}],"past":[]})"));
  server.route("GET", "/wendlow/api/v1/me/today", test::Reply::json(test::fixture("me-today.json")));
  // The feed has two rows for u1. The keyboard sits on the second, so a rebuild of the rows would
  // lose it.
  server.route("GET", "/wendlow/api/today",
               test::Reply::json(R"({"entries":[{"id":"a","title":"Your flight changed","severity":"warning",)"
                                 R"("href":"/me/trip/u1","cta":"Open trip"},{"id":"b","title":"Check in",)"
                                 R"("severity":"warning","href":"/me/trip/u1","cta":"Open trip"}]})"));
  apiBase = server.apiBase();
  auto model = signedInModel();
  MacMainView view(*model);
  view.resize(1100, 800);
  view.show();
  view.activateWindow();
  view.sidebar().selectLane("today");
  ASSERT_TRUE(spinUntil([&] { return view.findChild<MacTodayRow*>("today:b") != nullptr; }));
  QWidget* button = view.findChild<MacTodayRow*>("today:b")->findChild<QWidget*>("todayAction");
  button->setFocus(Qt::TabFocusReason);
  // Three rounds, each waiting for a new request and the end of the refresh, then checking the
  // very same button still holds the keyboard.
  for (int round = 0; round < 3; ++round) {
    const std::size_t asked = server.requestCount();
    model->requestRefresh();  // what Ctrl+R runs (the app's menu holds the key)
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() > asked && !model->isRefreshing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), button)
        << "round " << round << ": the keyboard is on " << nameOf(QApplication::focusWidget()).toStdString();
  }
}

TEST_F(MainWindowTest, RefreshButtonAndErrorBanner) {
  auto model = signedInModel();
  MacMainView view(*model);
  view.resize(1000, 700);
  view.show();
  QToolButton* refresh = view.refreshButton();
  EXPECT_EQ(refresh->toolTip(), "Refresh (Ctrl+R)");
  EXPECT_EQ(refresh->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_TRUE(refresh->text().isEmpty()) << "the symbol alone";
  EXPECT_EQ(refresh->accessibleName(), "Refresh");
  EXPECT_TRUE(refresh->isEnabled());
  // The button is off while loading.
  model->setLoading(true);
  EXPECT_FALSE(refresh->isEnabled());
  model->setLoading(false);
  EXPECT_FALSE(view.banner()->isVisible());
  const QFont font = view.banner()->font();
  // The markup in the error must show as text.
  model->setLoadError(std::string("You're offline right now. <b>Check</b>"));
  EXPECT_TRUE(view.banner()->isVisible());
  EXPECT_EQ(view.banner()->textFormat(), Qt::PlainText);
  QRect banner = view.banner()->geometry();
  QWidget* host = view.banner()->parentWidget();
  // Centred in its host within 2 pixels and 14 pixels above the host's bottom edge, bottom() + 1
  // being the first row below the banner.
  EXPECT_NEAR(banner.center().x(), host->width() / 2, 2);
  EXPECT_EQ(banner.bottom() + 1 + 14, host->height());
  // Clearing and setting the error eight times checks that no cycle changes the font.
  for (int i = 0; i < 8; ++i) {
    model->setLoadError(std::nullopt);
    model->setLoadError("Couldn't refresh (" + std::to_string(i) + ").");
  }
  EXPECT_EQ(view.banner()->font(), font) << "one size, however many refreshes failed";
  model->setLoadError(std::nullopt);
  EXPECT_FALSE(view.banner()->isVisible());
}

// A notice about the account (a sign-in that will not be remembered) shows once at the top of the content, whole
// and in view at any width the window takes, plain text in the window's colours, read as a notification by its
// sentence; "OK" clears it, for every window. A main window made while the model holds it shows it too.
TEST_F(MainWindowTest, TheAccountNoticeShowsUntilOK) {
  const std::string notice =
      "This sign-in will not be remembered: the keyring stayed locked. You will be asked to sign in again next "
      "time. <b>Unlock</b> it to stay signed in.";
  // Both themes, three sizes down to a small window, and the notice set before or after the
  // window: twelve passes.
  for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
    for (QSize size : {QSize(1120, 720), QSize(880, 560), QSize(638, 358)}) {
      for (bool before : {false, true}) {
        SCOPED_TRACE(std::to_string(size.width()) + "×" + std::to_string(size.height()) +
                     (before ? ", set before the window" : "") +
                     (theme == ThemeSetting::midnight ? ", Midnight" : ", Daylight"));
        auto model = signedInModel();
        if (before) model->setAccountNotice(notice);
        QWidget window;
        applyAppearance(&window, theme);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new MacMainView(*model, &window);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        QWidget* banner = view->accountNoticeBanner();
        EXPECT_EQ(banner->isVisible(), before);
        if (!before) model->setAccountNotice(notice);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(banner->isVisible());
        QLabel* text = view->accountNoticeText();
        EXPECT_EQ(text->text().toStdString(), notice);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        // The text's bounding rectangle, wrapped to the label's width, must fit the label's
        // contents height, else part of the sentence is cut.
        const QRect room = text->contentsRect();
        const QRect drawn =
            text->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                                             static_cast<int>(text->alignment()) | Qt::TextWordWrap, text->text());
        EXPECT_LE(drawn.height(), room.height()) << "the sentence is cut off";
        const QRect inWindow(banner->mapTo(&window, QPoint(0, 0)), banner->size());
        EXPECT_TRUE(window.rect().contains(inWindow));
        // The banner sits above the splitter that holds the content.
        EXPECT_LT(inWindow.top(), view->findChild<QSplitter*>()->mapTo(&window, QPoint(0, 0)).y())
            << "under the content's top";
        const bool dark = theme == ThemeSetting::midnight;
        EXPECT_EQ(text->palette().color(QPalette::WindowText), dark ? AppPalette::ink().dark : AppPalette::ink().light);
        // Finds the child read as a notification; its name must be the whole notice.
        QAccessibleInterface* read = nullptr;
        for (QWidget* w : banner->findChildren<QWidget*>())
          if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
              i && i->role() == QAccessible::Notification)
            read = i;
        ASSERT_TRUE(read) << "not read as a notification";
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), notice);
        QPushButton* ok = view->accountNoticeButton();
        EXPECT_EQ(ok->text(), "OK");
        // The window is made active before the key press, since the key click needs the window to
        // hold the keyboard.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Space);
        EXPECT_FALSE(model->accountNotice());
        EXPECT_FALSE(banner->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), view->sidebar().view()) << "the keyboard goes where the window starts";
      }
    }
  }
}

// The notice's OK, with the keyboard, is pressed by every key that presses the focused button of a desktop's
// dialog: Space, Return and the keypad's Enter. Return with the keyboard elsewhere leaves the notice.
TEST_F(MainWindowTest, TheAccountNoticesOKIsPressedByTheKeysOfAFocusedButton) {
  struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key keys[] = {
      {"Space", Qt::Key_Space, Qt::NoModifier},
      {"Return", Qt::Key_Return, Qt::NoModifier},
      {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    auto model = signedInModel();
    model->setAccountNotice("This sign-in will not be remembered.");
    MacMainView view(*model);
    view.resize(1120, 720);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QPushButton* ok = view.accountNoticeButton();
    // First with the keyboard on the sidebar: the same key must leave the notice.
    view.sidebar().view()->setFocus();
    QTest::keyClick(view.sidebar().view(), k.key, k.modifiers);
    EXPECT_TRUE(model->accountNotice()) << "closed from the sidebar";
    ok->setFocus();
    QTest::keyClick(ok, k.key, k.modifiers);
    EXPECT_FALSE(model->accountNotice());
    EXPECT_FALSE(view.accountNoticeBanner()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view.sidebar().view());
  }
}

// A sign-in leaves the keyboard on the main window that takes the sign-in window's place: on the account notice's
// OK, read with the notice, when the sign-in is for this run only (the keyring did not keep it); else where the
// window starts, the sidebar, where OK hands it on too.
TEST_F(MainWindowTest, ASignInLeavesTheKeyboardOnTheMainWindow) {
  using Kind = Keychain::Answer::Kind;
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "for this run only");
    // No stored session, so the root starts at sign-in; the vault's save answer decides whether
    // the sign-in is kept or is for this run only.
    vault->stored.reset();
    vault->saveAnswer = SessionVault::Answer{kept ? Kind::done : Kind::locked};
    auto model = makeModel();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* root = new MacRootView(*model, &window);
    layout->addWidget(root);
    window.resize(1120, 720);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* password = root->content()->findChild<QLineEdit*>("signInPassword");
    ASSERT_TRUE(password);
    password->setFocus();

    model->adopt(session("tok"), false);
    ASSERT_TRUE(root->mainView());
    // The keyboard moves after the swap, so the test waits until some widget has it and then lets
    // a few more turns run.
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    MacMainView& main = *root->mainView();
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_TRUE(keyboard && main.isAncestorOf(keyboard)) << "the keyboard is on no control of the main window";
    EXPECT_EQ(model->accountNotice().has_value(), !kept);
    if (!kept) {
      QPushButton* ok = main.accountNoticeButton();
      EXPECT_EQ(keyboard, ok);
      // The button's description is the sentence for a locked keyring, so a reader hears why the
      // sign-in is not kept.
      EXPECT_EQ(QAccessible::queryAccessibleInterface(ok)->text(QAccessible::Description).toStdString(),
                AppModel::notRememberedSentence(AppModel::NotKept::locked));
      QTest::keyClick(ok, Qt::Key_Space);
      EXPECT_FALSE(model->accountNotice());
    }
    EXPECT_EQ(QApplication::focusWidget(), main.sidebar().view());
    model->quitting();
  }
}

TEST_F(MainWindowTest, SidebarHidesAndShowsAgain) {
  auto model = signedInModel();
  MacMainView view(*model);
  view.resize(1120, 720);
  view.show();
  QToolButton* toggle = view.sidebarToggle();
  EXPECT_TRUE(view.sidebar().isVisible());
  EXPECT_EQ(toggle->toolTip(), "Hide Sidebar");
  // The detail's width before hiding; hiding must add more than the sidebar's minimum width to it.
  const int narrow = view.detail()->width();
  toggle->click();
  EXPECT_FALSE(view.sidebar().isVisible());
  EXPECT_FALSE(view.sidebarVisible());
  EXPECT_EQ(toggle->toolTip(), "Show Sidebar");
  QCoreApplication::processEvents();
  EXPECT_GT(view.detail()->width(), narrow + MacMainView::sidebarMinimum) << "the detail takes the width";
  toggle->click();
  EXPECT_TRUE(view.sidebar().isVisible());
  EXPECT_EQ(toggle->toolTip(), "Hide Sidebar");
}

// A refresh that renames or moves the open trip shows the new name and dates; one that changes nothing keeps
// the detail that is on screen.
TEST_F(MainWindowTest, OpenTripHeaderFollowsARefresh) {
  auto model = signedInModel();
  MacMainView view(*model);
  view.show();
  view.setPoint("travel", "u1");
  auto* before = qobject_cast<MacTripDetailView*>(view.detail());
  ASSERT_TRUE(before);
  EXPECT_EQ(before->titleLabel()->text(), "Trip u1");
  auto refreshed = upcoming;
  // Same records again: the detail pointer must not change.
  model->setTrips(refreshed);
  EXPECT_EQ(view.detail(), before) << "same record, same detail";

  // Renaming and moving u1 makes the detail show the new title and dates, with the selection kept.
  refreshed[0].name = "Azores";
  refreshed[0].start = "2026-03-10";
  refreshed[0].end = "2026-03-14";
  model->setTrips(refreshed);
  auto* after = qobject_cast<MacTripDetailView*>(view.detail());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->summary().uuid, "u1");
  EXPECT_EQ(after->titleLabel()->text(), "Azores");
  EXPECT_EQ(after->datesLabel()->text().toStdString(),
            TripDates::rangeLabel("2026-03-10", "2026-03-14", icu::Locale::getDefault()));
  EXPECT_EQ(view.selection(), "u1");
}

TEST_F(MainWindowTest, LaneTaskLoadsDreamsAndTodayOnce) {
  test::FakeServer server;
  server.route("GET", "/wendlow/api/dreams", test::Reply::json(R"({"boards":[],"dreams":[]})"));
  server.route("GET", "/wendlow/api/today", test::Reply::json(R"({"entries":[],"badge":3})"));
  apiBase = server.apiBase();
  auto model = signedInModel();
  MacMainView view(*model);
  view.show();
  // Entering dreams and today once fetches each once. Entering them again must not fetch, so the
  // server sees two requests.
  view.sidebar().selectLane("dreams");
  ASSERT_TRUE(spinUntil([&] { return model->dreams().has_value(); }));
  view.sidebar().selectLane("today");
  ASSERT_TRUE(spinUntil([&] { return model->hub().has_value(); }));
  view.sidebar().selectLane("dreams");
  view.sidebar().selectLane("today");
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requestCount(), 2u) << "loaded data is not fetched again";
  // The today lane row's count is the feed's badge.
  int today = -1;
  for (int i = 0; i < view.sidebar().rows().rowCount(); ++i)
    if (view.sidebar().rows().rowAt(i)->id == "today") today = i;
  EXPECT_EQ(view.sidebar().rows().rowAt(today)->count, 3);
}

// ---- Look ---------------------------------------------------------------------------------------

TodayHubFeed feedOfEveryKind() {
  // One entry of each of the eight kinds, with long titles and details to force wrapping.
  TodayHubFeed feed;
  const TodayKind kinds[] = {TodayKind::action, TodayKind::change, TodayKind::document, TodayKind::review,
                             TodayKind::deal,   TodayKind::task,   TodayKind::decision, TodayKind::other};
  int i = 0;
  for (TodayKind kind : kinds) {
    TodayHubEntry e;
    e.id = "e" + std::to_string(i);
    e.kind = kind;
    // The first three are critical, the next two warning and the last three info, giving cards of
    // 3, 2 and 3 rows.
    e.severity = i < 3 ? TodaySeverity::critical : i < 5 ? TodaySeverity::warning : TodaySeverity::info;
    e.title = "Check the ferry times for the crossing to the island before Friday";
    e.detail = "The timetable changes for the winter season and the last boat leaves earlier than it used to.";
    e.reason = "From your booking";
    e.href = "/me/trip/u1";
    e.cta = "Open";
    feed.entries.push_back(e);
    ++i;
  }
  return feed;
}

DreamsResponse someDreams() {
  // Two dreams on one board, the second without notes, with a long title to force wrapping.
  DreamsResponse dreams;
  dreams.boards = {DreamBoard{"b1", "Coast", "Places by the sea for a slow summer.", "", std::nullopt, 2, {}}};
  Dream a;
  a.id = "d1";
  a.boardID = "b1";
  a.title = "A cove with a long name that needs more than one short line";
  a.location = "Praia da Adraga, Sintra, Portugal";
  a.notes = "Go early: the car park fills by ten, and the tide covers the beach in the afternoon.";
  a.linkURL = "https://example.org/cove";
  Dream b = a;
  b.id = "d2";
  b.notes.clear();
  dreams.dreams = {a, b};
  return dreams;
}

// Dream and Today cards take the column's whole width up to its maximum, and every label in them gets the
// height its width needs.
TEST_F(MainWindowTest, LaneCardsTakeTheColumnWidth) {
  auto model = signedInModel();
  model->setDreams(someDreams());
  model->setHub(feedOfEveryKind());
  for (int width : {1120, 760}) {
    MacMainView view(*model);
    view.resize(width, 720);
    view.show();
    for (const char* lane : {"dreams", "today"}) {
      view.setPoint(lane, std::nullopt);
      QCoreApplication::processEvents();
      auto* scroll = view.detail()->findChild<QScrollArea*>();
      ASSERT_TRUE(scroll);
      // The column's room is the viewport less 28 on each side; the card's width is that room
      // capped at maximumWidth.
      const int available = scroll->viewport()->width() - 2 * 28;
      const int expected = std::min(MacLaneColumn::maximumWidth, available);
      const auto cards = view.detail()->findChildren<MacCard*>();
      ASSERT_FALSE(cards.isEmpty()) << lane;
      for (MacCard* card : cards) {
        EXPECT_EQ(card->width(), expected) << lane << " at " << width;
        EXPECT_EQ(card->mapTo(scroll->widget(), QPoint(0, 0)).x(), 28) << "on the leading side";
        for (QLabel* label : card->findChildren<QLabel*>()) {
          // Only wrapping labels have a height that depends on their width.
          if (!label->wordWrap()) continue;
          EXPECT_GE(label->height(), label->heightForWidth(label->width()))
              << lane << " at " << width << ": " << label->text().toStdString();
        }
      }
    }
  }
}

TEST_F(MainWindowTest, LanesDrawTheirSymbols) {
  auto model = signedInModel();
  model->setHub(feedOfEveryKind());
  MacTodayDetail today(*model);
  const auto rows = today.findChildren<MacTodayRow*>();
  // Eight rows, one per kind.
  ASSERT_EQ(rows.size(), 8);
  const auto entries = model->hub()->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* row = today.findChild<MacTodayRow*>(QString::fromStdString("today:" + entries[i].id));
    ASSERT_TRUE(row);
    auto* mark = row->findChild<SymbolView*>("kindSymbol");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->symbol(), MacTodayRow::symbolName(entries[i].kind));
    EXPECT_EQ(mark->currentColor(), MacTodayRow::tint(entries[i].severity, row));
    EXPECT_EQ(mark->width(), 20);
  }
  // Dividers start 44 points in from the card's leading edge and run to its trailing edge.
  today.resize(900, 1200);
  today.show();
  QCoreApplication::processEvents();
  const auto dividers = today.findChildren<Hairline*>("divider");
  // Cards of 3, 2 and 3 rows give 2 + 1 + 2 dividers.
  EXPECT_EQ(dividers.size(), 5) << "three cards of 3, 2 and 3 rows";
  for (Hairline* divider : dividers) {
    auto* card = qobject_cast<MacCard*>(divider->parentWidget());
    ASSERT_TRUE(card);
    EXPECT_EQ(divider->x(), MacTodayRow::dividerIndent);
    // right() equals width − 1 for a divider that reaches the card's trailing edge.
    EXPECT_EQ(divider->geometry().right(), card->width() - 1);
  }

  // Sidebar lane rows carry their symbol; other rows none.
  MacSidebarList sidebar(*model);
  std::size_t lanes = 0;
  for (int i = 0; i < sidebar.rows().rowCount(); ++i) {
    const SidebarRow* row = sidebar.rows().rowAt(i);
    const QString symbol = sidebar.rows().data(sidebar.rows().index(i), MacSidebarModel::SymbolRole).toString();
    if (row->kind != Kind::lane) {
      EXPECT_TRUE(symbol.isEmpty()) << row->title;
      continue;
    }
    EXPECT_EQ(symbol, sidebarLanes[lanes].symbol) << row->title;
    ++lanes;
  }
  EXPECT_EQ(lanes, std::size(sidebarLanes));

  MacEmptyDetail empty;
  auto* plane = empty.findChild<SymbolView*>("emptySymbol");
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->symbol(), "airplane.departure");
  EXPECT_EQ(plane->symbolSize(), 34);
  for (QLabel* label : empty.findChildren<QLabel*>()) EXPECT_NE(label->text(), "✈") << "no text glyph";
}

// The colours of the window's own parts follow the appearance, for panes built before and after a switch.
TEST_F(MainWindowTest, WindowFollowsTheAppearance) {
  auto model = signedInModel();
  model->setHub(feedOfEveryKind());
  model->setDreams(someDreams());
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new MacMainView(*model, &window);
  layout->addWidget(view);
  window.resize(1120, 720);
  applyAppearance(&window, ThemeSetting::daylight);
  window.show();
  view->setPoint("today", std::nullopt);  // built in daylight

  // Takes the first fully opaque pixel of the icon at 18 pixels as its ink, or 0 if there is none.
  auto inkOf = [](const QIcon& icon) {
    const QImage image = icon.pixmap(18).toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y).rgb();
    return QRgb(0);
  };
  // Grabs the toolbar and the pane and compares pixels and label colours with the palette resolved
  // for the appearance.
  auto check = [&](Appearance a, const char* when) {
    QToolBar* band = view->toolbar();
    const QImage picture = band->grab().toImage();
    EXPECT_EQ(picture.pixelColor(band->width() / 2, band->height() / 2).rgb(), AppPalette::bg().resolve(a).rgb())
        << when << ": the toolbar band";
    // A button under the pointer is lit by a wash of the band's own ink, never a fill of another appearance.
    for (QToolButton* button : {view->refreshButton(), view->sidebarToggle()}) {
      button->setAttribute(Qt::WA_UnderMouse, true);
      const QImage lit = band->grab().toImage();
      button->setAttribute(Qt::WA_UnderMouse, false);
      // Three pixels in from the button's left edge, at half its height, reads the hover fill
      // rather than the icon.
      const QPoint edge = button->geometry().topLeft() + QPoint(3, button->height() / 2);
      const QColor fill = lit.pixelColor(edge);
      const QColor ground = AppPalette::bg().resolve(a);
      // Luminance with the standard weights; a difference under 0.15 keeps the hover wash close to
      // the band's own colour.
      const auto luma = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
      EXPECT_LT(std::abs(luma(fill) - luma(ground)), 0.15)
          << when << ": " << button->accessibleName().toStdString() << " under the pointer is "
          << fill.name().toStdString() << " on " << ground.name().toStdString();
    }
    EXPECT_EQ(inkOf(view->refreshButton()->icon()), AppPalette::ink().resolve(a).rgb()) << when;
    EXPECT_EQ(inkOf(view->sidebarToggle()->icon()), AppPalette::ink().resolve(a).rgb()) << when;
    for (QLabel* label : view->detail()->findChildren<QLabel*>()) {
      const QColor ink = label->palette().color(QPalette::WindowText);
      const bool known = ink == AppPalette::ink().resolve(a) || ink == AppPalette::inkSecondary().resolve(a) ||
                         ink == AppPalette::inkTertiary().resolve(a);
      EXPECT_TRUE(known) << when << ": " << label->text().toStdString() << " " << ink.name().toStdString();
    }
    const QImage pane = view->detail()->grab().toImage();
    // Row 8 at mid-width lies above the column, on the page's canvas.
    EXPECT_EQ(pane.pixelColor(pane.width() / 2, 8).rgb(), AppPalette::canvas().resolve(a).rgb())
        << when << ": the page above the column";
  };
  check(Appearance::light, "daylight");
  applyAppearance(&window, ThemeSetting::midnight);
  check(Appearance::dark, "switched to midnight");
  view->setPoint("dreams", std::string("b1"));  // built after the switch
  check(Appearance::dark, "dreams built in midnight");
  model->setLoadError(std::string("Couldn't refresh."));
  // The banner's style sheet carries the warning ink of the current appearance and switches with
  // it.
  EXPECT_TRUE(view->banner()->styleSheet().contains(AppPalette::warningInk().dark.name())) << "the banner";
  applyAppearance(&window, ThemeSetting::daylight);
  check(Appearance::light, "back to daylight");
  EXPECT_TRUE(view->banner()->styleSheet().contains(AppPalette::warningInk().light.name()));
}

}  // namespace
}  // namespace wendlow
