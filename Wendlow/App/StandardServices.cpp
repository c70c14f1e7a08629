#include "Wendlow/Core/AppServices.h"

#include "Wendlow/App/PasskeyWiring.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "VUZavoVid/Dialog.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/SignIn/KeyringServices.h"
#include "Wendlow/Theme/KitQuestion.h"
#include "Wendlow/Window/MacSignInView.h"
#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/API/SessionStore.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Documents/WLDocumentCache.h"
#include "WendlowKit/Platform/SerialQueue.h"
#include "WendlowKit/SignIn/SignInRules.h"

#ifdef WENDLOW_TEST_AUTHENTICATOR
#include <csignal>
#include <cstdlib>

#include "Wendlow/Core/AppModel.h"
#endif

namespace wendlow {
namespace {

// The keychain's saves and deletes, in order, off the GUI thread. Its calls wait on the keyring, which may
// not answer before the bus's time-out: a quit leaves them, never waits for them.
SerialQueue& keychainQueue() {
  static SerialQueue* q = new SerialQueue("keychain", SerialQueue::Waits::outside);
  return *q;
}

// Why the keyring did not carry out a change, for the log.
std::string becauseOf(Keychain::Answer answer) {
  switch (answer.kind) {
    case Keychain::Answer::Kind::done:
      return "";
    case Keychain::Answer::Kind::locked:
      return "the keyring is locked";
    case Keychain::Answer::Kind::noAnswer:
      return "the keyring did not answer";
    case Keychain::Answer::Kind::refused:
      return "the keyring refused it";
    case Keychain::Answer::Kind::missing:
      return "there is no keyring";
    case Keychain::Answer::Kind::notCreated:
      return "no keyring was created";
  }
  return "";
}

// The keychain session. Reads, saves and deletes run in order on a queue of their own, off the GUI
// thread. A sign-out is recorded on disk before the keyring is asked to delete the session, and the
// record goes once the keyring has: a process that ends meanwhile, or a keyring that is locked or does
// not answer, leaves the session signed out, never adopted again and removed once the keyring answers.
class KeychainSessionVault final : public SessionVault, public std::enable_shared_from_this<KeychainSessionVault> {
 public:
  std::optional<AuthSession> load() override { return load({}); }
  std::optional<AuthSession> load(const Keychain::PromptWatch& watch) {
    auto loaded = SessionStore::load(DefaultsStore::standard(), Keychain::system(), watch);
    answered_ = loaded.status != SessionStore::Status::unavailable;
    noKeyring_ = loaded.noService;
    noAnswer_ = loaded.noAnswer;
    if (!answered_)
      diag(noKeyring_ ? "keyring: there is no Secret Service" : "keyring: the keychain could not be read");
    // A save made while this read waited knows the newer session: the read does not take its place.
    if (loaded.session) remember(loaded.session->token, false);
    return loaded.session;
  }
  bool answered() const override { return answered_; }
  bool noKeyring() const override { return noKeyring_; }
  void loadThen(std::function<void(Loaded)> done, Keychain::PromptWatch watch) override {
    keychainQueue().async([self = shared_from_this(), done = std::move(done), watch = std::move(watch)] {
      auto session = self->load(watch);
      done({std::move(session), self->answered_, self->noKeyring_, self->noAnswer_});
    });
  }
  void save(const AuthSession& session, std::function<void(Answer)> done, Keychain::PromptWatch watch) override {
    remember(session.token);
    // A confirmed save takes back an earlier sign-out of the same token (a server may hand it out again),
    // never one made while it ran.
    const std::uint64_t clearsBefore = clears_.load();
    keychainQueue().async(
        [self = shared_from_this(), session, done = std::move(done), watch = std::move(watch), clearsBefore] {
          Answer answer = SessionStore::save(session, DefaultsStore::standard(), Keychain::system(), watch,
                                             [&] { return self->clears_.load() != clearsBefore; });
          if (!answer) diag("keyring: the session could not be saved: " + becauseOf(answer));
          done(answer);
        });
  }
  void clear() override {
    ++clears_;  // before the record: a save that takes back sign-outs checks it under the record's lock
    std::optional<std::string> token;
    {
      std::lock_guard lk(mutex_);
      token.swap(token_);
    }
    if (token) {
      SessionStore::markSignedOut(*token, DefaultsStore::standard());
      DefaultsStore::flushWrites();
    }
    keychainQueue().async([token] {
      Answer answer = token ? SessionStore::signOut(*token, DefaultsStore::standard()) : SessionStore::clear();
      if (answer) return;
      if (answer.kind == Answer::Kind::locked)
        diag(
            "keyring: the session could not be removed now (the keyring is locked); it will be once the keyring is "
            "unlocked");
      else
        diag("keyring: the session could not be removed now (" + becauseOf(answer) +
             "); it stays signed out, and goes once the keyring answers");
    });
  }

 private:
  void remember(const std::string& token, bool replace = true) {
    std::lock_guard lk(mutex_);
    if (replace || !token_) token_ = token;
  }
  std::mutex mutex_;
  std::optional<std::string> token_;   // the session this vault loaded or saved last
  std::atomic<bool> answered_ = true;  // the last load's
  std::atomic<bool> noKeyring_ = false;
  std::atomic<bool> noAnswer_ = false;  // the last load's
  std::atomic<std::uint64_t> clears_ = 0;
};

class AuthSignalTokens final : public RejectedTokens {
 public:
  bool isRejected(const std::string& token) const override { return WLAuthSignal::isRejected(token); }
};

/// The document cache leaves at sign-out in two steps: the rename on the calling (GUI) thread empties
/// it at once, so a sign-in straight after starts a fresh cache that the late removal never touches;
/// the files go on a pool thread. Folders an earlier run left aside go when the app starts.
class DocumentCacheFiles final : public AccountFiles {
 public:
  DocumentCacheFiles() {
    startOnNetworkPool([] { WLDocumentCache::removeSetAside(); });
  }
  void removeAll() override {
    if (WLDocumentCache::setAside()) startOnNetworkPool([] { WLDocumentCache::removeSetAside(); });
  }
};

}  // namespace

AppServices AppServices::standard() {
#ifdef WENDLOW_TEST_AUTHENTICATOR
  // Test builds only: the process ends itself as kill -9 would at the sign-out step that
  // WL_TEST_SIGNOUT_KILL_AT names, so that end-to-end runs can see what the next launch makes of it.
  // It ends once the keyring has carried out what it was handed, so that from "session removed" on the
  // session is gone (a kill before the keyring's answer finds it still there, as one before that step).
  if (const char* step = std::getenv("WL_TEST_SIGNOUT_KILL_AT"); step && *step)
    AppModel::setSignOutStepHookForTesting([at = std::string(step)](std::string_view reached) {
      if (reached != at) return;
      keychainQueue().sync([] {});
      std::raise(SIGKILL);
    });
#endif
  AppServices s;
#ifdef WENDLOW_TEST_AUTHENTICATOR
  // Test builds only: how long a sign-in waits for the keyring to keep its session, so that end-to-end
  // runs against a keyring that does not answer need not wait the full time.
  if (const char* wait = std::getenv("WL_TEST_SESSION_SAVE_WAIT_MS"); wait && *wait)
    s.sessionSaveWait = std::chrono::milliseconds(std::strtol(wait, nullptr, 10));
#endif
  s.sessions = std::make_shared<KeychainSessionVault>();
  s.rejected = std::make_shared<AuthSignalTokens>();
  s.documents = std::make_shared<DocumentCacheFiles>();
  s.keyring = makeKeyringSignIn();
  s.speech = makeSpeechAccount();
  s.defaults = &DefaultsStore::standard();
  s.clock = &SystemClock::shared();
  s.serverSignOut = [](const AuthSession& session) {
    WLClient client(ServiceOrigins::apiBase(), session.token);
    startOnNetwork([client] { client.signOut(); });
  };
  s.confirmMagicLink = [](const std::string& email, std::function<void(bool)> answer) {
    // The kit's question over the app's main window once it is shown, in its appearance, on top of it and
    // active; the question waits without an event loop of its own. Return does not sign anyone in: only
    // "Sign In" goes on. The address shows whole, left to right, whatever the sentence around it.
    vuzavovid::VQDialogContent question;
    question.title = QString::fromStdString(SignInRules::magicLinkQuestion(email));
    question.message = "A sign-in link was opened. Continue only if you asked for it.";
    question.confirm = "Sign In";
    question.cancel = "Cancel";
    question.cautious = true;
    KitQuestion::askOverMainWindow(question, [answer = std::move(answer)](const vuzavovid::VQDialogResult& result) {
      answer(result.kind() == vuzavovid::VQDialogResult::Kind::confirmed);
    });
  };
  s.signInAwaitingEmail = [] { return MacSignInView::awaitedCodeEmail(); };
  s.passkeys = standardPasskeys();
  return s;
}

}  // namespace wendlow
