#pragma once
// The account server's native endpoints on a FakeServer: the web hand-off ("native/web-handoff"),
// the speech hand-off ("native/handoff") and the verified address list ("/api/account"), with
// delays and refusals that a test may change at any time.
//
//   test::FakeServer server;
//   test::FakeAccountServer hub(server);                 // accepts hub.behaviour().keyringToken
//   hub.update([](test::AccountServerBehaviour& b) { b.refusal = "revoked"; });  // 401 from now on

#include <boost/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/FakeServer.h"

namespace wendlow::test {

/// A token shaped like the account server's: base64url of the claims as JSON, then ".TESTSIG".
std::string claimsToken(const boost::json::object& claims);
/// The same for claims given as JSON text, as they stand.
std::string claimsTokenFromText(std::string_view claimsJson);

struct AccountServerBehaviour {
  std::string keyringToken = "hvk_sample-keyring";  // the keyring token the hub accepts
  std::string cid = "cid_Sample0001";               // the person id in the tokens it issues
  std::string email = "traveler@example.com";       // the address in its replies
  std::chrono::milliseconds delay{0};               // before every native reply
  std::optional<std::string> refusal;               // 401 {"reason": refusal} for every native call
  std::optional<int> status;                        // answer every native call with this status and {}
  bool omitCid = false;                             // issue tokens without a "cid" claim
  std::optional<bool> samePerson;                   // "same_person" of the speech hand-off
  std::optional<double> exp;                        // "exp" of the speech hand-off reply; none: left out
  double tokenExp = 4102444800;                     // the "exp" claim inside the account token
  std::vector<std::string> verified = {"traveler@example.com"};
  /// Also answer the app API's "auth/halvorn" with a session for the issued single-sign-on token.
  bool appApiSession = true;
  /// The browser sign-in's "/native/token" answers with this object instead of checking the code.
  std::optional<std::string> tokenReply;
  /// Google: the client id the authorize page and the token endpoint accept.
  std::string googleClientId = "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
  /// Google's authorize page redirects with this "error" instead of a code ("access_denied": the
  /// person said no).
  std::optional<std::string> googleError;
  /// Google's "/token" answers with this object instead of checking the code.
  std::optional<std::string> googleTokenReply;
  /// The app API's "auth/sso" answers 400 "not_linked" for Google's identity tokens.
  bool googleNotLinked = false;
};

class FakeAccountServer {
 public:
  explicit FakeAccountServer(FakeServer& server, AccountServerBehaviour behaviour = {});
  /// Its routes stay on the server: from now on they answer 404, once the calls under way have ended.
  ~FakeAccountServer();
  FakeAccountServer(const FakeAccountServer&) = delete;
  FakeAccountServer& operator=(const FakeAccountServer&) = delete;
  void update(const std::function<void(AccountServerBehaviour&)>& change);
  AccountServerBehaviour behaviour() const;

  /// The session the app API opens for the issued single-sign-on token.
  static constexpr const char* sessionToken = "fake-session-token";

  /// "/native/authorize" as a browser would see it: the redirect to the callback with the state and
  /// a one-time code, for a well-formed request (an S256 challenge and a state); 400 otherwise.
  /// "/native/token" trades that code once, with the verifier of its challenge, for the keyring token.
  std::string authorizeRedirect(const std::string& query);

  /// "/native/passkey/options" issues a challenge for the relying party `passkeyRpId`;
  /// "/native/passkey/token" checks the assertion against the key registered here (its signature,
  /// the relying party's hash, the client data's type and challenge) and issues the keyring token.
  void registerPasskey(const std::string& credentialId, const std::string& publicKeyPem);

  /// Google's endpoints, at the paths the app uses below a loopback origin: "/o/oauth2/v2/auth"
  /// redirects a well-formed request (this client id, a loopback redirect address, S256) to its
  /// redirect address with the state and a one-time code; "/token" trades that code once, for the
  /// same client id, redirect address and the verifier of its challenge, for an identity token.
  /// The app API's "auth/sso" takes the identity tokens issued here (with appApiSession).
  std::string googleAuthorizeRedirect(const std::string& query);
  /// The account server's own host, as the app only serves the relying party of its account site.
  static constexpr const char* passkeyRpId = "127.0.0.1";

 private:
  // The routes' calls into this object: counted, so that it goes only when none runs.
  struct Calls {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool open = true;
  };
  FakeServer::Handler guarded(FakeServer::Handler handler);

  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  mutable std::mutex mutex_;
  AccountServerBehaviour behaviour_;
  std::map<std::string, std::string> challenges_;         // one-time code -> challenge
  std::map<std::string, std::string> passkeyChallenges_;  // top-level challenge -> assertion challenge
  std::map<std::string, std::string> passkeys_;           // credential id (raw) -> public key PEM
  struct GoogleGrant {
    std::string challenge, redirect;
  };
  std::map<std::string, GoogleGrant> googleCodes_;  // one-time code -> what it was issued for
  std::set<std::string> googleIdTokens_;            // identity tokens issued
  int issued_ = 0;
};

}  // namespace wendlow::test
