#pragma once
// Passkey sign-in with the maker's account: the account server's options, an assertion from an
// authenticator, and the token call. The authenticator is an interface: this build has no
// implementation that talks to a security key, so the standard one says it is not available;
// tests use a software authenticator. Everything here blocks: run it off the GUI thread.

#include <boost/json/object.hpp>

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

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

/// The person stopped the authenticator (no message, nothing recorded).
struct PasskeyCancelled {};

class PasskeyAuthenticator {
 public:
  virtual ~PasskeyAuthenticator() = default;
  /// An assertion for `rpId` over `challenge` (raw bytes); throws PasskeyCancelled, or any other
  /// error for a failure. `origin` is what the client data names as the page's origin.
  virtual PasskeyAssertion getAssertion(const std::string& rpId, const std::string& challenge,
                                        const std::string& origin, std::stop_token stop) = 0;
  /// False when this authenticator cannot run on this computer at all.
  virtual bool available() const = 0;
};

/// The authenticator of this build: none that reaches a security key yet.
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

/// Options, assertion, token call: the keyring token. Throws HalvornSignInError with one of the
/// sentences above (or the reply's "message" / "error"), or SignInCancelled. An authenticator's
/// own failure goes to `log` as "passkey: " and its description (never the assertion).
std::string keyringToken(const Url& accountOrigin, PasskeyAuthenticator& authenticator,
                         const std::function<void(const std::string&)>& log, std::stop_token stop = {});

}  // namespace HalvornPasskey
}  // namespace wendlow
