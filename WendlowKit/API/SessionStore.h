#pragma once
// The signed-in session across launches: one keychain item (service "com.halvornstudios.wendlow",
// account "session") holding the JSON {"token","email","account"} of the AuthSession. The
// person id (`cid`) never leaves the device's memory. Calls block; run them off the GUI thread.

#include <optional>
#include <string_view>

#include "WendlowKit/Model/Account.h"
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
  /// Deletes the stored session; true when none is left.
  static bool clear(Keychain& keychain = Keychain::system());
};

}  // namespace wendlow
