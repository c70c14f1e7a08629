#include "Wendlow/Core/AppModel.h"

#include <algorithm>

#include <QTimer>

#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Core/TripListModels.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"
#include "WendlowKit/Days/TripDay.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {

namespace {

bool endedBefore(const TripSummary& trip, const std::string& today) {
  return TripDay::isISODay(trip.end) && TripDay::isISODay(today) && trip.end < today;
}

// Own trips whose last day lies before today move to the past list (latest start first); ended trips of
// other people are marked past within their groups. Hints are left to the caller.
TripsResponse rollOver(const TripsResponse& response, const std::string& today) {
  bool anyEnded = std::any_of(response.trips.begin(), response.trips.end(),
                              [&](const TripSummary& t) { return endedBefore(t, today); });
  for (const auto& group : response.others)
    for (const auto& t : group.trips) anyEnded = anyEnded || (!t.isPast && endedBefore(t, today));
  if (!anyEnded) return response;
  TripsResponse rolled;
  rolled.past = response.past;
  for (const auto& t : response.trips) {
    if (endedBefore(t, today)) {
      TripSummary ended = t;
      ended.isPast = true;
      rolled.past.push_back(std::move(ended));
    } else {
      rolled.trips.push_back(t);
    }
  }
  std::stable_sort(rolled.past.begin(), rolled.past.end(),
                   [](const TripSummary& a, const TripSummary& b) { return a.start > b.start; });
  rolled.others = response.others;
  for (auto& group : rolled.others)
    for (auto& t : group.trips)
      if (endedBefore(t, today)) t.isPast = true;
  rolled.actionItems = response.actionItems;
  rolled.actionItemsByPerson = response.actionItemsByPerson;
  rolled.lastSync = response.lastSync;
  return rolled;
}

}  // namespace

AppModel::AppModel(AppServices services, QObject* parent) : QObject(parent), services_(std::move(services)) {
  tripsModel_ = new TripListModel(this);
  pastTripsModel_ = new TripListModel(this);
  othersModel_ = new OthersListModel(this);
  // Connected before anyone else can connect, so it runs first for every change.
  connect(this, &AppModel::changed, this, &AppModel::dispatchChange, Qt::DirectConnection);
  if (!services_.defaults) services_.defaults = &DefaultsStore::standard();
  if (!services_.clock) services_.clock = &SystemClock::shared();
  openToNowUntil_ = now() + std::chrono::seconds(8);
  assistantConversation_ = new AssistConversation(this);
  destinations_ = loadDestinationsCache(*services_.defaults);
  StoreDefaults themeDefaults(*services_.defaults);
  themeSetting_ = theme_setting::load(themeDefaults);
  if (services_.sessions) setSession(services_.sessions->load());
  diag(std::string("app launch, signed in: ") + (session_ ? "true" : "false"));
  hydrateFromSnapshot();
  if (cachedDetailsPending_) {
    // The rows file waits for the cached details; without a window to wait for, they come soon.
    QTimer::singleShot(std::chrono::seconds(2), this, &AppModel::restoreCachedDetails);
  } else {
    writeVezuZevurRows();
  }
}

AppModel::~AppModel() = default;

AppModel::Group AppModel::groupOf(Field field) {
  switch (field) {
    case Field::session:
    case Field::keyringGeneration:
    case Field::keyringAttemptInFlight:
    case Field::me:
    case Field::accountNotice:
    case Field::workspace:
    case Field::circle:
      return Group::account;
    case Field::trips:
    case Field::pastTrips:
    case Field::others:
    case Field::hidingTrips:
    case Field::actionItems:
    case Field::actionItemsByPerson:
    case Field::hints:
    case Field::lastTripsResponse:
    case Field::tripsLoaded:
      return Group::tripLists;
    case Field::tripDetails:
    case Field::tripDetailSavedAt:
    case Field::staleTripDetails:
    case Field::detailFetches:
      return Group::tripDetails;
    case Field::today:
    case Field::hub:
    case Field::deals:
    case Field::review:
    case Field::todoBadge:
      return Group::today;
    case Field::dreams:
    case Field::lifeList:
    case Field::tasks:
    case Field::decisions:
    case Field::travelers:
    case Field::travelersLoaded:
    case Field::firstRun:
    case Field::todoLoadFailed:
    case Field::todoLoadedAt:
    case Field::todoCached:
    case Field::todoCachedAt:
    case Field::todo:
    case Field::destinations:
    case Field::deckPref:
      return Group::planning;
    case Field::viewPrefs:
    case Field::leaveByPrefs:
    case Field::dailySummaryPrefs:
    case Field::dailySummaryAvailable:
    case Field::themeSetting:
      return Group::prefs;
    case Field::loading:
    case Field::loadError:
    case Field::refreshInFlight:
    case Field::lastRefreshAt:
      return Group::loading;
    case Field::activeTab:
    case Field::pendingTrip:
    case Field::pendingTraveler:
    case Field::pendingTripDay:
      return Group::navigation;
    case Field::showSearch:
    case Field::showComposeNote:
    case Field::searchScope:
    case Field::showAssistant:
    case Field::assistantDraft:
    case Field::duoPhoto:
    case Field::nowTick:
    case Field::openToNowUntil:
    case Field::openedTripForNow:
    case Field::backgroundedAt:
      return Group::ui;
  }
  return Group::other;
}

ChangeNotifier* AppModel::notifier(Field field) {
  auto& n = fieldNotifiers_[field];
  if (!n) n = new ChangeNotifier(this);
  return n;
}

ChangeNotifier* AppModel::notifier(Group group) {
  auto& n = groupNotifiers_[group];
  if (!n) n = new ChangeNotifier(this);
  return n;
}

void AppModel::dispatchChange(Field field) {
  if (field == Field::trips) tripsModel_->replaceRows(trips_);
  if (field == Field::pastTrips) pastTripsModel_->replaceRows(pastTrips_);
  if (field == Field::others) othersModel_->replaceRows(others_);
  if (auto it = fieldNotifiers_.find(field); it != fieldNotifiers_.end()) Q_EMIT it->second->changed();
  if (auto it = groupNotifiers_.find(groupOf(field)); it != groupNotifiers_.end()) Q_EMIT it->second->changed();
}

std::vector<WLDestination> AppModel::loadDestinationsCache(const DefaultsStore& defaults) {
  auto bytes = defaults.data("wl.destinations.v1");
  if (!bytes) return {};
  try {
    return decodeJson<std::vector<WLDestination>>(*bytes);
  } catch (const std::exception&) {
    return {};
  }
}

void AppModel::setThemeSetting(ThemeSetting value) {
  bool same = value == themeSetting_;
  themeSetting_ = value;
  StoreDefaults themeDefaults(*services_.defaults);
  theme_setting::save(themeDefaults, themeSetting_);
  if (!same) Q_EMIT changed(Field::themeSetting);
}

std::optional<std::string> AppModel::currentPersonID() const {
  if (!session_) return std::nullopt;
  if (session_->cid && !session_->cid->empty()) return session_->cid;
  return services_.defaults->string("wl.account.cid");
}

void AppModel::bumpKeyringGeneration() {
  ++keyringGeneration_;
  Q_EMIT changed(Field::keyringGeneration);
}

void AppModel::adopt(const AuthSession& session, bool viaKeyring) {
  DefaultsStore& d = *services_.defaults;
  if (services_.sessions) services_.sessions->save(session);
  setSession(session);
  setAccountNotice(std::nullopt);
  bumpKeyringGeneration();
  if (!viaKeyring) {
    d.remove("wl.account.lastKeyringHeal");
    UsageCounters(d).bump(UsageCounter::signinCompleted, now());
  }
  for (const char* key : {"halvorn.account.keyringHandoffDeclined", "wl.account.reauthEmail", "wl.account.reauthCid"})
    d.remove(key);
  if (session.cid && !session.cid->empty())
    d.setString("wl.account.cid", *session.cid);
  else
    d.remove("wl.account.cid");
  d.remove("wl.account.keyringMismatch");
  d.remove("wl.account.keyringBackoff");
  diag("signed in as " + session.email);
  requestRefresh();
}

void AppModel::signOut() {
  bumpKeyringGeneration();
  cancelDetailFetches();
  if (session_ && services_.serverSignOut) services_.serverSignOut(*session_);
  if (session_ && services_.speech) services_.speech->sessionEnded(*session_);
  if (services_.sessions) services_.sessions->clear();
  setSession(std::nullopt);
  setMe(std::nullopt);
  setTrips({});
  setPastTrips({});
  setToday(std::nullopt);
  setHub(std::nullopt);
  setDreams(std::nullopt);
  setLifeList(std::nullopt);
  setTasks({});
  setDecisions({});
  setTodo(std::nullopt);
  setTodoCached(std::nullopt);
  setTodoCachedAt(std::nullopt);
  setTodoLoadedAt(std::nullopt);
  setTodoLoadFailed(false);
  // Downloaded lists that the next account's refresh would only replace later are emptied now, so
  // that nothing of this account shows to, or is saved for, the next one.
  setOthers({});
  setActionItems({});
  setActionItemsByPerson({});
  setHints({});
  setTodoBadge(0);
  setDeals(std::nullopt);
  setTripsLoaded(false);
  setLoading(false);
  setLoadError(std::nullopt);
  setTripDetails({});
  setTripDetailSavedAt({});
  setStaleTripDetails({});
  setWorkspace(std::nullopt);
  setTravelers({});
  setTravelersLoaded(false);
  setReview(std::nullopt);
  setCircle(std::nullopt);
  setViewPrefs(ViewPrefs::defaultPrefs);
  assistantConversation_->reset();
  setFirstRun(std::nullopt);
  setLastTripsResponse(std::nullopt);
  setPendingTrip(std::nullopt);
  setPendingTripDay(std::nullopt);
  LaunchCache::clear();
  if (services_.documents) services_.documents->removeAll();
  if (auto rows = VezuZevurRows::url()) AtomicFile::remove(*rows);
  diag("signed out");
}

void AppModel::signOutAndDeclineKeyring() {
  DefaultsStore& d = *services_.defaults;
  d.setBool("halvorn.account.keyringHandoffDeclined", true);
  for (const char* key : {"wl.account.reauthEmail", "wl.account.reauthCid", "wl.account.cid"}) d.remove(key);
  signOut();
}

void AppModel::handleUnauthorized() {
  if (!session_) return;
  if (session_->token != "mock" && !(services_.rejected && services_.rejected->isRejected(session_->token))) {
    diag("401 from an earlier session; the current one stays");
    return;
  }
  std::string email = session_->email;
  DefaultsStore& d = *services_.defaults;
  std::optional<std::string> cid = d.string("wl.account.cid");
  signOut();
  d.setString("wl.account.reauthEmail", email.find('@') != std::string::npos ? email : "unknown");
  if (cid)
    d.setString("wl.account.reauthCid", *cid);
  else
    d.remove("wl.account.reauthCid");
  Q_EMIT keyringSignInRequested();
  tryKeyringSignIn();
}

void AppModel::apply(const TripsResponse& response) {
  setLastTripsResponse(response);
  setTripsLoaded(true);
  IdSet stale;
  for (const auto& [id, trip] : tripDetails_) stale.insert(id);
  setStaleTripDetails(std::move(stale));
  std::string today = GlanceFormat::dayISO(now(), services_.clock->zone());
  TripsResponse rolled = rollOver(response, today);
  setTrips(std::move(rolled.trips));
  setPastTrips(std::move(rolled.past));
  setOthers(std::move(rolled.others));
  setActionItems(std::move(rolled.actionItems));
  setActionItemsByPerson(std::move(rolled.actionItemsByPerson));
  setHints(response.hints);
}

void AppModel::hydrateFromSnapshot() {
  if (!session_ || session_->account.empty()) return;
  // The first frame needs the lists, not the cached trip details: those are decoded from the same
  // bytes later, off the GUI thread (restoreCachedDetails).
  auto bytes = LaunchCache::read();
  auto snapshot = bytes ? LaunchSnapshot::decodeWithoutDetails(*bytes) : std::nullopt;
  if (!snapshot || snapshot->account != session_->account) {
    diag("launch: no snapshot; first frame will be the skeleton");
    return;
  }
  if (snapshot->trips) apply(*snapshot->trips);
  if (snapshot->today) setToday(*snapshot->today);
  if (snapshot->hub) setHub(*snapshot->hub);
  if (snapshot->me) setMe(*snapshot->me);
  if (snapshot->workspace) setWorkspace(*snapshot->workspace);
  if (snapshot->viewPrefs) setViewPrefs(*snapshot->viewPrefs);
  setTodoBadge(snapshot->todoBadge);
  setTodoCached(snapshot->todo);
  setTodoCachedAt(snapshot->todoSavedAt);
  // Emptied after the lists are in place: the cached details' age alone decides whether they are
  // fetched again.
  setStaleTripDetails({});
  // The file is read again for the details: holding its bytes meanwhile would weigh on the first frame.
  cachedDetailsPending_ = true;
  snapshotAccount_ = session_->account;
  auto upcoming = snapshot->trips ? snapshot->trips->trips.size() : 0;
  auto age = std::chrono::duration_cast<std::chrono::seconds>(now() - snapshot->savedAt).count();
  diag("launch: snapshot hydrated, " + std::to_string(upcoming) + " upcoming, " + std::to_string(age) + "s old");
}

void AppModel::restoreCachedDetails() {
  if (!cachedDetailsPending_) return;
  cachedDetailsPending_ = false;
  if (!session_ || session_->account != snapshotAccount_) return;  // signed out or another account since
  const std::int64_t generation = keyringGeneration_;
  QPointer<AppModel> self(this);
  auto decoded = QtConcurrent::run(&networkPool(), [account = snapshotAccount_] {
    // The same account's file; a refresh may have saved a newer one meanwhile, which is as good.
    auto bytes = LaunchCache::read();
    if (!bytes) return std::optional<LaunchSnapshot::Details>();
    auto lists = LaunchSnapshot::decodeWithoutDetails(*bytes);
    if (!lists || lists->account != account) return std::optional<LaunchSnapshot::Details>();
    return LaunchSnapshot::decodeDetails(*bytes);
  });
  decoded.then(this, [this, self, generation](std::optional<LaunchSnapshot::Details> details) {
    if (!self || !isCurrent(generation)) return;
    std::size_t restored = 0;
    if (details && details->details) {
      // Details fetched meanwhile are newer than the cached ones and stay.
      TripMap trips = tripDetails_;
      TimeMap savedAt = tripDetailSavedAt_;
      for (auto& [id, trip] : *details->details) {
        if (trips.count(id)) continue;
        trips.emplace(id, std::move(trip));
        if (details->detailsSavedAt)
          if (auto at = details->detailsSavedAt->find(id); at != details->detailsSavedAt->end())
            savedAt[id] = at->second;
        ++restored;
      }
      setTripDetails(std::move(trips));
      setTripDetailSavedAt(std::move(savedAt));
    } else {
      diag("launch: the cached trip details could not be read");
    }
    diag("launch: " + std::to_string(restored) + " cached trip details restored");
    writeVezuZevurRows();
    Q_EMIT cachedDetailsRestored();
  });
}
void AppModel::writeVezuZevurRows() {
  auto override = VezuZevurRows::overrideFromEnvironment();
  auto destination = VezuZevurRows::destination(override ? std::optional<std::string_view>(*override) : std::nullopt,
                                                isSignedIn(), VezuZevurRows::url());
  if (!destination) return;
  const icu::Locale enUS("en_US");
  const TimeZone zone = services_.clock->zone();
  auto rows = VezuZevurRows::rows(trips_, tripDetails_, today_, now(), enUS, zone);
  bool written = VezuZevurRows::write(VezuZevurRows::text(rows, now(), enUS, zone), *destination);
  diag(VezuZevurRows::logLine(rows.size(), written, *destination));
}

void AppModel::saveSnapshot() {
  writeVezuZevurRows();
  if (!session_ || session_->account.empty()) return;
  LaunchSnapshot s;
  s.account = session_->account;
  s.savedAt = now();
  s.trips = lastTripsResponse_;
  s.today = today_;
  s.hub = hub_;
  s.me = me_;
  s.workspace = workspace_;
  s.viewPrefs = viewPrefs_;
  s.todoBadge = todoBadge_;
  s.todo = todo_ ? todo_ : todoCached_;
  s.todoSavedAt = todo_ ? todoLoadedAt_ : todoCachedAt_;
  s.details = tripDetails_;
  s.detailsSavedAt = tripDetailSavedAt_;
  LaunchSnapshot::save(std::move(s));
}

bool AppModel::tripDetailNeedsRefresh(const std::string& id) const {
  if (staleTripDetails_.count(id)) return true;
  auto it = tripDetailSavedAt_.find(id);
  if (it == tripDetailSavedAt_.end()) return true;
  return now() - it->second > std::chrono::seconds(600);
}

void AppModel::recordFailure(FailureFeature feature, const std::optional<std::string>& code,
                             std::optional<FailureRecords::ErrorIdentity> error, std::string_view event,
                             const std::optional<std::string>& accountKind, std::int64_t count, Instant now) {
  FailureRecords::shared().submit(
      FailureRecords::makeEntry(failureFeatureLabel(feature), code, error, event, accountKind, count, now));
}

}  // namespace wendlow
