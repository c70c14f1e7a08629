// The trip pane against a model that talks to a fake server over HTTP: header at once, days after
// the detail, the cached detail without a fetch, the requested day, and files dropped on the pane.
#include "../Core/AppModelFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacDaySection.h"
#include "Wendlow/Window/MacDocumentDrop.h"
#include "Wendlow/Window/MacItemRow.h"
#include "Wendlow/Window/MacTripBody.h"
#include "Wendlow/Window/MacTripDetailView.h"
#include "Wendlow/Window/MacUpload.h"
#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Clock/Locale.h"
#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "support/CuttingRelay.h"
#include "support/FakeServer.h"
#include "support/ThrottledLink.h"

namespace wendlow {
// A row's state as a test failure prints it.
void PrintTo(const MacUpload::State& state, std::ostream* out) {
  constexpr const char* phases[] = {"waiting", "running", "checking", "done", "failed", "unknown"};
  *out << phases[static_cast<int>(state.phase)];
  if (!state.failure.isEmpty()) *out << " (" << state.failure.toStdString() << ")";
}
}  // namespace wendlow

namespace wendlow::testing {
namespace {

using test::FakeServer;
using test::Reply;

TripItem item(std::string kind, std::string uuid, std::string day, std::string title, std::string sub = {},
              std::string confirmation = {}, std::string time = {}) {
  TripItem i;
  i.kind = std::move(kind);
  i.objUuid = std::move(uuid);
  i.seq = 1;
  i.dayISO = std::move(day);
  i.title = std::move(title);
  i.sub = std::move(sub);
  i.confirmation = std::move(confirmation);
  i.startLocalTime = std::move(time);
  return i;
}

/// Days in item order: 5 March, then an undated note, then 6 March; one check-out absorbed by its stay.
Trip sampleTrip() {
  Trip t;
  t.uuid = "T1";
  t.name = "Lisbon spring";
  t.items = {
      item("flight", "f1", "2026-03-05", "TAP 123", "LHR → LIS", "ABC123", "6:20 PM"),
      item("lodging-checkin", "h1", "2026-03-05", "Casa Azul (2 rooms)"),
      item("note", "n1", "", "Bring adapters"),
      item("Flight", "x1", "2026-03-06", "Odd kind"),
      item("lodging-checkout", "h1", "2026-03-06", "Casa Azul"),
      item("rail", "r1", "2026-03-06", "Train to Sintra", "", "", "9:05 AM"),
  };
  WLStay stay;
  stay.key = "h1";
  stay.absorbedItemKeys = {"h1:1:lodging-checkout"};
  t.stays = std::vector<WLStay>{stay};
  return t;
}

TripSummary summaryOf(const std::string& uuid, std::string name = "Lisbon spring") {
  TripSummary s;
  s.uuid = uuid;
  s.name = std::move(name);
  s.location = "Lisbon";
  s.start = "2026-03-05";
  s.end = "2026-03-09";
  s.travelers = {"Ann", "Bo"};
  return s;
}

class MacTripDetailViewTest : public AppModelTest {
 protected:
  FakeServer server;
  std::unique_ptr<AppModel> model;
  std::filesystem::path files;

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    model = makeModel();
    model->setSession(session("tok-1"));
    files = home.root() / "drops";
    std::filesystem::create_directories(files);
  }
  void TearDown() override {
    // Let detail fetches that uploads started finish: their joiners would wait on a model that is gone.
    EXPECT_TRUE(spinUntil([&] {
      for (const char* id : {"T1", "E1", "A1"})
        if (model->isFetchingDetail(id)) return false;
      return true;
    }));
    model.reset();
    AppModelTest::TearDown();
  }

  // A model signed in over `origin` (a relay in front of the server) that holds trip T1 freshly loaded: the
  // reload after a successful upload reads the cache.
  void signInWithTripT1Through(const std::string& origin) {
    model.reset();
    apiBase = *Url::parse(origin + "/wendlow/api/v1");
    model = makeModel();
    model->setSession(session("tok-1"));
    model->setTripDetails({{"T1", sampleTrip()}});
    model->setTripDetailSavedAt({{"T1", clock.now()}});
  }

  // Answers the reads of trip T1's documents with `answers` in turn (the last again after them), counting them in
  // `reads`; read number `held` waits until `release` is set.
  void answerDocumentReads(const std::vector<Reply>& answers, std::size_t held, std::atomic<bool>& release,
                           std::atomic<std::size_t>& reads) {
    release = false;
    reads = 0;
    server.route("GET", test::documentsPath("T1"), [&answers, held, &release, &reads](const test::RecordedRequest&) {
      const std::size_t n = reads++;
      while (n == held && !release) std::this_thread::yield();
      return answers[std::min(n, answers.size() - 1)];
    });
  }

  void serveTrip(const Trip& trip, int delayMs = 0) {
    Reply r = Reply::json(encodeJson(trip));
    r.delay = std::chrono::milliseconds(delayMs);
    server.route("GET", "/wendlow/api/v1/me/trip/" + trip.uuid, r);
  }
  std::size_t requestsTo(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path ? 1 : 0;
    return n;
  }

  std::unique_ptr<MacTripDetailView> open(const std::string& uuid, std::optional<std::string> day = std::nullopt,
                                          std::string name = "Lisbon spring") {
    auto view = std::make_unique<MacTripDetailView>(summaryOf(uuid, std::move(name)), std::move(day), *model);
    // Counted from the start: a fast answer can end the load before show() returns.
    auto* counted = view.get();
    counted->setProperty("loads", 0);
    QObject::connect(counted, &MacTripDetailView::loadFinished, counted,
                     [counted] { counted->setProperty("loads", counted->property("loads").toInt() + 1); });
    view->resize(900, 400);
    view->show();
    return view;
  }
  static bool loaded(MacTripDetailView& view) {
    return spinUntil([&] { return view.property("loads").toInt() > 0; });
  }

  std::string write(const std::string& name, std::size_t size) {
    auto path = files / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
  }
  static std::unique_ptr<QMimeData> filesDrag(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data->setUrls(urls);
    return data;
  }
  static std::vector<MacUpload::State> states(const MacTripDetailView& view) {
    std::vector<MacUpload::State> out;
    for (const auto& u : view.uploads()) out.push_back(u.state);
    return out;
  }
  /// Draws the pane and keeps the picture under the build tree (an artefact to look at).
  static void saveShot(MacTripDetailView& view, const char* name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // pending layouts first
    const QPixmap shot = view.grab();
    ASSERT_FALSE(shot.isNull());
    const auto dir = std::filesystem::path(QT_TESTCASE_BUILDDIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string())));
  }
  static bool settled(const MacTripDetailView& view) {
    for (const auto& u : view.uploads())
      if (u.state.phase == MacUpload::Phase::running || u.state.phase == MacUpload::Phase::waiting ||
          u.state.phase == MacUpload::Phase::checking)
        return false;
    return true;
  }
};

TEST_F(MacTripDetailViewTest, HeaderAtOnceThenDaysOnceTheDetailArrives) {
  serveTrip(sampleTrip(), 50);
  auto view = open("T1");
  EXPECT_EQ(view->titleLabel()->text(), "Lisbon spring");
  EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(view->datesLabel()->text().toStdString(),
            TripDates::rangeLabel("2026-03-05", "2026-03-09", locale::current()));
  ASSERT_TRUE(view->travelersLabel());
  EXPECT_EQ(view->travelersLabel()->text(), "Ann, Bo");
  EXPECT_TRUE(view->progressIndicator()->isVisible());
  EXPECT_TRUE(view->daySections().empty());

  ASSERT_TRUE(loaded(*view));
  EXPECT_FALSE(view->progressIndicator()->isVisible());
  EXPECT_FALSE(view->emptyLabel()->isVisible());
  std::vector<std::string> days;
  for (auto* s : view->daySections()) days.push_back(s->day());
  EXPECT_EQ(days, (std::vector<std::string>{"2026-03-05", "Undated", "2026-03-06"}));

  auto* first = view->daySections()[0];
  EXPECT_EQ(first->header()->text().toStdString(), text::upper(TripDates::dayTitle("2026-03-05", locale::current())));
  ASSERT_EQ(first->rows().size(), 2u);
  auto* flight = &first->rows()[0];
  EXPECT_EQ(flight->symbol(), "airplane");
  EXPECT_EQ(flight->title()->text(), "TAP 123");
  ASSERT_TRUE(flight->sub() && flight->confirmation() && flight->time());
  EXPECT_EQ(flight->confirmation()->text(), "ABC123");
  EXPECT_EQ(flight->time()->text(), "6:20 PM");
  auto* stay = &first->rows()[1];
  EXPECT_EQ(stay->title()->text(), "Casa Azul") << "the room count goes";
  EXPECT_EQ(stay->symbol(), "bed.double");
  EXPECT_FALSE(stay->sub() || stay->confirmation() || stay->time());

  EXPECT_EQ(view->daySections()[1]->header()->text(), "UNDATED");
  auto* sixth = view->daySections()[2];
  ASSERT_EQ(sixth->rows().size(), 2u) << "the absorbed check-out is left out";
  EXPECT_EQ(sixth->rows()[0].symbol(), "circle") << "kinds match case-sensitively";
  EXPECT_EQ(sixth->rows()[1].symbol(), "tram");

  for (QLabel* label : view->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::tripOpened), 1);
  EXPECT_EQ(requestsTo("/wendlow/api/v1/me/trip/T1"), 1u);
  saveShot(*view, "trip-detail.png");

  // Coming on screen again counts again and shows the (now cached) detail without a fetch.
  view->hide();
  view->show();
  ASSERT_TRUE(spinUntil([&] { return view->property("loads").toInt() == 2; }));
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::tripOpened), 2);
  EXPECT_EQ(requestsTo("/wendlow/api/v1/me/trip/T1"), 1u);
  EXPECT_EQ(view->daySections().size(), 3u);
}

TEST_F(MacTripDetailViewTest, KindSymbols) {
  const std::pair<const char*, const char*> table[] = {
      {"flight", "airplane"},
      {"lodging-checkin", "bed.double"},
      {"lodging-checkout", "bed.double"},
      {"car-pickup", "car"},
      {"car-dropoff", "car"},
      {"transport", "car"},
      {"rail", "tram"},
      {"restaurant", "fork.knife"},
      {"activity", "ticket"},
      {"note", "note.text"},
      {"lodging", "circle"},
      {"Flight", "circle"},
      {"", "circle"},
  };
  for (const auto& [kind, symbol] : table) EXPECT_EQ(MacItemRow::symbolName(kind), symbol) << kind;
}

TEST_F(MacTripDetailViewTest, CachedDetailIsShownWhateverItsAgeAndTheDayIsScrolledTo) {
  Trip trip = sampleTrip();
  // Enough items on the last day that it can reach the top of a short pane.
  for (int i = 0; i < 12; ++i) trip.items.push_back(item("activity", "a" + std::to_string(i), "2026-03-07", "Walk"));
  model->setTripDetails({{"T1", trip}});
  model->setTripDetailSavedAt({{"T1", clock.now() - std::chrono::hours(48)}});
  model->setStaleTripDetails({"T1"});
  model->setPendingTripDay(std::string("2026-03-06"));

  auto view = open("T1", std::string("2026-03-06"));
  ASSERT_TRUE(view->trip()) << "shown on the first frame, with no fetch";
  EXPECT_EQ(view->daySections().size(), 4u);
  EXPECT_FALSE(model->pendingTripDay()) << "cleared once the pending trip's detail is there";
  ASSERT_TRUE(spinUntil([&] { return view->scrollTarget().has_value(); }));
  const int expected =
      view->body()->mapTo(view->scrollArea()->widget(), QPoint(0, qRound(view->section("2026-03-06")->top()))).y();
  EXPECT_GT(expected, 0);
  EXPECT_EQ(*view->scrollTarget(), expected);
  QScrollBar* bar = view->scrollArea()->verticalScrollBar();
  ASSERT_TRUE(spinUntil([&] { return bar->value() == expected; }, std::chrono::seconds(5)))
      << bar->value() << " of " << bar->maximum() << ", section at " << expected;
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MacTripDetailViewTest, PendingDayIsClearedOnceTheDetailLoadedFoundOrNot) {
  struct Case {
    const char* name;
    bool serve;                               // else the fetch fails
    std::string day;                          // the requested day
    std::optional<std::string> pendingLater;  // the model's pending day when the load ends
    std::optional<std::string> pendingAfter;
    bool scrolls;
  };
  const Case cases[] = {
      {"found", true, "Undated", std::nullopt, std::nullopt, true},
      {"not in the trip", true, "2027-01-01", std::nullopt, std::nullopt, false},
      {"fetch failed", false, "2026-03-05", std::nullopt, std::nullopt, false},
      {"a newer link asked for another day", true, "2026-03-05", std::string("2026-04-01"), std::string("2026-04-01"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->setTripDetails({});
    if (c.serve)
      serveTrip(sampleTrip(), 20);
    else
      server.route("GET", "/wendlow/api/v1/me/trip/T1", Reply::text("<html>down</html>", 500));
    model->setPendingTripDay(c.day);
    auto view = open("T1", c.day);
    if (c.pendingLater) model->setPendingTripDay(c.pendingLater);
    ASSERT_TRUE(loaded(*view));
    EXPECT_EQ(model->pendingTripDay(), c.pendingAfter);
    EXPECT_EQ(view->trip().has_value(), c.serve);
    EXPECT_FALSE(view->progressIndicator()->isVisible()) << "the wait ends, found or not";
    QCoreApplication::processEvents();
    EXPECT_EQ(view->scrollTarget().has_value(), c.scrolls);
  }
}

TEST_F(MacTripDetailViewTest, FailedLoadEndsTheWaitWithItsSentenceAndFetchesAgainOnRequest) {
  Reply dropped = Reply::json(encodeJson(sampleTrip()));
  dropped.dropMidBody = true;
  struct Case {
    const char* name;
    Reply reply;
    std::string sentence;
    bool gone;  // the trip was deleted elsewhere: the lists are asked again
  };
  const Case cases[] = {
      {"deleted elsewhere, said in prose", Reply::error(404, "  That trip was deleted.  "), "That trip was deleted.",
       true},
      {"deleted elsewhere, said as a key", Reply::error(404, "not_found"), std::string(PlainError::generic), true},
      {"refused in prose", Reply::error(403, "You no longer share this trip."), "You no longer share this trip.",
       false},
      {"server trouble", Reply::text("<html>down</html>", 502), std::string(PlainError::serverTrouble), false},
      {"dropped connection", dropped, PlainError::message(TransportError(TransportError::Kind::connectionLost)), false},
      {"unreadable reply", Reply::json(R"({"uuid":7})"), std::string(PlainError::unreadable), false},
      // Last: it signs out.
      {"session expired", Reply::error(401, "no"), std::string(PlainError::sessionExpired), false},
  };
  const std::string tripPath = "/wendlow/api/v1/me/trip/T1";
  const std::string listsPath = "/wendlow/api/v1/me/trips";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->setSession(session("tok-1"));
    model->setTripDetails({});
    server.clearRequests();
    // The lists no longer hold the trip: a refresh takes it out of the sidebar.
    TripSummary other = summaryOf("T2", "Porto");
    server.route("GET", listsPath, Reply::json(R"({"trips":[)" + encodeJson(other) + R"(],"past":[]})"));
    model->setTrips({summaryOf("T1"), other});
    server.route("GET", tripPath, c.reply);

    auto view = open("T1");
    ASSERT_TRUE(loaded(*view));
    EXPECT_FALSE(view->trip());
    EXPECT_FALSE(view->progressIndicator()->isVisible()) << "the wait ends";
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->text().toStdString(), c.sentence);
    EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
    ASSERT_TRUE(view->tryAgainButton()->isVisible());
    EXPECT_EQ(view->tryAgainButton()->text(), "Try again");
    if (c.gone) {
      ASSERT_TRUE(spinUntil([&] { return model->trips().size() == 1; })) << "the deleted trip leaves the lists";
      EXPECT_EQ(model->trips()[0].uuid, "T2");
    } else {
      QTest::qWait(50);
      EXPECT_EQ(requestsTo(listsPath), 0u) << "only a trip that is gone asks for the lists again";
    }
    if (std::string(c.name) == "session expired") continue;  // signed out: nothing to fetch again

    // Try again: the wait shows again, then the trip.
    serveTrip(sampleTrip(), 30);
    view->tryAgainButton()->click();
    EXPECT_TRUE(view->progressIndicator()->isVisible());
    EXPECT_FALSE(view->errorLabel()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return view->trip().has_value(); }));
    EXPECT_FALSE(view->errorLabel()->isVisible());
    EXPECT_FALSE(view->tryAgainButton()->isVisible());
    EXPECT_FALSE(view->loadError());
    EXPECT_EQ(view->daySections().size(), 3u);
    EXPECT_EQ(requestsTo(tripPath), 2u);
    EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::tripOpened), 1) << "trying again is no new opening";
    UsageCounters(defaults()).reset();
    saveShot(*view, "trip-detail-after-retry.png");
  }
}

// A pane that shows an older copy, or the failure of its own fetch, takes the copy that another fetch
// of the trip brings (a refresh's prefetch) as soon as it is in; fetches of other trips leave it alone.
TEST_F(MacTripDetailViewTest, APaneShowsTheCopyThatALaterFetchBrings) {
  Trip old;
  old.uuid = "T1";
  old.items = {item("activity", "o1", "2026-03-05", "Walk as it was")};
  struct Case {
    const char* name;
    bool cached;  // else the pane's own fetch answered 404
  } cases[] = {{"an older copy shown", true}, {"a 404 shown", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->setTripDetails(c.cached ? std::map<std::string, Trip>{{"T1", old}} : std::map<std::string, Trip>{});
    server.route("GET", "/wendlow/api/v1/me/trip/T1", Reply::error(404, "That trip was deleted."));
    auto view = open("T1");
    ASSERT_TRUE(loaded(*view));
    EXPECT_EQ(view->daySections().size(), c.cached ? 1u : 0u);
    EXPECT_EQ(view->errorLabel()->isVisible(), !c.cached);

    Trip other = sampleTrip();
    other.uuid = "T2";
    serveTrip(other);
    QCoro::waitFor(model->fetchTripDetail("T2"));
    EXPECT_EQ(view->daySections().size(), c.cached ? 1u : 0u) << "another trip's copy";

    serveTrip(sampleTrip());
    QCoro::waitFor(model->fetchTripDetail("T1"));
    EXPECT_EQ(view->daySections().size(), 3u);
    EXPECT_FALSE(view->errorLabel()->isVisible());
    EXPECT_FALSE(view->tryAgainButton()->isVisible());
    EXPECT_FALSE(view->progressIndicator()->isVisible());
    EXPECT_FALSE(view->loadError());
    EXPECT_FALSE(view->notFound());
    ASSERT_FALSE(view->daySections()[0]->rows().empty());
    EXPECT_EQ(view->daySections()[0]->rows()[0].title()->text().toStdString(), "TAP 123");
  }
}

TEST_F(MacTripDetailViewTest, FailedLoadIsShownInTheWindow) {
  server.route("GET", "/wendlow/api/v1/me/trip/T1", Reply::error(404, "That trip was deleted."));
  auto view = open("T1");
  ASSERT_TRUE(loaded(*view));
  QCoreApplication::processEvents();
  const QRect sentence(view->errorLabel()->mapTo(view.get(), QPoint(0, 0)), view->errorLabel()->size());
  const QRect button(view->tryAgainButton()->mapTo(view.get(), QPoint(0, 0)), view->tryAgainButton()->size());
  EXPECT_TRUE(view->rect().contains(sentence)) << "the sentence is in view";
  EXPECT_TRUE(view->rect().contains(button)) << "and so is its button";
  EXPECT_GE(sentence.height(), view->errorLabel()->heightForWidth(sentence.width())) << "nothing is clipped";
  saveShot(*view, "trip-detail-failed.png");
}

TEST_F(MacTripDetailViewTest, LongServerTextsAreShownCutAndKeptWhole) {
  std::string longText;
  while (longText.size() < 200'000) longText += "Harbour walk past the old customs house, ";
  Trip trip = sampleTrip();
  trip.items[0].title = longText;
  trip.items[0].sub = longText;
  model->setTripDetails({{"T1", trip}});
  auto view = open("T1", std::nullopt, longText);
  ASSERT_TRUE(view->trip());
  // The header and the rows lay out a few lines of a text; a server's sentence a few hundred bytes.
  const auto bounded = [](const QString& shown, std::size_t bound) {
    const std::size_t bytes = static_cast<std::size_t>(shown.toUtf8().size());
    return shown.endsWith(QChar(0x2026)) && bytes <= bound + 3 && bytes > bound / 2;
  };
  EXPECT_TRUE(bounded(view->titleLabel()->text(), text::shownLineBytes)) << view->titleLabel()->text().size();
  const MacItemRow& row = view->daySections()[0]->rows()[0];
  EXPECT_TRUE(bounded(row.title()->text(), text::shownLineBytes)) << row.title()->text().size();
  ASSERT_TRUE(row.sub());
  EXPECT_TRUE(bounded(row.sub()->text(), text::shownLineBytes));
  EXPECT_TRUE(longText.starts_with(row.title()->text().chopped(1).toStdString()));
  // The records keep every byte.
  EXPECT_EQ(view->summary().name, longText);
  EXPECT_EQ(view->trip()->items[0].title, longText);
  EXPECT_EQ(model->tripDetails().at("T1").items[0].title, longText);

  std::string refusal;
  // The longest sentence an error reply can bring: the transport reads no more than its first 64 KiB.
  while (refusal.size() < 60'000) refusal += "This trip is being moved to another account. ";
  server.route("GET", "/wendlow/api/v1/me/trip/T2", Reply::error(422, refusal));
  auto refused = open("T2");
  ASSERT_TRUE(loaded(*refused));
  const QString sentence = refused->errorLabel()->text();
  EXPECT_TRUE(bounded(sentence, text::shownSentenceBytes)) << sentence.size();
  EXPECT_TRUE(refusal.starts_with(sentence.chopped(1).toStdString()));
}

TEST_F(MacTripDetailViewTest, EmptyAndFullyAbsorbedTrips) {
  Trip empty;
  empty.uuid = "E1";
  serveTrip(empty);
  auto emptyView = open("E1", std::nullopt, "");
  EXPECT_EQ(emptyView->titleLabel()->text(), "Lisbon") << "no name: the location";
  ASSERT_TRUE(loaded(*emptyView));
  EXPECT_TRUE(emptyView->daySections().empty());
  EXPECT_TRUE(emptyView->emptyLabel()->isVisible());
  EXPECT_EQ(emptyView->emptyLabel()->text(), "No items on this trip yet.");

  Trip absorbed;
  absorbed.uuid = "A1";
  absorbed.items = {item("lodging-checkout", "h1", "2026-03-06", "Casa")};
  WLStay stay;
  stay.absorbedItemKeys = {"h1:1:lodging-checkout"};
  absorbed.stays = std::vector<WLStay>{stay};
  serveTrip(absorbed);
  auto absorbedView = open("A1");
  ASSERT_TRUE(loaded(*absorbedView));
  EXPECT_TRUE(absorbedView->daySections().empty());
  EXPECT_FALSE(absorbedView->emptyLabel()->isVisible());
}

// ---- The painted days

TEST_F(MacTripDetailViewTest, PanesFollowTheAppearanceWhetherMadeBeforeOrAfterASwitch) {
  model->setTripDetails({{"T1", sampleTrip()}});
  QWidget window;
  window.resize(900, 500);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.show();
  // The colour of a card's edge strip, left of the symbol, in a picture of the pane.
  auto cardColour = [](MacTripDetailView& pane) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    MacTripBody* body = pane.body();
    const QRectF card = body->sections()[0]->rows()[0].card();
    const QImage shot = body->grab().toImage();
    return shot.pixelColor(qRound(card.left() + 6), qRound(card.center().y()));
  };
  auto expectColours = [&](MacTripDetailView& pane, Appearance a, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(pane.titleLabel()->palette().color(QPalette::WindowText), AppPalette::ink().resolve(a));
    EXPECT_EQ(pane.datesLabel()->palette().color(QPalette::WindowText), AppPalette::inkSecondary().resolve(a));
    EXPECT_EQ(pane.travelersLabel()->palette().color(QPalette::WindowText), AppPalette::inkTertiary().resolve(a));
    EXPECT_EQ(cardColour(pane).rgb(), AppPalette::card().resolve(a).rgb());
  };

  applyAppearance(&window, ThemeSetting::daylight);
  auto* before = new MacTripDetailView(summaryOf("T1"), std::nullopt, *model, &window);
  layout->addWidget(before);
  before->show();
  expectColours(*before, Appearance::light, "made in the light appearance");

  applyAppearance(&window, ThemeSetting::midnight);
  expectColours(*before, Appearance::dark, "on screen during the switch");
  delete before;
  auto* after = new MacTripDetailView(summaryOf("T1"), std::nullopt, *model, &window);
  layout->addWidget(after);
  after->show();
  expectColours(*after, Appearance::dark, "made after the switch");

  applyAppearance(&window, ThemeSetting::daylight);
  expectColours(*after, Appearance::light, "switched back");
}

TEST_F(MacTripDetailViewTest, CardsHoldTheirTextsAtEveryWidth) {
  Trip trip = sampleTrip();
  trip.items[0].title = "A flight with a title long enough to need more than one line when the pane is narrow";
  trip.items[0].sub = "London Heathrow Terminal 2 to Lisbon Humberto Delgado Terminal 1, a long way round";
  model->setTripDetails({{"T1", trip}});
  auto view = open("T1");
  MacTripBody* body = view->body();
  ASSERT_TRUE(body->isVisible());
  int narrowHeight = 0;
  for (int width : {240, 480, 780}) {
    SCOPED_TRACE(width);
    body->resize(width, body->heightForWidth(width));
    if (width == 240) narrowHeight = body->height();
    qreal bottom = 0;
    for (MacDaySection* section : body->sections()) {
      const QRectF header = section->header()->rect();
      EXPECT_GE(header.top(), bottom) << "the header lies below what comes before it";
      EXPECT_LE(header.right(), width + 0.5);
      bottom = header.bottom();
      for (MacItemRow& row : section->rows()) {
        const QRectF card = row.card();
        EXPECT_GT(card.top(), bottom) << "cards do not overlap";
        EXPECT_LE(card.right(), width);
        row.forEachText([&](const MacTextBlock& text) {
          EXPECT_TRUE(card.contains(text.rect())) << text.text().toStdString() << " lies inside its card";
          EXPECT_FALSE(text.rect().intersects(row.badge())) << text.text().toStdString();
        });
        if (row.time()) {
          EXPECT_FALSE(row.time()->rect().intersects(row.title()->rect())) << "time beside title";
        }
        bottom = card.bottom();
      }
    }
    EXPECT_LE(bottom, body->height()) << "the body is as tall as its contents";
  }
  EXPECT_GT(narrowHeight, body->heightForWidth(780)) << "long texts wrap in a narrow pane";
}

// A text keeps its one-line layout while it fits and is wrapped again only when it does not: at every
// width, in any order of widths, its lines are the ones a fresh layout at that width makes.
TEST(MacTextBlockTest, LinesMatchAFreshLayoutWhateverWidthsCameBefore) {
  const QFont font = QApplication::font();
  const QStringList texts{QStringLiteral("Dinner"),
                          QStringLiteral("London Heathrow Terminal 2 to Lisbon Humberto Delgado Terminal 1"),
                          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")};
  auto fresh = [&](const QString& text, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<int> starts;
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      height += line.height();
      starts.push_back(line.textStart());
    }
    layout.endLayout();
    return std::pair(starts, height);
  };
  for (const QString& text : texts) {
    MacTextBlock block(text, true);
    for (qreal width : {780.0, 120.0, 780.0, 60.0, 120.0, 2000.0, 60.0}) {
      SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
      const qreal height = block.layOut(font, width, true);
      const auto [starts, expectedHeight] = fresh(text, width);
      std::vector<int> lines;
      for (int i = 0; i < block.layout().lineCount(); ++i) lines.push_back(block.layout().lineAt(i).textStart());
      EXPECT_EQ(lines, starts);
      EXPECT_DOUBLE_EQ(height, expectedHeight);
      EXPECT_LE(block.naturalWidth(), width);
    }
  }
}

TEST_F(MacTripDetailViewTest, ItemTextsCanBeSelectedAndCopied) {
  model->setTripDetails({{"T1", sampleTrip()}});
  auto view = open("T1");
  MacTripBody* body = view->body();
  body->resize(700, body->heightForWidth(700));
  const MacItemRow& flight = body->sections()[0]->rows()[0];
  const QRectF title = flight.title()->rect();

  // Pressed before the title's first letter and dragged past its end.
  const QPoint from = QPointF(title.left() + 0.5, title.center().y()).toPoint();
  const QPoint to = QPointF(title.right() + 2, title.center().y()).toPoint();
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), body->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(body, &move);
  QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(body->selectedText(), "TAP 123");
  QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "TAP 123");

  QTest::mouseDClick(body, Qt::LeftButton, Qt::NoModifier, flight.confirmation()->rect().center().toPoint());
  EXPECT_EQ(body->selectedText(), "ABC123") << "a double click takes the word";

  // The time and the day headers are not selectable: a press there clears the selection.
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, flight.time()->rect().center().toPoint());
  EXPECT_EQ(body->selectedText(), "");
  QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, flight.time()->rect().center().toPoint());
}

TEST_F(MacTripDetailViewTest, EveryTextIsAnAccessibleChildOfTheDays) {
  model->setTripDetails({{"T1", sampleTrip()}});
  auto view = open("T1");
  QAccessibleInterface* days = QAccessible::queryAccessibleInterface(view->body());
  ASSERT_TRUE(days);
  QStringList names, headings;
  for (int i = 0; i < days->childCount(); ++i) {
    QAccessibleInterface* child = days->child(i);
    ASSERT_TRUE(child && child->isValid());
    EXPECT_TRUE(child->role() == QAccessible::StaticText || child->role() == QAccessible::Heading);
    EXPECT_EQ(child->parent(), days);
    EXPECT_EQ(days->indexOfChild(child), i);
    names << child->text(QAccessible::Name);
    if (child->role() == QAccessible::Heading) headings << names.back();
  }
  const QString firstDay = QString::fromStdString(text::upper(TripDates::dayTitle("2026-03-05", locale::current())));
  const QString secondDay = QString::fromStdString(text::upper(TripDates::dayTitle("2026-03-06", locale::current())));
  EXPECT_EQ(names, (QStringList{firstDay, "TAP 123", "LHR to LIS", "ABC123", "6:20 PM", "Casa Azul", "UNDATED",
                                "Bring adapters", secondDay, "Odd kind", "Train to Sintra", "9:05 AM"}));
  // Each day's header is a heading, so a reader moves from day to day.
  EXPECT_EQ(headings, (QStringList{firstDay, "UNDATED", secondDay}));
}

// ---- Drops

TEST_F(MacTripDetailViewTest, OnlyFileDragsHighlightAndSignedOutDropsAreRefused) {
  model->setTripDetails({{"T1", sampleTrip()}});
  auto view = open("T1");
  const std::string pdf = write("a.pdf", 10);

  QMimeData textDrag;
  textDrag.setText("hello");
  QMimeData webDrag;
  webDrag.setUrls({QUrl("https://example.com/a.pdf")});
  for (QMimeData* data : {&textDrag, &webDrag}) {
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(view->dropTargeted());
    EXPECT_FALSE(view->handleDrop(data));
  }

  auto fileDrag = filesDrag({pdf});
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, fileDrag.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(view->dropTargeted());
  EXPECT_TRUE(view->dropHighlight()->isVisible());
  EXPECT_EQ(view->dropHighlight()->text(), "Drop to file it on Lisbon spring");
  EXPECT_TRUE(view->dropHighlight()->testAttribute(Qt::WA_TransparentForMouseEvents));
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(view->dropTargeted());
  EXPECT_FALSE(view->dropHighlight()->isVisible());

  model->setSession(std::nullopt);
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, fileDrag.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_TRUE(view->uploads().empty());
  EXPECT_FALSE(view->uploadSection());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MacTripDetailViewTest, DroppedFilesAreCheckedBeforeTheyAreRead) {
  model->setTripDetails({{"T1", sampleTrip()}});
  server.route("POST", test::documentsPath("T1"), Reply::json(R"({"ok":true})"));
  auto view = open("T1");

  const std::string ok = write("Boarding pass.pdf", 2048);
  const std::string empty = write("empty.pdf", 0);
  const std::string text = write("notes.txt", 12);
  // Over the limit by its size on disk; sparse, so nothing is written or read.
  const std::string big = (files / "scan.pdf").string();
  { std::ofstream(big, std::ios::binary); }
  std::filesystem::resize_file(big, WLDocuments::maxBytes + 1);
  const std::string fifo = (files / "pipe.pdf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (files / "folder.pdf").string();
  std::filesystem::create_directory(folder);
  const std::string gone = (files / "gone.pdf").string();
  std::filesystem::create_symlink(files / "nowhere.pdf", gone);
  const std::string device = "/dev/null";

  struct Expect {
    std::string path;
    std::string name;
    MacUpload::State state;
  };
  const std::vector<Expect> expects = {
      {ok, "Boarding pass.pdf", MacUpload::State::done()},
      {empty, "empty.pdf", MacUpload::State::failed("That file is empty.")},
      {big, "scan.pdf", MacUpload::State::failed("That file is larger than 10 MB.")},
      {text, "notes.txt", MacUpload::State::failed("Only PDFs and images can be filed on a trip.")},
      {fifo, "pipe.pdf", MacUpload::State::failed("Only files can be filed on a trip, not folders or devices.")},
      {folder, "folder.pdf", MacUpload::State::failed("Only files can be filed on a trip, not folders or devices.")},
      {device, "null", MacUpload::State::failed("Only files can be filed on a trip, not folders or devices.")},
      {gone, "gone.pdf", MacUpload::State::failed("That file is no longer there.")},
  };
  std::vector<std::string> paths;
  for (const auto& e : expects) paths.push_back(e.path);
  auto drag = filesDrag(paths);
  ASSERT_FALSE(MacLiveWorkPolicy::holdReason());
  EXPECT_TRUE(view->handleDrop(drag.get()));
  ASSERT_EQ(view->uploads().size(), expects.size());
  for (std::size_t i = 0; i < expects.size(); ++i) EXPECT_EQ(view->uploads()[i].name.toStdString(), expects[i].name);
  ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
  for (std::size_t i = 0; i < expects.size(); ++i) {
    SCOPED_TRACE(expects[i].name);
    EXPECT_EQ(view->uploads()[i].state.phase, expects[i].state.phase);
    EXPECT_EQ(view->uploads()[i].state.failure.toStdString(), expects[i].state.failure.toStdString());
    auto* row = view->uploadSection()->rows()[i];
    EXPECT_EQ(row->state(), view->uploads()[i].state);
    if (expects[i].state.phase == MacUpload::Phase::failed) {
      ASSERT_TRUE(row->failureLabel());
      EXPECT_EQ(row->failureLabel()->text(), expects[i].state.failure);
      EXPECT_EQ(row->markSymbol(), "exclamationmark.triangle.fill");
    } else {
      EXPECT_EQ(row->markSymbol(), "checkmark.circle.fill");
    }
  }
  // Only the good file went out, and nothing is left registered as live work.
  ASSERT_EQ(requestsTo(test::documentsPath("T1")), 1u);
  auto sent = server.requests();
  auto upload = std::find_if(sent.begin(), sent.end(), [](auto& r) { return r.method == "POST"; });
  EXPECT_EQ(upload->header("authorization"), "Bearer tok-1");
  ASSERT_TRUE(upload->part("file"));
  EXPECT_EQ(upload->part("file")->content, std::string(2048, 'x'));
  EXPECT_EQ(upload->part("file")->fileName, "Boarding pass.pdf");
  EXPECT_EQ(upload->part("label")->content, "Boarding pass.pdf");
  EXPECT_EQ(upload->part("kind")->content, "other");
  EXPECT_FALSE(MacLiveWorkPolicy::holdReason());

  // Drawn with the highlight over failed and finished rows.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &enter);
  saveShot(*view, "trip-detail-drop.png");
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(view.get(), &leave);

  // A second drop adds rows after the first ones; rows are never removed.
  auto again = filesDrag({ok, ok});
  EXPECT_TRUE(view->handleDrop(again.get()));
  ASSERT_EQ(view->uploads().size(), expects.size() + 2);
  EXPECT_NE(view->uploads()[expects.size()].id, view->uploads()[expects.size() + 1].id);
  ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
}

TEST_F(MacTripDetailViewTest, UnreadableFileFailsWithoutLiveWork) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  model->setTripDetails({{"T1", sampleTrip()}});
  auto view = open("T1");
  const std::string secret = write("secret.pdf", 10);
  std::filesystem::permissions(secret, std::filesystem::perms::none);
  view->upload(QString::fromStdString(secret), "tok-1");
  ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
  EXPECT_EQ(view->uploads()[0].state, MacUpload::State::failed("Wendlow is not allowed to read that file."));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MacTripDetailViewTest, UploadOutcomesOverHttp) {
  model->setTripDetails({{"T1", sampleTrip()}});
  model->setTripDetailSavedAt({{"T1", clock.now()}});  // the reload after a success reads the cache
  struct Case {
    const char* name;
    Reply reply;
    MacUpload::State state;
  };
  const Case cases[] = {
      {"accepted", Reply::json(R"({"ok":true})"), MacUpload::State::done()},
      {"303 counts as accepted", Reply::redirect("/wendlow/app/trip/T1", 303), MacUpload::State::done()},
      {"401", Reply::error(401, "no"), MacUpload::State::failed("Your session has expired. Sign in again.")},
      {"403 is the server's refusal, not an expired session", Reply::error(403, "This trip is read-only."),
       MacUpload::State::failed(
           QString::fromStdString(PlainError::message(WLError::server("This trip is read-only.", 403))))},
      {"500 with HTML", Reply::text("<html><b>down</b></html>", 500),
       MacUpload::State::failed("Wendlow had a problem on its end. Try again in a moment.")},
      {"415 from the server", Reply::error(415, "Only PDFs and images can be filed on a trip."),
       MacUpload::State::failed("Only PDFs and images can be filed on a trip.")},
  };
  const std::string pdf = write("ticket.pdf", 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    // The server holds its answer until the test has seen the live-work registration.
    std::atomic<bool> release{false};
    Reply reply = c.reply;
    server.route("POST", test::documentsPath("T1"), [&release, reply](const test::RecordedRequest&) {
      while (!release) std::this_thread::yield();
      return reply;
    });
    auto view = open("T1");
    auto drag = filesDrag({pdf});
    ASSERT_TRUE(view->handleDrop(drag.get()));
    ASSERT_TRUE(spinUntil([&] { return requestsTo(test::documentsPath("T1")) == 1; }));
    EXPECT_EQ(MacLiveWorkPolicy::holdReason(), "a document upload is in progress");
    release = true;
    ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
    EXPECT_EQ(view->uploads()[0].state, c.state);
    EXPECT_FALSE(MacLiveWorkPolicy::holdReason());
    EXPECT_TRUE(model->session()) << "an upload's 401 never ends the session";
  }
}

// An upload whose answer breaks off once the server has taken the whole document may have filed it: the
// row says that Wendlow checks, and the trip's documents are read, at once and after each pause, until
// they show it (its file name as label, its size). Absent from the last read, the row shows the upload's
// failure; when that read does not answer, or the person signs out meanwhile, it says that Wendlow could
// not tell.
TEST_F(MacTripDetailViewTest, AnUploadWhoseAnswerBrokeOffIsCheckedAgainstTheTripsDocuments) {
  model->setTripDetails({{"T1", sampleTrip()}});
  model->setTripDetailSavedAt({{"T1", clock.now()}});  // the reload after a success reads the cache
  Reply cut = Reply::json(R"({"ok":true})", 201);
  cut.dropMidBody = true;
  server.route("POST", test::documentsPath("T1"), cut);
  const Reply filed = Reply::json(R"({"documents":[{"id":"d0","label":"other.pdf"},{"id":"d1","label":"ticket.pdf",)"
                                  R"("size":100}]})");
  // The same name at another size, and another name at the same size, are other documents.
  const Reply absent = Reply::json(
      R"({"documents":[{"id":"d0","label":"ticket.pdf","size":99},{"id":"d2","label":"b.pdf","size":100}]})");
  const Reply down = Reply::error(500, "down");
  const auto lost = MacUpload::State::failed(
      shownSentence(PlainError::message(TransportError(TransportError::Kind::connectionLost))));
  struct Case {
    const char* name;
    std::vector<Reply> reads;  // the answers to the reads of the trip's documents, in turn
    MacUpload::State state;
  } cases[] = {
      {"filed, the first read shows it", {filed}, MacUpload::State::done()},
      {"filed late, the third read shows it", {absent, down, filed}, MacUpload::State::done()},
      {"not filed", {absent, absent, absent}, lost},
      {"not filed, the last read answered", {down, down, absent}, lost},
      {"the last read did not answer", {absent, absent, down}, MacUpload::State::unknown()},
      {"no read answered", {down, down, down}, MacUpload::State::unknown()},
      {"signed out while it checks", {absent}, MacUpload::State::unknown()},
  };
  const std::string pdf = write("ticket.pdf", 100);
  std::atomic<bool> release{false};
  std::atomic<std::size_t> reads{0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    // The first read waits until the test has seen the row say that it checks.
    answerDocumentReads(c.reads, 0, release, reads);
    auto view = open("T1");
    view->setSettleReads({std::chrono::milliseconds(0), std::chrono::milliseconds(30), std::chrono::milliseconds(60)});
    auto drag = filesDrag({pdf});
    ASSERT_TRUE(view->handleDrop(drag.get()));
    ASSERT_TRUE(spinUntil([&] { return reads > 0; }));
    EXPECT_EQ(view->uploads()[0].state, MacUpload::State::checking());
    auto* row = view->uploadSection()->rows()[0];
    ASSERT_TRUE(row->noteLabel());
    EXPECT_EQ(row->noteLabel()->text(), kUploadCheckingText);
    EXPECT_FALSE(row->failureLabel());
    auto* busy = row->findChild<QProgressBar*>();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->accessibleName(), "Checking");
    EXPECT_TRUE(row->noteLabel()->isVisibleTo(view.get()));
    if (&c == &cases[0]) {
      QCoreApplication::processEvents();
      view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
      saveShot(*view, "upload-checking.png");
    }
    EXPECT_FALSE(MacLiveWorkPolicy::holdReason()) << "the reads are not an upload";
    const bool signOut = c.reads.size() == 1 && c.state == MacUpload::State::unknown();
    if (signOut) model->setSession(std::nullopt);
    release = true;
    ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
    EXPECT_EQ(view->uploads()[0].state, c.state);
    EXPECT_EQ(reads.load(), c.state == MacUpload::State::done() || signOut ? c.reads.size() : 3u);
    if (c.state == MacUpload::State::unknown()) {
      ASSERT_TRUE(row->noteLabel());
      EXPECT_EQ(row->noteLabel()->text(), kUploadUnknownText);
      EXPECT_EQ(row->markSymbol(), "exclamationmark.circle");
      view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
      saveShot(*view, "upload-unknown.png");
    }
    std::size_t posts = 0;
    for (const auto& r : server.requests()) posts += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1u) << "sent again";
  }
}

// The server takes a whole document and files it, then the connection it went out on, kept from an earlier
// request, drops before any answer. The document goes out once (sent again, it would be filed twice), and
// the row ends as the trip's documents say.
TEST_F(MacTripDetailViewTest, AnUploadWhoseKeptConnectionDiesUnansweredIsSentOnceAndCheckedAgainstTheList) {
  test::CuttingRelay relay(server.port());
  signInWithTripT1Through(relay.origin());
  server.route("GET", "/warm", Reply::json("{}"));
  server.route("POST", test::documentsPath("T1"), Reply::json(R"({"ok":true})", 201));
  server.route("GET", test::documentsPath("T1"),
               Reply::json(R"({"documents":[{"id":"d1","label":"ticket.pdf","size":2000}]})"));
  ASSERT_EQ(Transport::shared().perform({relay.origin() + "/warm"}).status, 200);
  relay.cutAtNextAnswer();
  auto view = open("T1");
  view->setSettleReads({std::chrono::milliseconds(0), std::chrono::milliseconds(30), std::chrono::milliseconds(60)});
  auto drag = filesDrag({write("ticket.pdf", 2000)});
  ASSERT_TRUE(view->handleDrop(drag.get()));
  ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
  EXPECT_EQ(relay.cuts(), 1);
  std::size_t posts = 0;
  for (const auto& r : server.requests()) posts += r.method == "POST" ? 1 : 0;
  EXPECT_EQ(posts, 1u) << "the document was sent again";
  EXPECT_EQ(view->uploads()[0].state, MacUpload::State::done());
}

// Over a slow link with a deep queue, an upload that ended without an answer after its whole document
// had left may still have much of it on its way: the next file dropped with it waits until the trip's
// documents show the first (or the last read has been made), rather than spend its own time behind the
// first one's bytes. Then it goes out and is filed.
TEST_F(MacTripDetailViewTest, TheNextFileWaitsWhileAnUploadOfUnknownOutcomeIsChecked) {
  model->setTripDetails({{"T1", sampleTrip()}});
  model->setTripDetailSavedAt({{"T1", clock.now()}});  // the reload after a success reads the cache
  server.route("POST", test::documentsPath("T1"), [](const test::RecordedRequest& r) {
    Reply reply = Reply::json(R"({"ok":true})", 201);
    reply.dropMidBody = r.part("file") && r.part("file")->fileName == "ticket.pdf";
    return reply;
  });
  const Reply absent = Reply::json(R"({"documents":[]})");
  const Reply filed = Reply::json(R"({"documents":[{"id":"d1","label":"ticket.pdf","size":100}]})");
  struct Case {
    const char* name;
    std::vector<Reply> reads;  // the answers to the reads of the trip's documents, in turn
    MacUpload::State first;
  } cases[] = {
      {"the second read shows the first", {absent, filed}, MacUpload::State::done()},
      {"no read shows the first",
       {absent, absent, absent},
       MacUpload::State::failed(
           shownSentence(PlainError::message(TransportError(TransportError::Kind::connectionLost))))},
  };
  const std::string first = write("ticket.pdf", 100);
  const std::string second = write("visa.pdf", 200);
  std::atomic<bool> release{false};
  std::atomic<std::size_t> reads{0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    answerDocumentReads(c.reads, 1, release, reads);
    auto posted = [&] {
      std::vector<std::string> names;
      for (const auto& r : server.requests())
        if (r.method == "POST" && r.part("file")) names.push_back(r.part("file")->fileName);
      return names;
    };
    auto view = open("T1");
    view->setSettleReads({std::chrono::milliseconds(0), std::chrono::milliseconds(30), std::chrono::milliseconds(60)});
    auto drag = filesDrag({first, second});
    ASSERT_TRUE(view->handleDrop(drag.get()));
    // The second read waits until the test has looked: the first is still being checked.
    ASSERT_TRUE(spinUntil([&] { return reads > 1; }));
    EXPECT_EQ(view->uploads()[0].state, MacUpload::State::checking());
    EXPECT_EQ(view->uploads()[1].state, MacUpload::State::waiting());
    EXPECT_EQ(posted(), std::vector<std::string>{"ticket.pdf"}) << "the next file went out behind the first";
    release = true;
    ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
    EXPECT_EQ(view->uploads()[0].state, c.first);
    EXPECT_EQ(view->uploads()[1].state, MacUpload::State::done());
    EXPECT_EQ(posted(), (std::vector<std::string>{"ticket.pdf", "visa.pdf"}));
  }
}

// Files dropped together go out one after another, in the order dropped: one upload at a time has the
// uplink (several side by side share it, and over a slow one each may then move too little to be kept).
// A row whose turn has not come says it waits; each runs as its turn comes; one that fails, or cannot be
// read, holds none of the others up; only the upload that runs is live work.
TEST_F(MacTripDetailViewTest, FilesDroppedTogetherGoOutOneAfterAnother) {
  model->setTripDetails({{"T1", sampleTrip()}});
  model->setTripDetailSavedAt({{"T1", clock.now()}});  // the reload after a success reads the cache
  // The server answers an upload once the test lets it: "b.pdf" with a failure.
  std::mutex m;
  std::condition_variable cv;
  std::set<std::string> answer;
  std::atomic<int> inFlight{0}, mostInFlight{0};
  server.route("POST", test::documentsPath("T1"), [&](const test::RecordedRequest& r) {
    const std::string name = r.part("file") ? r.part("file")->fileName : "";
    const int now = ++inFlight;
    for (int most = mostInFlight; now > most && !mostInFlight.compare_exchange_weak(most, now);) {
    }
    std::unique_lock lk(m);
    cv.wait_for(lk, std::chrono::seconds(20), [&] { return answer.count(name) > 0; });
    --inFlight;
    return name == "b.pdf" ? Reply::error(500, "down") : Reply::json(R"({"ok":true})");
  });
  auto let = [&](const std::string& name) {
    std::lock_guard lk(m);
    answer.insert(name);
    cv.notify_all();
  };
  auto view = open("T1");
  const std::vector<std::string> names = {"a.pdf", "b.pdf", "notes.txt", "c.pdf"};
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(write(name, 3000));
  auto drag = filesDrag(paths);
  ASSERT_TRUE(view->handleDrop(drag.get()));

  const auto waiting = MacUpload::State::waiting();
  const auto running = MacUpload::State::running();
  const auto done = MacUpload::State::done();
  const auto failed = MacUpload::State::failed("Wendlow had a problem on its end. Try again in a moment.");
  const auto unsupported = MacUpload::State::failed("Only PDFs and images can be filed on a trip.");
  using States = std::vector<MacUpload::State>;
  auto sentSoFar = [&] {
    std::vector<std::string> sent;
    for (const auto& r : server.requests())
      if (r.path == test::documentsPath("T1") && r.part("file")) sent.push_back(r.part("file")->fileName);
    return sent;
  };
  // The first goes out at once; the others wait (the text file only until it has been read).
  EXPECT_EQ(states(*view), (States{running, waiting, waiting, waiting}));
  ASSERT_TRUE(spinUntil([&] { return sentSoFar().size() == 1 && states(*view)[2] == unsupported; }));
  EXPECT_EQ(states(*view), (States{running, waiting, unsupported, waiting}));
  EXPECT_EQ(MacLiveWorkPolicy::holdReason(), "a document upload is in progress");
  // What each row shows: a clock and "Waiting to upload", a busy bar named for what it does.
  const auto& rows = view->uploadSection()->rows();
  EXPECT_EQ(rows[1]->markSymbol(), "clock");
  ASSERT_TRUE(rows[1]->noteLabel());
  EXPECT_EQ(rows[1]->noteLabel()->text(), "Waiting to upload");
  EXPECT_FALSE(rows[1]->failureLabel());
  EXPECT_TRUE(rows[1]->noteLabel()->isVisibleTo(view.get()));
  auto* busy = rows[0]->findChild<QProgressBar*>();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->accessibleName(), "Uploading");

  let("a.pdf");
  ASSERT_TRUE(spinUntil([&] { return sentSoFar().size() == 2; }));
  EXPECT_EQ(states(*view), (States{done, running, unsupported, waiting}));
  EXPECT_EQ(rows[1]->markSymbol(), "");
  EXPECT_FALSE(rows[1]->noteLabel()) << "a running row says no more that it waits";
  let("b.pdf");
  ASSERT_TRUE(spinUntil([&] { return sentSoFar().size() == 3; }));
  EXPECT_EQ(states(*view), (States{done, failed, unsupported, running}));
  let("c.pdf");
  ASSERT_TRUE(spinUntil([&] { return settled(*view); }));
  EXPECT_EQ(states(*view), (States{done, failed, unsupported, done}));

  EXPECT_EQ(sentSoFar(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
  EXPECT_EQ(mostInFlight.load(), 1) << "uploads went out side by side";
  EXPECT_FALSE(MacLiveWorkPolicy::holdReason());
}

// Documents dropped on a pane over a slow uplink: the far end takes them in at `bytesPerSecond`, through
// a small receive buffer, while most of each waits in the app's send buffer. The pane shows each filed,
// and the server has each once.
class MacTripDetailViewSlowLinkTest : public MacTripDetailViewTest {
 protected:
  void fileOverSlowLink(std::size_t bytesPerSecond, std::size_t bytes, int files = 1) {
    test::ThrottledLink link(server.port(), bytesPerSecond);
    signInWithTripT1Through(link.origin());
    server.route("POST", test::documentsPath("T1"), Reply::json(R"({"ok":true})", 201));
    auto view = open("T1");
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) paths.push_back(write("itinerary-" + std::to_string(i) + ".pdf", bytes));
    auto drag = filesDrag(paths);
    ASSERT_TRUE(view->handleDrop(drag.get()));
    // Twice the time the bodies take at the rate, and a minute more.
    const auto limit = std::chrono::seconds(static_cast<long long>(2 * files * bytes / bytesPerSecond + 60));
    ASSERT_TRUE(spinUntil([&] { return settled(*view); }, limit));
    ASSERT_EQ(view->uploads().size(), static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) {
      const MacUpload& upload = view->uploads()[static_cast<std::size_t>(i)];
      EXPECT_EQ(upload.state, MacUpload::State::done()) << upload.name.toStdString();
      EXPECT_EQ(view->uploadSection()->rows()[static_cast<std::size_t>(i)]->markSymbol(), "checkmark.circle.fill");
    }
    ASSERT_EQ(requestsTo(test::documentsPath("T1")), static_cast<std::size_t>(files));
    for (const auto& r : server.requests())
      if (r.path == test::documentsPath("T1")) {
        ASSERT_TRUE(r.part("file"));
        EXPECT_EQ(r.part("file")->content.size(), bytes);
      }
    EXPECT_GE(link.taken(), files * bytes);
    EXPECT_FALSE(MacLiveWorkPolicy::holdReason());
  }
};

// 200 KB at 16 KiB a second: some twelve seconds.
TEST_F(MacTripDetailViewSlowLinkTest, ADocumentOverASlowLinkIsFiledOnce) { fileOverSlowLink(16 << 10, 200'000); }

// The same at 2 KiB a second, longer than the upload's idle time-out of a minute with most of the
// document in the send buffer (about 100 s); and three dropped together (about five minutes: side by
// side, each would move at a third of the link's rate, below the least progress). Run by hand:
//   wendlow_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_*At2KiB*'
TEST_F(MacTripDetailViewSlowLinkTest, DISABLED_ADocumentAt2KiBASecondIsFiledOnce) {
  fileOverSlowLink(2 << 10, 200'000);
}
TEST_F(MacTripDetailViewSlowLinkTest, DISABLED_ThreeDocumentsAt2KiBASecondAreEachFiledOnce) {
  fileOverSlowLink(2 << 10, 200'000, 3);
}

// A sign-out ends the account's uploads: the one on its way is cancelled (its connection reset, so the server never
// takes in the whole body and files it, however fast the link is again), and those waiting their turn are never
// sent with the token the sign-out revoked.
TEST_F(MacTripDetailViewTest, ASignOutEndsTheUploadsOfItsAccount) {
  test::ThrottledLink link(server.port(), 4 << 10);
  signInWithTripT1Through(link.origin());
  server.route("POST", test::documentsPath("T1"), Reply::json(R"({"ok":true})", 201));
  auto view = open("T1");
  auto drag = filesDrag({write("a.pdf", 100'000), write("b.pdf", 3000), write("c.pdf", 3000)});
  ASSERT_TRUE(view->handleDrop(drag.get()));
  ASSERT_TRUE(spinUntil([&] { return link.taken() > 0; })) << "the first upload never went out";
  model->signOut();
  link.setRate(64u << 20);  // whatever is still on its way may now go at once
  auto filed = [&] {
    std::vector<std::string> names;
    for (const auto& r : server.requests())
      if (r.path == test::documentsPath("T1") && r.part("file")) names.push_back(r.part("file")->fileName);
    return names;
  };
  // Every turn ended, and the connection of the first closed (or a document filed after all).
  WLUploadLane& lane = WLUploadLane::shared();
  ASSERT_TRUE(spinUntil(
      [&] { return !lane.running() && lane.waiting() == 0 && (link.openConnections() == 0 || !filed().empty()); },
      std::chrono::seconds(60)));
  EXPECT_FALSE(MacLiveWorkPolicy::holdReason());
  EXPECT_EQ(filed(), std::vector<std::string>{}) << "filed after the sign-out";
}

TEST_F(MacTripDetailViewTest, UploadOutlivesThePaneThatStartedIt) {
  model->setTripDetails({{"T1", sampleTrip()}});
  std::atomic<bool> release{false};
  server.route("POST", test::documentsPath("T1"), [&release](const test::RecordedRequest&) {
    while (!release) std::this_thread::yield();
    return Reply::json(R"({"ok":true})");
  });
  auto view = open("T1");
  auto drag = filesDrag({write("late.pdf", 64)});
  ASSERT_TRUE(view->handleDrop(drag.get()));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 1; }));
  view.reset();  // another trip is shown
  EXPECT_TRUE(MacLiveWorkPolicy::holdReason());
  release = true;
  EXPECT_TRUE(spinUntil([] { return !MacLiveWorkPolicy::holdReason(); }));
}

}  // namespace
}  // namespace wendlow::testing
