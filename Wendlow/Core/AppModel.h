#pragma once
// AppModel: the one state object of the app. It holds the session, every record downloaded from the
// app API, the trip-detail cache, the loading flags, the active lane, pending link targets and the
// theme. It lives on the GUI thread; every read and write happens there. Each write of a field that
// has equality notifies (`changed`) only when the value differs; fields without equality notify on
// every write.

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Wendlow/Core/AppServices.h"
#include "Wendlow/Core/JoinPoint.h"
#include "Wendlow/Theme/ThemeSetting.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/Assistant/DuoPhotoSession.h"
#include "WendlowKit/Feedback/FailureRecords.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Circle.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/Model/ReviewQueue.h"
#include "WendlowKit/Model/SearchResults.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"
#include "WendlowKit/Planning/Decisions.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/Dreams.h"
#include "WendlowKit/Planning/FirstRun.h"
#include "WendlowKit/Planning/LifeList.h"
#include "WendlowKit/Planning/Task.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Planning/Travelers.h"
#include "WendlowKit/Settings/ViewPrefs.h"

class QTimer;

namespace wendlow {

class AssistConversation;
class TripListModel;
class OthersListModel;

/// One subscription point of AppModel's change notifications (a field or a group of fields).
class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void changed();
};

enum class FailureFeature { signin, sync, save, import, ai };
/// The feature's name in failure records.
constexpr EnumTable<FailureFeature, 5> wireTexts(FailureFeature) {
  return {{{{FailureFeature::signin, "signin"},
            {FailureFeature::sync, "sync"},
            {FailureFeature::save, "save"},
            {FailureFeature::import, "import"},
            {FailureFeature::ai, "ai"}}},
          "failure feature"};
}
constexpr std::string_view failureFeatureLabel(FailureFeature feature) { return rawValue(feature); }

/// Who asked for a refresh pass.
enum class RefreshOrigin {
  /// The person (the Refresh command, the settings window), a sign-in, the launch or the stale-snapshot
  /// check: trips whose detail answered 404 are asked for once more.
  asked,
  /// The app itself, because a trip's detail answered 404: those trips stay left alone, so that lists
  /// that keep naming them cannot chain passes; and one such pass at most follows each `asked` one, so
  /// that lists naming new trips on every answer cannot either.
  notFound,
};

// A field's getter and its setter with the equality check (or none, for types without equality).
/// One refresh pass: callers that arrive while it runs wait for its end. A pass destroyed unfinished
/// (its model went away) lets them go there and then.
class RefreshPass : public QObject {
 public:
  using QObject::QObject;
  std::int64_t generation = 0;
  JoinPoint end;
  // Something learnt meanwhile may postdate this pass's answers (a trip's detail answered 404): one
  // more pass follows it.
  bool again = false;
};

/// One trip-detail fetch shared by every caller that asks for the same trip meanwhile. A fetch
/// destroyed unfinished (its model went away) stops its request and ends with AccountChanged for
/// every caller waiting on it.
class DetailFetch : public QObject {
 public:
  using QObject::QObject;
  ~DetailFetch() override;
  std::stop_source stop;
  std::int64_t generation = 0;
  std::optional<Trip> trip;
  std::exception_ptr error;
  JoinPoint end;  // last: its waiters read the fields above
};

/// Thrown to a caller whose request belonged to an account that has since signed out or changed.
class AccountChanged : public std::exception {
 public:
  const char* what() const noexcept override { return "the account changed while the request ran"; }
};

#define WL_MODEL_FIELD(Type, name, Setter, initial)                           \
 public:                                                                      \
  const Type& name() const { return name##_; }                                \
  void Setter(Type value) { assign(Field::name, name##_, std::move(value)); } \
                                                                              \
 private:                                                                     \
  Type name##_ = initial;

#define WL_MODEL_FIELD_ALWAYS(Type, name, Setter, initial)                          \
 public:                                                                            \
  const Type& name() const { return name##_; }                                      \
  void Setter(Type value) { assignAlways(Field::name, name##_, std::move(value)); } \
                                                                                    \
 private:                                                                           \
  Type name##_ = initial;

class AppModel : public QObject {
  Q_OBJECT

 public:
  enum class Field {
    assistantDraft,
    duoPhoto,
    session,
    keyringGeneration,
    keyringAttemptInFlight,
    keyringHandOffInFlight,
    sessionReadPending,
    sessionSaving,
    keyringPrompt,
    keyringNotice,
    me,
    trips,
    pastTrips,
    others,
    hidingTrips,
    actionItems,
    actionItemsByPerson,
    viewPrefs,
    leaveByPrefs,
    dailySummaryPrefs,
    dailySummaryAvailable,
    hints,
    today,
    hub,
    tripDetails,
    tripDetailSavedAt,
    staleTripDetails,
    deals,
    dreams,
    lifeList,
    tasks,
    decisions,
    workspace,
    travelers,
    travelersLoaded,
    review,
    circle,
    firstRun,
    loading,
    loadError,
    tripsLoaded,
    todoLoadFailed,
    todoLoadedAt,
    todoCached,
    todoCachedAt,
    activeTab,
    pendingTrip,
    pendingTraveler,
    pendingTripDay,
    nowTick,
    openToNowUntil,
    openedTripForNow,
    backgroundedAt,
    showSearch,
    showComposeNote,
    searchScope,
    showAssistant,
    themeSetting,
    lastTripsResponse,
    accountNotice,
    signOutFilesLeft,
    lastRefreshAt,
    todoBadge,
    refreshInFlight,
    deckPref,
    destinations,
    todo,
    detailFetches,
  };
  Q_ENUM(Field)

  /// Fields that views show together, each group with a notification of its own.
  enum class Group { account, tripLists, tripDetails, today, planning, prefs, loading, navigation, ui, other };
  Q_ENUM(Group)
  static Group groupOf(Field field);

  /// Calls `slot` in `context` after each change of `field`, and of no other field.
  template <class Slot>
  QMetaObject::Connection onChange(Field field, const QObject* context, Slot slot) {
    return QObject::connect(notifier(field), &ChangeNotifier::changed, context, std::move(slot));
  }
  /// Calls `slot` in `context` after each change of any field of `group`.
  template <class Slot>
  QMetaObject::Connection onChange(Group group, const QObject* context, Slot slot) {
    return QObject::connect(notifier(group), &ChangeNotifier::changed, context, std::move(slot));
  }
  ChangeNotifier* notifier(Field field);
  ChangeNotifier* notifier(Group group);

  /// The sidebar's lists as list models that follow `trips`, `pastTrips` and `others` row by row.
  /// They are filled when first asked for, and follow the fields from then on.
  TripListModel& tripsModel() const;
  TripListModel& pastTripsModel() const;
  OthersListModel& othersModel() const;

  using Trips = std::vector<TripSummary>;
  using TripMap = std::map<std::string, Trip>;
  using TimeMap = std::map<std::string, Instant>;
  using IdSet = std::set<std::string>;
  using OptionalText = std::optional<std::string>;
  using OptionalInstant = std::optional<Instant>;

  /// Builds the model at launch: initial values, the saved theme, the keychain session, the launch
  /// line in the log.
  explicit AppModel(AppServices services, QObject* parent = nullptr);
  ~AppModel() override;

  const AppServices& services() const { return services_; }
  Instant now() const { return services_.clock->now(); }

  WL_MODEL_FIELD(std::string, assistantDraft, setAssistantDraft, {})
  WL_MODEL_FIELD_ALWAYS(std::optional<DuoPhotoSession>, duoPhoto, setDuoPhoto, std::nullopt)
  WL_MODEL_FIELD(std::optional<AuthSession>, session, setSession, std::nullopt)
  WL_MODEL_FIELD(std::int64_t, keyringGeneration, setKeyringGeneration, 0)
  WL_MODEL_FIELD(bool, keyringAttemptInFlight, setKeyringAttemptInFlight, false)
  /// The keyring sign-in found a token to try and its hand-off is out: it may sign in any moment, and the sign-in
  /// window waits for it. Its look-up of the shared item, before, leaves the window as it is.
  WL_MODEL_FIELD(bool, keyringHandOffInFlight, setKeyringHandOffInFlight, false)
  /// The launch's read of the stored session has not answered yet: nobody is known to be signed in or
  /// out, and the sign-in window waits.
  WL_MODEL_FIELD(bool, sessionReadPending, setSessionReadPending, false)
  /// A sign-in's session is being stored: nothing is done with it until the keyring has answered.
  WL_MODEL_FIELD(bool, sessionSaving, setSessionSaving, false)
  /// The desktop shows a keyring prompt (an unlock, or the password of a new keyring) that the launch's read
  /// or a sign-in's save waits on: it waits for the person, with no time limit, until they answer it or
  /// stop waiting (stopWaitingForKeyring).
  WL_MODEL_FIELD(bool, keyringPrompt, setKeyringPrompt, false)
  /// A sentence about the keyring for the sign-in window: what the launch or a sign-in waits for, or why
  /// it could not wait.
  WL_MODEL_FIELD(OptionalText, keyringNotice, setKeyringNotice, std::nullopt)
  WL_MODEL_FIELD_ALWAYS(std::optional<Me>, me, setMe, std::nullopt)
  WL_MODEL_FIELD(Trips, trips, setTrips, {})
  WL_MODEL_FIELD(Trips, pastTrips, setPastTrips, {})
  WL_MODEL_FIELD(std::vector<OthersGroup>, others, setOthers, {})
  WL_MODEL_FIELD(IdSet, hidingTrips, setHidingTrips, {})
  WL_MODEL_FIELD(std::vector<ActionItem>, actionItems, setActionItems, {})
  WL_MODEL_FIELD(std::vector<ActionItemsGroup>, actionItemsByPerson, setActionItemsByPerson, {})
  WL_MODEL_FIELD(ViewPrefs, viewPrefs, setViewPrefs, ViewPrefs::defaultPrefs)
  WL_MODEL_FIELD(LeaveByPrefs, leaveByPrefs, setLeaveByPrefs, LeaveByPrefs::defaultPrefs)
  WL_MODEL_FIELD(DailySummaryPrefs, dailySummaryPrefs, setDailySummaryPrefs, DailySummaryPrefs::defaultPrefs)
  WL_MODEL_FIELD(bool, dailySummaryAvailable, setDailySummaryAvailable, false)
  WL_MODEL_FIELD(std::vector<TripHint>, hints, setHints, {})
  WL_MODEL_FIELD_ALWAYS(std::optional<TodayResponse>, today, setToday, std::nullopt)
  WL_MODEL_FIELD_ALWAYS(std::optional<TodayHubFeed>, hub, setHub, std::nullopt)
  WL_MODEL_FIELD_ALWAYS(TripMap, tripDetails, setTripDetails, {})
  WL_MODEL_FIELD(TimeMap, tripDetailSavedAt, setTripDetailSavedAt, {})
  WL_MODEL_FIELD(IdSet, staleTripDetails, setStaleTripDetails, {})
  WL_MODEL_FIELD_ALWAYS(std::optional<DealShelves>, deals, setDeals, std::nullopt)
  WL_MODEL_FIELD_ALWAYS(std::optional<DreamsResponse>, dreams, setDreams, std::nullopt)
  WL_MODEL_FIELD_ALWAYS(std::optional<LifeList>, lifeList, setLifeList, std::nullopt)
  WL_MODEL_FIELD(std::vector<WLTask>, tasks, setTasks, {})
  WL_MODEL_FIELD(std::vector<WLDecision>, decisions, setDecisions, {})
  WL_MODEL_FIELD_ALWAYS(std::optional<WorkspaceResponse>, workspace, setWorkspace, std::nullopt)
  WL_MODEL_FIELD(std::vector<TravelerCard>, travelers, setTravelers, {})
  WL_MODEL_FIELD(bool, travelersLoaded, setTravelersLoaded, false)
  WL_MODEL_FIELD_ALWAYS(std::optional<ReviewQueue>, review, setReview, std::nullopt)
  WL_MODEL_FIELD_ALWAYS(std::optional<CircleStatus>, circle, setCircle, std::nullopt)
  WL_MODEL_FIELD(std::optional<FirstRunProgress>, firstRun, setFirstRun, std::nullopt)
  WL_MODEL_FIELD(bool, loading, setLoading, false)
  WL_MODEL_FIELD(OptionalText, loadError, setLoadError, std::nullopt)
  WL_MODEL_FIELD(bool, tripsLoaded, setTripsLoaded, false)
  WL_MODEL_FIELD(bool, todoLoadFailed, setTodoLoadFailed, false)
  WL_MODEL_FIELD(OptionalInstant, todoLoadedAt, setTodoLoadedAt, std::nullopt)
  WL_MODEL_FIELD(std::optional<WLTodoBoard>, todoCached, setTodoCached, std::nullopt)
  WL_MODEL_FIELD(OptionalInstant, todoCachedAt, setTodoCachedAt, std::nullopt)
  WL_MODEL_FIELD(std::string, activeTab, setActiveTab, "travel")
  WL_MODEL_FIELD(OptionalText, pendingTrip, setPendingTrip, std::nullopt)
  WL_MODEL_FIELD(OptionalText, pendingTraveler, setPendingTraveler, std::nullopt)
  WL_MODEL_FIELD(OptionalText, pendingTripDay, setPendingTripDay, std::nullopt)
  WL_MODEL_FIELD(std::int64_t, nowTick, setNowTick, 0)
  WL_MODEL_FIELD(Instant, openToNowUntil, setOpenToNowUntil, {})
  WL_MODEL_FIELD(bool, openedTripForNow, setOpenedTripForNow, false)
  WL_MODEL_FIELD(OptionalInstant, backgroundedAt, setBackgroundedAt, std::nullopt)
  WL_MODEL_FIELD(bool, showSearch, setShowSearch, false)
  WL_MODEL_FIELD(bool, showComposeNote, setShowComposeNote, false)
  WL_MODEL_FIELD(SearchScope, searchScope, setSearchScope, SearchScope::all)
  WL_MODEL_FIELD(bool, showAssistant, setShowAssistant, false)
  WL_MODEL_FIELD_ALWAYS(std::optional<TripsResponse>, lastTripsResponse, setLastTripsResponse, std::nullopt)
  WL_MODEL_FIELD(OptionalText, accountNotice, setAccountNotice, std::nullopt)
  /// One line for the sign-in window after a sign-out that could neither remove some of the account's
  /// files nor keep a mark of them on disk: where they are still.
  WL_MODEL_FIELD(OptionalText, signOutFilesLeft, setSignOutFilesLeft, std::nullopt)
  WL_MODEL_FIELD(OptionalInstant, lastRefreshAt, setLastRefreshAt, std::nullopt)
  WL_MODEL_FIELD(std::optional<WLDeckPref>, deckPref, setDeckPref, std::nullopt)
  WL_MODEL_FIELD(std::vector<WLDestination>, destinations, setDestinations, {})
  WL_MODEL_FIELD(std::optional<WLTodoBoard>, todo, setTodo, std::nullopt)
  WL_MODEL_FIELD(std::int64_t, todoBadge, setTodoBadge, 0)

 public:
  /// The appearance choice; every write is saved under "themeSetting", equal or not.
  ThemeSetting themeSetting() const { return themeSetting_; }
  void setThemeSetting(ThemeSetting value);

  /// The assistant thread: one object for the life of the model, emptied at sign-out.
  AssistConversation& assistantConversation() const { return *assistantConversation_; }

  /// A session is present and its account is not empty.
  bool isSignedIn() const { return session_ && !session_->account.empty(); }
  /// The person id: the session's, else the one remembered under "wl.account.cid"; none signed out.
  std::optional<std::string> currentPersonID() const;

  /// The pending trip's detail has loaded (found or not): its day to scroll to is used up.
  void clearPendingTripDay() { setPendingTripDay(std::nullopt); }

  // Session lifecycle.
  /// Takes a new session: stores it first, and signs in with it once the keyring has answered. While the
  /// desktop shows a keyring prompt for it (an unlock, a new keyring) the sign-in waits for the person as
  /// long as they take; a keyring that shows nothing and answers nothing is waited for `sessionSaveWait`.
  /// A session the keyring does not keep (the prompt dismissed, refused, no keyring, no answer, the person
  /// stopped waiting) signs in for this run only: it is on record on disk before any file of the account is
  /// written, its files go when the app quits (or at the launch after a crash), and `accountNotice` says so
  /// once. Its save confirmed later makes it an ordinary sign-in.
  void adopt(const AuthSession& session, bool viaKeyring);
  /// Whether the session signed in now is for this run only (the keyring did not keep it).
  bool signedInForThisRunOnly() const { return thisRunOnly_; }
  /// The app quits: a sign-in for this run only ends, and its files go. Nothing waits on the keyring.
  void quitting();
  /// The person stops waiting on the keyring's prompt: a sign-in goes on for this run (not remembered),
  /// and the launch's sign-in window takes input.
  void stopWaitingForKeyring();
  /// A window of the app is active again (a keyring prompt that had the keyboard may have closed): a word of the
  /// keyring's that its prompt is over, told on the keyring's thread and not yet followed here, is followed now,
  /// so that what the sign-in window says is what follows the prompt before the window takes the keyboard back.
  void windowActiveAgain();
  /// Why a sign-in's session was not kept.
  enum class NotKept { locked, missing, refused, noAnswer, stopped, notCreated };
  /// What the main window says once of a sign-in the keyring did not keep (`accountNotice`). `earlierMayBeKept`:
  /// the keyring may still hold an earlier sign-in of the same account, which then signs in at the next launch.
  static std::string notRememberedSentence(NotKept why, bool earlierMayBeKept = false);
  /// What the sign-in window says while the launch's read or a sign-in's save waits on a keyring prompt.
  static std::string keyringPromptSentence(Keychain::Prompt prompt, bool atLaunch);
  /// What it says while the keyring does not answer at launch.
  static constexpr std::string_view keyringSilentSentence =
      "The keyring is not answering, so Wendlow cannot tell yet whether you are signed in. It goes on by itself "
      "once the keyring answers.";
  /// What it says while a sign-in's session is being stored and the keyring has neither answered nor asked.
  static constexpr std::string_view keyringSavingSentence = "Saving your sign-in in your keyring…";
  /// What it says at launch once the keyring's unlock prompt has closed, until the keyring answers the read.
  static constexpr std::string_view keyringReadingSentence = "Reading your sign-in from your keyring…";
  /// What it says once the launch's unlock prompt was dismissed.
  static constexpr std::string_view keyringLockedAtLaunchSentence =
      "Your keyring stayed locked, so Wendlow cannot tell whether you are signed in. Sign in to go on.";
  /// What it says once the launch's keyring did not answer after its unlock prompt showed (its daemon ended).
  static constexpr std::string_view keyringNoAnswerAtLaunchSentence =
      "The keyring did not answer, so Wendlow cannot tell whether you are signed in. Sign in to go on.";
  void signOutAndDeclineKeyring();
  void signOut();
  void handleUnauthorized();
  /// Tries a silent sign-in from the shared keyring while signed out; an answer that arrives after
  /// a sign-in or sign-out is dropped.
  QCoro::Task<> tryKeyringSignIn();
  /// The shared account's token for the current session: a held one at once, else a fetch awaited
  /// for a few seconds; none signed out or when none could be had in time. Never fails.
  QCoro::Task<std::optional<std::string>> speechToken();

  /// The destinations cached in the defaults ("wl.destinations.v1"); empty when missing or damaged.
  static std::vector<WLDestination> loadDestinationsCache(const DefaultsStore& defaults);

  /// Acts on a link handed to the app; true when the caller should bring the app forward.
  bool openLink(const std::string& link);
  /// Parses a link and acts on its route: lanes, trips, magic sign-in links.
  WLDeepLink::Route open(const std::string& url);
  /// Signs in from a magic link, after the person confirmed the address (unless the sign-in
  /// window waits for exactly that address).
  QCoro::Task<> consumeMagicLink(std::string url);
  /// Asks whether to sign in as `email`, showing it as `shown`, and signs in on yes. While a question is open, the
  /// latest link that comes meanwhile waits for its answer (no second question is stacked): one for the same
  /// address is spent on yes in place of the link asked about; one for another address is asked about next.
  void confirmMagicLink(const std::string& email, const std::string& shown, const std::string& token);
  QCoro::Task<> signInWithMagicLink(std::string email, std::string token);

  /// A new client for the app API with the current session's token.
  WLClient client() const;
  /// Stops when the session signed in now ends (a sign-out): work started for its account with its token, such
  /// as the uploads of the documents dropped on its trips, ends with it.
  std::stop_token sessionStop() const { return sessionStop_.get_token(); }
  /// The session generation: grows at every sign-in and sign-out; results of requests started
  /// under an older generation are dropped.
  std::int64_t accountGeneration() const { return keyringGeneration_; }

  /// Brings the account's records up to date in one pass of seven requests; a call while a pass of
  /// the same account runs waits for that pass. An `asked` call lets that pass's prefetch ask once more
  /// for the trips whose detail answered 404.
  QCoro::Task<> refresh(RefreshOrigin origin = RefreshOrigin::asked);
  bool isRefreshing() const { return !refreshInFlight_.isNull(); }
  /// Starts a refresh without waiting for it (menu command, adopt).
  void requestRefresh(RefreshOrigin origin = RefreshOrigin::asked);
  /// Asks for the lists once more: now, or after the pass that runs, whose answers may predate the ask.
  /// Once per refresh asked for (the first ask since it); later asks are dropped.
  void requestRefreshAfterPass();
  /// Loads the details of the first `count` upcoming trips that need it, one after another.
  void prefetchTripDetails(std::size_t count);

  /// The trip, fetched once however many callers ask at the same time; throws the fetch's error.
  QCoro::Task<Trip> fetchTripDetail(std::string id);
  /// The cached trip when fresh, else a fetch; none when the fetch fails.
  QCoro::Task<std::optional<Trip>> tripDetail(std::string id);
  bool isFetchingDetail(const std::string& id) const { return detailFetches_.count(id) > 0; }
  /// The person asks for a trip's detail again: fetched even when it answered 404 before, and a new 404
  /// asks for the lists once more.
  QCoro::Task<Trip> retryTripDetail(std::string id);
  /// The trip's detail answered 404, and since then the lists have not changed and no refresh was asked
  /// for: the prefetch passes it by.
  bool tripDetailMissing(const std::string& id) const { return missingDetails_.count(id) > 0; }

  /// Loads the "Today" lane's feed; a failure keeps the feed shown.
  QCoro::Task<> loadHub();
  /// Loads the dreams lane's boards and dreams; a failure keeps what is shown.
  QCoro::Task<> loadDreams();

  /// Opens the account's own calendar feed in the desktop's calendar app. Gives the sentence to show
  /// the person when that could not be done (none when it was, or when the model went away).
  QCoro::Task<std::optional<std::string>> subscribeCalendar();

  // Launch snapshot.
  /// Applies the signed-in account's launch snapshot, once, while the model is built: everything
  /// but the cached trip details.
  void hydrateFromSnapshot();
  /// The first frame is on screen (or launch has run for a while without a window): the cached
  /// trip details are restored, or else the rows file is written. Once; later calls do nothing.
  void afterFirstFrame();
  /// How long a downloaded trip detail (and the launch snapshot's trips) counts as fresh.
  static constexpr std::chrono::seconds kFreshFor{600};
  /// Decodes the snapshot's cached trip details off the GUI thread and adds those not fetched
  /// meanwhile; then rewrites the rows file. A result that arrives after a sign-out or a change of
  /// account is dropped. Later calls do nothing.
  void restoreCachedDetails();
  bool cachedDetailsPending() const { return cachedDetailsPending_; }
  /// Queues a background save of the account's downloaded state (after rewriting the rows file).
  /// Until the cached details are restored, the saved file keeps the details it already holds.
  void saveSnapshot();
  /// Rewrites the quick-launcher rows file from the upcoming trips, cached details and today's
  /// answer: the rows are taken now, the file is written off the GUI thread (newest request only).
  void writeVezuZevurRows();
  /// Waits until the rows file writes requested so far are done (tests, and the end of the process).
  static void flushVezuZevurRows();
  /// Test hook: called at each named step of a sign-out ("marked", "session removed", …), so that a
  /// test can end the process there. Set it before any sign-out starts.
  static void setSignOutStepHookForTesting(std::function<void(std::string_view step)> hook);

  // Trips.
  void apply(TripsResponse response);
  bool tripDetailNeedsRefresh(const std::string& id) const;

  /// Records a failed step for the failure records (never waits for the disk).
  static void recordFailure(FailureFeature feature, const std::optional<std::string>& code,
                            std::optional<FailureRecords::ErrorIdentity> error, std::string_view event,
                            const std::optional<std::string>& accountKind, std::int64_t count, Instant now);

 Q_SIGNALS:
  void changed(wendlow::AppModel::Field field);
  /// A refresh pass ended, whatever its outcome (also for dropped passes).
  void refreshPassEnded();
  /// A fetch of this trip's detail succeeded: `tripDetails` holds the new copy.
  void tripDetailFetched(const std::string& id);
  /// Asked for by the 401 routine; the keyring sign-in picks it up.
  void keyringSignInRequested();
  /// The launch snapshot's cached trip details are in (or could not be read).
  void cachedDetailsRestored();

 private:
  template <class T>
  void assign(Field field, T& stored, T value) {
    bool same = stored == value;
    stored = std::move(value);
    if (!same) Q_EMIT changed(field);
  }
  template <class T>
  void assignAlways(Field field, T& stored, T value) {
    stored = std::move(value);
    Q_EMIT changed(field);
  }
  void bumpKeyringGeneration();
  /// Runs first for every `changed`: brings the list models up to date, then notifies the field's
  /// and the group's subscribers.
  void dispatchChange(Field field);
  QCoro::Task<> performRefresh(std::int64_t generation);
  QCoro::Task<> runPrefetch(std::vector<std::string> ids, std::int64_t generation);
  void cancelDetailFetches();
  bool isCurrent(std::int64_t generation) const { return keyringGeneration_ == generation; }

  void followListModels() const;

  /// A launch snapshot with trips whose age afterFirstFrame has not looked at yet.
  void refreshStaleSnapshot();
  /// At launch, once the session is read: finishes what earlier sign-outs (and sign-ins for one run) left on
  /// disk. `atSignIn`: a sign-in the keyring has kept finishes what the launch could not, before its first file.
  void finishEarlierSignOuts(bool atSignIn = false);
  /// Reads the stored session at launch, waiting `launchSessionWait` at most.
  void readSessionAtLaunch();
  /// The launch's read answered after the window showed without it.
  void sessionReadLate(SessionVault::Loaded loaded);
  /// The launch's read did not get the session from the keyring once its unlock prompt went: the sign-in window
  /// says whether the keyring stayed locked or did not answer (`noAnswer`).
  void notAnsweredAtLaunch(bool noAnswer);
  /// The keyring's answer to the save of `ticket`.
  void sessionSaved(std::uint64_t ticket, Keychain::Answer answer);
  /// The sign-in of the save open now goes on without the keyring's answer.
  void saveGivenUp(NotKept why);
  /// A prompt of the desktop's that the launch's read (ticket 0) or the save of `ticket` waits on.
  void keyringPromptShown(std::uint64_t ticket, Keychain::Prompt prompt);
  void keyringPromptGone(std::uint64_t ticket);
  /// The posted word that the prompt of `ticket` is over; nothing when it was followed already.
  void followPromptGone(std::uint64_t ticket);
  Keychain::PromptWatch promptWatch(std::uint64_t ticket);
  /// Signs in with a session the keyring has kept.
  void enter(const AuthSession& session, bool viaKeyring);
  /// Signs in for this run only with a session the keyring did not keep.
  void enterForThisRun(const AuthSession& session, bool viaKeyring, NotKept why, bool givenUp = false);
  /// Acts on the latest magic link that came while the keyring had not answered.
  void releaseHeldLinks();

  bool sessionAnswered_ = true;                 // the launch's read heard from the keyring
  bool noKeyring_ = false;                      // the launch's read found no Secret Service at all
  bool sessionReadOpen_ = false;                // the launch went on without its read, whose answer is still to come
  bool readPromptShown_ = false;                // the launch's read waited on a prompt
  std::optional<Keychain::Prompt> readPrompt_;  // the prompt the launch's read waits on now
  std::uint64_t sessionSaves_ = 0;
  struct PendingSave {
    std::uint64_t ticket = 0;
    AuthSession session;
    bool viaKeyring = false;
  };
  std::optional<PendingSave> pendingSave_;  // the save the sign-in waits on
  bool saveOutstanding_ = false;            // the vault has not answered the last save yet
  QTimer* saveWait_ = nullptr;              // the wait for a keyring that shows nothing and answers nothing
  QTimer* saveNotice_ = nullptr;            // the quiet start of a save, before the sign-in window says it waits
  bool keyringLookUpOut_ = false;           // a keyring sign-in's look-up has not answered yet
  // The prompts the keyring has said are over (by ticket), told on its thread and not yet followed on this one.
  struct PromptsGone {
    std::mutex mutex;
    std::vector<std::uint64_t> tickets;
  };
  std::shared_ptr<PromptsGone> promptsGone_ = std::make_shared<PromptsGone>();
  bool thisRunOnly_ = false;  // the session is signed in for this run only
  // The keyring may hold a session this run has not read: the launch's read did not answer, and no save has
  // replaced it since.
  bool storedSessionUnknown_ = false;
  // The sign-in for this run only is of the account whose files were on disk when it began, from a session the
  // keyring may still hold: at quit they stay, for a launch that hears from the keyring to keep or remove.
  bool thisRunKeepsEarlier_ = false;
  bool marksWaiting_ = false;  // the launch left earlier marks for a time the keyring answers
  std::optional<std::filesystem::path> thisRunMark_;
  std::optional<std::string> heldLink_;  // the latest magic link, which waits for the keyring's answer

  bool cachedDetailsPending_ = false;       // until the cached details are restored
  std::optional<Instant> snapshotSavedAt_;  // the hydrated snapshot's trips, until the first frame
  bool cachedDetailsInFile_ = false;        // the snapshot file holds details not yet back in the model
  bool firstFrameShown_ = false;
  bool magicLinkQuestionOpen_ = false;  // a "Sign in as …?" question waits for its answer
  struct QuestionedLink {
    std::string email, shown, token;
  };
  std::optional<QuestionedLink> linkAfterQuestion_;  // the latest magic link that came while the question was open
  mutable bool listModelsFollow_ = false;            // the list models were asked for
  std::string snapshotAccount_;
  std::map<Field, ChangeNotifier*> fieldNotifiers_;
  std::map<Group, ChangeNotifier*> groupNotifiers_;
  TripListModel* tripsModel_ = nullptr;
  TripListModel* pastTripsModel_ = nullptr;
  OthersListModel* othersModel_ = nullptr;

  std::stop_source sessionStop_;  // stopped, and replaced, at each sign-out
  QPointer<RefreshPass> refreshInFlight_;
  std::map<std::string, QPointer<DetailFetch>> detailFetches_;
  // Trips whose detail answered 404: left alone by the prefetch until the lists change, a refresh is
  // asked for (not one that a 404 started), or the person asks for the trip again.
  IdSet missingDetails_;
  // Trips whose 404 has asked for the lists again: a later 404 of the same trip asks no more, until its
  // detail loads or the person asks for it again. Lists that keep naming a trip cannot chain refreshes
  // through it.
  IdSet missingListsAsked_;
  // Whether a 404 may still ask for the lists again: granted by each refresh asked for (and by the
  // launch, and "Try again"), spent by the first such ask. Ids the lists never named before cannot
  // chain refreshes through it.
  bool notFoundPassLeft_ = true;

  AppServices services_;
  ThemeSetting themeSetting_ = ThemeSetting::system;
  AssistConversation* assistantConversation_ = nullptr;
};

#undef WL_MODEL_FIELD
#undef WL_MODEL_FIELD_ALWAYS

}  // namespace wendlow
