#pragma once
// The signed-in session across launches: one keychain item (service "com.halvornstudios.wendlow",
// account "session") holding the JSON {"token","email","account"} of the AuthSession. The
// person id (`cid`) never leaves the device's memory. Calls block; run them off the GUI thread.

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
  };

  static Loaded load(Keychain& keychain = Keychain::system());
  /// Replaces the stored session; false when it could not be written, in which case the
  /// session stored earlier stays.
  static bool save(const AuthSession& session, Keychain& keychain = Keychain::system());
  /// Deletes the stored session; true when none is left (a locked keyring that keeps the item answers false).
  static bool clear(Keychain& keychain = Keychain::system());

  /// Signs the session with `token` out for good. When the keyring cannot delete the item now
  /// (locked, refused), `defaults` remembers a digest of the token: load(defaults, …) never returns
  /// that session again and deletes it once the keyring answers. True when the item is gone now.
  static bool signOut(const std::string& token, DefaultsStore& defaults, Keychain& keychain = Keychain::system());
  /// load() that honours a sign-out the keyring could not carry out earlier.
  static Loaded load(DefaultsStore& defaults, Keychain& keychain = Keychain::system());
  /// The defaults key of a pending sign-out (a SHA-256 digest of the token, never the token).
  static constexpr std::string_view pendingSignOutKey = "wl.account.pendingSignOut";
};

}  // namespace wendlow
