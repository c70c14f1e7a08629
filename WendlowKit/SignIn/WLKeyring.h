#pragma once
// The keyring: one secret item that the maker's apps share, holding the token the account server
// issued when the person signed in to the maker's account. This app reads it to sign in without
// asking anything, saves it after a browser or passkey sign-in, and deletes it only when the
// account server refuses the very token that this app sent.
//
// The silent sign-in runs in two steps so that its caller can race the second one against a
// deadline: `prepare` applies the rules that say whether to try at all (it reads the item and the
// user defaults), `handOff` asks the account server and the app API (network). Both block: call
// them off the GUI thread. Tokens are remembered by their fingerprint only, and never logged.

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Model/Account.h"

namespace wendlow {

class DefaultsStore;
class KeyringItem;

/// The error of the maker-account sign-ins: one sentence for the person.
class HalvornSignInError : public std::runtime_error, public LocalizedError {
 public:
  explicit HalvornSignInError(const std::string& message) : std::runtime_error(message) {}
  std::optional<std::string> errorDescription() const override { return std::string(what()); }
};

namespace WLKeyring {

inline constexpr std::string_view service = "app.halvorn.keyring";
inline constexpr std::string_view account = "keyring";
inline constexpr std::string_view itemLabel = "Halvorn account";
/// Every token the account server issues begins with these four characters.
inline constexpr std::string_view tokenPrefix = "hvk_";

inline constexpr std::string_view declinedKey = "halvorn.account.keyringHandoffDeclined";
inline constexpr std::string_view mismatchKey = "wl.account.keyringMismatch";
inline constexpr std::string_view backoffKey = "wl.account.keyringBackoff";
inline constexpr std::string_view healKey = "wl.account.lastKeyringHeal";

/// The back-off window of an attempt stamp.
inline constexpr std::chrono::seconds backOff{600};
/// A stamp further than this in the future is ignored (a clock set back must not lock anyone out).
inline constexpr std::chrono::seconds futureTolerance{600};
inline constexpr double handoffTimeout = 4;
inline constexpr double webHandoffTimeout = 20;
inline constexpr std::string_view webHandoffRefused =
    "Your Halvorn account signed in, but Wendlow could not open its session. Try again in a moment.";

using Log = std::function<void(const std::string&)>;

/// The shared item in the desktop's Secret Service.
KeyringItem& sharedItem();

/// The first 8 bytes of the token's SHA-256, as 16 lower-case hexadecimal characters.
std::string fingerprint(std::string_view token);
/// The item's token; none when there is no item, it cannot be read, or it holds no keyring token.
std::optional<std::string> read(KeyringItem& item);
/// Saves a keyring token (text without the prefix is ignored); the outcome goes to the log only. It
/// never asks the person: a token the keyring did not take (locked, none yet) is held back in memory
/// for `saveHeldBack`, and a later save takes its place.
void save(KeyringItem& item, std::string_view token, const Log& log);
/// Once the keyring is open (the person unlocked it for the session): saves the token held back by the
/// last save, once; nothing when none is held.
void saveHeldBack(KeyringItem& item, const Log& log);
/// Whether a hand-off on behalf of this session may use the keyring.
bool handoffAllowed(const AuthSession& session, const DefaultsStore& defaults);

/// "<value>@<seconds since 1970>", the seconds as the shortest text that reads back the same.
std::string attemptStamp(std::string_view value, Instant at);
/// True while the stamp under `key` is for `value` and less than 600 seconds old.
bool isBackedOff(const DefaultsStore& defaults, std::string_view key, std::string_view value, Instant now);
void noteAttempt(DefaultsStore& defaults, std::string_view key, std::string_view value, Instant now);

enum class Outcome { signedIn, mismatch, undecided, refused, failed, skipped };
const char* name(Outcome outcome);

/// The outcome of one keyring sign-in.
struct Result {
  Outcome outcome = Outcome::skipped;
  std::optional<AuthSession> session;  // signedIn
  std::string fp;                      // the attempt key: mismatch, undecided, failed
  std::string keyring;                 // refused: the token that was sent
  std::string reason;                  // refused: the server's reason
};

/// A sign-in the rules let go ahead: the token and who is remembered.
struct Attempt {
  std::string keyringToken;
  std::string fp;  // fingerprint + "|" + person key
  std::optional<std::string> rememberedCid;
  std::optional<std::string> rememberedEmail;
  bool remembered = false;
};

/// What the sign-in works with.
struct Env {
  KeyringItem* item = nullptr;
  DefaultsStore* defaults = nullptr;
  const Clock* clock = nullptr;
  Url accountOrigin;
  Url apiBase;
  /// The product's web origin (scheme and host, no trailing "/"), sent to the web hand-off.
  std::string webOrigin;
  Log log;
};

/// The rules, in order; `skipped` when one says not to try now, else the attempt.
std::variant<Result, Attempt> prepare(const Env& env, const std::optional<std::string>& rememberedEmail,
                                      const std::optional<std::string>& rememberedCid);
/// The hand-off: web hand-off, person checks, then the app API's session. A stop request cancels
/// the request in flight; the result of a stopped hand-off is `failed` and nothing is logged.
Result handOff(const Env& env, const Attempt& attempt, std::stop_token stop = {}, double timeout = handoffTimeout);
/// Writes what must be remembered about an outcome to the user defaults.
void remember(const Env& env, const Result& result);

/// The web hand-off that ends a browser or passkey sign-in: no person checks, no defaults, never
/// deletes the item. Throws the request's or the app API's error, or HalvornSignInError.
AuthSession webHandoff(const Env& env, std::string_view keyringToken, std::stop_token stop = {});

}  // namespace WLKeyring
}  // namespace wendlow
