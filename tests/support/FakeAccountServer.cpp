#include "support/FakeAccountServer.h"

#include <openssl/sha.h>

#include <cstring>

#include "WendlowKit/SignIn/HalvornSignIn.h"
#include "support/SoftwareAuthenticator.h"

namespace wendlow::test {

namespace json = boost::json;

std::string claimsToken(const json::object& claims) { return claimsTokenFromText(json::serialize(claims)); }

// Emits unpadded base64url six bits at a time, reading only the lowest `count` bits of the
// accumulator. For "ab", 0x61 gives 'Y' and keeps 2 bits, and 0x62 gives 'W' and keeps 4 bits.
// Those 4 bits are shifted up by 2 to give 'I', so the result is "YWI.TESTSIG".
std::string claimsTokenFromText(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      out.push_back(alphabet[(bits >> (count - 6)) & 63]);
      count -= 6;
    }
  }
  if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 63]);
  return out + ".TESTSIG";
}

namespace {

// Takes the text after the 7-character "Bearer " prefix. A missing header or any other scheme
// gives nullopt, which refusal() treats as a wrong token.
std::optional<std::string> bearer(const RecordedRequest& r) {
  auto h = r.header("Authorization");
  if (!h || h->rfind("Bearer ", 0) != 0) return std::nullopt;
  return h->substr(7);
}

json::object tokenClaims(const AccountServerBehaviour& b, std::string_view kind, double exp) {
  json::object claims{{"email", b.email}, {"exp", exp}, {"kind", kind}};
  // With omitCid the claims carry only email, exp and kind.
  if (!b.omitCid) claims["cid"] = b.cid;
  return claims;
}

// The common refusals of the native calls; none when the call goes on.
std::optional<Reply> refusal(const AccountServerBehaviour& b, const RecordedRequest& r) {
  // A set status wins over a refusal, and a refusal wins over a wrong bearer token. Whichever
  // refusal is chosen waits the same delay as a success would.
  std::optional<Reply> reply;
  if (b.status)
    reply = Reply::json("{}", *b.status);
  else if (b.refusal)
    reply = Reply::json(json::serialize(json::object{{"reason", *b.refusal}}), 401);
  else if (bearer(r) != b.keyringToken)
    reply = Reply::json(R"({"reason":"unknown"})", 401);
  if (reply) reply->delay = b.delay;
  return reply;
}

// An authorize page: the redirect back to the app, or 400 for a request that is not complete.
Reply redirectOr400(const std::string& location, const char* refusal) {
  // An empty location means the authorize check turned the request down.
  return location.empty() ? Reply::error(400, refusal) : Reply::redirect(location);
}

}  // namespace

FakeAccountServer::FakeAccountServer(FakeServer& server, AccountServerBehaviour behaviour)
    : behaviour_(std::move(behaviour)) {
  // Each handler is wrapped by guarded(), so the destructor can wait for calls under way and later
  // calls get 404.
  const auto route = [&](const char* method, const char* path, FakeServer::Handler handler) {
    server.route(method, path, guarded(std::move(handler)));
  };
  route("POST", "/native/web-handoff", [this](const RecordedRequest& r) {
    // Copying once per call keeps a concurrent update() from mixing old and new fields in one
    // reply.
    AccountServerBehaviour b = this->behaviour();
    if (auto refused = refusal(b, r)) return *refused;
    Reply reply = Reply::json(json::serialize(
        json::object{{"sso_token", claimsToken(tokenClaims(b, "sso", 4102444800))}, {"email", b.email}}));
    reply.delay = b.delay;
    return reply;
  });
  route("POST", "/native/handoff", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    if (auto refused = refusal(b, r)) return *refused;
    json::object body{{"account_token", claimsToken(tokenClaims(b, "account", b.tokenExp))}, {"email", b.email}};
    // exp and same_person are added to the body only when the behaviour sets them.
    if (b.exp) body["exp"] = *b.exp;
    if (b.samePerson) body["same_person"] = *b.samePerson;
    Reply reply = Reply::json(json::serialize(body));
    reply.delay = b.delay;
    return reply;
  });
  route("GET", "/api/account", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    auto token = bearer(r);
    // This route ignores delay, status and refusal. It accepts any bearer token containing
    // ".TESTSIG", but only with the exact query "slices=emails".
    if (!token || token->find(".TESTSIG") == std::string::npos || r.query != "slices=emails")
      return Reply::error(401, "unauthorized");
    json::array emails;
    for (const std::string& e : b.verified) emails.push_back(json::object{{"email", e}, {"verified_at", "2025-01-01"}});
    return Reply::json(json::serialize(json::object{{"emails", emails}}));
  });
  route("GET", "/native/authorize", [this](const RecordedRequest& r) {
    return redirectOr400(authorizeRedirect(r.query), "That sign-in request is not complete.");
  });
  route("POST", "/native/token", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    // A scripted tokenReply is returned without reading the body or spending any code.
    if (b.tokenReply) return Reply::json(*b.tokenReply);
    boost::system::error_code ec;
    json::value body = json::parse(r.body, ec);
    if (ec || !body.is_object()) return Reply::json(R"({"error":"That request was not readable."})", 400);
    const json::object& o = body.as_object();
    // A missing or non-string field reads as an empty string, which then fails the checks below.
    auto text = [&](const char* key) -> std::string {
      const json::value* v = o.if_contains(key);
      return v && v->is_string() ? std::string(v->as_string()) : std::string();
    };
    std::string challenge;
    {
      // The code is erased before the verifier is checked, so a wrong verifier also spends it and
      // a retry gets "not valid any more".
      std::lock_guard lock(mutex_);
      auto it = challenges_.find(text("code"));
      if (it != challenges_.end()) {
        challenge = it->second;
        challenges_.erase(it);  // one use only
      }
    }
    if (challenge.empty() || text("app") != "wendlow")
      return Reply::json(R"({"error":"That sign-in code is not valid any more."})", 400);
    // The verifier must hash to the challenge stored at authorize time.
    if (HalvornSignIn::codeChallenge(text("code_verifier")) != challenge)
      return Reply::json(R"({"error":"That sign-in could not be verified."})", 400);
    return Reply::json(json::serialize(json::object{{"keyring_token", b.keyringToken}}));
  });
  route("POST", "/native/passkey/options", [this](const RecordedRequest&) {
    // The top-level id names the entry in passkeyChallenges_, and the inner challenge is the one
    // the assertion must echo.
    std::string top = "ch-" + HalvornSignIn::randomToken(16);
    std::string challenge = HalvornSignIn::randomToken(32) + "=";  // sent padded; either form must decode
    {
      std::lock_guard lock(mutex_);
      passkeyChallenges_[top] = challenge;
    }
    return Reply::json(json::serialize(
        json::object{{"challenge", top}, {"options", json::object{{"rpId", passkeyRpId}, {"challenge", challenge}}}}));
  });
  route("POST", "/native/passkey/token", [this](const RecordedRequest& r) {
    auto refuse = [](const char* why) { return Reply::json(json::serialize(json::object{{"error", why}}), 400); };
    boost::system::error_code ec;
    json::value body = json::parse(r.body, ec);
    if (ec || !body.is_object()) return refuse("That request was not readable.");
    auto text = [](const json::value* v, std::string_view key) -> std::string {
      const json::value* f = v && v->is_object() ? v->as_object().if_contains(key) : nullptr;
      return f && f->is_string() ? std::string(f->as_string()) : std::string();
    };
    // Text that does not decode becomes an empty string, so later comparisons fail instead of
    // throwing.
    auto bytes = [](const std::string& t) { return HalvornSignIn::decodeBase64Url(t).value_or(""); };
    // The assertion fields sit at response.response in the body.
    const json::value* credential = body.as_object().if_contains("response");
    const json::value* assertion =
        credential && credential->is_object() ? credential->as_object().if_contains("response") : nullptr;
    std::string expected, pem;
    {
      // The challenge is spent even when a later check refuses the assertion.
      std::lock_guard lock(mutex_);
      auto it = passkeyChallenges_.find(text(&body, "challenge"));
      if (it != passkeyChallenges_.end()) {
        expected = it->second;
        passkeyChallenges_.erase(it);
      }
      // Keys are looked up by the decoded rawId, matching how registerPasskey stores them.
      auto key = passkeys_.find(bytes(text(credential, "rawId")));
      if (key != passkeys_.end()) pem = key->second;
    }
    if (expected.empty()) return refuse("That passkey challenge is not valid any more.");
    // id and rawId must be the same text.
    if (pem.empty() || text(credential, "id") != text(credential, "rawId")) return refuse("Unknown passkey.");
    std::string clientData = bytes(text(assertion, "clientDataJSON"));
    std::string authData = bytes(text(assertion, "authenticatorData"));
    json::value client = json::parse(clientData, ec);
    while (!expected.empty() && expected.back() == '=') expected.pop_back();
    if (ec || text(&client, "type") != "webauthn.get" || text(&client, "challenge") != expected)
      return refuse("That passkey answered another request.");
    if (text(&client, "origin") != std::string("https://") + passkeyRpId)
      return refuse("That passkey answered for another origin.");
    unsigned char rpHash[SHA256_DIGEST_LENGTH];
    // Following the WebAuthn authenticator data layout, the first 32 bytes must be SHA-256 of the
    // relying party id and bit 0 of byte 32 is user presence. 37 bytes is the minimum: the hash, a
    // flags byte and a 4-byte counter.
    SHA256(reinterpret_cast<const unsigned char*>(passkeyRpId), std::strlen(passkeyRpId), rpHash);
    if (authData.size() < 37 || authData.compare(0, 32, reinterpret_cast<const char*>(rpHash), 32) != 0 ||
        !(authData[32] & 1))
      return refuse("That passkey belongs to another site.");
    // A bad signature gets both a message and the code "bad_signature", unlike the other refusals
    // here.
    if (!verifyAssertion(pem, authData, clientData, bytes(text(assertion, "signature"))))
      return Reply::json(R"({"message":"That passkey's signature did not check out.","error":"bad_signature"})", 400);
    return Reply::json(json::serialize(json::object{{"keyring_token", this->behaviour().keyringToken}}));
  });
  route("GET", "/o/oauth2/v2/auth", [this](const RecordedRequest& r) {
    return redirectOr400(googleAuthorizeRedirect(r.query), "invalid_request");
  });
  route("POST", "/token", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    // A scripted googleTokenReply skips every check, and no identity token is recorded.
    if (b.googleTokenReply) return Reply::json(*b.googleTokenReply);
    // The form body is read as a query string with HalvornSignIn::queryItem.
    Url form;
    form.query = r.body;
    auto item = [&](const char* name) { return HalvornSignIn::queryItem(form, name).value_or(""); };
    if (r.header("Content-Type").value_or("") != "application/x-www-form-urlencoded" ||
        item("grant_type") != "authorization_code" || item("client_id") != b.googleClientId)
      return Reply::json(R"({"error":"invalid_request"})", 400);
    std::optional<GoogleGrant> grant;
    {
      std::lock_guard lock(mutex_);
      auto it = googleCodes_.find(item("code"));
      if (it != googleCodes_.end()) {
        grant = it->second;
        googleCodes_.erase(it);  // one use only
      }
    }
    // The redirect_uri must match exactly the one stored at authorize time.
    if (!grant || grant->redirect != item("redirect_uri") ||
        HalvornSignIn::codeChallenge(item("code_verifier")) != grant->challenge)
      return Reply::json(R"({"error":"invalid_grant"})", 400);
    // The identity token has no exp claim. Its audience is the current client id.
    std::string idToken = claimsToken(json::object{{"iss", "https://accounts.google.test"},
                                                   {"aud", b.googleClientId},
                                                   {"email", b.email},
                                                   {"email_verified", true}});
    {
      std::lock_guard lock(mutex_);
      // It is recorded so that "auth/sso" accepts only identity tokens issued by this server.
      googleIdTokens_.insert(idToken);
    }
    return Reply::json(json::serialize(json::object{
        {"access_token", "ya-fake"}, {"id_token", idToken}, {"token_type", "Bearer"}, {"expires_in", 3599}}));
  });
  // Both app API routes are registered only if appApiSession is set at construction. Changing it
  // later through update() has no effect.
  if (behaviour_.appApiSession)
    route("POST", "/wendlow/api/v1/auth/sso", [this](const RecordedRequest& r) {
      AccountServerBehaviour b = this->behaviour();
      boost::system::error_code ec;
      json::value body = json::parse(r.body, ec);
      auto text = [&](const char* key) -> std::string {
        const json::value* v = !ec && body.is_object() ? body.as_object().if_contains(key) : nullptr;
        return v && v->is_string() ? std::string(v->as_string()) : std::string();
      };
      bool issued;
      {
        std::lock_guard lock(mutex_);
        issued = googleIdTokens_.count(text("token")) > 0;
      }
      // An unknown token or provider gets 401 before googleNotLinked is consulted.
      if (text("provider") != "google" || !issued) return Reply::error(401, "invalid_token");
      if (b.googleNotLinked) return Reply::error(400, "not_linked");
      return Reply::json(
          json::serialize(json::object{{"token", sessionToken}, {"email", b.email}, {"account", "acc-sample"}}));
    });
  if (behaviour_.appApiSession)
    route("POST", "/wendlow/api/v1/auth/halvorn", [this](const RecordedRequest& r) {
      AccountServerBehaviour b = this->behaviour();
      boost::system::error_code ec;
      json::value body = json::parse(r.body, ec);
      const json::value* sso = !ec && body.is_object() ? body.as_object().if_contains("sso_token") : nullptr;
      // Any non-empty string is accepted as sso_token. It is not matched against tokens issued
      // here.
      if (!sso || !sso->is_string() || sso->as_string().empty()) return Reply::error(400, "No sign-in token.");
      return Reply::json(
          json::serialize(json::object{{"token", sessionToken}, {"email", b.email}, {"account", "acc-sample"}}));
    });
}

FakeAccountServer::~FakeAccountServer() {
  // Clearing open first makes new calls answer 404. The wait then lasts until every running
  // handler has left. Calls is shared with the handlers, so it outlives this object while the
  // server keeps the routes.
  std::unique_lock lock(calls_->mutex);
  calls_->open = false;
  calls_->idle.wait(lock, [this] { return calls_->running == 0; });
}

FakeServer::Handler FakeAccountServer::guarded(FakeServer::Handler handler) {
  return [calls = calls_, handler = std::move(handler)](const RecordedRequest& r) {
    {
      std::lock_guard lock(calls->mutex);
      // A closed server answers 404 without running the handler or counting the call.
      if (!calls->open) return Reply::error(404, "not found");
      ++calls->running;
    }
    // The guard lowers the count and wakes the destructor however the handler exits, including by
    // an exception.
    struct Leave {
      Calls& calls;
      ~Leave() {
        std::lock_guard lock(calls.mutex);
        --calls.running;
        calls.idle.notify_all();
      }
    } leave{*calls};
    return handler(r);
  };
}

std::string FakeAccountServer::authorizeRedirect(const std::string& query) {
  Url url;
  url.query = query;
  auto item = [&](const char* name) { return HalvornSignIn::queryItem(url, name).value_or(""); };
  // A S256 challenge must be 43 characters, the unpadded base64url length of a 32-byte hash: 32 ×
  // 8 / 6 rounded up. A request without state or callback is refused as well.
  if (item("app") != "wendlow" || item("code_challenge_method") != "S256" || item("code_challenge").size() != 43 ||
      item("state").empty() || item("callback").empty())
    return {};
  std::lock_guard lock(mutex_);
  // issued_ is shared with the Google flow, so codes from both flows never repeat.
  std::string code = "onetime-" + std::to_string(++issued_);
  challenges_[code] = item("code_challenge");
  // state is percent-encoded, while the code goes in as it stands.
  return item("callback") + "?state=" + percentEncodeQuery(item("state")) + "&code=" + code;
}

std::string FakeAccountServer::googleAuthorizeRedirect(const std::string& query) {
  AccountServerBehaviour b = behaviour();
  Url url;
  url.query = query;
  auto item = [&](const char* name) { return HalvornSignIn::queryItem(url, name).value_or(""); };
  std::optional<Url> redirect = Url::parse(item("redirect_uri"));
  // Besides the client id, scope and S256 challenge, the redirect address must be plain http to a
  // loopback host with the path "/oauth2redirect".
  if (item("client_id") != b.googleClientId || item("response_type") != "code" || item("scope") != "openid email" ||
      item("code_challenge_method") != "S256" || item("code_challenge").size() != 43 || item("state").empty() ||
      !redirect || redirect->schemeLower() != "http" || !isLoopbackHost(redirect->host) ||
      redirect->path != "/oauth2redirect")
    return {};
  std::string back = item("redirect_uri") + "?state=" + percentEncodeQuery(item("state"));
  // With googleError set, the redirect carries the error and no code is stored, so no token can be
  // traded afterwards.
  if (b.googleError) return back + "&error=" + percentEncodeQuery(*b.googleError);
  std::lock_guard lock(mutex_);
  std::string code = "4/g-onetime-" + std::to_string(++issued_);
  googleCodes_[code] = GoogleGrant{item("code_challenge"), item("redirect_uri")};
  // The recorded grant ties the code to its challenge and redirect address for the "/token" check.
  return back + "&code=" + percentEncodeQuery(code) + "&scope=email%20openid";
}

void FakeAccountServer::registerPasskey(const std::string& credentialId, const std::string& publicKeyPem) {
  std::lock_guard lock(mutex_);
  // Registering the same credential id again replaces its key.
  passkeys_[credentialId] = publicKeyPem;
}

void FakeAccountServer::update(const std::function<void(AccountServerBehaviour&)>& change) {
  std::lock_guard lock(mutex_);
  // change runs while mutex_ is held, so it must not call behaviour() or update(), which lock the
  // same non-recursive mutex.
  change(behaviour_);
}

AccountServerBehaviour FakeAccountServer::behaviour() const {
  std::lock_guard lock(mutex_);
  // A copy is returned, so callers read one consistent snapshot even while update() runs.
  return behaviour_;
}

}  // namespace wendlow::test
