#pragma once
// The app API client: a small value (base address, optional session token) built per use, with
// one request core that every call ends in, generic JSON helpers and one method per endpoint.
//
// Calls block the calling thread (the app runs them on its network pool) and may run
// concurrently from any thread. Each takes an optional stop token that cancels the transfer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/API/ApiPath.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Url.h"

namespace wendlow {

// Push registration, trip plans and items, proposals, circle, first run, e-mail and covers.
struct PushDeviceRegistration;
struct NewPlanInput;
struct AddPlanResponse;
struct PlanUndo;
struct ItemEditBody;
struct ProposalList;
struct Proposal;
struct ProposalCommitResponse;
struct PhotoIngestResponse;
struct CircleStatus;
struct InviteCandidates;
struct InviteSent;
struct FirstRunProgress;
struct AccountEmail;
struct CoverImage;
struct CoverState;
struct CoverSetResult;

class Clock;
struct HttpRequest;
struct AuthSession;
struct Me;
struct SelfTraveler;
struct SsoProviders;
struct SsoStatus;
struct Trip;
struct TripsResponse;
struct TodayResponse;
struct TodayHubFeed;
struct BackfillResult;
struct SearchResults;
enum class SearchScope;
enum class SearchWhen;
// Assistant, calendar and preference records.
struct AssistMessageIn;
struct AssistUndoOp;
struct AssistTurn;
class AssistSleeper;
struct WLSpeechUpgrade;
struct CalendarFeed;
struct GoogleCalendarStatus;
struct GoogleCalendarAttempt;
struct GoogleCalendarAccount;
class GoogleExportTarget;
struct GoogleCalendarSyncOutcome;
struct GoogleCalendarSubscribeOutcome;
struct TripCalendarLinks;
struct TripFeedLinks;
struct LoungeProfile;
struct ViewPrefs;
struct LeaveByPrefs;
struct DailySummaryPrefs;
struct DailySummaryPreview;
struct DealShelves;
struct DealIngestResult;
struct PrefsResponse;
struct PrefsUpdateResponse;
struct TripitConnectResult;
struct WorkspaceResponse;
struct PrincipalBoard;
struct ReviewQueue;

// Planning records (WendlowKit/Planning).
struct DreamsResponse;
struct LifeList;
struct WLTask;
struct TaskUndoReceipt;
struct DecisionsResponse;
struct VoteResult;
struct WLTodoBadge;
struct WLTodoBoard;
enum class WLTodoVerdict;
struct TaskUpdatedWithUndo;
struct WLDestinationsResponse;
struct WLDeckPref;
struct TravelerCard;
struct TravelerDraft;
struct HomeAirport;
struct NewTraveler;

/// The request body without fields; encodes as {}.
struct Empty {
  static constexpr auto wire = fields();
};

/// The error body of a failed call: {"error": text}.
struct ServerError {
  std::string error;
  static constexpr auto wire = fields(req(&ServerError::error, "error"));
};

class WLClient {
 public:
  /// The API base; https, or http for a loopback test server.
  Url baseURL;
  /// The session's bearer token; absent when nobody is signed in.
  std::optional<std::string> token;

  /// `clock` supplies "now" and the reader's zone for the "X-Reader-Day" header; it must outlive
  /// the client (the system clock by default). The first client built starts the network-path watcher.
  WLClient(Url baseURL, std::optional<std::string> token, const Clock* clock = nullptr);
  /// The same with a clock the client shares in owning: a copy of the client that runs on another
  /// thread keeps its clock alive, however long the owner of the first copy lives.
  WLClient(Url baseURL, std::optional<std::string> token, std::shared_ptr<const Clock> clock);

  /// A client for the service's own API base (compiled in; see ServiceOrigins).
  static WLClient service(std::optional<std::string> token);

  static constexpr double defaultTimeout = 30;
  static constexpr std::size_t defaultMaxDownloadBytes = 64u << 20;

  using Headers = std::map<std::string, std::string>;

  /// The request core: sends once and returns the body of a 2xx answer. The bearer token and
  /// "X-Reader-Day" are added, a body goes out as JSON. Throws WLError, TransportError or
  /// RequestRefused (nothing sent).
  std::string send(const Url& url, std::string_view method, const std::optional<std::string>& body,
                   const std::optional<std::string>& authPath, const Headers& headers, double timeout,
                   std::stop_token stop = {}) const;

  /// GET of an absolute URL: through the core (with the token) when it has the API's exact
  /// origin, else a plain GET without any header where every non-2xx status is `badResponse`.
  std::string getAbsolute(const std::string& url, std::size_t maxBytes = defaultMaxDownloadBytes,
                          std::stop_token stop = {}) const;

  /// Base-relative and root-relative ("api/...") URLs.
  Url url(const ApiPath& path) const;
  Url rootURL() const;
  Url apiURL(const ApiPath& path) const;
  /// The web app's page for `page` on the API's host ("/app/..." under the usual base).
  Url webPageURL(std::string_view page) const;

  template <class R>
  R get(const ApiPath& path, std::stop_token stop = {}) const {
    return decodeJson<R>(send(url(path), "GET", std::nullopt, path.text(), {}, defaultTimeout, stop));
  }
  template <class R, class B>
  R put(const ApiPath& path, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return decodeJson<R>(send(url(path), "PUT", bytes, path.text(), {}, defaultTimeout, stop));
  }
  template <class R, class B>
  R post(const ApiPath& path, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return decodeJson<R>(send(url(path), "POST", bytes, path.text(), {}, defaultTimeout, stop));
  }
  template <class R>
  R getAPI(const ApiPath& path, std::stop_token stop = {}) const {
    return decodeJson<R>(send(apiURL(path), "GET", std::nullopt, std::nullopt, {}, defaultTimeout, stop));
  }
  template <class R, class B>
  R postAPI(const ApiPath& path, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return decodeJson<R>(send(apiURL(path), "POST", bytes, std::nullopt, {}, defaultTimeout, stop));
  }

  // Push registration (records in PushRecords.h).
  void registerPushDevice(const PushDeviceRegistration& registration, std::stop_token stop = {}) const;
  void unregisterPushDevice(const std::string& token, std::stop_token stop = {}) const;
  /// Sends a JSON body with any method (upper-case letters only) to a base-relative path and
  /// returns the reply bytes of a 2xx answer unread.
  template <class B>
  std::string sendJSON(const ApiPath& path, std::string_view method, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return send(url(path), checkedMethod(method), bytes, path.text(), {}, defaultTimeout, stop);
  }

  // Trip plans and items (records in PlanRecords.h).
  using NewPlanInput = ::wendlow::NewPlanInput;
  using AddPlanResponse = ::wendlow::AddPlanResponse;
  using PlanUndo = ::wendlow::PlanUndo;
  AddPlanResponse addPlan(std::string_view tripID, const NewPlanInput& plan, std::stop_token stop = {}) const;
  /// The reply's "ok"; the caller decides what false means.
  bool deletePlan(std::string_view tripID, std::string_view planID, std::stop_token stop = {}) const;
  /// How many plans went, and the undo records to hand to restorePlans.
  std::pair<std::int64_t, std::vector<PlanUndo>> deletePlans(std::string_view tripID,
                                                             const std::vector<std::string>& ids,
                                                             std::stop_token stop = {}) const;
  std::int64_t restorePlans(std::string_view tripID, const std::vector<PlanUndo>& undo,
                            std::stop_token stop = {}) const;
  void editItem(const ItemEditBody& edit, std::stop_token stop = {}) const;
  void editTrip(std::string_view tripID, const std::optional<std::string>& name, std::optional<bool> hidden,
                std::stop_token stop = {}) const;
  void assignTrip(std::string_view tripID, const std::optional<std::string>& name,
                  const std::optional<std::string>& slug, std::stop_token stop = {}) const;
  void unassignTrip(std::string_view tripID, std::stop_token stop = {}) const;

  // Proposals, photo ingest, circle and first run.
  ProposalList proposals(std::stop_token stop = {}) const;
  Proposal proposal(std::string_view id, std::stop_token stop = {}) const;
  Proposal answerProposal(std::string_view id, std::int64_t itemIndex, const std::string& leg, const std::string& kind,
                          const std::string& value, std::stop_token stop = {}) const;
  Proposal setProposalField(std::string_view id, std::int64_t itemIndex, const std::string& name,
                            const std::string& value, std::stop_token stop = {}) const;
  Proposal setProposalTarget(std::string_view id, const std::optional<std::string>& tripUuid,
                             const std::optional<std::string>& tripName, const std::optional<std::string>& assignee,
                             std::stop_token stop = {}) const;
  ProposalCommitResponse commitProposal(std::string_view id, std::stop_token stop = {}) const;
  /// The reply's "ok"; the caller decides what false means.
  bool rejectProposal(std::string_view id, std::stop_token stop = {}) const;
  PhotoIngestResponse ingestPhoto(const std::string& image, const std::optional<std::string>& tripUuid,
                                  const std::optional<std::string>& tripName, const std::optional<std::string>& hint,
                                  const std::optional<std::string>& assignee, std::stop_token stop = {}) const;
  /// Where a proposal's source is served; makes no request. Throws RequestRefused for an unusable id.
  Url proposalSourceURL(std::string_view id) const;
  CircleStatus circle(std::stop_token stop = {}) const;
  FirstRunProgress firstRun(std::stop_token stop = {}) const;
  InviteCandidates inviteCandidates(std::stop_token stop = {}) const;
  InviteSent inviteToCircle(const std::string& email, const std::string& preset, const std::string& how,
                            std::stop_token stop = {}) const;
  void resendCircleInvite(std::string_view id, std::stop_token stop = {}) const;
  void revokeCircleConnection(std::string_view id, std::stop_token stop = {}) const;
  void setCircleScope(std::string_view id, const std::string& preset, std::stop_token stop = {}) const;

  // E-mail addresses, traveler photo and trip covers (records in CoverRecords.h).
  std::vector<AccountEmail> emails(std::stop_token stop = {}) const;
  void addEmail(const std::string& email, std::stop_token stop = {}) const;
  void verifyEmail(const std::string& email, const std::string& code, std::stop_token stop = {}) const;
  void makePrimaryEmail(const std::string& email, std::stop_token stop = {}) const;
  void removeEmail(const std::string& email, std::stop_token stop = {}) const;
  void setEmailNotify(const std::string& email, bool on, std::stop_token stop = {}) const;
  CoverState coverState(std::string_view tripID, std::stop_token stop = {}) const;
  std::vector<CoverImage> searchCovers(std::string_view tripID, const std::string& query,
                                       std::stop_token stop = {}) const;
  CoverSetResult setCover(std::string_view tripID, const CoverImage& image, bool fromSearch,
                          std::stop_token stop = {}) const;
  CoverSetResult resetCover(std::string_view tripID, std::stop_token stop = {}) const;
  /// Multipart upload of a JPEG; a 2xx reply that does not decode counts as {"ok": true}.
  CoverSetResult uploadCover(std::string_view tripID, std::string_view jpeg, std::stop_token stop = {}) const;
  /// Multipart upload of a JPEG; the reply's "photoUrl", or "" when it is missing or unreadable.
  std::string uploadTravelerPhoto(std::string_view slug, std::string_view jpeg, std::stop_token stop = {}) const;
  static Url coverSearchURL(const Url& base, std::string_view tripID, std::string_view query);
  /// An asset address from the server as a URL: an absolute http(s) address as it stands, else a
  /// path joined as text onto the product site's root (never onto another host).
  std::optional<Url> resolveAssetURL(const std::optional<std::string>& address) const;
  static constexpr double uploadTimeout = 60;

  // Account and sign-in.
  TripsResponse trips(std::stop_token stop = {}) const;
  TodayResponse today(std::stop_token stop = {}) const;
  Trip trip(std::string_view id, std::stop_token stop = {}) const;
  Me me(std::stop_token stop = {}) const;
  void requestCode(const std::string& email, std::stop_token stop = {}) const;
  AuthSession verifyCode(const std::string& email, const std::string& code, std::stop_token stop = {}) const;
  AuthSession signInWithMagicLink(const std::string& email, const std::string& token, std::stop_token stop = {}) const;
  AuthSession signIn(const std::string& email, const std::string& password, std::stop_token stop = {}) const;
  AuthSession signInSSO(const std::string& provider, const std::string& token, std::stop_token stop = {}) const;
  AuthSession signInWithHalvorn(const std::string& ssoToken, std::stop_token stop = {}) const;
  SsoProviders ssoProviders(std::stop_token stop = {}) const;
  SsoStatus ssoStatus(std::stop_token stop = {}) const;
  void linkSSO(const std::string& provider, const std::string& token, std::stop_token stop = {}) const;
  void unlinkSSO(const std::string& provider, std::stop_token stop = {}) const;
  void setPassword(const std::string& password, std::stop_token stop = {}) const;
  void signOut(std::stop_token stop = {}) const;
  void deleteAccount(std::stop_token stop = {}) const;
  std::string exportData(std::stop_token stop = {}) const;
  std::optional<SelfTraveler> setSelfTraveler(const std::string& slug, std::stop_token stop = {}) const;

  // Root calls.
  TodayHubFeed todayHub(std::stop_token stop = {}) const;
  SearchResults search(const std::string& query, SearchScope scope, SearchWhen when, std::stop_token stop = {}) const;
  BackfillResult backfillTripIt(std::int64_t page, std::stop_token stop = {}) const;
  /// The reply's "ok" and "name".
  std::pair<bool, std::optional<std::string>> updateProfile(const std::string& name, std::stop_token stop = {}) const;

  // Assistant and voice transcription ("api/assist", "api/voice/transcribe").
  // A turn is sent at most 1 + retryDelays.size() times with the same "X-Turn-Id"; only a 409
  // and dropped or failed connections are retried. `sleeper` waits between attempts (the real
  // wait when null); a stop request ends the wait with TransportError::cancelled and nothing more is sent.
  static const std::vector<std::chrono::milliseconds> assistRetryDelays;  // 1 s, 3 s
  AssistTurn assist(const std::vector<AssistMessageIn>& messages, std::stop_token stop = {},
                    const AssistSleeper* sleeper = nullptr) const;
  AssistTurn undoAssistAction(const std::vector<AssistUndoOp>& undo, std::stop_token stop = {},
                              const AssistSleeper* sleeper = nullptr) const;
  AssistTurn postAssist(const std::string& body, const std::vector<std::chrono::milliseconds>& retryDelays,
                        std::stop_token stop = {}, const AssistSleeper* sleeper = nullptr) const;
  static bool isRetryableAssistError(const std::exception& error);
  /// The transcript of a clip (empty when the server sent none). Throws RequestRefused for a media
  /// type that holds a control character.
  std::string transcribe(const std::string& audio, const std::string& mimeType,
                         const std::optional<WLSpeechUpgrade>& upgrade, std::stop_token stop = {}) const;

  // Calendar feeds, Google Calendar and sharing.
  std::vector<CalendarFeed> feeds(std::stop_token stop = {}) const;
  CalendarFeed peopleFeed(const std::vector<std::string>& slugs, std::stop_token stop = {}) const;
  GoogleCalendarStatus googleCalendarStatus(std::stop_token stop = {}) const;
  GoogleCalendarAttempt startGoogleCalendar(const std::optional<std::string>& hint, std::stop_token stop = {}) const;
  /// The connected e-mail, when the server names it.
  std::optional<std::string> completeGoogleCalendar(const std::string& attempt, const std::string& secret,
                                                    const std::optional<std::string>& scope,
                                                    std::stop_token stop = {}) const;
  /// The calendar's name, when the server names it.
  std::optional<std::string> setGoogleCalendarScope(const std::string& scope,
                                                    const std::optional<GoogleCalendarAccount>& account,
                                                    std::stop_token stop = {}) const;
  GoogleCalendarSyncOutcome syncGoogleCalendar(const std::optional<GoogleCalendarAccount>& account,
                                               std::stop_token stop = {}) const;
  void disconnectGoogleCalendar(bool removeCalendar, const std::optional<GoogleCalendarAccount>& account,
                                std::stop_token stop = {}) const;
  void setDefaultGoogleCalendar(const GoogleCalendarAccount& account, std::stop_token stop = {}) const;
  GoogleCalendarSubscribeOutcome subscribeGoogleCalendar(const GoogleExportTarget& target,
                                                         const std::optional<GoogleCalendarAccount>& account,
                                                         std::stop_token stop = {}) const;
  void unsubscribeGoogleCalendar(const std::string& scope, const GoogleCalendarAccount& account,
                                 std::stop_token stop = {}) const;
  /// Share links throw `badResponse` when the reply's "url" is not a URL.
  Url shareTrip(std::string_view id, std::stop_token stop = {}) const;
  /// The raw ICS bytes.
  std::string tripCalendarFile(std::string_view id, std::stop_token stop = {}) const;
  TripCalendarLinks tripCalendarLinks(std::string_view id, std::stop_token stop = {}) const;
  TripFeedLinks tripFeedLinks(std::string_view id, std::stop_token stop = {}) const;
  /// The link and its title ("A plan" when the server gives none).
  std::pair<Url, std::string> shareItem(const std::string& tripUuid, const std::string& objUuid, std::int64_t seq,
                                        bool includeConfirmation, std::stop_token stop = {}) const;

  // Preferences, deals, workspace and review. A patch holds only the changed keys; the server
  // answers with the whole resulting set.
  using BoolPatch = std::map<std::string, bool>;
  using IntPatch = std::map<std::string, std::int64_t>;
  using TextPatch = std::map<std::string, std::string>;
  LoungeProfile loungeProfile(std::stop_token stop = {}) const;
  void saveLoungeProfile(const LoungeProfile& profile, std::stop_token stop = {}) const;
  ViewPrefs viewPrefs(std::stop_token stop = {}) const;
  ViewPrefs updateViewPrefs(const BoolPatch& patch, std::stop_token stop = {}) const;
  ViewPrefs updateViewPrefs(const IntPatch& patch, std::stop_token stop = {}) const;
  ViewPrefs updateViewPrefs(const TextPatch& patch, std::stop_token stop = {}) const;
  LeaveByPrefs fetchLeaveByPrefs(std::stop_token stop = {}) const;
  LeaveByPrefs updateLeaveByPrefs(const IntPatch& patch, std::stop_token stop = {}) const;
  DailySummaryPrefs dailySummaryPrefs(std::stop_token stop = {}) const;
  DailySummaryPrefs updateDailySummaryPrefs(const BoolPatch& patch, std::stop_token stop = {}) const;
  DailySummaryPrefs updateDailySummaryPrefs(const IntPatch& patch, std::stop_token stop = {}) const;
  DailySummaryPrefs updateDailySummaryPrefs(const TextPatch& patch, std::stop_token stop = {}) const;
  DailySummaryPreview dailySummaryPreview(std::stop_token stop = {}) const;
  DealShelves deals(std::stop_token stop = {}) const;
  DealIngestResult ingestDeal(const std::string& url, const std::string& text, const std::string& subject,
                              std::stop_token stop = {}) const;
  PrefsResponse notificationPrefs(std::stop_token stop = {}) const;
  PrefsUpdateResponse updateNotificationPrefs(const BoolPatch& patch, std::stop_token stop = {}) const;
  TripitConnectResult connectTripit(const std::string& email, const std::string& password,
                                    std::stop_token stop = {}) const;
  void disconnectTripit(std::stop_token stop = {}) const;
  WorkspaceResponse workspace(std::stop_token stop = {}) const;
  PrincipalBoard principalBoard(std::string_view id, std::stop_token stop = {}) const;
  ReviewQueue reviewQueue(std::stop_token stop = {}) const;
  void confirmReview(std::string_view id, std::stop_token stop = {}) const;
  void rejectReview(std::string_view id, std::stop_token stop = {}) const;
  /// These three return the reply's "ok"; a false one is not an error.
  bool fileReview(std::string_view id, std::int64_t option, std::stop_token stop = {}) const;
  bool fileReviewToTrip(std::string_view id, const std::string& trip, std::stop_token stop = {}) const;
  bool reassignReview(std::string_view id, const std::string& traveler, std::stop_token stop = {}) const;

  // Planning: dreams, life list, tasks, the to-do board and badge, and decisions, all on the service
  // root ("api/..."). Ids go into the path as single segments; an unusable id throws RequestRefused.
  DreamsResponse dreams(std::stop_token stop = {}) const;
  LifeList lifeList(std::stop_token stop = {}) const;
  /// The tasks in the server's order.
  std::vector<WLTask> tasks(std::stop_token stop = {}) const;
  DecisionsResponse decisions(std::stop_token stop = {}) const;
  WLTodoBadge todoBadge(std::stop_token stop = {}) const;
  /// The board; with `includeDone` the items already done as well (query "done=1").
  WLTodoBoard todoBoard(bool includeDone, std::stop_token stop = {}) const;
  /// The task as the server stored it. The due day and the trip are sent only when given.
  WLTask createTask(const std::string& title, const std::string& notes, const std::optional<std::string>& dueDate,
                    const std::optional<std::string>& tripUUID, std::stop_token stop = {}) const;
  /// The reply's "done", or `done` when the reply has none.
  bool completeTask(std::string_view id, bool done, std::stop_token stop = {}) const;
  /// As completeTask, with the undo receipt when the server hands one out.
  std::pair<bool, std::optional<TaskUndoReceipt>> setTaskDoneForUndo(std::string_view id, bool done,
                                                                     std::stop_token stop = {}) const;
  /// Sends the due day alone; the task after the change, with the undo receipt when the server
  /// hands one out.
  std::pair<WLTask, std::optional<TaskUndoReceipt>> moveTaskForUndo(std::string_view id, const std::string& dueDate,
                                                                    std::stop_token stop = {}) const;
  /// Sends only the fields that are given; the task after the change with its undo receipt.
  TaskUpdatedWithUndo updateTask(std::string_view id, const std::optional<std::string>& title,
                                 const std::optional<std::string>& notes, const std::optional<std::string>& dueDate,
                                 std::stop_token stop = {}) const;
  /// Sends the receipt back unchanged; the task after the revert.
  WLTask undoTaskChange(std::string_view id, const TaskUndoReceipt& receipt, std::stop_token stop = {}) const;
  /// These two return the reply's "ok" when it has one: a false one is handed back as it came,
  /// never read as success. A reply that is not an object, or whose "ok" is not a flag, fails.
  std::optional<bool> deleteTask(std::string_view id, std::stop_token stop = {}) const;
  /// The day and the trip go only when given.
  std::optional<bool> setTodoVerdict(std::string_view itemID, WLTodoVerdict verdict,
                                     const std::optional<std::string>& untilDate,
                                     const std::optional<std::string>& tripUUID, std::stop_token stop = {}) const;
  VoteResult vote(std::string_view decisionID, std::string_view optionID, std::int64_t value,
                  std::stop_token stop = {}) const;

  // Destinations and the deck (base-relative).
  WLDestinationsResponse destinations(std::stop_token stop = {}) const;
  WLDeckPref deck(std::stop_token stop = {}) const;
  /// Saves the deck as these destination ids, in order; the deck as the server now holds it.
  WLDeckPref setDeck(const std::vector<std::string>& ids, std::stop_token stop = {}) const;
  WLDeckPref resetDeck(std::stop_token stop = {}) const;

  // Travelers (base-relative; records in WendlowKit/Planning/Travelers.h). Slugs and airport codes
  // go into the path as single segments; an unusable one throws RequestRefused.
  std::vector<TravelerCard> travelers(std::stop_token stop = {}) const;
  TravelerCard traveler(std::string_view slug, std::stop_token stop = {}) const;
  /// Sends the display name and each other field that is given.
  TravelerCard createTraveler(const NewTraveler& traveler, std::stop_token stop = {}) const;
  /// The server's reading of free text as traveler fields.
  TravelerDraft parseTraveler(const std::string& text, std::stop_token stop = {}) const;
  /// These three return the traveler's whole airport list after the change, in the server's order.
  std::vector<HomeAirport> moveHomeAirport(std::string_view slug, std::string_view iata, std::int64_t dir,
                                           std::stop_token stop = {}) const;
  std::vector<HomeAirport> setHomeAirportPreferred(std::string_view slug, std::string_view iata, bool preferred,
                                                   std::stop_token stop = {}) const;
  std::vector<HomeAirport> deleteHomeAirport(std::string_view slug, std::string_view iata,
                                             std::stop_token stop = {}) const;
  /// The reply's "ok".
  bool setLegacyHandle(std::string_view slug, bool active, std::stop_token stop = {}) const;
  /// The reply's "companion", whatever its "ok" says.
  bool setCompanion(std::string_view slug, bool on, std::stop_token stop = {}) const;
  /// The reply's "lapInfant", whatever its "ok" says.
  bool setLapInfant(std::string_view slug, bool on, std::stop_token stop = {}) const;

 private:
  std::string perform(const HttpRequest& request, bool sendsToken, std::string_view authPath,
                      std::stop_token stop) const;
  static std::string_view checkedMethod(std::string_view method);
  std::shared_ptr<const Clock> clock_;
};

}  // namespace wendlow
