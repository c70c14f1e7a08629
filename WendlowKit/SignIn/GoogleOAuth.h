#pragma once
// Google's sign-in for installed apps, the parts free of Qt and of waiting: the authorize address
// (PKCE S256), what one request to the loopback listener means, and the code exchange for the
// identity token.
//
// The browser comes back to a one-shot listener on 127.0.0.1 at a port the system picks: the
// redirect address is "http://127.0.0.1:<port>/oauth2redirect". The app layer owns the socket; a
// LoopbackCallback here decides, for each request head the socket reads, what to answer and whether
// the attempt ends. Secrets (verifier, code, tokens) never go into an error text or a page.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/SignIn/HalvornSignIn.h"

namespace wendlow {

/// A failure of Google's sign-in: one sentence for the person (a stop is SignInCancelled).
class GoogleOAuthError : public std::runtime_error, public LocalizedError {
 public:
  explicit GoogleOAuthError(std::string_view message) : std::runtime_error(std::string(message)) {}
  std::optional<std::string> errorDescription() const override { return std::string(what()); }
};

namespace GoogleOAuth {

inline constexpr std::size_t verifierBytes = 64;
inline constexpr std::size_t stateBytes = 24;
inline constexpr std::string_view callbackPath = "/oauth2redirect";
inline constexpr std::string_view scope = "openid email";
inline constexpr double exchangeTimeout = 60;
/// The longest request head the listener reads before it refuses the request.
inline constexpr std::size_t maxRequestHead = 8192;

inline constexpr std::string_view authorizeEndpointDefault = "https://accounts.google.com/o/oauth2/v2/auth";
inline constexpr std::string_view tokenEndpointDefault = "https://oauth2.googleapis.com/token";
/// Below a loopback override origin (WL_GOOGLE_ORIGIN), the endpoints sit at these paths.
inline constexpr std::string_view authorizePath = "/o/oauth2/v2/auth";
inline constexpr std::string_view tokenPath = "/token";

inline constexpr std::string_view notConfigured = "Google sign-in is not set up in this copy of Wendlow.";
inline constexpr std::string_view cannotListen =
    "Wendlow could not get ready for Google's answer on this computer. Try again.";

/// Where the flow goes and as whom.
struct Config {
  std::string clientId;  // empty: not configured
  Url authorizeEndpoint;
  Url tokenEndpoint;
};

/// The desktop client's id: digits, "-", 32 lower-case letters and digits, ".apps.googleusercontent.com".
bool isClientId(std::string_view text);

/// The build's configuration. The client id is WL_GOOGLE_CLIENT_ID when that is a client id, else
/// the compiled-in one (CMake WENDLOW_GOOGLE_CLIENT_ID; may be empty). The endpoints are Google's,
/// or both under WL_GOOGLE_ORIGIN when that names a loopback origin (local runs and tests).
Config standardConfig(const char* clientIdOverride, const char* originOverride);
Config standardConfig();

/// "http://127.0.0.1:<port>/oauth2redirect".
std::string redirectUri(std::uint16_t port);

/// The authorize address with client_id, redirect_uri, response_type, scope, state, prompt,
/// code_challenge and code_challenge_method, in this order.
Url authorizeURL(const Config& config, std::string_view redirect, std::string_view state, std::string_view challenge);

/// What the listener answers one request with, and how the attempt ends when it does.
struct ListenerStep {
  int status = 400;
  std::string_view reason;  // the status line's phrase
  std::string_view page;    // a fixed page: never anything taken from the request
  std::optional<HalvornSignIn::CallbackEnd> end;
};

/// The request line of a request head: method and target; none when it is not
/// "<METHOD> <target> HTTP/1.0|1.1" with a target starting with "/".
struct RequestLine {
  std::string method;
  std::string target;
};
std::optional<RequestLine> parseRequestLine(std::string_view head);

/// One attempt's side of the listener. Only "GET /oauth2redirect?…" with the listener's own address
/// in its Host line and carrying the attempt's state (first "state" item, exact) ends it: with a
/// non-empty "code" (refused, ending with `noCode`, when it is not UTF-8); cancelled for
/// "access_denied"; otherwise with `noCode`. Other paths (a browser's favicon request), other methods, malformed
/// requests and foreign states are answered and change nothing; after the end every request is
/// answered "gone".
class LoopbackCallback {
 public:
  /// `port`: the listener's own; a request whose Host line is not "127.0.0.1:<port>" is refused.
  LoopbackCallback(std::string state, std::uint16_t port) : state_(std::move(state)), port_(port) {}
  /// One whose attempt has already ended: for requests that outlived their attempt.
  static LoopbackCallback finished(std::uint16_t port) {
    LoopbackCallback c({}, port);
    c.ended_ = true;
    return c;
  }
  ListenerStep handle(std::string_view requestHead);
  bool ended() const { return ended_; }

 private:
  std::string state_;
  std::uint16_t port_ = 0;
  bool ended_ = false;
};

/// The whole HTTP/1.1 answer the listener writes for a step (it closes the connection after).
std::string responseText(const ListenerStep& step);

/// The identity token of a token-endpoint reply; throws GoogleOAuthError(exchangeFailed) for a
/// status outside 200–299, a body that is not a JSON object, or no text under "id_token".
std::string idTokenOf(long status, std::string_view body);

/// POSTs the code with the verifier, form-encoded, to the token endpoint (60 s) and returns the
/// identity token. A transport failure (no answer) is thrown as the transport's error.
std::string exchangeCode(const Config& config, std::string_view redirect, std::string_view code,
                         std::string_view verifier, std::stop_token stop = {});

}  // namespace GoogleOAuth
}  // namespace wendlow
