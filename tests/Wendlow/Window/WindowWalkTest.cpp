// Opens every window of the app in each of its states, in both appearances and at the window's default and
// minimum size, and looks over each as a person would (support/LayoutAudit): text that does not fit, widgets cut
// off or lying on each other, text too faint for its ground, glyphs and symbols drawn as missing; and reads each
// as a screen reader would: controls without a name, dialogs not presented as dialogs, marks read as symbols, parts
// read out of the order they show in, Tab stops that say nothing, that are no control, that share their name with
// another, or that Tab reaches out of the order they show in. The
// pictures go to <build>/artefacts/walk/, named by window, state, appearance, size and scale; nothing is compared
// with stored pictures. CTest runs the walk a second time with QT_SCALE_FACTOR=2.
//
// A new view joins the walk by adding its states to `states()`.
#include "WendlowKit/Coding/Json.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <map>

#include "../Core/AppModelFixture.h"
#include "../Feedback/FeedbackTestHub.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/App/MacCommands.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/MacAssistComposer.h"
#include "Wendlow/AssistantChat/MacAssistantDetail.h"
#include "Wendlow/Core/AppServices.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Feedback/FeedbackReporter.h"
#include "Wendlow/Feedback/FeedbackView.h"
#include "Wendlow/Settings/MacSettingsView.h"
#include "Wendlow/SignIn/AccountBrowserSignIn.h"
#include "Wendlow/SignIn/GoogleSignIn.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Updater/VQUpdateCard.h"
#include "Wendlow/Window/MacDaySection.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacShortcutsSheet.h"
#include "Wendlow/Window/MacSidebarList.h"
#include "Wendlow/Window/MacSignInView.h"
#include "Wendlow/Window/MacTripBody.h"
#include "Wendlow/Window/MacTripDetailView.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "support/FakeAssist.h"
#include "support/FakeFeedbackServer.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"
#include "support/LayoutAudit.h"
#include "support/SampleAccount.h"

namespace wendlow {
namespace {

using namespace std::chrono;
using test::Reply;
using testing::spinUntil;

class WindowWalk;

/// One state of one window: `open` builds the window at `size` in `theme`, brings it into the state and
/// returns it shown.
struct WalkState {
  std::string window;
  std::string state;
  QSize defaultSize;
  QSize minimumSize;  // the same as `defaultSize` for windows of one size
  std::function<std::unique_ptr<QWidget>(WindowWalk&, ThemeSetting, QSize)> open;
  /// For a window that sizes itself: the size the app gives it, worked out as the app does on a window of its
  /// own. Empty for a window the walk shows at the default and minimum size the app gives it.
  std::function<QSize(ThemeSetting)> appSize = {};
};

class WindowWalk : public testing::AppModelTest {
 public:
  test::FakeServer server;
  test::FakeAssist assist{server};
  std::vector<std::unique_ptr<AppModel>> models;
  /// What the state's last action made appear (an error or wait row), judged where it lies right after it.
  QList<QWidget*> appeared;

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":false,"google":true})"));
    server.route("POST", "/wendlow/api/v1/auth/code", Reply::json(R"({"ok":true})"));
    server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
    server.route("POST", "/wendlow/api/v1/auth/verify", Reply::error(400, "That code has expired."));
    server.route("GET", "/wendlow/api/dreams", Reply::json(R"({"boards":[],"dreams":[]})"));
    server.route("GET", "/wendlow/api/today", Reply::json(R"({"entries":[],"badge":0})"));
    qputenv("WL_GOOGLE_CLIENT_ID", "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
    UrlOpener::setLauncherForTesting([](const std::string&) { return true; });
  }
  void TearDown() override {
    behind.clear();
    AccountBrowserSignIn::shared().cancelPending();
    GoogleSignIn::shared().cancelPendingAttempt();
    UrlOpener::setLauncherForTesting({});
    qunsetenv("WL_SIGNIN");
    qunsetenv("WL_MOCK_EMAIL");
    qunsetenv("WL_GOOGLE_CLIENT_ID");
    AppModelTest::TearDown();
  }

  AppModel& signedOut() {
    vault->stored.reset();
    models.push_back(makeModel());
    return *models.back();
  }
  AppModel& signedIn() {
    vault->stored = testing::session("tok");
    models.push_back(makeModel());
    return *models.back();
  }

  /// A top-level window in the appearance, sized, holding `content` (built after the appearance is set, as a
  /// window's content is), shown.
  static std::unique_ptr<QWidget> host(ThemeSetting theme, QSize size, const std::function<QWidget*(QWidget*)>& build) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName("window");
    applyAppearance(window.get(), theme);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build(window.get()));
    window->resize(size);
    window->show();
    return window;
  }
  /// A window that is its own top level (a dialog, a card), in the appearance, sized, shown.
  static std::unique_ptr<QWidget> present(std::unique_ptr<QWidget> window, ThemeSetting theme, QSize size) {
    applyAppearance(window.get(), theme);
    window->resize(size);
    window->show();
    return window;
  }
  /// A window that the app shows at the size it takes for itself (nobody resizes it), in the appearance, shown.
  static std::unique_ptr<QWidget> presentAtOwnSize(std::unique_ptr<QWidget> window, ThemeSetting theme) {
    applyAppearance(window.get(), theme);
    window->show();
    return window;
  }
  /// The size a window of its own takes when the app shows it without a size: Qt's own, for the appearance.
  static QSize ownSize(std::unique_ptr<QWidget> window, ThemeSetting theme) {
    applyAppearance(window.get(), theme);
    window->adjustSize();
    return window->size();
  }

  // ---- The sign-in window

  struct SignInCase {
    const char* layout;
    bool typed;        // an address and a password typed
    bool refused;      // the password sign-in refused
    bool waiting;      // the browser sign-in waiting
    bool code;         // the code stage
    bool codeRefused;  // a refused code
  };
  std::unique_ptr<QWidget> signIn(ThemeSetting theme, QSize size, SignInCase c) {
    qputenv("WL_SIGNIN", c.layout);
    if (std::string_view(c.layout) == "E" && c.typed) qputenv("WL_MOCK_EMAIL", "pat.longname@example.com");
    AppModel& model = signedOut();
    MacSignInView* view = nullptr;
    auto window = host(theme, size, [&](QWidget* parent) { return view = new MacSignInView(model, parent); });
    qunsetenv("WL_MOCK_EMAIL");
    EXPECT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
    if (c.typed) {
      if (auto* email = view->findChild<QLineEdit*>("signInEmail"); email && email->isVisibleTo(view))
        email->setText("pat.longname@example.com");
      if (auto* pw = view->findChild<QLineEdit*>("signInPassword")) pw->setText("s3cret-pw");
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The last action of the state is the one whose rows are judged.
    QList<QPointer<QWidget>> before = test::shownWidgets(window.get());
    if (c.code && c.codeRefused) {
      view->sendCode();
      EXPECT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      before = test::shownWidgets(window.get());
      c.code = false;
    }
    if (c.refused) {
      view->signInWithPassword();
      EXPECT_TRUE(spinUntil([&] { return view->error().has_value() && !view->busy(); }));
    }
    if (c.waiting) {
      view->setBrowserPatience(seconds(600));
      view->startHalvornBrowser();
      EXPECT_TRUE(spinUntil([&] { return view->waitingForBrowser().has_value(); }));
    }
    if (c.code) {
      view->sendCode();
      EXPECT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
    }
    if (c.codeRefused) {
      view->findChild<QLineEdit*>("signInCode")->setText("123456");
      EXPECT_TRUE(spinUntil([&] { return view->error().has_value() && !view->busy(); }));
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    appeared = test::newlyShown(window.get(), before);
    return window;
  }

  // ---- The sign-in window while it waits on the keyring, and after

  enum class KeyringStep { savePrompt, launchWaiting, launchPrompt, launchDismissed, refusedAfterWait };
  std::unique_ptr<QWidget> signInKeyring(ThemeSetting theme, QSize size, KeyringStep step) {
    AppModel& model = signedOut();
    switch (step) {
      case KeyringStep::launchWaiting:
        model.setSessionReadPending(true);
        model.setKeyringNotice(std::string(AppModel::keyringSilentSentence));
        break;
      case KeyringStep::launchPrompt:
        model.setSessionReadPending(true);
        model.setKeyringPrompt(true);
        model.setKeyringNotice(
            "Unlock your keyring in the window your desktop shows, so Wendlow can tell whether you are signed in.");
        break;
      case KeyringStep::launchDismissed:
        model.setKeyringNotice(
            "Your keyring stayed locked, so Wendlow cannot tell whether you are signed in. Sign in to go on; "
            "you will be asked to unlock it again.");
        break;
      case KeyringStep::savePrompt:
      case KeyringStep::refusedAfterWait:
        break;
    }
    MacSignInView* view = nullptr;
    auto window = host(theme, size, [&](QWidget* parent) { return view = new MacSignInView(model, parent); });
    EXPECT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
    if (auto* email = view->findChild<QLineEdit*>("signInEmail")) email->setText("pat.longname@example.com");
    if (auto* pw = view->findChild<QLineEdit*>("signInPassword")) pw->setText("s3cret-pw");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QList<QPointer<QWidget>> before = test::shownWidgets(window.get());
    if (step == KeyringStep::savePrompt || step == KeyringStep::refusedAfterWait) {
      model.setSessionSaving(true);
      model.setKeyringPrompt(true);
      model.setKeyringNotice("Unlock your keyring in the window your desktop shows to finish signing in.");
    }
    if (step == KeyringStep::refusedAfterWait) {
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      before = test::shownWidgets(window.get());
      model.setKeyringPrompt(false);
      model.setKeyringNotice(std::nullopt);
      model.setSessionSaving(false);
      model.setLoadError("That sign-in link expired or was already used. Request a new code.");
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    appeared = test::newlyShown(window.get(), before);
    return window;
  }

  // ---- The main window

  static TripSummary summaryOf(const Trip& t) {
    TripSummary s;
    s.uuid = t.uuid;
    s.name = t.name;
    s.start = t.start;
    s.end = t.end;
    s.location = t.location;
    s.isPast = t.isPast;
    return s;
  }
  /// The trips of the sample account, in the model and on the server (a detail that reloads gets the same).
  std::vector<Trip> serveSample(int trips, int items) {
    const testing::SampleAccountOptions options{.trips = trips, .itemsPerTrip = items, .seed = 0x5eed};
    const testing::SampleAccount account = testing::makeSampleAccount(options);
    std::vector<Trip> records = testing::makeSampleTrips(options);
    for (std::size_t i = 0; i < records.size(); ++i)
      server.route("GET", "/wendlow/api/v1/me/trip/" + records[i].uuid, Reply::json(account.tripTexts[i]));
    return records;
  }
  void fillSample(AppModel& model) {
    std::vector<TripSummary> upcoming, past;
    AppModel::TripMap details;
    for (const Trip& t : serveSample(12, 40)) {
      (t.isPast ? past : upcoming).push_back(summaryOf(t));
      details[t.uuid] = t;
    }
    // The sample's dates are fixed: once they have all passed, the walk shows them as the upcoming list.
    if (upcoming.empty()) std::swap(upcoming, past);
    model.setTrips(upcoming);
    model.setPastTrips(past);
    model.setTripDetails(details);
    model.setOthers(
        {OthersGroup{"ana",
                     "Ana Lucía Fernández-Whitmore",
                     {upcoming.begin(), upcoming.begin() + std::min<std::ptrdiff_t>(2, std::ssize(upcoming))}}});
    DreamsResponse dreams;
    dreams.boards = {DreamBoard{"b1", "Atlantic coast, slowly", "Summer with the family", "", std::nullopt, 3, {}}};
    const std::pair<DreamKind, const char*> kinds[] = {
        {DreamKind::hotel, "Pousada do Castelo de Palmela, a hotel inside a twelfth-century fortress"},
        {DreamKind::restaurant, "Taberna da Rua das Flores"},
        {DreamKind::route, "The Vicentine coast on foot, Odeceixe to Aljezur"}};
    int n = 0;
    for (const auto& [kind, title] : kinds) {
      Dream d;
      d.id = "d" + std::to_string(++n);
      d.linkURL = "https://example.org/dream/" + d.id;
      d.boardID = "b1";
      d.kind = kind;
      d.title = title;
      d.location = "Setúbal, Portugal";
      d.notes = "Ask for a room facing the estuary; book at least three weeks ahead for August.";
      dreams.dreams.push_back(d);
    }
    model.setDreams(dreams);
    TodayHubFeed feed;
    // Every entry about the same trip, each with its own title.
    const std::pair<TodayKind, const char*> todayKinds[] = {
        {TodayKind::action, "Your flight to Lisbon on Thursday changed its departure time"},
        {TodayKind::change, "The hotel in Alfama moved your check-in to 16:00"},
        {TodayKind::document, "Your boarding pass for TAP 1353 is ready"},
        {TodayKind::review, "Look over the dinner plans for Friday"},
        {TodayKind::deal, "A cheaper room opened up at Casa do Largo"},
        {TodayKind::decision, "Choose between the two day trips to Sintra"},
        {TodayKind::task, "Pack the travel adaptors"},
        {TodayKind::other, "Rain is likely in Lisbon on Saturday"}};
    for (const auto& [kind, title] : todayKinds) {
      TodayHubEntry e;
      e.id = "e" + std::to_string(static_cast<int>(kind));
      e.kind = kind;
      e.severity = kind == TodayKind::action ? TodaySeverity::critical : TodaySeverity::info;
      e.title = title;
      e.detail = "TAP 1353 now leaves at 18:40 from terminal 1 instead of 17:55.";
      e.href = "/me/trip/" + upcoming.front().uuid;
      e.cta = "Open trip";
      feed.entries.push_back(e);
    }
    model.setHub(feed);
  }
  std::unique_ptr<QWidget> lane(ThemeSetting theme, QSize size, const std::string& laneId, bool sample,
                                bool notice = false) {
    AppModel& model = signedIn();
    if (sample) fillSample(model);
    MacMainView* view = nullptr;
    auto window = host(theme, size, [&](QWidget* parent) { return view = new MacMainView(model, parent); });
    view->sidebar().selectLane(laneId);
    if (sample && laneId == "travel") {
      const auto& trips = model.trips().empty() ? model.pastTrips() : model.trips();
      if (!trips.empty()) view->setPoint("travel", trips.front().uuid);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (notice) {
      // A sign-in that will not be remembered: the notice appears once the window is up.
      const QList<QPointer<QWidget>> before = test::shownWidgets(window.get());
      model.setAccountNotice(
          "This sign-in will not be remembered: the keyring stayed locked. You will be asked to sign in again next "
          "time.");
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      appeared = test::newlyShown(window.get(), before);
    }
    return window;
  }
  /// The sample account's first trip opened, its detail answering 404, and the refreshed lists without it: its pane
  /// keeps the sentence. `link`: then a link to that trip, which says in the pane that it is not there.
  std::unique_ptr<QWidget> tripGone(ThemeSetting theme, QSize size, bool link) {
    AppModel& model = signedIn();
    fillSample(model);
    const std::string gone = model.trips().front().uuid;
    AppModel::TripMap details = model.tripDetails();
    details.erase(gone);
    model.setTripDetails(details);
    TripsResponse lists;
    lists.trips.assign(model.trips().begin() + 1, model.trips().end());
    lists.past = model.pastTrips();
    server.route("GET", "/wendlow/api/v1/me/trips", Reply::json(encodeJson(lists)));
    server.route("GET", "/wendlow/api/v1/me/today", Reply::json(test::fixture("me-today.json")));
    server.route("GET", "/wendlow/api/v1/me/trip/" + gone, Reply::error(404, "Trip not found."));
    MacMainView* view = nullptr;
    auto window = host(theme, size, [&](QWidget* parent) { return view = new MacMainView(model, parent); });
    view->setPoint("travel", gone);
    EXPECT_TRUE(spinUntil([&] { return model.others().empty() && !model.isRefreshing(); }));
    if (link) model.setPendingTrip(gone);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return window;
  }
  std::unique_ptr<QWidget> tripDetail(ThemeSetting theme, QSize size) {
    AppModel& model = signedIn();
    const Trip trip = serveSample(1, 40).front();
    model.setTripDetails({{trip.uuid, trip}});
    MacTripDetailView* view = nullptr;
    auto window = host(theme, size, [&](QWidget* parent) {
      return view = new MacTripDetailView(summaryOf(trip), std::nullopt, model, parent);
    });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return window;
  }
  std::unique_ptr<QWidget> assistant(ThemeSetting theme, QSize size, const std::string& answer) {
    AppModel& model = signedIn();
    auto window = host(theme, size, [&](QWidget* parent) { return new MacAssistantDetail(model, QString(), parent); });
    std::vector<AssistThreadMessage> thread{AssistThreadMessage("user", "What should I pack for Lisbon in March?")};
    if (answer == "pending")
      thread.emplace_back("assistant", "", std::vector<AssistCard>{}, std::vector<AssistAction>{}, true);
    if (answer == "failed")
      thread.emplace_back("assistant", "You're offline right now.", std::vector<AssistCard>{},
                          std::vector<AssistAction>{}, false, true);
    if (answer == "long") {
      std::string text = "**Lisbon in March** is mild and changeable.\n\n";
      for (int i = 1; i <= 12; ++i)
        text += "- Day " + std::to_string(i) +
                ": layers you can take off by noon, a light rain jacket, and shoes that grip wet limestone "
                "pavements on the hills of Alfama and Graça.\n";
      thread.emplace_back("assistant", text);
    }
    model.assistantConversation().setThread(thread);
    model.assistantConversation().setSending(answer == "pending");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return window;
  }

  // ---- Ask AI after a change in the middle of the thread: an undo gone through remakes the answer whose action
  // ran, between others; a failed undo adds its message; a chip sends a question and its answer brings new chips.

  std::unique_ptr<QWidget> assistantAfter(ThemeSetting theme, QSize size, const std::string& step) {
    AppModel& model = signedIn();
    MacAssistantDetail* lane = nullptr;
    auto window = host(theme, size, [&](QWidget* parent) { return lane = new MacAssistantDetail(model, {}, parent); });
    AssistCard stay;
    stay.title = "Casa do Largo, Alfama";
    stay.links = std::vector<AssistCardLink>{{"Open the trip", "/app/me/trip/t-1"}};
    AssistCard ferry;
    ferry.title = "Ferry to Cacilhas";
    ferry.links = std::vector<AssistCardLink>{{"Ferry times", "https://ferries.example/lisbon"}};
    AssistConversation& conversation = model.assistantConversation();
    conversation.setThread({
        AssistThreadMessage("user", "Move my Lisbon check-in to the 13th."),
        AssistThreadMessage("assistant", "Moved the check-in at **Casa do Largo** to the 13th.", {stay},
                            {AssistAction{"Undo move", {}}}),
        AssistThreadMessage("user", "And the ferry?"),
        AssistThreadMessage("assistant", "The ferry leaves the quay at nine.", {ferry}),
        AssistThreadMessage("user", "Anything else?"),
        AssistThreadMessage("assistant", "Nothing else moves."),
    });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QPushButton* undo = lane->findChild<QPushButton*>("assistant.action");
    if (step == "undo") {
      assist.thenTurn(R"({"reply":"Put the check-in back on the 12th.","ok":true})");
      undo->click();
    } else if (step == "failed-undo") {
      assist.then(Reply::error(500, "boom"));
      undo->setFocus(Qt::TabFocusReason);
      QTest::keyClick(undo, Qt::Key_Space);
    } else {
      assist.thenTurn(R"({"reply":"Your next trip is Porto.","ok":true,"chips":["When do I leave?","Pack list?"]})");
      lane->composer()->findChild<QPushButton*>("assistant.chip")->click();
    }
    spinUntil([&] { return !conversation.sending(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return window;
  }

  // ---- Settings

  SettingsEnvironment settingsEnvironment() {
    SettingsEnvironment e;
    e.usageDefaults = &defaults();
    e.webDomain = "wendlow.example";
    e.chooseSaveFile = [](QWidget*, const QString&, std::function<void(std::optional<QString>)> done) {
      done(std::nullopt);
    };
    return e;
  }
  std::unique_ptr<QWidget> settings(ThemeSetting theme, QSize size, const QString& tab, bool hasPassword,
                                    const std::string& feeds) {
    AppModel& model = signedIn();
    Me me;
    me.email = "pat.longname@example.com";
    me.account = "acct-1";
    me.name = "Pat Longname-Okonkwo";
    me.hasPassword = hasPassword;
    model.setMe(me);
    if (feeds == "failed")
      server.route("GET", "/wendlow/api/v1/me/feeds", Reply::error(500, "The calendar service is down."));
    else if (feeds == "finding")
      server.route("GET", "/wendlow/api/v1/me/feeds",
                   Reply{.status = 200, .body = R"({"feeds":[]})", .delay = seconds(30)});
    else
      server.route("GET", "/wendlow/api/v1/me/feeds",
                   Reply::json(feeds.empty() ? std::string(R"({"feeds":[]})") : feeds));
    auto view = std::make_unique<MacSettingsView>(model, settingsEnvironment());
    MacSettingsView* raw = view.get();
    auto window = present(std::move(view), theme, size);
    raw->setTab(tab);
    if (tab == "calendar" && feeds != "finding") {
      EXPECT_TRUE(spinUntil([&] { return raw->calendarPane() && raw->calendarPane()->loaded(); }));
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return window;
  }

  // ---- Feedback

  std::unique_ptr<QWidget> composer(ThemeSetting theme, QSize size, FeedbackIntent intent) {
    return host(theme, size, [&](QWidget* parent) {
      auto* view = new FeedbackView(
          intent, std::nullopt, QString(), [] {}, parent);
      return view;
    });
  }

  // ---- Questions and notices the app opens over a window: the sign-out question and About

  /// The windows a question was opened over; they stay until the next such state opens (or the walk ends).
  std::vector<std::unique_ptr<QWidget>> behind;
  /// The size the last question or notice took for itself.
  static inline QSize questionSize;
  /// The top-level window that `act` opened: shown after it and not before. The window it was opened over is
  /// kept in `behind`.
  std::unique_ptr<QWidget> openedOver(std::unique_ptr<QWidget> window, const std::function<void()>& act) {
    const QWidgetList before = QApplication::topLevelWidgets();
    act();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QWidget* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !before.contains(w) && !w->inherits("vuzavovid::VQDimWindow")) opened = w;
    EXPECT_TRUE(opened) << "nothing opened over the window";
    behind.push_back(std::move(window));
    if (opened) questionSize = opened->size();
    return std::unique_ptr<QWidget>(opened);
  }
  std::unique_ptr<QWidget> signOutQuestion(ThemeSetting theme) {
    behind.clear();
    std::unique_ptr<QWidget> window = settings(theme, QSize(500, 480), "account", true, "");
    auto* view = static_cast<MacSettingsView*>(window.get());
    return openedOver(std::move(window), [view] { view->signOutButton()->click(); });
  }
  std::unique_ptr<QWidget> about(ThemeSetting theme) {
    behind.clear();
    auto window = std::make_unique<QMainWindow>();
    applyAppearance(window.get(), theme);
    window->resize(MacScenes::defaultMainSize);
    window->show();
    QMainWindow* raw = window.get();
    AppModel& model = signedOut();
    MacCommands::install(*raw, model, scenes, [] { return nullptr; });
    QAction* about = nullptr;
    for (QAction* a : raw->menuBar()->findChildren<QAction*>())
      if (a->text() == "About Wendlow") about = a;
    EXPECT_TRUE(about);
    return openedOver(std::move(window), [about] {
      if (about) about->trigger();
    });
  }
  /// The question before a magic link signs in, over a main window, for an address with a long local part.
  std::unique_ptr<QWidget> magicLinkQuestion(ThemeSetting theme) {
    behind.clear();
    auto window = std::make_unique<QMainWindow>();
    applyAppearance(window.get(), theme);
    window->resize(MacScenes::defaultMainSize);
    window->show();
    return openedOver(std::move(window), [] {
      AppServices::standard().confirmMagicLink(
          "traveler.example.com.account.verification.notices.for.you.today@evil.example", [](bool) {});
    });
  }
  struct NoScenes final : SceneCommands {
    void openSettings() override {}
    void openShortcuts() override {}
    void newMainWindow() override {}
  } scenes;
  // ---- The composer as the app opens it: the window built first, then its appearance; a send that fails,
  // a snapshot row, the thank-you card.

  /// A feedback server on loopback for the composer's sends, set up once per walk and let go with it.
  struct FeedbackHub {
    testing::ScratchFolders home;
    testing::FeedbackTestHub hub{home.root() / "outbox"};
  };
  std::unique_ptr<FeedbackHub> feedbackHub;

  enum class ComposerStep { snapshot, failedSend, thanked };
  std::unique_ptr<QWidget> composerAsOpened(ThemeSetting theme, QSize size, ComposerStep step) {
    if (!feedbackHub) feedbackHub = std::make_unique<FeedbackHub>();
    FeedbackComposerWindow::setWindowSetup([theme](QWidget* w) { applyAppearance(w, theme); });
    FeedbackComposerWindow::open(FeedbackIntent::bug, step == ComposerStep::snapshot
                                                          ? std::optional(testing::FeedbackTestHub::snapshotPicture())
                                                          : std::nullopt);
    FeedbackComposerWindow::setWindowSetup({});
    std::unique_ptr<QWidget> window(FeedbackComposerWindow::current());
    FeedbackView* view = FeedbackComposerWindow::currentView();
    if (!window || !view) return nullptr;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setObjectName("window");
    window->resize(size);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (step == ComposerStep::snapshot) return window;
    view->messageEdit()->setPlainText("The map froze when I zoomed out past the coast.");
    if (step == ComposerStep::failedSend) feedbackHub->hub.server.script("/report", {Reply::error(503, "down")});
    const QList<QPointer<QWidget>> before = test::shownWidgets(window.get());
    view->send();
    EXPECT_TRUE(spinUntil([&] { return !view->sending(); }));
    if (step == ComposerStep::thanked) {
      EXPECT_TRUE(spinUntil([&] { return view->sealProgress() >= 1.0; }));
      QTest::qWait(500);  // the spring settles
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (step == ComposerStep::thanked) judgeThankYouCard(*view);
    if (step == ComposerStep::failedSend) appeared = test::newlyShown(window.get(), before);
    return window;
  }

  /// What the audit can't tell on its own about the thank-you card: it has a Close at its top right, and its Done
  /// is filled gold.
  static void judgeThankYouCard(FeedbackView& view) {
    QToolButton* close = nullptr;
    for (auto* b : view.findChildren<QToolButton*>("feedback.close"))
      if (b->isVisible()) close = b;
    EXPECT_TRUE(close) << "the thank-you card has no Close";
    if (close) {
      const QPoint at = close->mapTo(&view, QPoint(0, 0));
      EXPECT_TRUE(at.x() > view.width() / 2 && at.y() < 40) << "Close is not at the top right";
    }
    auto* done = view.findChild<QPushButton*>("feedback.done");
    EXPECT_TRUE(done && done->isVisible()) << "the thank-you card has no Done";
    if (done) {
      const QImage picture = done->grab().toImage();
      const QColor fill = picture.pixelColor(int(6 * picture.devicePixelRatio()), picture.height() / 2);
      EXPECT_EQ(fill.name(), QColor::fromRgbF(0.784f, 0.659f, 0.447f).name()) << "Done is not gold";
    }
  }

  // ---- Ask AI: an answer with a card arrives in a window built as the app builds its main window (the view
  // first, then the appearance), and the person then switches the appearance while reading it.

  std::unique_ptr<QWidget> assistantAnswerArrives(ThemeSetting theme, QSize size) {
    AppModel& model = signedIn();
    AssistConversation& conversation = model.assistantConversation();
    const AssistThreadMessage question("user", "Where do we stay in Lisbon, and when do we check in?");
    conversation.setThread({question, AssistThreadMessage("assistant", "", {}, {}, true)});
    conversation.setSending(true);
    const ThemeSetting other = theme == ThemeSetting::midnight ? ThemeSetting::daylight : ThemeSetting::midnight;
    auto window = std::make_unique<QWidget>();
    window->setObjectName("window");
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MacAssistantDetail(model, QString(), window.get()));
    applyAppearance(window.get(), other);
    window->resize(size);
    window->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    AssistCard stay;
    stay.title = "Casa do Largo, Alfama";
    stay.subtitle = "3 nights · 12–15 March";
    stay.fields = std::vector<AssistCardField>{{"Check-in", "from 15:00"}, {"Confirmation", "HX-40921"}};
    stay.links = std::vector<AssistCardLink>{{"Open the trip", "/app/me/trip/t-1"}};
    stay.compose = AssistCardCompose{"Ask about parking", "Is there parking near Casa do Largo?"};
    conversation.setThread({question, AssistThreadMessage("assistant",
                                                          "You stay at **Casa do Largo** for three nights; "
                                                          "check-in opens at 15:00 on the 12th.",
                                                          {stay})});
    conversation.setSending(false);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    applyAppearance(window.get(), theme);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return window;
  }
};

const std::string kFeeds =
    R"({"feeds":[{"scope":"mine","label":"Mine","kind":"mine","url":"https://f.example/mine.ics","seenBy":[]},)"
    R"({"scope":"p:ana","label":"Planning for Ana Lucía Fernández-Whitmore","kind":"person",)"
    R"("url":"https://f.example/ana.ics"},)"
    R"({"scope":"all","label":"All","kind":"all","url":"https://f.example/all.ics"}]})";

// The own feed, fetched by two calendar apps.
const std::string kSeenFeeds =
    R"({"feeds":[{"scope":"mine","label":"Mine","kind":"mine","url":"https://f.example/mine.ics","seenBy":[)"
    R"({"client":"google","lastAt":"2026-03-01T09:30:00Z"},{"client":"outlook","lastAt":"2026-02-27T18:00:00Z"}]}]})";

std::vector<WalkState> states() {
  const QSize mainDefault = MacScenes::defaultMainSize, mainMinimum = MacScenes::minimumMainSize;
  std::vector<WalkState> list;
  using Case = WindowWalk::SignInCase;
  // Sign-in: every layout plain, with the typed form refused, and waiting for the browser; the code stage.
  for (const char* layout : {"A", "B", "C", "D", "E"}) {
    const std::string l = std::string("layout-") + layout;
    list.push_back({"signin", l, mainDefault, mainMinimum, [layout](WindowWalk& w, ThemeSetting t, QSize s) {
                      return w.signIn(t, s, Case{layout, false, false, false, false, false});
                    }});
    list.push_back(
        {"signin", l + "-wrong-password", mainDefault, mainMinimum, [layout](WindowWalk& w, ThemeSetting t, QSize s) {
           return w.signIn(t, s, Case{layout, true, true, false, false, false});
         }});
    list.push_back(
        {"signin", l + "-browser-wait", mainDefault, mainMinimum, [layout](WindowWalk& w, ThemeSetting t, QSize s) {
           return w.signIn(t, s, Case{layout, true, false, true, false, false});
         }});
  }
  list.push_back(
      {"signin", "layout-E-password-step", mainDefault, mainMinimum, [](WindowWalk& w, ThemeSetting t, QSize s) {
         return w.signIn(t, s, Case{"E", true, false, false, false, false});
       }});
  list.push_back({"signin", "code-stage", mainDefault, mainMinimum, [](WindowWalk& w, ThemeSetting t, QSize s) {
                    return w.signIn(t, s, Case{"D", true, false, false, true, false});
                  }});
  list.push_back({"signin", "code-refused", mainDefault, mainMinimum, [](WindowWalk& w, ThemeSetting t, QSize s) {
                    return w.signIn(t, s, Case{"D", true, false, false, true, true});
                  }});
  // Sign-in waiting on the keyring: a sign-in's save on the desktop's prompt, the launch on a keyring that does not
  // answer and on its prompt; the launch's prompt dismissed; a wait that ended in a refusal.
  using Step = WindowWalk::KeyringStep;
  for (auto [name, step] :
       {std::pair{"keyring-save-prompt", Step::savePrompt}, std::pair{"keyring-launch-waiting", Step::launchWaiting},
        std::pair{"keyring-launch-prompt", Step::launchPrompt},
        std::pair{"keyring-launch-dismissed", Step::launchDismissed},
        std::pair{"keyring-refused-after-wait", Step::refusedAfterWait}})
    list.push_back({"signin", name, mainDefault, mainMinimum,
                    [step](WindowWalk& w, ThemeSetting t, QSize s) { return w.signInKeyring(t, s, step); }});
  // The main window: every lane with the sample account and with nothing to show; a 40-item trip.
  for (const SidebarLane& lane : sidebarLanes) {
    for (bool sample : {true, false}) {
      const std::string id = lane.id;
      list.push_back({"main", "lane-" + id + (sample ? "-sample" : "-empty"), mainDefault, mainMinimum,
                      [id, sample](WindowWalk& w, ThemeSetting t, QSize s) { return w.lane(t, s, id, sample); }});
    }
  }
  // The notice about a sign-in that will not be remembered, over the sample account's first trip.
  list.push_back({"main", "account-notice", mainDefault, mainMinimum,
                  [](WindowWalk& w, ThemeSetting t, QSize s) { return w.lane(t, s, "travel", true, true); }});
  list.push_back({"main", "trip-detail-40-items", QSize(840, 720), QSize(600, 560),
                  [](WindowWalk& w, ThemeSetting t, QSize s) { return w.tripDetail(t, s); }});
  for (bool link : {false, true})
    list.push_back({"main", link ? "trip-link-missing" : "trip-gone", mainDefault, mainMinimum,
                    [link](WindowWalk& w, ThemeSetting t, QSize s) { return w.tripGone(t, s, link); }});
  for (const char* answer : {"pending", "failed", "long"})
    list.push_back({"main", std::string("assistant-") + answer, QSize(840, 720), QSize(600, 560),
                    [answer](WindowWalk& w, ThemeSetting t, QSize s) { return w.assistant(t, s, answer); }});
  // The shortcuts sheet.
  list.push_back({"shortcuts", "sheet", QSize(), QSize(),
                  [](WindowWalk&, ThemeSetting t, QSize) {
                    return WindowWalk::presentAtOwnSize(std::make_unique<MacShortcutsSheet>(), t);
                  },
                  [](ThemeSetting t) { return WindowWalk::ownSize(std::make_unique<MacShortcutsSheet>(), t); }});
  // Settings: every tab; the account tab with and without a password; every state of the calendar pane.
  struct SettingsCase {
    const char* state;
    const char* tab;
    bool hasPassword;
    std::string feeds;
  };
  const SettingsCase settingsCases[] = {
      {"general", "general", true, ""},
      {"account-with-password", "account", true, ""},
      {"account-without-password", "account", false, ""},
      {"calendar-finding", "calendar", true, "finding"},
      {"calendar-feeds", "calendar", true, kFeeds},
      {"calendar-seen", "calendar", true, kSeenFeeds},
      {"calendar-no-trips", "calendar", true, ""},
      {"calendar-failed", "calendar", true, "failed"},
  };
  for (const SettingsCase& c : settingsCases)
    list.push_back({"settings", c.state, QSize(500, 480), QSize(500, 480), [c](WindowWalk& w, ThemeSetting t, QSize s) {
                      return w.settings(t, s, c.tab, c.hasPassword, c.feeds);
                    }});
  // The update card and toast.
  for (bool critical : {false, true}) {
    auto card = [critical](ThemeSetting t) {
      VQUpdateCardContent content;
      content.appName = "Wendlow";
      content.version = "2.4.1";
      content.notes = "Faster sync of large trips.\nThe assistant keeps your place in long answers.";
      content.notesURL = "https://wendlow.example/releases/2.4.1";
      content.critical = critical;
      content.accent = AppPalette::accent().resolve(t == ThemeSetting::midnight ? Appearance::dark : Appearance::light);
      return std::make_unique<VQUpdateCardPanel>(content, nullptr);
    };
    list.push_back({"update", critical ? "card-critical" : "card", QSize(), QSize(),
                    [card](WindowWalk&, ThemeSetting t, QSize) { return WindowWalk::presentAtOwnSize(card(t), t); },
                    [card](ThemeSetting t) { return WindowWalk::ownSize(card(t), t); }});
  }
  auto toast = [] {
    return std::make_unique<VQUpdateToastView>("Wendlow", "2.4.1", QString("https://wendlow.example/releases"));
  };
  list.push_back({"update", "toast", QSize(), QSize(),
                  [toast](WindowWalk&, ThemeSetting t, QSize) { return WindowWalk::presentAtOwnSize(toast(), t); },
                  [toast](ThemeSetting t) { return WindowWalk::ownSize(toast(), t); }});
  // The feedback composer for each intent, and the banner that offers it.
  for (FeedbackIntent intent : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise})
    list.push_back({"feedback", std::string("composer-") + std::string(rawValue(intent)), QSize(460, 580),
                    QSize(460, 560),
                    [intent](WindowWalk& w, ThemeSetting t, QSize s) { return w.composer(t, s, intent); }});
  // The composer as the app opens it: with the snapshot row, after a send that failed, and thanked.
  struct ComposerCase {
    const char* state;
    WindowWalk::ComposerStep step;
  };
  for (ComposerCase c : {ComposerCase{"composer-snapshot", WindowWalk::ComposerStep::snapshot},
                         ComposerCase{"composer-send-failed", WindowWalk::ComposerStep::failedSend},
                         ComposerCase{"thank-you", WindowWalk::ComposerStep::thanked}})
    // The window is of one size (the view itself is walked at its minimum above).
    list.push_back({"feedback", c.state, QSize(460, 580), QSize(460, 580),
                    [c](WindowWalk& w, ThemeSetting t, QSize s) { return w.composerAsOpened(t, s, c.step); }});
  // Ask AI: an answer with a card arriving, read on after the appearance changes; after an undo, a failed undo and
  // a chip.
  list.push_back({"main", "assistant-answer-arrives", QSize(840, 720), QSize(600, 560),
                  [](WindowWalk& w, ThemeSetting t, QSize s) { return w.assistantAnswerArrives(t, s); }});
  for (const char* step : {"undo", "failed-undo", "chip"})
    list.push_back({"main", std::string("assistant-after-") + step, QSize(840, 720), QSize(600, 560),
                    [step](WindowWalk& w, ThemeSetting t, QSize s) { return w.assistantAfter(t, s, step); }});
  // The banner is placed by the app (with no window to sit over, at the screen's top corner).
  list.push_back({"feedback", "banner", QSize(), QSize(),
                  [](WindowWalk&, ThemeSetting t, QSize) {
                    auto banner = std::make_unique<FeedbackBanner>();
                    banner->place(nullptr);
                    return WindowWalk::presentAtOwnSize(std::move(banner), t);
                  },
                  [](ThemeSetting) {
                    QScreen* screen = QGuiApplication::primaryScreen();
                    return FeedbackBanner::panelGeometry(nullptr, 0, screen->availableGeometry()).size();
                  }});
  // The sign-out question over the settings window, and About over a main window: kit dialogs the app opens.
  list.push_back({"settings", "sign-out-question", QSize(), QSize(),
                  [](WindowWalk& w, ThemeSetting t, QSize) { return w.signOutQuestion(t); },
                  [](ThemeSetting) { return WindowWalk::questionSize; }});
  list.push_back({"main", "about", QSize(), QSize(), [](WindowWalk& w, ThemeSetting t, QSize) { return w.about(t); },
                  [](ThemeSetting) { return WindowWalk::questionSize; }});
  list.push_back({"main", "magic-link-question", QSize(), QSize(),
                  [](WindowWalk& w, ThemeSetting t, QSize) { return w.magicLinkQuestion(t); },
                  [](ThemeSetting) { return WindowWalk::questionSize; }});
  return list;
}

std::filesystem::path artefacts() {
  // The tests' build folder is build/<preset>/tests; the pictures go to build/<preset>/artefacts/walk.
  auto dir = std::filesystem::path(QT_TESTCASE_BUILDDIR).parent_path() / "artefacts" / "walk";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string scaleName() {
  const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  return "x" + QString::number(ratio).toStdString();
}

/// Scrolls every scroll area in `window` that has more to show to its end; true when one did.
bool scrollToEnd(QWidget* window) {
  bool moved = false;
  for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
    QScrollBar* bar = area->verticalScrollBar();
    if (!area->isVisible() || bar->maximum() <= bar->value()) continue;
    bar->setValue(bar->maximum());
    moved = true;
  }
  for (int n = 0; moved && n < 5; ++n) QCoreApplication::processEvents();
  return moved;
}

/// The rows the state's last action made appear lie wholly in view, before anything is scrolled.
void judgeWhatAppeared(const WindowWalk& walk, QWidget* window, std::vector<test::LayoutFinding>& findings) {
  for (test::LayoutFinding& f : test::rowsOutOfView(window, walk.appeared)) findings.push_back(std::move(f));
}

/// The window is pictured at the size the app gives it: the one asked for, or the one it takes for itself.
void judgeWindowSize(const WalkState& s, ThemeSetting theme, QSize asked, const QWidget* window,
                     std::vector<test::LayoutFinding>& findings) {
  const QSize given = s.appSize ? s.appSize(theme) : asked;
  for (test::LayoutFinding& f : test::windowSizeFindings(window, given)) findings.push_back(std::move(f));
}

/// A window drawn in Midnight is dark and one drawn in Daylight light: the ground most of its opaque pixels show
/// (a stock window on the desktop's light palette stays light in Midnight). The feedback offer is a dark capsule in
/// both appearances.
void judgeAppearance(ThemeSetting theme, const QImage& picture, const WalkState& state,
                     std::vector<test::LayoutFinding>& findings) {
  if (state.window == "feedback" && state.state == "banner") return;
  const std::string& window = state.window;
  std::vector<float> lightness;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) lightness.push_back(float(c.lightnessF()));
  if (lightness.empty()) return;
  std::nth_element(lightness.begin(), lightness.begin() + std::ssize(lightness) / 2, lightness.end());
  const float ground = lightness[lightness.size() / 2];
  const bool dark = theme == ThemeSetting::midnight;
  if ((ground < 0.5f) == dark) return;
  findings.push_back({test::LayoutFinding::Kind::contrast, QString::fromStdString(window),
                      QStringLiteral("drawn on a %1 ground (lightness %2) in %3")
                          .arg(dark ? "light" : "dark")
                          .arg(double(ground), 0, 'f', 2)
                          .arg(dark ? "Midnight" : "Daylight")});
}

/// The texts a window shows as titles over what follows them: the headers of a trip's days.
QStringList shownTitles(const QWidget* window) {
  QStringList titles;
  for (const MacTripBody* body : window->findChildren<MacTripBody*>())
    if (body->isVisible())
      for (const MacDaySection* section : body->sections()) titles << section->header()->text();
  return titles;
}

TEST_F(WindowWalk, EveryWindowAndStateReadsWell) {
  const std::string scale = scaleName();
  std::map<std::string, std::string> failures;  // "<window>/<state>" → what was found, for every variant
  for (const WalkState& s : states()) {
    const std::string key = s.window + "/" + s.state;
    std::vector<QSize> sizes{s.defaultSize};
    if (s.minimumSize != s.defaultSize) sizes.push_back(s.minimumSize);
    for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string variant = std::string(theme == ThemeSetting::midnight ? "midnight" : "daylight") + "-" +
                                    (i == 0 ? "default" : "minimum") + "-" + scale;
        SCOPED_TRACE(key + " " + variant);
        const QStringList missingBefore = vuzavovid::vqMissingSymbols();
        std::unique_ptr<QWidget> window = s.open(*this, theme, sizes[i]);
        ASSERT_TRUE(window);
        for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
        test::LayoutAudit audit(window.get());
        std::vector<test::LayoutFinding> findings = audit.run();
        judgeWhatAppeared(*this, window.get(), findings);
        judgeWindowSize(s, theme, sizes[i], window.get(), findings);
        judgeAppearance(theme, audit.picture(), s, findings);
        for (test::LayoutFinding& f : test::accessibilityFindings(window.get(), shownTitles(window.get())))
          findings.push_back(std::move(f));
        for (const QString& symbol : vuzavovid::vqMissingSymbols())
          if (!missingBefore.contains(symbol))
            findings.push_back({test::LayoutFinding::Kind::missingSymbol, QString::fromStdString(s.window),
                                QStringLiteral("\"%1\" has no drawing").arg(symbol)});
        const std::string file = s.window + "-" + s.state + "-" + variant + ".png";
        audit.picture().save(QString::fromStdString((artefacts() / file).string()));
        if (!findings.empty()) failures[key] += "  [" + variant + "]\n" + test::describe(findings);
        // What lies below the fold is looked at too: every scrolled page once more at its end.
        if (scrollToEnd(window.get())) {
          test::LayoutAudit scrolled(window.get());
          const std::vector<test::LayoutFinding> below = scrolled.run();
          const std::string endFile = s.window + "-" + s.state + "-" + variant + "-scrolled.png";
          scrolled.picture().save(QString::fromStdString((artefacts() / endFile).string()));
          if (!below.empty()) failures[key] += "  [" + variant + ", scrolled to the end]\n" + test::describe(below);
        }
        appeared.clear();
        window.reset();
        models.clear();
        qunsetenv("WL_SIGNIN");
      }
    }
  }
  for (const auto& [key, found] : failures) ADD_FAILURE() << key << " (" << scale << "):\n" << found;
}

// ---- What each Tab stop says

// Tabs through every window in every state (in Daylight at the default size) reading each stop as a screen reader
// announces it: a named control a person acts on, told apart from the window's other stops by its name, and Tab
// into exclusive choices lands on the chosen one.
TEST_F(WindowWalk, EveryTabStopIsANamedControl) {
  const std::string scale = scaleName();
  std::map<std::string, std::string> failures;
  for (const WalkState& s : states()) {
    const std::string key = s.window + "/" + s.state;
    SCOPED_TRACE(key);
    std::unique_ptr<QWidget> window = s.open(*this, ThemeSetting::daylight, s.defaultSize);
    ASSERT_TRUE(window);
    for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
    const std::vector<test::LayoutFinding> findings = test::tabStopFindings(window.get());
    if (!findings.empty()) failures[key] = test::describe(findings);
    window.reset();
    models.clear();
    qunsetenv("WL_SIGNIN");
  }
  for (const auto& [key, found] : failures) ADD_FAILURE() << key << " (" << scale << "):\n" << found;
}

// ---- Keyboard focus

// One state of each window that has controls to tab to: the sign-in page in each stage, filled in (so that
// "Sign in" takes the focus) and with its wait row, waiting on the keyring and after a wait that ended in a
// refusal; the main window with its toolbar, sidebar and a lane, and with the account notice; a trip;
// the assistant; Settings' tabs; the composer and its thank-you card; the sign-out question and About.
const char* const kFocusStates[] = {
    "signin/layout-D",
    "signin/layout-D-wrong-password",
    "signin/layout-D-browser-wait",
    "signin/code-stage",
    "signin/layout-E",
    "signin/keyring-save-prompt",
    "signin/keyring-refused-after-wait",
    "main/account-notice",
    "main/lane-travel-sample",
    "main/trip-detail-40-items",
    "main/assistant-long",
    "settings/general",
    "settings/account-with-password",
    "settings/calendar-feeds",
    "feedback/composer-bug",
    "feedback/thank-you",
    "settings/sign-out-question",
    "main/about",
};

// Tabs through each window as a person does with the keyboard, in both appearances at the default size: every
// control the focus reaches must show it, at 3:1 against what lay there before. The pictures of each stop go to
// artefacts/walk/focus/.
TEST_F(WindowWalk, TabbingShowsWhereTheFocusIs) {
  const std::string scale = scaleName();
  const auto dir = artefacts() / "focus";
  std::filesystem::create_directories(dir);
  std::map<std::string, std::string> failures;
  int reached = 0;
  for (const WalkState& s : states()) {
    const std::string key = s.window + "/" + s.state;
    if (std::find(std::begin(kFocusStates), std::end(kFocusStates), key) == std::end(kFocusStates)) continue;
    for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
      const std::string variant = std::string(theme == ThemeSetting::midnight ? "midnight" : "daylight") + "-" + scale;
      SCOPED_TRACE(key + " " + variant);
      std::unique_ptr<QWidget> window = s.open(*this, theme, s.defaultSize);
      ASSERT_TRUE(window);
      for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
      std::vector<test::FocusStop> stops;
      const std::vector<test::LayoutFinding> findings = test::focusFindings(window.get(), &stops);
      for (std::size_t i = 0; i < stops.size(); ++i)
        stops[i].picture.save(QString::fromStdString(
            (dir / (s.window + "-" + s.state + "-" + variant + "-" + std::to_string(i + 1) + ".png")).string()));
      reached += int(stops.size());
      EXPECT_GE(stops.size(), 1u) << "the focus reaches nothing";
      if (!findings.empty()) failures[key] += "  [" + variant + "]\n" + test::describe(findings);
      window.reset();
      models.clear();
      qunsetenv("WL_SIGNIN");
    }
  }
  EXPECT_GT(reached, 0);
  for (const auto& [key, found] : failures) ADD_FAILURE() << key << " (" << scale << "):\n" << found;
}

}  // namespace
}  // namespace wendlow
