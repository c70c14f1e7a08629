#pragma once
// The services AppModel talks to, behind small interfaces so that tests can stand in for them and so
// that subsystems built later plug in without changing the model. Each has a stand-in for this build.

#include <QtCore/qglobal.h>
#include <QFuture>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/Keychain.h"
#include "WendlowKit/SignIn/Passkey.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow {

/// The keychain item holding the session.
class SessionVault {
 public:
  /// What a read found.
  struct Loaded {
    std::optional<AuthSession> session;
    /// False when the store could not answer (a locked keyring, no Secret Service): its none then says
    /// nothing about whether anyone is signed in.
    bool answered = true;
    /// Not answered because the desktop has no Secret Service at all: no session is kept anywhere, so nobody
    /// is signed in through it this run.
    bool noKeyring = false;
    /// Not answered because the keyring did not answer at all (its daemon stopped or stuck, or gone from the bus
    /// while its prompt showed): not a keyring that stayed locked.
    bool noAnswer = false;
  };
  using Answer = Keychain::Answer;

  virtual ~SessionVault() = default;
  /// The stored session, or none when the item is missing, unreadable or undecodable. Blocks.
  virtual std::optional<AuthSession> load() = 0;
  /// Whether the last load() heard from the store.
  virtual bool answered() const { return true; }
  /// Whether the last load() found no store at all (no Secret Service on the desktop).
  virtual bool noKeyring() const { return false; }
  /// Reads the session as load() does, in turn with the vault's saves and removals; `done` gets what it
  /// found, once, on any thread (here: at once, on the calling one). `watch` is told, on any thread, of
  /// a prompt of the desktop's that the read waits on.
  virtual void loadThen(std::function<void(Loaded)> done, Keychain::PromptWatch watch = {}) {
    (void)watch;
    auto session = load();
    done({std::move(session), answered(), noKeyring()});
  }
  /// Stores `session`; `done` gets the store's answer once, on any thread, and may never get one from a
  /// store that hangs. `watch` is told, on any thread, of a prompt of the desktop's that the save waits on
  /// (an unlock, a new keyring). A confirmed save of a session signed out earlier takes back its sign-out.
  virtual void save(const AuthSession& session, std::function<void(Answer)> done, Keychain::PromptWatch watch = {}) = 0;
  /// Removes the session loaded or saved last. What it decides is on disk before this returns, so that a
  /// process that ends before the store has carried it out leaves the session signed out all the same.
  virtual void clear() = 0;
};

/// The set of tokens that drew a 401 from the app API since launch.
class RejectedTokens {
 public:
  virtual ~RejectedTokens() = default;
  virtual bool isRejected(const std::string& token) const = 0;
};

/// Cleans up account data that other subsystems keep on disk (the document cache).
class AccountFiles {
 public:
  virtual ~AccountFiles() = default;
  virtual void removeAll() = 0;
};

/// The silent sign-in from the shared keyring item of the maker's apps, in two steps so that the
/// model can race the network step against its deadline on the GUI thread.
class KeyringSignIn {
 public:
  using Outcome = WLKeyring::Outcome;
  using Result = WLKeyring::Result;
  using Attempt = WLKeyring::Attempt;
  virtual ~KeyringSignIn() = default;
  /// The rules that say whether to try now, with the remembered e-mail and person id; reads the
  /// keyring item, so it runs off the GUI thread. `skipped` or the attempt to hand off.
  virtual std::variant<Result, Attempt> prepare(std::optional<std::string> rememberedEmail,
                                                std::optional<std::string> rememberedCid) = 0;
  /// The hand-off (network, off the GUI thread). Never throws: every failure is an outcome. A stop
  /// request cancels the request in flight.
  virtual Result handOff(const Attempt& attempt, std::stop_token stop) = 0;
  /// Records an outcome for the keyring's own hold-off rules (GUI thread).
  virtual void remember(const Result& result) = 0;
  /// The keyring has just kept a session, so it is open: a keyring token whose save it held back
  /// (a browser or passkey sign-in's, while it was locked) is saved now. Blocks on D-Bus: off the GUI thread.
  virtual void saveHeldBack() {}
  /// The person signed out: a keyring token held back for the account they leave is dropped, never saved for
  /// whoever signs in next (GUI thread; takes no D-Bus call).
  virtual void dropHeldBack() {}
};

/// The account token of the maker's shared account for the current session, held in memory only.
class SpeechAccount {
 public:
  virtual ~SpeechAccount() = default;
  /// The held token when it belongs to `session` and stays valid for more than a minute; else none.
  virtual std::optional<std::string> token(const AuthSession& session) = 0;
  /// The running fetch for `session`, or a new one; none when no fetch may run. The future
  /// finishes once the fetch ended, whatever its outcome.
  virtual std::optional<QFuture<void>> fetch(const AuthSession& session, const std::optional<std::string>& cid) = 0;
  /// The session ended (signed out): no fetch starts for it, and a token that arrives for it is
  /// thrown away.
  virtual void sessionEnded(const AuthSession& session) = 0;
};

/// The environment of one AppModel.
struct AppServices {
  std::shared_ptr<SessionVault> sessions;
  std::shared_ptr<RejectedTokens> rejected;
  std::shared_ptr<AccountFiles> documents;
  std::shared_ptr<KeyringSignIn> keyring;
  std::shared_ptr<SpeechAccount> speech;
  /// How long a speech-token request waits for a fetch.
  std::chrono::milliseconds speechWait{3000};
  /// How long the keyring sign-in waits for its hand-off before it gives up.
  std::chrono::milliseconds keyringDeadline{4000};
  /// How long it waits for its look-up of the shared item (which a keyring that does not answer holds until the
  /// bus gives up) before it tries no more this time.
  std::chrono::milliseconds keyringLookUpWait{4000};
  /// How long the launch waits for the stored session before the window shows without it (the rest
  /// of the launch budget is the window's); the session follows when the keyring answers later.
  std::chrono::milliseconds launchSessionWait{600};
  /// How long a sign-in waits for its session to be stored before it is given up as not kept.
  std::chrono::milliseconds sessionSaveWait{10000};
  /// How long a sign-in's save goes on before the sign-in window says that it waits on the keyring (an ordinary
  /// save is over well within it, and is never shown), as the launch's read does.
  std::chrono::milliseconds saveNoticeDelay{600};
  /// Tells the server that a session ends (its outcome is ignored).
  std::function<void(const AuthSession&)> serverSignOut;
  DefaultsStore* defaults = nullptr;
  const Clock* clock = nullptr;
  /// The app API base; none: the service's own (compiled in, or its loopback test override).
  std::optional<Url> apiBase;
  /// Asks the person whether to sign in as this e-mail address from a link (as the question shows it: a domain
  /// label that mixes scripts in its ASCII form), without waiting for the answer: `answer` is called once, later,
  /// with true to go ahead.
  std::function<void(const std::string& email, std::function<void(bool)> answer)> confirmMagicLink;
  /// The address the sign-in window waits for a magic link for, if any.
  std::function<std::optional<std::string>()> signInAwaitingEmail;
  /// What "Sign in with a passkey" asks; none: the kit's own, which says it is not available.
  std::shared_ptr<PasskeyAuthenticator> passkeys;

  /// The services of this build: the standard defaults, the system clock, and stand-ins where a
  /// subsystem is not built yet (a vault that keeps nothing: there is no plain-text fallback).
  static AppServices standard();
};

}  // namespace wendlow
