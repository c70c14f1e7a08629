#pragma once
// The sign-ins through the maker's account that do not start from a stored keyring item: the
// browser sign-in (authorization code with PKCE S256, back through "wendlow://auth") and the
// pieces shared with Google's browser sign-in. Everything here is free of Qt and of waiting: the
// window drives an attempt, this file says what its values are and what each callback means.
//
// Secrets (verifier, code, tokens) never go into an error text or a log line from here.

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow {

/// A person's stop: the window shows nothing and records nothing for it.
struct SignInCancelled {};

namespace HalvornSignIn {

inline constexpr std::string_view appId = "wendlow";
inline constexpr std::string_view callbackUrl = "wendlow://auth";
inline constexpr std::size_t verifierBytes = 64;
inline constexpr std::size_t stateBytes = 24;
inline constexpr std::string_view platform = "linux";
inline constexpr double postTimeout = 30;

inline constexpr std::string_view couldNotOpenBrowser = "Could not open your browser.";
inline constexpr std::string_view unreachable =
    "Could not reach your Halvorn account. Check the connection and try again.";
inline constexpr std::string_view noSignIn =
    "Your Halvorn account answered without a sign-in for this app. Try again, or use the emailed code.";
inline constexpr std::string_view notFinished =
    "Your Halvorn account did not finish the sign-in. Try again, or use the emailed code.";
inline constexpr std::string_view noRandom =
    "Wendlow could not get secure random numbers from this computer, so it did not start the sign-in.";

/// Fills the buffer with random bytes; false when the source failed.
using RandomSource = std::function<bool(unsigned char* bytes, std::size_t count)>;
/// The kernel's generator (getrandom), checked.
bool systemRandom(unsigned char* bytes, std::size_t count);

/// Standard base64 with "+" as "-", "/" as "_" and no "=".
std::string base64Url(std::string_view bytes);
/// Decodes base64url with or without "=" padding; none for anything else.
std::optional<std::string> decodeBase64Url(std::string_view text);

/// `count` random bytes, base64url. Throws HalvornSignInError(noRandom) when the source fails:
/// a sign-in never goes ahead on weak values.
std::string randomToken(std::size_t count, const RandomSource& random = systemRandom);
/// The S256 challenge of a verifier: base64url of the SHA-256 of its UTF-8 bytes.
std::string codeChallenge(std::string_view verifier);

/// <account origin>/native/authorize?app=…&callback=…&state=…&code_challenge=…&code_challenge_method=S256
Url authorizeURL(const Url& accountOrigin, std::string_view state, std::string_view challenge);

/// The device label sent with token requests: the host name, or "Linux" when it has none.
std::string deviceLabel();

/// The first value of the query item `name`, percent-decoded (a "+" stays "+"); none when missing or
/// without "=".
std::optional<std::string> queryItem(const Url& url, std::string_view name);

/// How a browser attempt ends.
struct CallbackCode {
  std::string code;
};
struct CallbackMessage {
  std::string message;
};
using CallbackEnd = std::variant<CallbackCode, SignInCancelled, CallbackMessage>;

/// What a callback did.
struct Routed {
  bool taken = false;                    // the URL was the sign-in's: never pass it on as an app link
  std::optional<std::uint64_t> attempt;  // the attempt it ended, when it ended one
  std::optional<CallbackEnd> end;        // how that attempt ends
};

/// At most one browser attempt waits for its callback. The owner keeps what to resume per attempt
/// id; this class only decides which attempt a callback (or a cancel) ends and how.
class CallbackRouter {
 public:
  /// Which URLs are the router's: true when the URL belongs to it.
  using Matcher = std::function<bool(const Url&)>;
  explicit CallbackRouter(Matcher matcher) : matcher_(std::move(matcher)) {}

  /// Starts waiting for `state`; the id of the new attempt, and the id of the attempt it replaced
  /// (which ends cancelled), if one was waiting.
  std::pair<std::uint64_t, std::optional<std::uint64_t>> begin(std::string state);
  /// Ends the waiting attempt (cancelled); its id, or none when nothing waited.
  std::optional<std::uint64_t> cancel();
  /// Ends the attempt `id` if it is the one waiting (a browser that could not be opened).
  bool drop(std::uint64_t id);
  /// Offers one URL. A URL of the router with the waiting attempt's state (first "state" item,
  /// exact) ends it: with a non-empty "code", cancelled for no code or "access_denied", else a
  /// message. Anything else that is the router's is swallowed and changes nothing.
  Routed handle(std::string_view link);
  bool waiting() const { return pending_.has_value(); }

 private:
  struct Pending {
    std::uint64_t id;
    std::string state;
  };
  Matcher matcher_;
  std::optional<Pending> pending_;
  std::uint64_t next_ = 1;
};

/// Scheme "wendlow" and host "auth", both in any letter case.
bool isAccountCallback(const Url& url);

/// POST <account origin><path> with a JSON body, no Authorization, 30 s. Throws
/// HalvornSignInError(unreachable) when no answer came; a reply that is not a JSON object reads as
/// an empty object, whatever the status.
boost::json::object post(const Url& accountOrigin, std::string_view path, const boost::json::object& body,
                         std::stop_token stop = {});

/// The keyring token of a "/native/token" reply; throws HalvornSignInError with the reply's
/// "error" text, or `noSignIn`.
std::string keyringTokenOf(const boost::json::object& reply);

/// The code exchange: POST "/native/token" and read the keyring token.
std::string exchange(const Url& accountOrigin, std::string_view code, std::string_view verifier,
                     std::stop_token stop = {});

}  // namespace HalvornSignIn

namespace GoogleOAuth {

inline constexpr std::string_view noCode = "Google did not return a sign-in code. Try again.";
inline constexpr std::string_view exchangeFailed = "Google token exchange failed.";
inline constexpr std::string_view couldNotOpenBrowser = "Could not open your browser for Google sign-in.";

/// key=value pairs joined with "&", every value percent-encoded (nothing but unreserved characters
/// left as they are), keys as given.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace GoogleOAuth
}  // namespace wendlow
