#pragma once
// Passkey sign-in with the maker's account: the account server's options, an assertion from an
// authenticator, and the token call. The authenticator is an interface: the app gives one that talks
// to FIDO2 security keys (SecurityKey.h); without it the kit's own says it is not available; tests
// use a software authenticator. Everything here blocks: run it off the GUI thread.

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Url.h"

namespace wendlow {

/// The signed answer of an authenticator, raw bytes.
struct PasskeyAssertion {
  std::string credentialId;
  std::string clientDataJSON;
  std::string authenticatorData;
  std::string signature;
  std::string userHandle;  // may be empty
};

/// What the account server asks the authenticator to sign.
struct PasskeyRequest {
  std::string rpId;
  std::string challenge;  // raw bytes
  std::string origin;     // what the client data names as the page's origin
  /// Raw credential ids the server allows; empty: any passkey of the relying party.
  std::vector<std::string> allowCredentials;
  bool userVerificationRequired = false;
};

/// The person stopped the authenticator (no message, nothing recorded).
struct PasskeyCancelled {};

/// A failure the person can act on: `sentence` is shown as it stands, what() goes to the log.
class PasskeyFailure : public std::runtime_error {
 public:
  PasskeyFailure(std::string_view sentence, const std::string& description)
      : std::runtime_error(description), sentence(sentence) {}
  std::string sentence;
};

class PasskeyAuthenticator {
 public:
  virtual ~PasskeyAuthenticator() = default;
  /// An assertion for the request; throws PasskeyCancelled, PasskeyFailure, or any other error for
  /// a failure. A stop request ends a wait at the authenticator as a cancel.
  virtual PasskeyAssertion getAssertion(const PasskeyRequest& request, std::stop_token stop) = 0;
  /// False when this authenticator cannot run on this computer at all.
  virtual bool available() const = 0;
};

/// The kit's own authenticator, for builds without the security-key layer: it is not available.
std::shared_ptr<PasskeyAuthenticator> standardAuthenticator();

namespace HalvornPasskey {

inline constexpr std::string_view couldNotStart = "Could not start the passkey sign-in. Try again.";
inline constexpr std::string_view didNotSignIn =
    "The passkey did not sign in. Try again, or continue with Halvorn in your browser.";
inline constexpr std::string_view notAccepted = "Your Halvorn account did not accept that passkey.";
inline constexpr std::string_view unavailable =
    "Passkeys need a security key, and this build of Wendlow cannot use one yet. Continue with Halvorn in your "
    "browser, or use the emailed code.";

/// The token call's body for an assertion: every byte field base64url without "="; "userHandle"
/// only when the user id is not empty.
boost::json::object tokenBody(const std::string& challengeText, const PasskeyAssertion& assertion);

/// The relying party an options reply may name: the account origin's host itself, or a parent
/// domain of it that is not a public suffix (the rule a browser applies to a page's rpId). Letter case
/// does not matter; the answer is the lower-case form. An IP address counts only as the host itself
/// (a loopback account server). Nothing for anything else: another site, a public suffix, a name
/// with a trailing dot or an empty label, or anything but letters, digits, "-" and dots.
std::optional<std::string> ownRelyingParty(std::string_view rpId, const Url& accountOrigin);

/// Options, assertion, token call: the keyring token. Throws HalvornSignInError with one of the
/// sentences above (or the reply's "message" / "error", or an authenticator's PasskeyFailure
/// sentence), or SignInCancelled. An authenticator's own failure goes to `log` as "passkey: " and its
/// description (never the assertion). The options may narrow the request: "allowCredentials" (objects
/// with a base64url "id"; those of another "type" than "public-key" are skipped) and
/// "userVerification" ("required" asks the authenticator to verify the person). An "rpId" that is not
/// ownRelyingParty() of `accountOrigin` fails the start before the authenticator is asked.
std::string keyringToken(const Url& accountOrigin, PasskeyAuthenticator& authenticator,
                         const std::function<void(const std::string&)>& log, std::stop_token stop = {});

}  // namespace HalvornPasskey
}  // namespace wendlow
