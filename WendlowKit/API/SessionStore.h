#pragma once
// The signed-in session across launches: one keychain item (service "com.halvornstudios.wendlow",
// account "session") holding the JSON {"token","email","account"} of the AuthSession. The
// person id (`cid`) never leaves the device's memory. Calls block; run them off the GUI thread.

#include <functional>
#include <optional>
#include <string_view>

#include <string>

#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {

class SessionStore {
 public:
  SessionStore() = delete;

  static constexpr std::string_view service = "com.halvornstudios.wendlow";
  static constexpr std::string_view account = "session";

  enum class Status {
    found,        // `session` holds the stored session
    absent,       // nothing stored, or stored data that is not a session (left in place)
    unavailable,  // the keychain could not answer (locked, no Secret Service): not "signed out"
  };
  struct Loaded {
    Status status = Status::absent;
    std::optional<AuthSession> session;  // without `cid`
    bool noService = false;              // unavailable because there is no Secret Service at all
    bool noAnswer = false;               // unavailable because the keyring did not answer
  };

  static Loaded load(Keychain& keychain = Keychain::system(), const Keychain::PromptWatch& watch = {});
  /// Replaces the stored session; when it could not be written, the session stored earlier stays.
  static Keychain::Answer save(const AuthSession& session, Keychain& keychain = Keychain::system(),
                               const Keychain::PromptWatch& watch = {});
  /// save() that also takes back a sign-out recorded for the same token (a server may hand out a token
  /// again): once the keyring has confirmed the save, load(defaults, …) returns the session again. A
  /// sign-out recorded while the save ran is not taken back: `signedOutSince` tells (asked under the lock
  /// that markSignedOut takes, so a caller that notes its sign-out before recording it is never missed).
  static Keychain::Answer save(const AuthSession& session, DefaultsStore& defaults, Keychain& keychain,
                               const Keychain::PromptWatch& watch, const std::function<bool()>& signedOutSince);
  /// Deletes the stored session; done when none is left (a locked keyring that keeps the item is not).
  static Keychain::Answer clear(Keychain& keychain = Keychain::system());

  /// Records in `defaults` that the session with `token` is signed out for good, before the keyring is
  /// asked to delete it: load(defaults, …) never returns that session again and deletes it once the
  /// keyring answers. The caller makes the record durable (DefaultsStore::flushWrites) before it goes on.
  static void markSignedOut(const std::string& token, DefaultsStore& defaults);
  /// Deletes the session with `token` and drops its record once the keyring has confirmed it; while the
  /// keyring cannot (locked, no answer, refused), the record stays (and is made if it was not).
  static Keychain::Answer signOut(const std::string& token, DefaultsStore& defaults,
                                  Keychain& keychain = Keychain::system());
  /// load() that honours a sign-out the keyring could not carry out earlier.
  static Loaded load(DefaultsStore& defaults, Keychain& keychain = Keychain::system(),
                     const Keychain::PromptWatch& watch = {});
  /// The defaults key of the signed-out sessions the keyring may still hold: SHA-256 digests of their
  /// tokens (never a token), separated by spaces.
  static constexpr std::string_view pendingSignOutKey = "wl.account.pendingSignOut";
};

}  // namespace wendlow
