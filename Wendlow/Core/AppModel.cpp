#include "Wendlow/Core/AppModel.h"

#include <algorithm>
#include <atomic>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Core/TripListModels.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/AppSupport/SignOutMark.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"
#include "WendlowKit/Days/TripDay.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {

namespace {

bool endedBefore(const TripSummary& trip, const std::string& today) {
  // The text comparison first: it settles every trip that has not ended without reading a day.
  return trip.end < today && TripDay::isISODay(trip.end) && TripDay::isISODay(today);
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

// The rows file is written on a queue of its own, newest request only: a request remembers the ticket
// it was given and is skipped once a newer request (or a sign-out) has taken a later one.
SerialQueue& rowsQueue() {
  static auto* queue = new SerialQueue("vezu-zevur-rows");  // lives for the process
  return *queue;
}
std::atomic<std::uint64_t> rowsTicket{0};

// Where versions before the mark on disk kept it: set in the defaults while a sign-out removed the
// account's files, and kept until every one of them was gone. It names no account.
constexpr std::string_view signOutFilesPendingKey = "wl.account.signOutFilesPending";

// Called at each named step of a sign-out (tests end the process there); empty in the app.
std::function<void(std::string_view)>& signOutStepHook() {
  static auto* hook = new std::function<void(std::string_view)>;  // lives for the process
  return *hook;
}
void signOutStep(std::string_view step) {
  if (auto& hook = signOutStepHook()) hook(step);
}

// The files a signed-out account leaves: the launch snapshot and the quick-launcher rows (which the
// launcher reads on its own), the rows at the place earlier versions kept them included.
std::vector<std::filesystem::path> accountFilePaths() {
  std::vector<std::filesystem::path> paths;
  if (auto snapshot = LaunchCache::url()) paths.push_back(*snapshot);
  if (auto rows = VezuZevurRows::url()) paths.push_back(*rows);
  if (auto old = VezuZevurRows::oldURL()) paths.push_back(*old);
  return paths;
}

// Removes the signed-out account's files, with the temporaries of writes cut short, and its document
// cache. Done when this returns; the paths of those still there (none when every one is gone or was
// never there).
std::vector<std::filesystem::path> removeAccountFiles(AccountFiles* documents) {
  std::vector<std::filesystem::path> left;
  // A removal that failed names only what is still there (the snapshot's writer may have removed it).
  auto leave = [&left](const std::filesystem::path& file) {
    if (AtomicFile::leftBehind(file)) left.push_back(file);
  };
  if (!LaunchCache::clear())
    if (auto snapshot = LaunchCache::url()) leave(*snapshot);
  signOutStep("snapshot removed");
  if (auto rows = VezuZevurRows::url()) {
    // Rows still queued for this account are dropped; one being written is waited for, then removed
    // (with a file earlier versions left at the old place).
    ++rowsTicket;
    rowsQueue().sync([&] {
      if (!AtomicFile::removeWithTemporaries(*rows)) leave(*rows);
      if (auto old = VezuZevurRows::oldURL(); old && !AtomicFile::removeWithTemporaries(*old)) leave(*old);
    });
  }
  signOutStep("rows removed");
  if (documents) documents->removeAll();
  signOutStep("documents removed");
  return left;
}

std::string joined(const std::vector<std::filesystem::path>& paths) {
  std::string line;
  for (std::size_t i = 0; i < paths.size(); ++i) line += (i ? ", " : "") + paths[i].string();
  return line;
}

// The places that did not take a mark, each with why: "<place> (<reason>)", joined.
std::string refusalsText(const std::vector<SignOutMark::Refusal>& refused) {
  std::string text;
  for (std::size_t i = 0; i < refused.size(); ++i)
    text +=
        (i ? ", " : "") + refused[i].place.string() + " (" + std::generic_category().message(refused[i].error) + ")";
  return text;
}

// The log line of files a sign-out could not remove, and whether a mark of them outlives the run.
std::string filesLeftLine(std::string_view when, const std::vector<std::filesystem::path>& left, bool kept) {
  return std::string(when) + ": the signed-out account's files could not all be removed; left: " + joined(left) +
         (kept ? " (tried again at the next launch)"
               : " (no mark of them could be kept on disk: no launch will try again; remove them by hand)");
}

// Takes out of `left` the files no removal can reach (a link, or a file, in the place of a folder below
// the app's own folder): promised to no later launch, they are told about once.
std::vector<std::filesystem::path> takeRefused(std::vector<std::filesystem::path>& left) {
  std::vector<std::filesystem::path> refused;
  std::erase_if(left, [&](const std::filesystem::path& file) {
    if (!AtomicFile::refusedOnTheWay(file)) return false;
    refused.push_back(file);
    return true;
  });
  return refused;
}

// The log line of files no removal can reach.
std::string refusedLine(std::string_view when, const std::vector<std::filesystem::path>& refused) {
  return std::string(when) + ": the signed-out account's files could not all be removed; left: " + joined(refused) +
         " (reached through a link below the app's folder, which no removal follows: no launch will try again; "
         "remove them by hand)";
}

// The log line of a launch that finished an earlier sign-out: what it removed, and what it kept as
// written since.
std::string finishedLine(const std::vector<std::filesystem::path>& removed,
                         const std::vector<std::filesystem::path>& written) {
  std::string line = removed.empty() ? "launch: an unfinished sign-out left nothing to remove"
                                     : "launch: an unfinished sign-out's files were removed: " + joined(removed);
  if (!written.empty()) line += "; kept as written since: " + joined(written);
  return line;
}

// The sign-in window's line for files left with no mark: the folders that hold them.
std::string filesLeftNotice(const std::vector<std::filesystem::path>& left) {
  std::vector<std::string> folders;
  for (const auto& file : left)
    if (auto folder = file.parent_path().string(); std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  std::string line = "Some of the signed-out account's files are still in ";
  for (std::size_t i = 0; i < folders.size(); ++i)
    line += (i ? (i + 1 == folders.size() ? " and " : ", ") : "") + folders[i];
  return line + ".";
}

// The log's last word on a sign-in for one run only that the app's quit ended.
constexpr std::string_view signedOutAtQuitLine = "signed out at quit: this sign-in was for this run only";

// The account whose launch snapshot is on disk; none when there is none, or it cannot be read.
std::optional<std::string> snapshotAccountOnDisk() {
  auto read = LaunchCache::read();
  if (read.status != AtomicFile::ReadStatus::ok) return std::nullopt;
  auto snapshot = LaunchSnapshot::decodeWithoutDetails(read.bytes);
  if (!snapshot) return std::nullopt;
  return snapshot->account;
}

// The log line of a launch (or a kept sign-in) that finished what a sign-in for one run only left: what it
// removed, and what it kept as written before that run (the signed-in account's).
std::string thisRunFinishedLine(std::string_view when, const std::vector<std::filesystem::path>& removed,
                                const std::vector<std::filesystem::path>& kept) {
  std::string line =
      std::string(when) + (removed.empty() ? ": an earlier sign-in for one run only left nothing to remove"
                                           : ": the files of an earlier sign-in for one run only were "
                                             "removed: " +
                                                 joined(removed));
  if (!kept.empty()) line += "; kept as the signed-in account's: " + joined(kept);
  return line;
}

// A log line from a worker goes out on the GUI thread, in order with the lines logged there.
void diagFromWorker(std::string line) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [line = std::move(line)] { diag(line); }, Qt::QueuedConnection);
  else
    diag(line);
}

// Runs `work` on the GUI thread: at once when called there (or with no application), else queued to it.
void onGuiThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread())
    work();
  else
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Adds to `snapshot` the cached details that the file on disk holds for the same account and that
// `snapshot` does not: those the model has not read back from the file yet.
void keepFileDetails(LaunchSnapshot& snapshot) {
  auto read = LaunchCache::read();
  if (read.status != AtomicFile::ReadStatus::ok) {
    if (read.status != AtomicFile::ReadStatus::missing)
      diagFromWorker("launch: the cached trip details could not be read again (" + read.why +
                     "); the snapshot is saved without them");
    return;
  }
  std::optional<LaunchSnapshot> stored;
  try {
    stored = LaunchSnapshot::decode(read.bytes);
  } catch (const std::exception&) {
    return;
  }
  if (!stored || stored->account != snapshot.account || !stored->details) return;
  if (!snapshot.details) snapshot.details.emplace();
  if (!snapshot.detailsSavedAt) snapshot.detailsSavedAt.emplace();
  for (auto& [id, trip] : *stored->details) {
    if (snapshot.details->count(id)) continue;  // fetched since: newer
    if (stored->detailsSavedAt)
      if (auto at = stored->detailsSavedAt->find(id); at != stored->detailsSavedAt->end())
        (*snapshot.detailsSavedAt)[id] = at->second;
    snapshot.details->emplace(id, std::move(trip));
  }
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
  saveWait_ = new QTimer(this);
  saveWait_->setSingleShot(true);
  connect(saveWait_, &QTimer::timeout, this, [this] {
    if (!keyringPrompt_) saveGivenUp(NotKept::noAnswer);
  });
  saveNotice_ = new QTimer(this);
  saveNotice_->setSingleShot(true);
  connect(saveNotice_, &QTimer::timeout, this, [this] {
    if (sessionSaving_ && !keyringPrompt_) setKeyringNotice(std::string(keyringSavingSentence));
  });
  if (auto* app = QCoreApplication::instance()) connect(app, &QCoreApplication::aboutToQuit, this, &AppModel::quitting);
  if (services_.sessions) readSessionAtLaunch();
  if (sessionReadPending_)
    diag("app launch, signed in: not known yet (the keyring has not answered)");
  else
    diag(std::string("app launch, signed in: ") + (session_ ? "true" : "false"));
  // Writes cut short leave temporaries; the stale ones go at every launch, whoever is signed in (a launch
  // with nobody signed in writes nothing in the support folder that would sweep it).
  AtomicFile::removeStaleTemporariesInOwnFolders();
  finishEarlierSignOuts();
  hydrateFromSnapshot();
  // What the first frame does not show follows it; without a window to wait for, it comes soon.
  QTimer::singleShot(std::chrono::seconds(2), this, &AppModel::afterFirstFrame);
}

AppModel::~AppModel() = default;

AppModel::Group AppModel::groupOf(Field field) {
  switch (field) {
    case Field::session:
    case Field::keyringGeneration:
    case Field::keyringAttemptInFlight:
    case Field::keyringHandOffInFlight:
    case Field::sessionReadPending:
    case Field::sessionSaving:
    case Field::keyringPrompt:
    case Field::keyringNotice:
    case Field::me:
    case Field::accountNotice:
    case Field::signOutFilesLeft:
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

TripListModel& AppModel::tripsModel() const {
  followListModels();
  return *tripsModel_;
}

TripListModel& AppModel::pastTripsModel() const {
  followListModels();
  return *pastTripsModel_;
}

OthersListModel& AppModel::othersModel() const {
  followListModels();
  return *othersModel_;
}

void AppModel::followListModels() const {
  if (listModelsFollow_) return;
  listModelsFollow_ = true;
  tripsModel_->replaceRows(trips_);
  pastTripsModel_->replaceRows(pastTrips_);
  othersModel_->replaceRows(others_);
}

void AppModel::dispatchChange(Field field) {
  if (listModelsFollow_) {
    if (field == Field::trips) tripsModel_->replaceRows(trips_);
    if (field == Field::pastTrips) pastTripsModel_->replaceRows(pastTrips_);
    if (field == Field::others) othersModel_->replaceRows(others_);
  }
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

void AppModel::readSessionAtLaunch() {
  // The first frame shows the session when the keyring answers within the launch's wait; a keyring that
  // does not (its daemon stopped or stuck, or an unlock prompt the person has not answered yet) delays the
  // window by no more, and its answer is taken when it comes. The read runs in turn with the vault's saves
  // and removals.
  struct Read {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<SessionVault::Loaded> loaded;
    bool late = false;      // the launch went on without it
    bool prompted = false;  // it waited on the desktop's prompt (told before it answers)
  };
  auto read = std::make_shared<Read>();
  QPointer<AppModel> self(this);
  // The prompt is told here too, as it comes: one that went within the wait is told to this thread only after
  // the answer, which then has to say what it ended in.
  Keychain::PromptWatch watch = promptWatch(0);
  watch.shown = [read, shown = std::move(watch.shown)](Keychain::Prompt prompt) {
    {
      std::lock_guard lock(read->mutex);
      read->prompted = true;
    }
    shown(prompt);
  };
  services_.sessions->loadThen(
      [read, self](SessionVault::Loaded loaded) {
        {
          std::lock_guard lock(read->mutex);
          if (!read->late) {
            read->loaded = std::move(loaded);
            read->answered.notify_all();
            return;
          }
        }
        onGuiThread([self, loaded = std::move(loaded)]() mutable {
          if (self) self->sessionReadLate(std::move(loaded));
        });
      },
      std::move(watch));
  std::unique_lock lock(read->mutex);
  if (read->answered.wait_for(lock, services_.launchSessionWait, [&] { return read->loaded.has_value(); })) {
    sessionAnswered_ = read->loaded->answered;
    noKeyring_ = read->loaded->noKeyring;
    storedSessionUnknown_ = !sessionAnswered_ && !noKeyring_;
    // An unlock prompt that went within the wait (dismissed, or one that could not show) is told as one that
    // went later.
    if (read->prompted && storedSessionUnknown_) notAnsweredAtLaunch(read->loaded->noAnswer);
    setSession(std::move(read->loaded->session));
    return;
  }
  read->late = true;
  lock.unlock();
  sessionAnswered_ = false;
  storedSessionUnknown_ = true;
  sessionReadOpen_ = true;
  setSessionReadPending(true);
  // A prompt the read waits on may have shown already.
  setKeyringPrompt(readPrompt_.has_value());
  setKeyringNotice(readPrompt_ ? keyringPromptSentence(*readPrompt_, true) : std::string(keyringSilentSentence));
  diag("keyring: no answer within " + std::to_string(services_.launchSessionWait.count()) +
       " ms at launch; the window shows without the session, which follows once the keyring answers");
  // A keyring that shows nothing and answers nothing may keep the read open for good: the sign-in window
  // waits for it as long as for a sign-in's save, then takes input again (the notice stays). One whose
  // unlock prompt is up waits for the person instead (they may stop waiting).
  QTimer::singleShot(services_.sessionSaveWait, this, [this] {
    if (!sessionReadPending_ || keyringPrompt_) return;
    setSessionReadPending(false);
    diag("keyring: still no answer at launch; the sign-in window takes input meanwhile");
  });
}

void AppModel::sessionReadLate(SessionVault::Loaded loaded) {
  if (!sessionReadOpen_) return;
  sessionReadOpen_ = false;
  setSessionReadPending(false);
  if (!sessionSaving_) setKeyringPrompt(false);
  sessionAnswered_ = loaded.answered;
  noKeyring_ = loaded.noKeyring;
  // A save made meanwhile comes after this read: its answer says more.
  storedSessionUnknown_ = !loaded.answered && !loaded.noKeyring;
  if (session_ || sessionSaving_ || sessionSaves_ != 0) {
    // A sign-in began once the window took input: it stands (its save comes after this read, in turn), and
    // one that was not kept leaves the read out of date too.
    if (loaded.answered && !sessionSaving_) setKeyringNotice(std::nullopt);
    // A sign-in for one run that left the files to an earlier session of its account: the keyring holds none.
    if (loaded.answered && session_ && (!loaded.session || loaded.session->account != session_->account))
      thisRunKeepsEarlier_ = false;
    diag("keyring: answered after a sign-in began; that sign-in stands");
    releaseHeldLinks();
    return;
  }
  if (!loaded.answered && loaded.noKeyring) {
    // No Secret Service at all: nobody is signed in through one this run, and what a run before left goes.
    setKeyringNotice(std::nullopt);
    diag("keyring: answered after the window showed: there is no Secret Service, so nobody is signed in");
    finishEarlierSignOuts();
    releaseHeldLinks();
    return;
  }
  if (!loaded.answered) {
    // Still nothing known: nobody is taken for signed out, nothing is removed, and the next launch reads
    // the session again. The sign-in window says why; a sign-in made now asks the keyring again.
    if (readPromptShown_) {
      notAnsweredAtLaunch(loaded.noAnswer);
    } else {
      diag(
          "keyring: the session could not be read at launch (the keyring did not answer); nothing is taken for "
          "signed out");
    }
    releaseHeldLinks();
    return;
  }
  setKeyringNotice(std::nullopt);
  setSession(std::move(loaded.session));
  diag(std::string("keyring: answered after the window showed, signed in: ") + (session_ ? "true" : "false"));
  finishEarlierSignOuts();
  if (!session_) {
    releaseHeldLinks();
    tryKeyringSignIn();
    return;
  }
  // As a launch that had the session at once: the snapshot's lists, then the first frame's work (the
  // split view's first paint asks for it, or the timer when there is no window).
  hydrateFromSnapshot();
  if (trips_.empty()) requestRefresh();
  firstFrameShown_ = false;
  QTimer::singleShot(std::chrono::seconds(2), this, &AppModel::afterFirstFrame);
  releaseHeldLinks();  // a magic link held meanwhile finds the person signed in
}

void AppModel::notAnsweredAtLaunch(bool noAnswer) {
  if (noAnswer) {
    setKeyringNotice(std::string(keyringNoAnswerAtLaunchSentence));
    diag("keyring: did not answer at launch once its unlock prompt showed; nothing is taken for signed out");
    return;
  }
  setKeyringNotice(std::string(keyringLockedAtLaunchSentence));
  diag(
      "keyring: stayed locked at launch (its unlock prompt was dismissed); nothing is taken for signed out, and a "
      "sign-in asks for the unlock again");
}

std::string AppModel::notRememberedSentence(NotKept why, bool earlierMayBeKept) {
  std::string because;
  switch (why) {
    case NotKept::locked:
      because = "your keyring stayed locked";
      break;
    case NotKept::missing:
      because = "there is no keyring on this computer to keep it";
      break;
    case NotKept::refused:
      because = "the keyring refused to keep it";
      break;
    case NotKept::noAnswer:
      because = "the keyring did not answer";
      break;
    case NotKept::stopped:
      because = "you stopped waiting for the keyring";
      break;
    case NotKept::notCreated:
      because = "you did not create a keyring";
      break;
  }
  if (earlierMayBeKept)
    return "This sign-in will not be remembered: " + because +
           ". Next time you are signed in only if your keyring still holds an earlier sign-in of this account.";
  return "This sign-in will not be remembered: " + because + ". You will be asked to sign in again next time.";
}

std::string AppModel::keyringPromptSentence(Keychain::Prompt prompt, bool atLaunch) {
  if (atLaunch)
    return "Unlock your keyring in the window your desktop shows, so Wendlow can tell whether you are signed in.";
  if (prompt == Keychain::Prompt::create)
    return "Choose a password for your new keyring in the window your desktop shows to finish signing in.";
  return "Unlock your keyring in the window your desktop shows to finish signing in.";
}

Keychain::PromptWatch AppModel::promptWatch(std::uint64_t ticket) {
  // Told on the keyring's thread; acted on here, while the read or save it belongs to still waits.
  QPointer<AppModel> self(this);
  Keychain::PromptWatch watch;
  watch.shown = [self, ticket](Keychain::Prompt prompt) {
    onGuiThread([self, ticket, prompt] {
      if (self) self->keyringPromptShown(ticket, prompt);
    });
  };
  // The keyring says a prompt is over as its window closes, and the window the prompt had the keyboard from may be
  // active again before this thread's turn comes: the word is kept where that activation finds it too.
  watch.gone = [self, ticket, told = promptsGone_] {
    {
      std::lock_guard lock(told->mutex);
      told->tickets.push_back(ticket);
    }
    onGuiThread([self, ticket] {
      if (self) self->followPromptGone(ticket);
    });
  };
  return watch;
}

void AppModel::keyringPromptShown(std::uint64_t ticket, Keychain::Prompt prompt) {
  if (ticket == 0) {
    readPromptShown_ = true;
    readPrompt_ = prompt;
    if (!sessionReadOpen_) return;  // answered already, or the launch still waits for it
    diag("keyring: the launch's read waits for the person to unlock the keyring");
    if (!sessionSaving_) {
      setKeyringPrompt(true);
      setKeyringNotice(keyringPromptSentence(prompt, true));
      return;
    }
    // A sign-in's save waits behind the read, so on the same person.
  } else if (!sessionSaving_ || !pendingSave_ || pendingSave_->ticket != ticket) {
    return;
  }
  // The person is asked: the sign-in waits for them, however long they take, or until they stop waiting.
  saveWait_->stop();
  saveNotice_->stop();
  setKeyringPrompt(true);
  setKeyringNotice(keyringPromptSentence(prompt, false));
  diag(prompt == Keychain::Prompt::create ? "keyring: the sign-in waits for the person to create a keyring"
                                          : "keyring: the sign-in waits for the person to unlock the keyring");
}

void AppModel::keyringPromptGone(std::uint64_t ticket) {
  if (ticket == 0) {
    readPrompt_.reset();
    if (!sessionSaving_) {
      if (sessionReadOpen_) {
        // The launch's read waits for the keyring's answer now, no longer for the person.
        setKeyringPrompt(false);
        setKeyringNotice(std::string(keyringReadingSentence));
      }
      return;
    }
  } else if (!sessionSaving_ || !pendingSave_ || pendingSave_->ticket != ticket) {
    return;
  }
  // Answered or dismissed: the keyring's answer follows; one that then shows nothing and says nothing is
  // waited for as long as any, and the sign-in window says again what it waits for.
  setKeyringPrompt(false);
  setKeyringNotice(std::string(keyringSavingSentence));
  saveWait_->start(services_.sessionSaveWait);
}

void AppModel::followPromptGone(std::uint64_t ticket) {
  {
    std::lock_guard lock(promptsGone_->mutex);
    auto& told = promptsGone_->tickets;
    auto it = std::find(told.begin(), told.end(), ticket);
    if (it == told.end()) return;  // followed already, as the window became active again
    told.erase(it);
  }
  keyringPromptGone(ticket);
}

void AppModel::windowActiveAgain() {
  // The keyring has said so before the prompt's window closed, and its word may still wait for this thread's turn
  // behind the activation: followed now, a window read anew as it takes the keyboard back says what follows the
  // prompt, never that the person should answer it.
  std::vector<std::uint64_t> told;
  {
    std::lock_guard lock(promptsGone_->mutex);
    told.swap(promptsGone_->tickets);
  }
  for (std::uint64_t ticket : told) keyringPromptGone(ticket);
}

void AppModel::stopWaitingForKeyring() {
  if (sessionSaving_) {
    diag("keyring: the person stopped waiting for the keyring");
    saveGivenUp(NotKept::stopped);
    return;
  }
  if (sessionReadPending_) {
    setSessionReadPending(false);
    diag("keyring: the person stopped waiting at launch; the sign-in window takes input meanwhile");
  }
}

void AppModel::adopt(const AuthSession& session, bool viaKeyring) {
  if (!services_.sessions) {
    enter(session, viaKeyring);
    return;
  }
  // One session at a time, and none while the launch has not heard whether one is stored.
  if (sessionSaving_ || sessionReadPending_) {
    diag("sign-in dropped: the keyring has not answered yet");
    return;
  }
  const std::uint64_t ticket = ++sessionSaves_;
  pendingSave_ = PendingSave{ticket, session, viaKeyring};
  saveOutstanding_ = true;
  setSessionSaving(true);
  if (sessionReadOpen_ && readPrompt_) {
    // Queued behind the launch's read, which waits on the person's unlock: so does this sign-in.
    setKeyringPrompt(true);
    setKeyringNotice(keyringPromptSentence(*readPrompt_, false));
  } else {
    // The keyring may show nothing for a while before it answers or asks the person: once the save has taken
    // longer than an ordinary one does, the sign-in window says what it waits for. Until then it says nothing (a
    // sentence of the launch's read goes: this sign-in answers it).
    setKeyringNotice(std::nullopt);
    saveNotice_->start(services_.saveNoticeDelay);
    saveWait_->start(services_.sessionSaveWait);
  }
  QPointer<AppModel> self(this);
  services_.sessions->save(
      session,
      [self, ticket](Keychain::Answer answer) {
        onGuiThread([self, ticket, answer] {
          if (self) self->sessionSaved(ticket, answer);
        });
      },
      promptWatch(ticket));
}

void AppModel::sessionSaved(std::uint64_t ticket, Keychain::Answer answer) {
  if (ticket != sessionSaves_) return;  // an earlier sign-in's: signed out since
  saveOutstanding_ = false;
  if (answer) storedSessionUnknown_ = false;  // the keyring holds this session now
  // The keyring took the session, so it is open now: a keyring token whose save it held back goes in.
  if (answer && services_.keyring) startOnNetworkPool([keyring = services_.keyring] { keyring->saveHeldBack(); });
  if (sessionSaving_) {
    saveWait_->stop();
    saveNotice_->stop();
    const PendingSave pending = *pendingSave_;
    pendingSave_.reset();
    setSessionSaving(false);
    setKeyringPrompt(false);
    if (answer) {
      enter(pending.session, pending.viaKeyring);
    } else {
      using Kind = Keychain::Answer::Kind;
      enterForThisRun(pending.session, pending.viaKeyring,
                      answer.kind == Kind::locked       ? NotKept::locked
                      : answer.kind == Kind::notCreated ? NotKept::notCreated
                      : answer.kind == Kind::missing    ? NotKept::missing
                      : answer.kind == Kind::noAnswer   ? NotKept::noAnswer
                                                        : NotKept::refused);
    }
    releaseHeldLinks();
    return;
  }
  // The sign-in went on for this run without this answer: a save confirmed now makes it an ordinary one.
  if (answer && thisRunOnly_) {
    thisRunOnly_ = false;
    thisRunKeepsEarlier_ = false;
    if (thisRunMark_) AtomicFile::removeNotFollowing(*thisRunMark_);
    thisRunMark_.reset();
    setAccountNotice(std::nullopt);
    diag("keyring: the session was kept after all; this sign-in is remembered");
  }
}

void AppModel::saveGivenUp(NotKept why) {
  if (!sessionSaving_ || !pendingSave_) return;
  saveWait_->stop();
  saveNotice_->stop();
  const PendingSave pending = *pendingSave_;
  pendingSave_.reset();
  setSessionSaving(false);
  setKeyringPrompt(false);
  // The vault's answer may still come (saveOutstanding_ stays): a kept session then stays kept.
  enterForThisRun(pending.session, pending.viaKeyring, why, true);
  releaseHeldLinks();
}

void AppModel::enterForThisRun(const AuthSession& session, bool viaKeyring, NotKept why, bool givenUp) {
  // On record before the account writes any file: a launch after this process ended removes them, unless
  // the keyring has kept the session after all.
  thisRunOnly_ = true;
  // The files on disk now are the same account's, of a session the keyring may still hold (its read did not
  // answer): that session signs in at the next launch, so they are not this run's to remove at quit.
  thisRunKeepsEarlier_ = storedSessionUnknown_ && snapshotAccountOnDisk() == session.account;
  thisRunMark_ = SignOutMark::forThisRun(session.account, session.token, accountFilePaths()).write();
  std::string because;
  switch (why) {
    case NotKept::locked:
      because = "the keyring stayed locked";
      break;
    case NotKept::missing:
      because = "there is no Secret Service";
      break;
    case NotKept::refused:
      because = "the keyring refused the session";
      break;
    case NotKept::noAnswer:
      because = "the keyring did not answer";
      if (givenUp) because += " within " + std::to_string(services_.sessionSaveWait.count()) + " ms";
      break;
    case NotKept::stopped:
      because = "the person stopped waiting for the keyring";
      break;
    case NotKept::notCreated:
      because = "the person did not create a keyring";
      break;
  }
  diag("sign-in for this run only: " + because +
       (thisRunKeepsEarlier_ ? "; the keyring may still hold an earlier sign-in of the account, whose files stay "
                               "until a launch hears from the keyring"
                             : "; the account's files go when the app quits") +
       (thisRunMark_ ? "" : " (no mark of it could be kept on disk)"));
  enter(session, viaKeyring);
  setAccountNotice(notRememberedSentence(why, thisRunKeepsEarlier_));
}

void AppModel::releaseHeldLinks() {
  if (auto link = std::exchange(heldLink_, std::nullopt)) consumeMagicLink(*link);
}

void AppModel::enter(const AuthSession& session, bool viaKeyring) {
  DefaultsStore& d = *services_.defaults;
  setSession(session);
  if (!thisRunOnly_) {
    thisRunKeepsEarlier_ = false;
    // The keyring keeps this session in the one place it keeps a session: no session of an earlier run is kept
    // there any more. What the launch left waiting on the keyring is finished before this account writes a file.
    if (marksWaiting_) finishEarlierSignOuts(true);
  }
  setAccountNotice(std::nullopt);
  setKeyringNotice(std::nullopt);
  setLoadError(std::nullopt);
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
  missingDetails_.clear();
  missingListsAsked_.clear();
  diag("signed in as " + session.email);
  requestRefresh();
}

void AppModel::signOut() {
  signOutStep("start");
  // The mark is on disk before anything of the sign-out happens: a process that ends at any later
  // step leaves it for the next launch, which then finds either this account still signed in (its
  // session was not removed yet) or its files to remove. It names the account by a digest only.
  // The account's writes still on their way land first (rows still queued are dropped): the mark
  // then names each file as this account leaves it, and a later launch can tell a file written since.
  setSignOutFilesLeft(std::nullopt);
  ++rowsTicket;
  rowsQueue().sync([] {});
  LaunchCache::flush();
  const SignOutMark mark = SignOutMark::of(session_ ? session_->account : std::string(), accountFilePaths());
  std::vector<SignOutMark::Refusal> markRefused;
  const std::optional<std::filesystem::path> markAt = mark.write(std::nullopt, &markRefused);
  if (!markAt)
    diag("sign-out: no mark could be kept on disk: " +
         (markRefused.empty() ? std::string("no folder for it") : "not written at " + refusalsText(markRefused)) +
         "; the account's files go before its session");
  else if (!markRefused.empty())
    diag("sign-out: the mark was not written at " + refusalsText(markRefused) + "; kept at " + markAt->string());
  signOutStep("marked");
  // A sign-in for this run only is a sign-out's to finish now: its own mark goes once this one is on disk.
  if (markAt && thisRunMark_) AtomicFile::removeNotFollowing(*thisRunMark_);
  bumpKeyringGeneration();
  cancelDetailFetches();
  std::exchange(sessionStop_, std::stop_source()).request_stop();
  if (services_.keyring) services_.keyring->dropHeldBack();
  // With no mark on disk, no launch would learn of files a process ended from here on leaves: they
  // go while the session still holds them (a launch then finds the account signed in without them).
  std::optional<std::vector<std::filesystem::path>> left;
  if (!markAt) left = removeAccountFiles(services_.documents.get());
  if (session_ && services_.serverSignOut) services_.serverSignOut(*session_);
  if (session_ && services_.speech) services_.speech->sessionEnded(*session_);
  // A session the keyring never kept has nothing there to remove (and no record is left to pile up); one
  // whose save may still land is removed after it.
  if (services_.sessions && (!thisRunOnly_ || saveOutstanding_)) services_.sessions->clear();
  thisRunOnly_ = false;
  thisRunKeepsEarlier_ = false;
  signOutStep("session removed");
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
  signOutStep("fields reset");
  if (!left) left = removeAccountFiles(services_.documents.get());
  cachedDetailsInFile_ = false;
  // The mark goes with the last file; while some stay, it names just those, as they are now (nothing
  // of this account writes them any more), so that a later launch never takes another account's file
  // written at the same path for them. Where the first mark could not be kept, this one may be.
  const std::vector<std::filesystem::path> refused = takeRefused(*left);
  bool kept = false;
  if (left->empty()) {
    if (markAt) AtomicFile::removeNotFollowing(*markAt);
    if (thisRunMark_) AtomicFile::removeNotFollowing(*thisRunMark_);
    thisRunMark_.reset();
  } else {
    const SignOutMark narrowed = mark.settledOver(*left);
    if (markAt) {
      narrowed.write(markAt);
      kept = true;  // the first mark names these files too, if it could not be narrowed
    } else {
      kept = narrowed.write().has_value();
    }
  }
  signOutStep("settled");
  diag("signed out");
  if (!left->empty()) diag(filesLeftLine("sign-out", *left, kept));
  if (!refused.empty()) diag(refusedLine("sign-out", refused));
  // The sign-in window that follows says where the files are, whether or not a later launch tries again.
  std::vector<std::filesystem::path> shown = *left;
  shown.insert(shown.end(), refused.begin(), refused.end());
  if (!shown.empty()) setSignOutFilesLeft(filesLeftNotice(shown));
}

void AppModel::quitting() {
  if (!thisRunOnly_ || !session_) return;
  // The session was never kept: nothing of its account outlives the run. The account's writes still on
  // their way land first (queued rows are dropped), then its files go. A save that may still land is
  // signed out on record; the keyring's removal is not waited for.
  // Left only with a mark on disk for the launch that hears from the keyring.
  const bool keepEarlier = std::exchange(thisRunKeepsEarlier_, false) && thisRunMark_.has_value();
  diag(keepEarlier ? "quit: the sign-in for this run ends; the account's files stay for the earlier sign-in the "
                     "keyring may hold, until a launch hears from the keyring"
                   : "quit: the sign-in for this run ends; the account's files go");
  ++rowsTicket;
  rowsQueue().sync([] {});
  LaunchCache::flush();
  if (saveOutstanding_ && services_.sessions) services_.sessions->clear();
  thisRunOnly_ = false;
  if (keepEarlier) {
    // As after a crash: the mark stays, and the launch that hears from the keyring keeps the files (and the
    // person id) when that account is signed in, and removes them otherwise.
    DefaultsStore::flushWrites();
    diag(std::string(signedOutAtQuitLine));
    return;
  }
  const std::vector<std::filesystem::path> left = removeAccountFiles(services_.documents.get());
  services_.defaults->remove("wl.account.cid");
  DefaultsStore::flushWrites();
  if (left.empty()) {
    if (thisRunMark_) AtomicFile::removeNotFollowing(*thisRunMark_);
    thisRunMark_.reset();
  } else {
    diag(filesLeftLine("quit", left, thisRunMark_.has_value()));
  }
  diag(std::string(signedOutAtQuitLine));
}

void AppModel::signOutAndDeclineKeyring() {
  DefaultsStore& d = *services_.defaults;
  d.setBool("halvorn.account.keyringHandoffDeclined", true);
  for (const char* key : {"wl.account.reauthEmail", "wl.account.reauthCid", "wl.account.cid"}) d.remove(key);
  // The person's no to the shared keyring item is on disk before the sign-out removes the session:
  // a launch after a process ended between the two would otherwise sign them in again through it.
  DefaultsStore::flushWrites();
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

void AppModel::finishEarlierSignOuts(bool atSignIn) {
  // Nobody signed in, as far as a keyring that did not answer can tell: the person may be signed in
  // still (or as another account since), so the marks wait for a launch that hears from it. Without a
  // Secret Service nothing is kept anywhere, so nobody is signed in, and the marks are finished now.
  if (!session_ && services_.sessions && !sessionAnswered_ && !noKeyring_) {
    diag("launch: the keyring did not answer; an unfinished sign-out's files, if any, wait for a later launch");
    marksWaiting_ = true;
    return;
  }
  marksWaiting_ = false;
  const std::string_view when = atSignIn ? "sign-in" : "launch";
  // A data folder kept as a link to a disk that is not there now: the files a mark names cannot be
  // told from none, so the marks wait for a launch that reaches it.
  if (!LaunchCache::url()) {
    diag(
        "launch: the app's data folder cannot be reached; an unfinished sign-out's files, if any, wait for a "
        "later launch");
    return;
  }
  const std::vector<std::filesystem::path> files = accountFilePaths();
  struct Found {
    std::optional<std::filesystem::path> place;  // none: the defaults key of earlier versions
    SignOutMark mark;
  };
  std::vector<Found> found;
  for (auto& [place, mark] : SignOutMark::readAll(files)) found.push_back({place, std::move(mark)});
  const bool fromDefaults = services_.defaults->boolean(signOutFilesPendingKey).value_or(false);
  if (fromDefaults) {
    SignOutMark mark;
    for (const auto& path : files) mark.files.push_back({path.string(), std::nullopt});
    found.push_back({std::nullopt, std::move(mark)});
  } else if (services_.defaults->contains(signOutFilesPendingKey)) {
    services_.defaults->remove(signOutFilesPendingKey);
  }
  // With nobody signed in no mark is being written: the temporaries of those cut short go, wherever
  // they lie.
  if (!session_)
    for (const auto& place : SignOutMark::places()) AtomicFile::removeTemporaries(place);
  if (found.empty()) return;
  const std::string signedIn = isSignedIn() ? SignOutMark::accountKey(session_->account) : std::string();
  bool removedDocuments = false;
  std::vector<std::filesystem::path> shown;  // what the sign-in window tells of
  for (auto& [place, mark] : found) {
    auto drop = [&] {
      if (place)
        AtomicFile::removeNotFollowing(*place);
      else
        services_.defaults->remove(signOutFilesPendingKey);
    };
    if (session_ && mark.thisRunOnly) {
      if (mark.account == signedIn) {
        // The account of that run is signed in (its session kept by the keyring after all, or an earlier one of
        // the same account): the files are the signed-in account's.
        drop();
        diag(!atSignIn && !mark.session.empty() && mark.session == SignOutMark::sessionKey(session_->token)
                 ? "launch: a sign-in for one run only was kept by the keyring after all; its files stay"
                 : std::string(when) +
                       ": the account of an earlier sign-in for one run only is signed in; its files "
                       "stay");
        continue;
      }
      // Another account is signed in: what that run wrote goes. At a launch, a file still as it was when that
      // run began is the signed-in account's (or older); at a kept sign-in, nothing is the new account's yet.
    } else if (session_) {
      if (mark.account.empty()) {
        // A mark that names no account (an earlier version's, or one that could not be read): the
        // signed-in account may have written the files since, so they stay with it (its next save
        // replaces them).
        drop();
        diag("launch: an unfinished sign-out names no account; its files stay with the signed-in one");
        continue;
      }
      if (!mark.settled && mark.account == signedIn) {
        // The process ended before the sign-out removed the session: the account is still signed in,
        // and the files are its own.
        drop();
        diag("launch: a sign-out ended before its session was removed; the account stays signed in");
        continue;
      }
    } else if (services_.documents && !removedDocuments) {
      // Nobody is signed in: the document cache can hold nothing anyone needs (a sign-out may have
      // ended before it emptied it).
      services_.documents->removeAll();
      removedDocuments = true;
    }
    if (!session_ && mark.thisRunOnly) services_.defaults->remove("wl.account.cid");
    // A file goes only while it is the one the sign-out left: one written since is another account's
    // (signed in now, or since). A mark of no known account (damaged, or an earlier version's) names
    // no file as it was: with nobody signed in, whatever is at its paths goes.
    std::vector<std::filesystem::path> left, removed, written;
    for (const auto& file : mark.files) {
      const auto now = FileIdentity::of(file.path);
      if (mark.thisRunOnly && session_ && !atSignIn && file.identity && now == file.identity) {
        written.push_back(file.path);
        continue;
      }
      // The mark says what the file was, or that none was there, unless it is of no known account.
      // A sign-in for one run only owned whatever is at the paths.
      if (!mark.thisRunOnly && (file.identity || !mark.account.empty()) && now != file.identity) {
        if (now) written.push_back(file.path);
        continue;
      }
      // The temporaries of a write cut short go with the file (or where it is gone, alone) only while
      // nobody is signed in: the signed-in account's writes may be running.
      if (!now && session_) continue;
      if (session_ ? AtomicFile::removeNotFollowing(file.path) : AtomicFile::removeWithTemporaries(file.path)) {
        if (now) removed.push_back(file.path);
      } else if (AtomicFile::leftBehind(file.path)) {
        left.push_back(file.path);
      }
    }
    const std::vector<std::filesystem::path> refused = takeRefused(left);
    if (!refused.empty()) diag(refusedLine("launch", refused));
    shown.insert(shown.end(), refused.begin(), refused.end());
    if (left.empty()) {
      drop();
      if (mark.thisRunOnly)
        diag(thisRunFinishedLine(when, removed, written));
      else if (!removed.empty() || !written.empty() || refused.empty())
        diag(finishedLine(removed, written));
      continue;
    }
    shown.insert(shown.end(), left.begin(), left.end());
    // The mark stays, narrowed to the files still there; where it cannot be rewritten the one on disk
    // (which names them too) stays as it is.
    const SignOutMark narrowed = mark.settledOver(left);
    bool kept = true;  // without a place, the defaults key stays until a mark takes its place
    if (place)
      kept = narrowed.write(place) || std::filesystem::exists(*place);
    else if (narrowed.write())
      drop();
    diag(filesLeftLine("launch", left, kept));
  }
  if (!session_ && !shown.empty()) setSignOutFilesLeft(filesLeftNotice(shown));
}

void AppModel::apply(TripsResponse response) {
  // The response is kept as received and the lists are its one copy, with ended trips rolled over.
  std::string today = GlanceFormat::dayISO(now(), services_.clock->zone());
  TripsResponse rolled = rollOver(response, today);
  std::vector<TripHint> hints = response.hints;
  setLastTripsResponse(std::move(response));
  setTripsLoaded(true);
  IdSet stale;
  for (const auto& [id, trip] : tripDetails_) stale.insert(id);
  setStaleTripDetails(std::move(stale));
  // New lists may agree with a detail that answered 404: the prefetch may try it again.
  if (rolled.trips != trips_ || rolled.past != pastTrips_ || rolled.others != others_) missingDetails_.clear();
  setTrips(std::move(rolled.trips));
  setPastTrips(std::move(rolled.past));
  setOthers(std::move(rolled.others));
  setActionItems(std::move(rolled.actionItems));
  setActionItemsByPerson(std::move(rolled.actionItemsByPerson));
  setHints(std::move(hints));
}

void AppModel::hydrateFromSnapshot() {
  if (!session_ || session_->account.empty()) return;
  // The first frame needs the lists, not the cached trip details: those are decoded from the same
  // file later, off the GUI thread (restoreCachedDetails). The file's bytes are let go of before the
  // lists are built. A file that cannot be read (an I/O error, a file cut while it is read) is as
  // none: the launch goes on with the skeleton, and the log says why.
  auto read = LaunchCache::read();
  std::size_t storedDetails = 0;
  std::optional<LaunchSnapshot> snapshot;
  if (read.status == AtomicFile::ReadStatus::ok)
    snapshot = LaunchSnapshot::decodeWithoutDetails(read.bytes, &storedDetails);
  std::string().swap(read.bytes);
  if (!snapshot || snapshot->account != session_->account) {
    if (read.status == AtomicFile::ReadStatus::unreadable || read.status == AtomicFile::ReadStatus::notAFile)
      diag("launch: the snapshot could not be read (" + read.why + "); first frame will be the skeleton");
    else
      diag("launch: no snapshot; first frame will be the skeleton");
    return;
  }
  auto upcoming = snapshot->trips ? snapshot->trips->trips.size() : 0;
  if (snapshot->trips) apply(std::move(*snapshot->trips));
  if (snapshot->today) setToday(std::move(*snapshot->today));
  if (snapshot->hub) setHub(std::move(*snapshot->hub));
  if (snapshot->me) setMe(std::move(*snapshot->me));
  if (snapshot->workspace) setWorkspace(std::move(*snapshot->workspace));
  if (snapshot->viewPrefs) setViewPrefs(std::move(*snapshot->viewPrefs));
  setTodoBadge(snapshot->todoBadge);
  setTodoCached(std::move(snapshot->todo));
  setTodoCachedAt(snapshot->todoSavedAt);
  // Emptied after the lists are in place: the cached details' age alone decides whether they are
  // fetched again.
  setStaleTripDetails({});
  // The file is read again for the details: holding its bytes meanwhile would weigh on the first frame.
  // Until they are back in the model, a save keeps the file's details (saveSnapshot).
  cachedDetailsPending_ = true;
  cachedDetailsInFile_ = true;
  snapshotAccount_ = session_->account;
  if (snapshot->trips) snapshotSavedAt_ = snapshot->savedAt;
  auto age = std::chrono::duration_cast<std::chrono::seconds>(now() - snapshot->savedAt).count();
  diag("launch: snapshot hydrated, " + std::to_string(upcoming) + " upcoming, " + std::to_string(storedDetails) +
       " trip details, " + std::to_string(age) + "s old");
}

void AppModel::afterFirstFrame() {
  if (firstFrameShown_) return;
  firstFrameShown_ = true;
  refreshStaleSnapshot();
  if (cachedDetailsPending_)
    restoreCachedDetails();  // rewrites the rows file once the details are in
  else
    writeVezuZevurRows();
}

void AppModel::refreshStaleSnapshot() {
  auto savedAt = std::exchange(snapshotSavedAt_, std::nullopt);
  // The trips on screen are the saved ones; once they are older than a trip detail may be, they are
  // brought up to date behind them. A refresh made since the launch (or a sign-out) already did.
  if (!savedAt || !session_ || session_->account != snapshotAccount_ || lastRefreshAt_) return;
  // A snapshot saved "in the future" (the clock was set back since) has no age to trust: stale too.
  const auto age = now() - *savedAt;
  if (age >= decltype(age)::zero() && age <= kFreshFor) return;
  if (age < decltype(age)::zero())
    diag("launch: snapshot saved after now (the clock was set back), refreshing behind it");
  else
    diag("launch: snapshot older than " + std::to_string(kFreshFor.count()) + "s, refreshing behind it");
  requestRefresh();
}

void AppModel::restoreCachedDetails() {
  if (!cachedDetailsPending_) return;
  cachedDetailsPending_ = false;
  if (!session_ || session_->account != snapshotAccount_) return;  // signed out or another account since
  const std::int64_t generation = keyringGeneration_;
  QPointer<AppModel> self(this);
  struct Cached {
    std::optional<LaunchSnapshot::Details> details;
    std::string why;  // the file could not be read
  };
  auto decoded = runOnNetworkPool([account = snapshotAccount_] {
    // The same account's file; a refresh may have saved a newer one meanwhile, which is as good.
    // One pass reads the account and the details; another account's details are never kept.
    Cached cached;
    auto read = LaunchCache::read();
    if (read.status != AtomicFile::ReadStatus::ok) {
      cached.why = read.why;
      return cached;
    }
    cached.details = LaunchSnapshot::decodeDetails(read.bytes);
    if (cached.details && cached.details->account != account) cached.details.reset();
    return cached;
  });
  decoded.then(this, [this, self, generation](Cached cached) {
    auto& details = cached.details;
    // A result for an account that has signed out (or was replaced) since is dropped.
    if (!self || !isCurrent(generation)) return;
    cachedDetailsInFile_ = false;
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
      diag("launch: the cached trip details could not be read" + (cached.why.empty() ? "" : " (" + cached.why + ")"));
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
  const Instant at = now();
  // The rows are read from the model here; the text is made and written off the GUI thread.
  auto rows = VezuZevurRows::rows(trips_, tripDetails_, today_, at, enUS, zone);
  const std::uint64_t ticket = ++rowsTicket;
  rowsQueue().async([ticket, rows = std::move(rows), at, zone, path = *destination] {
    if (ticket != rowsTicket.load()) return;  // a newer write, or a sign-out, came since
    // A file that earlier versions wrote at the old place moves to the default place (the first
    // write finds it; later ones find nothing there).
    VezuZevurRows::moveFromOldPlace();
    const icu::Locale locale("en_US");
    bool written = VezuZevurRows::write(VezuZevurRows::text(rows, at, locale, zone), path);
    diagFromWorker(VezuZevurRows::logLine(rows.size(), written, path));
  });
}

void AppModel::setSignOutStepHookForTesting(std::function<void(std::string_view)> hook) {
  signOutStepHook() = std::move(hook);
}

void AppModel::flushVezuZevurRows() {
  rowsQueue().sync([] {});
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
  if (!cachedDetailsInFile_ || snapshotAccount_ != s.account) {
    LaunchSnapshot::save(std::move(s));
    return;
  }
  // The file's cached details are not back in the model yet (or never will be, when the app quits
  // first): the save keeps them, beside the ones fetched since.
  LaunchCache::save([s = std::move(s)]() mutable -> std::optional<std::string> {
    keepFileDetails(s);
    try {
      return encodeJson(s);
    } catch (const EncodeError&) {
      return std::nullopt;
    }
  });
}

bool AppModel::tripDetailNeedsRefresh(const std::string& id) const {
  if (staleTripDetails_.count(id)) return true;
  auto it = tripDetailSavedAt_.find(id);
  if (it == tripDetailSavedAt_.end()) return true;
  // A detail saved "in the future" (the clock was set back since) has no age to trust.
  const auto age = now() - it->second;
  return age < decltype(age)::zero() || age > kFreshFor;
}

void AppModel::recordFailure(FailureFeature feature, const std::optional<std::string>& code,
                             std::optional<FailureRecords::ErrorIdentity> error, std::string_view event,
                             const std::optional<std::string>& accountKind, std::int64_t count, Instant now) {
  FailureRecords::shared().submit(
      FailureRecords::makeEntry(failureFeatureLabel(feature), code, error, event, accountKind, count, now));
}

}  // namespace wendlow
