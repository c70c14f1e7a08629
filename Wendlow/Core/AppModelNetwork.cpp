// AppModel's work against the app API: the refresh pass, the trip-detail cache, links and the
// calendar subscription. Every request runs on the network pool; its result is applied on the GUI
// thread only while the model still exists and the account generation is the one the work began under.

#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/ErrorText.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Core/OneShot.h"
#include "Wendlow/Core/ProductSite.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Model/CalendarFeeds.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "WendlowKit/SignIn/SignInRules.h"

namespace wendlow {

namespace {

constexpr const char* refusedLinkSentence = "That sign-in link expired or was already used. Request a new code.";

// Runs one loader's request on the network pool and applies its answer while the account is the one
// the load began under; a 401 goes to the 401 routine, any other failure to the log.
template <class Fetch, class Apply>
QCoro::Task<> loadInto(AppModel* model, Fetch fetch, Apply apply, std::string failText) {
  QPointer<AppModel> self = model;
  std::int64_t generation = model->accountGeneration();
  auto answer = startOnNetwork([c = model->client(), fetch] { return fetch(c); });
  auto outcome = co_await answer;
  if (!self || self->accountGeneration() != generation) co_return;
  if (outcome.ok())
    apply(*self, std::move(*outcome.value));
  else if (isUnauthorized(outcome.error))
    self->handleUnauthorized();
  else
    diag(failText + errorLocalizedDescription(outcome.error));
}

// Runs the keyring hand-off on the network pool and waits for it at most `deadline`. When the time
// runs out first, the hand-off is stopped, "keyring: gave up after N seconds" is logged and the
// result is `failed` for the attempt; whatever the hand-off produces later is dropped.
QCoro::Task<KeyringSignIn::Result> raceKeyringHandOff(std::shared_ptr<KeyringSignIn> keyring,
                                                      KeyringSignIn::Attempt attempt,
                                                      std::chrono::milliseconds deadline) {
  std::stop_source stop;
  auto job = startOnNetwork([keyring, attempt, token = stop.get_token()] { return keyring->handOff(attempt, token); });
  auto race = finishesWithin(job, deadline);
  const bool inTime = co_await race;
  if (inTime) {
    auto outcome = job.result();
    if (outcome.ok()) co_return std::move(*outcome.value);
  } else {
    stop.request_stop();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
    diag("keyring: gave up after " + std::to_string(seconds) + " seconds");
  }
  co_return KeyringSignIn::Result{KeyringSignIn::Outcome::failed, std::nullopt, attempt.fp, {}, {}};
}

}  // namespace

// Runs when the model goes away with the fetch under way: its waiters end here, seeing the model gone
// (a model's guards are cleared before its children are destroyed).
DetailFetch::~DetailFetch() {
  stop.request_stop();
  if (!end.finished()) error = std::make_exception_ptr(AccountChanged());
  end.resumeWaiters();
}

QCoro::Task<> AppModel::loadHub() {
  return loadInto(
      this, [](const WLClient& c) { return c.todayHub(); },
      [](AppModel& m, TodayHubFeed hub) { m.setHub(std::move(hub)); }, "hub load failed: ");
}

QCoro::Task<> AppModel::loadDreams() {
  return loadInto(
      this, [](const WLClient& c) { return c.dreams(); },
      [](AppModel& m, DreamsResponse dreams) { m.setDreams(std::move(dreams)); }, "dreams load failed: ");
}

QCoro::Task<> AppModel::tryKeyringSignIn() {
  QPointer<AppModel> self = this;
  const char* mock = std::getenv("WL_MOCK_SESSION");
  if (session_ || keyringAttemptInFlight_ || sessionReadPending_ || sessionSaving_ || !services_.keyring ||
      (mock && std::string_view(mock) == "1"))
    co_return;
  auto email = services_.defaults->string("wl.account.reauthEmail");
  setKeyringAttemptInFlight(true);
  std::int64_t generation = keyringGeneration_;
  auto cid = services_.defaults->string("wl.account.reauthCid");
  auto keyring = services_.keyring;
  std::optional<KeyringSignIn::Result> result;
  // The look-up reads the shared item over the bus, which a keyring that does not answer holds until the bus gives
  // up (25 s): it is waited for as long as a hand-off at most, and one still out is not joined by another (the
  // next attempt after it has answered looks again). The sign-in window takes input meanwhile.
  if (!keyringLookUpOut_) {
    auto rules = startOnNetwork([keyring, email, cid] { return keyring->prepare(email, cid); });
    keyringLookUpOut_ = true;
    auto givenUp = std::make_shared<bool>(false);
    auto* lookUp = new QFutureWatcher<std::decay_t<decltype(rules.result())>>(this);
    connect(lookUp, &QFutureWatcherBase::finished, this, [this, lookUp, givenUp] {
      keyringLookUpOut_ = false;
      if (*givenUp) diag("keyring: the shared item's look-up answered after it was given up on");
      lookUp->deleteLater();
    });
    lookUp->setFuture(rules);
    auto looked = finishesWithin(rules, services_.keyringLookUpWait);
    const bool inTime = co_await looked;
    if (!self) co_return;
    if (!inTime) {
      *givenUp = true;
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(services_.keyringLookUpWait).count();
      diag("keyring: the shared item's look-up did not answer within " + std::to_string(seconds) +
           " seconds; not trying now");
    } else if (auto ruled = rules.result(); ruled.ok()) {
      if (auto* attempt = std::get_if<KeyringSignIn::Attempt>(&*ruled.value)) {
        // A sign-in that began meanwhile stands: no hand-off goes out to replace it.
        if (isCurrent(generation) && !session_ && !sessionSaving_) {
          setKeyringHandOffInFlight(true);
          auto race = raceKeyringHandOff(keyring, *attempt, services_.keyringDeadline);
          auto raced = co_await race;
          if (!self) co_return;
          result = std::move(raced);
        }
      } else {
        result = std::get<KeyringSignIn::Result>(*ruled.value);
      }
    }
  }
  if (isCurrent(generation) && result) {
    keyring->remember(*result);
    if (result->outcome == KeyringSignIn::Outcome::signedIn && result->session && !session_) {
      diag("keyring: signed in with no sheet");
      adopt(*result->session, true);
    }
  }
  setKeyringHandOffInFlight(false);
  setKeyringAttemptInFlight(false);
}

QCoro::Task<std::optional<std::string>> AppModel::speechToken() {
  if (!session_ || !services_.speech) co_return std::nullopt;
  AuthSession session = *session_;
  auto speech = services_.speech;
  if (auto held = speech->token(session)) co_return held;
  auto fetch = speech->fetch(session, currentPersonID());
  if (!fetch) co_return std::nullopt;
  // The wait ends once, at the fetch's end or the limit; a fetch still running goes on by itself.
  auto waited = finishesWithin(*fetch, services_.speechWait);
  co_await waited;
  co_return speech->token(session);
}

WLClient AppModel::client() const {
  Url base = services_.apiBase ? *services_.apiBase : ServiceOrigins::apiBase();
  std::optional<std::string> token;
  if (session_) token = session_->token;
  // The client goes to network threads that can outlive this model and its services: it gets a clock
  // of its own (the reading of the model's clock now) unless the model uses the process's clock.
  if (!services_.clock || services_.clock == &SystemClock::shared()) return WLClient(base, token);
  return WLClient(base, token, std::make_shared<FixedClock>(services_.clock->now(), services_.clock->zone()));
}

void AppModel::requestRefresh(RefreshOrigin origin) { refresh(origin); }

void AppModel::requestRefreshAfterPass() {
  // One such pass for each refresh asked for: lists that name new trips on every answer, each of
  // whose details answers 404, would otherwise start a pass from every pass.
  if (!notFoundPassLeft_) {
    diag("refresh: a trip's detail answered 404; its lists were already asked again since the last refresh");
    return;
  }
  notFoundPassLeft_ = false;
  if (refreshInFlight_ && refreshInFlight_->generation == keyringGeneration_) {
    refreshInFlight_->again = true;
    return;
  }
  requestRefresh(RefreshOrigin::notFound);
}

QCoro::Task<> AppModel::refresh(RefreshOrigin origin) {
  QPointer<AppModel> self = this;
  // Asked for: the prefetch of the pass that runs or starts now asks once more for a trip whose detail
  // answered 404 (it may be back). A new 404 marks the trip again, and the passes it starts skip it.
  if (origin == RefreshOrigin::asked) {
    missingDetails_.clear();
    notFoundPassLeft_ = true;
  }
  if (refreshInFlight_ && refreshInFlight_->generation == keyringGeneration_) {
    auto ended = refreshInFlight_->end.wait();
    co_await ended;
    co_return;
  }
  auto* pass = new RefreshPass(this);
  pass->generation = keyringGeneration_;
  refreshInFlight_ = pass;
  Q_EMIT changed(Field::refreshInFlight);
  auto body = performRefresh(pass->generation);
  co_await body;
  if (!self) co_return;
  pass->end.finish(pass);
  if (refreshInFlight_ == pass) {
    refreshInFlight_ = nullptr;
    Q_EMIT changed(Field::refreshInFlight);
  }
  pass->deleteLater();
  const std::int64_t generation = pass->generation;
  const bool again = pass->again;
  Q_EMIT refreshPassEnded();
  if (self && again && isCurrent(generation)) requestRefresh(RefreshOrigin::notFound);
}

QCoro::Task<> AppModel::performRefresh(std::int64_t generation) {
  QPointer<AppModel> self = this;
  if (!session_) co_return;
  setLoading(trips_.empty());
  setLoadError(std::nullopt);

  // All seven requests start now, in this order, each with a client carrying the current token.
  std::stop_source stop;
  auto token = stop.get_token();
  auto tripsF = startOnNetwork([c = client(), token] { return c.trips(token); });
  auto todayF = startOnNetwork([c = client(), token] { return c.today(token); });
  auto meF = startOnNetwork([c = client(), token] { return c.me(token); });
  auto workspaceF = startOnNetwork([c = client(), token] { return c.workspace(token); });
  auto viewPrefsF = startOnNetwork([c = client(), token] { return c.viewPrefs(token); });
  auto hubF = startOnNetwork([c = client(), token] { return c.todayHub(token); });
  auto badgeF = startOnNetwork([c = client(), token] { return c.todoBadge(token).badge; });

  // Cancels what was not awaited yet and waits for it, in reverse order; nothing of it is applied.
  auto cancelRest = [&]() -> QCoro::Task<> {
    stop.request_stop();
    co_await badgeF;
    co_await hubF;
    co_await viewPrefsF;
    co_await workspaceF;
    co_await meF;
    co_await todayF;
    co_await tripsF;
  };
  auto failed = [&](std::exception_ptr error) -> QCoro::Task<> {
    auto cancelled = cancelRest();
    co_await cancelled;
    if (!self || !self->isCurrent(generation)) co_return;
    if (isUnauthorized(error)) {
      diag("refresh: session expired");
      handleUnauthorized();
    } else {
      setLoadError(PlainError::message(error));
      recordFailure(FailureFeature::sync, std::nullopt, errorIdentity(error), "action_failed", std::nullopt, 1, now());
      diag("refresh failed: " + errorLocalizedDescription(error));
    }
    setLoading(false);
  };

  auto trips = co_await tripsF;
  if (!self) co_return;
  if (!isCurrent(generation)) {
    auto cancelled = cancelRest();
    co_await cancelled;
    co_return;
  }
  if (!trips.ok()) {
    auto failure = failed(trips.error);
    co_await failure;
    co_return;
  }
  apply(*trips.value);
  setLoading(false);

  auto today = co_await todayF;
  if (!self) co_return;
  if (!isCurrent(generation)) {
    auto cancelled = cancelRest();
    co_await cancelled;
    co_return;
  }
  if (!today.ok()) {
    auto failure = failed(today.error);
    co_await failure;
    co_return;
  }
  auto me = co_await meF;
  auto workspace = co_await workspaceF;
  auto viewPrefs = co_await viewPrefsF;
  auto hub = co_await hubF;
  auto badge = co_await badgeF;
  if (!self || !isCurrent(generation)) co_return;

  setToday(*today.value);
  if (me.ok()) setMe(*me.value);
  if (workspace.ok()) setWorkspace(*workspace.value);
  if (viewPrefs.ok()) setViewPrefs(*viewPrefs.value);
  if (hub.ok()) setHub(std::move(*hub.value));
  if (badge.ok()) setTodoBadge(*badge.value);
  setLastRefreshAt(now());
  saveSnapshot();
  diag("refresh ok: " + std::to_string(trips.value->trips.size()) + " upcoming, " +
       std::to_string(trips.value->past.size()) + " past");
  prefetchTripDetails(3);
  setLoading(false);
}

void AppModel::prefetchTripDetails(std::size_t count) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < trips_.size() && i < count; ++i)
    if (!tripDetailMissing(trips_[i].uuid) && tripDetailNeedsRefresh(trips_[i].uuid)) ids.push_back(trips_[i].uuid);
  if (ids.empty()) return;
  runPrefetch(std::move(ids), keyringGeneration_);
}

QCoro::Task<> AppModel::runPrefetch(std::vector<std::string> ids, std::int64_t generation) {
  QPointer<AppModel> self = this;
  std::size_t ready = 0;
  for (const std::string& id : ids) {
    try {
      auto fetch = fetchTripDetail(id);
      co_await fetch;
      ++ready;
    } catch (...) {
    }
    if (!self || !self->isCurrent(generation)) co_return;
  }
  diag("prefetch: " + std::to_string(ready) + "/" + std::to_string(ids.size()) + " trip details ready before the tap");
  if (ready > 0) saveSnapshot();
}

QCoro::Task<Trip> AppModel::fetchTripDetail(std::string id) {
  QPointer<AppModel> self = this;
  if (auto it = detailFetches_.find(id); it != detailFetches_.end() && it->second) {
    QPointer<DetailFetch> shared = it->second;
    auto ended = shared->end.wait();
    co_await ended;
    if (!shared || shared->error)
      std::rethrow_exception(shared ? shared->error : std::make_exception_ptr(AccountChanged()));
    co_return *shared->trip;
  }
  auto* fetch = new DetailFetch(this);
  fetch->generation = keyringGeneration_;
  detailFetches_[id] = fetch;
  Q_EMIT changed(Field::detailFetches);
  QPointer<DetailFetch> guard = fetch;
  // g++ 12 mishandles temporaries inside a co_await expression: every awaited value gets a name.
  auto request = startOnNetwork([c = client(), id, token = fetch->stop.get_token()] { return c.trip(id, token); });
  auto outcome = co_await request;

  auto finish = [&](std::exception_ptr error) {
    if (!guard) return;
    guard->error = error;
    if (!error) guard->trip = outcome.value;
    guard->end.finish(guard);
    guard->deleteLater();
  };
  if (!self || !self->isCurrent(fetch->generation)) {
    // Signed out or another account meanwhile: sign-out already cancelled and forgot this fetch.
    finish(std::make_exception_ptr(AccountChanged()));
    throw AccountChanged();
  }
  auto forget = [&] {
    auto it = detailFetches_.find(id);
    if (it != detailFetches_.end() && it->second == guard) {
      detailFetches_.erase(it);
      Q_EMIT changed(Field::detailFetches);
    }
  };
  if (outcome.ok()) {
    tripDetails_[id] = *outcome.value;
    Q_EMIT changed(Field::tripDetails);
    tripDetailSavedAt_[id] = now();
    Q_EMIT changed(Field::tripDetailSavedAt);
    staleTripDetails_.erase(id);
    Q_EMIT changed(Field::staleTripDetails);
    missingDetails_.erase(id);
    missingListsAsked_.erase(id);
    forget();
    Q_EMIT tripDetailFetched(id);
    finish(nullptr);
    co_return *outcome.value;
  }
  if (isUnauthorized(outcome.error)) {
    handleUnauthorized();
  } else {
    diag("trip load failed (" + id + "): " + diagDescription(outcome.error));
  }
  forget();
  finish(outcome.error);
  if (isNotFound(outcome.error)) {
    // Deleted elsewhere, or the lists and the detail disagree. The lists are asked again once, so that
    // a deleted trip leaves them; until they change the prefetch leaves the trip alone, so lists that
    // keep naming it are not asked in a loop. The cached detail stays, as after any failed fetch.
    missingDetails_.insert(id);
    if (missingListsAsked_.insert(id).second) requestRefreshAfterPass();
  }
  std::rethrow_exception(outcome.error);
}

QCoro::Task<Trip> AppModel::retryTripDetail(std::string id) {
  missingDetails_.erase(id);
  missingListsAsked_.erase(id);
  notFoundPassLeft_ = true;
  return fetchTripDetail(std::move(id));
}

QCoro::Task<std::optional<Trip>> AppModel::tripDetail(std::string id) {
  if (auto it = tripDetails_.find(id); it != tripDetails_.end() && !tripDetailNeedsRefresh(id)) co_return it->second;
  try {
    auto fetch = fetchTripDetail(id);
    Trip trip = co_await fetch;
    co_return trip;
  } catch (...) {
    co_return std::nullopt;
  }
}

void AppModel::cancelDetailFetches() {
  if (detailFetches_.empty()) return;
  for (auto& [id, fetch] : detailFetches_)
    if (fetch) fetch->stop.request_stop();
  detailFetches_.clear();
  Q_EMIT changed(Field::detailFetches);
}

WLDeepLink::Route AppModel::open(const std::string& url) {
  WLDeepLink::Route route = WLDeepLink::parse(url);
  switch (route.kind) {
    case WLDeepLink::Route::Kind::lane:
      setActiveTab(route.text);
      break;
    case WLDeepLink::Route::Kind::trip:
      setPendingTrip(route.text);
      setPendingTripDay(route.day);
      break;
    case WLDeepLink::Route::Kind::refused:
      diag("link refused: " + route.text);
      break;
    case WLDeepLink::Route::Kind::magicLink:
      // Not spent while the keyring has not answered the launch's read or a sign-in's save: it is acted on
      // once it has. The latest link wins: a newer one is sent when a code was asked for again, and the
      // one before it is spent or soon expires.
      if (sessionReadOpen_ || sessionSaving_) {
        if (heldLink_) diag("magic link dropped: a newer one came while the keyring had not answered");
        heldLink_ = url;
        diag("magic link held until the keyring answers");
        break;
      }
      consumeMagicLink(url);
      break;
    case WLDeepLink::Route::Kind::open:
      break;
  }
  return route;
}

bool AppModel::openLink(const std::string& link) {
  auto kind = open(link).kind;
  // A magic link comes forward only with its question, which is asked over the main window.
  // One held until the keyring answers comes forward too: the window says what it waits for.
  if (kind == WLDeepLink::Route::Kind::magicLink) return magicLinkQuestionOpen_ || heldLink_.has_value();
  return kind != WLDeepLink::Route::Kind::refused;
}

QCoro::Task<> AppModel::consumeMagicLink(std::string link) {
  QPointer<AppModel> self = this;
  auto url = Url::parse(link);
  if (!url || !url->query) co_return;
  std::string path = url->path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!(path.ends_with("/auth/magic"))) co_return;
  std::optional<std::string> email, token;
  std::string_view query = *url->query;
  while (!query.empty()) {
    std::string_view item = query.substr(0, query.find('&'));
    query = item.size() < query.size() ? query.substr(item.size() + 1) : std::string_view{};
    auto eq = item.find('=');
    std::string name = percentDecode(item.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : percentDecode(item.substr(eq + 1));
    if (name == "email" && !email) email = value;
    if (name == "t" && !token) token = value;
  }
  if (!email || email->empty() || !token || token->empty()) co_return;
  if (session_) {
    diag("magic link tapped while signed in; ignoring");
    co_return;
  }
  // The question must show the address whole and for what it is: a link whose address it could not is refused,
  // unasked. The server still gets the address as the link carries it.
  std::optional<std::string> shown = SignInRules::shownAddress(*email);
  if (!shown) {
    diag("magic link refused: its address cannot be shown for what it is");
    setLoadError(std::nullopt);
    setLoadError(std::string(refusedLinkSentence));
    co_return;
  }
  diag("magic link received for " + *email);

  // A link from outside signs someone in only when the person agrees to that address, or when the
  // sign-in window is waiting for exactly that address.
  std::optional<std::string> awaited = services_.signInAwaitingEmail ? services_.signInAwaitingEmail() : std::nullopt;
  bool expected = awaited && text::asciiLower(*awaited) == text::asciiLower(*email);
  if (expected)
    co_await signInWithMagicLink(*email, *token);
  else
    confirmMagicLink(*email, *shown, *token);
}

void AppModel::confirmMagicLink(const std::string& email, const std::string& shown, const std::string& token) {
  // One question at a time, so that a flood of links cannot stack boxes. The latest link wins, as while the
  // keyring has not answered: a newer one is sent when a code was asked for again, and the one asked about is
  // spent or soon expires. It waits for the answer, which says whether to spend it when it is for the address
  // shown; one for another address is asked about next, as the answer given is about the address shown.
  if (magicLinkQuestionOpen_) {
    if (linkAfterQuestion_) diag("magic link dropped: a newer one came while a sign-in confirmation was open");
    linkAfterQuestion_ = QuestionedLink{email, shown, token};
    diag("magic link held until the open sign-in confirmation is answered");
    return;
  }
  if (!services_.confirmMagicLink) {
    diag("magic link declined");
    return;
  }
  magicLinkQuestionOpen_ = true;
  QPointer<AppModel> self = this;
  services_.confirmMagicLink(shown, [self, email, token](bool agreed) {
    if (!self) return;
    self->magicLinkQuestionOpen_ = false;
    std::optional<QuestionedLink> newer = std::exchange(self->linkAfterQuestion_, std::nullopt);
    if (newer) diag("magic link dropped: a newer one came while its sign-in confirmation was open");
    if (newer && text::asciiLower(newer->email) != text::asciiLower(email)) {
      // Asked anew whatever the answer: it was about another address. Signed in meanwhile, nothing is asked.
      if (!self->session_) self->confirmMagicLink(newer->email, newer->shown, newer->token);
      return;
    }
    if (!agreed) {
      diag("magic link declined");
      return;
    }
    self->signInWithMagicLink(email, newer ? newer->token : token);
  });
}

QCoro::Task<> AppModel::signInWithMagicLink(std::string email, std::string token) {
  QPointer<AppModel> self = this;
  if (session_) co_return;
  std::int64_t generation = keyringGeneration_;
  auto request = startOnNetwork([c = client(), e = email, t = token] { return c.signInWithMagicLink(e, t); });
  auto outcome = co_await request;
  if (!self || !isCurrent(generation) || session_) co_return;
  if (outcome.ok() && text::asciiLower(outcome.value->email) == text::asciiLower(email)) {
    adopt(*outcome.value, false);
    co_return;
  }
  recordFailure(FailureFeature::signin, std::string("magic_link_rejected"), std::nullopt, "signin_failed", std::nullopt,
                1, now());
  // Every refusal is told afresh, also when the sentence is the one already held: the sign-in window shows it.
  setLoadError(std::nullopt);
  setLoadError(std::string(refusedLinkSentence));
  diag("magic consume failed: " +
       (outcome.ok() ? std::string("the link signed in another address") : errorLocalizedDescription(outcome.error)));
}

QCoro::Task<std::optional<std::string>> AppModel::subscribeCalendar() {
  QPointer<AppModel> self = this;
  auto request = startOnNetwork([c = client()] { return c.feeds(); });
  auto feeds = co_await request;
  if (!self) co_return std::nullopt;
  if (!feeds.ok()) {
    if (isUnauthorized(feeds.error)) handleUnauthorized();
    diag("calendar: the feeds could not be loaded: " + errorLocalizedDescription(feeds.error));
    co_return PlainError::message(feeds.error);
  }
  for (const CalendarFeed& feed : *feeds.value) {
    if (feed.scope != "mine") continue;
    auto webcal = ProductSite::calendarSubscription(feed.url);
    if (!webcal) {
      diag("calendar: the feed's address is not an https address");
      co_return std::string("Your calendar feed has an address Wendlow cannot open.");
    }
    if (!UrlOpener::open(*webcal, {"webcal"})) {
      diag("calendar: the calendar app could not be started");
      co_return openerFailureSentence();
    }
    co_return std::nullopt;
  }
  diag("calendar: the account has no feed of its own");
  co_return std::string("Your account has no calendar feed yet.");
}

}  // namespace wendlow
