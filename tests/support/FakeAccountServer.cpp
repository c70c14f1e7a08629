#include "support/FakeAccountServer.h"

#include "WendlowKit/SignIn/HalvornSignIn.h"

namespace wendlow::test {

namespace json = boost::json;

std::string claimsToken(const json::object& claims) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string bytes = json::serialize(claims), out;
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

std::optional<std::string> bearer(const RecordedRequest& r) {
  auto h = r.header("Authorization");
  if (!h || h->rfind("Bearer ", 0) != 0) return std::nullopt;
  return h->substr(7);
}

json::object tokenClaims(const AccountServerBehaviour& b, std::string_view kind, double exp) {
  json::object claims{{"email", b.email}, {"exp", exp}, {"kind", kind}};
  if (!b.omitCid) claims["cid"] = b.cid;
  return claims;
}

// The common refusals of the native calls; none when the call goes on.
std::optional<Reply> refusal(const AccountServerBehaviour& b, const RecordedRequest& r) {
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

}  // namespace

FakeAccountServer::FakeAccountServer(FakeServer& server, AccountServerBehaviour behaviour)
    : behaviour_(std::move(behaviour)) {
  server.route("POST", "/native/web-handoff", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    if (auto refused = refusal(b, r)) return *refused;
    Reply reply = Reply::json(json::serialize(
        json::object{{"sso_token", claimsToken(tokenClaims(b, "sso", 4102444800))}, {"email", b.email}}));
    reply.delay = b.delay;
    return reply;
  });
  server.route("POST", "/native/handoff", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    if (auto refused = refusal(b, r)) return *refused;
    json::object body{{"account_token", claimsToken(tokenClaims(b, "account", b.tokenExp))}, {"email", b.email}};
    if (b.exp) body["exp"] = *b.exp;
    if (b.samePerson) body["same_person"] = *b.samePerson;
    Reply reply = Reply::json(json::serialize(body));
    reply.delay = b.delay;
    return reply;
  });
  server.route("GET", "/api/account", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    auto token = bearer(r);
    if (!token || token->find(".TESTSIG") == std::string::npos || r.query != "slices=emails")
      return Reply::error(401, "unauthorized");
    json::array emails;
    for (const std::string& e : b.verified) emails.push_back(json::object{{"email", e}, {"verified_at", "2025-01-01"}});
    return Reply::json(json::serialize(json::object{{"emails", emails}}));
  });
  server.route("GET", "/native/authorize", [this](const RecordedRequest& r) {
    std::string location = authorizeRedirect(r.query);
    if (location.empty()) return Reply::error(400, "That sign-in request is not complete.");
    return Reply::redirect(location);
  });
  server.route("POST", "/native/token", [this](const RecordedRequest& r) {
    AccountServerBehaviour b = this->behaviour();
    if (b.tokenReply) return Reply::json(*b.tokenReply);
    boost::system::error_code ec;
    json::value body = json::parse(r.body, ec);
    if (ec || !body.is_object()) return Reply::json(R"({"error":"That request was not readable."})", 400);
    const json::object& o = body.as_object();
    auto text = [&](const char* key) -> std::string {
      const json::value* v = o.if_contains(key);
      return v && v->is_string() ? std::string(v->as_string()) : std::string();
    };
    std::string challenge;
    {
      std::lock_guard lock(mutex_);
      auto it = challenges_.find(text("code"));
      if (it != challenges_.end()) {
        challenge = it->second;
        challenges_.erase(it);  // one use only
      }
    }
    if (challenge.empty() || text("app") != "wendlow")
      return Reply::json(R"({"error":"That sign-in code is not valid any more."})", 400);
    if (HalvornSignIn::codeChallenge(text("code_verifier")) != challenge)
      return Reply::json(R"({"error":"That sign-in could not be verified."})", 400);
    return Reply::json(json::serialize(json::object{{"keyring_token", b.keyringToken}}));
  });
  if (behaviour_.appApiSession)
    server.route("POST", "/wendlow/api/v1/auth/halvorn", [this](const RecordedRequest& r) {
      AccountServerBehaviour b = this->behaviour();
      boost::system::error_code ec;
      json::value body = json::parse(r.body, ec);
      const json::value* sso = !ec && body.is_object() ? body.as_object().if_contains("sso_token") : nullptr;
      if (!sso || !sso->is_string() || sso->as_string().empty()) return Reply::error(400, "No sign-in token.");
      return Reply::json(
          json::serialize(json::object{{"token", sessionToken}, {"email", b.email}, {"account", "acc-sample"}}));
    });
}

std::string FakeAccountServer::authorizeRedirect(const std::string& query) {
  Url url;
  url.query = query;
  auto item = [&](const char* name) { return HalvornSignIn::queryItem(url, name).value_or(""); };
  if (item("app") != "wendlow" || item("code_challenge_method") != "S256" || item("code_challenge").size() != 43 ||
      item("state").empty() || item("callback").empty())
    return {};
  std::lock_guard lock(mutex_);
  std::string code = "onetime-" + std::to_string(++issued_);
  challenges_[code] = item("code_challenge");
  return item("callback") + "?state=" + percentEncodeQuery(item("state")) + "&code=" + code;
}

void FakeAccountServer::update(const std::function<void(AccountServerBehaviour&)>& change) {
  std::lock_guard lock(mutex_);
  change(behaviour_);
}

AccountServerBehaviour FakeAccountServer::behaviour() const {
  std::lock_guard lock(mutex_);
  return behaviour_;
}

}  // namespace wendlow::test
