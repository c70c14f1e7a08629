/*
 * Trades the keyring token for a speech account token. `deviceLabel` builds the label sent with
 * the request from the machine-info file, then the host name. `handoff` posts that label, the app
 * and any earlier-person fields to "native/handoff" and turns the status and reason into a settled
 * or retry-later outcome. A returned token is accepted only when the hub's verdict, combined with
 * a local one (person id or reply address), or failing that the verified-address list, ties it to
 * the session's person. It must also carry an expiry more than `expiryMargin` ahead.
 */
#include "WendlowKit/SignIn/SpeechHandoff.h"

#include <boost/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/Platform/OutsideFile.h"
#include "WendlowKit/SignIn/HalvornPerson.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow::SpeechHandoff {

namespace json = boost::json;
using HalvornPerson::Verdict;

namespace {

// Replies larger than 1 MiB are cut off by the transport.
constexpr std::size_t maxReplyBytes = 1u << 20;

// Yields none for a null object, a missing key or a non-numeric value, so callers can chain a
// second source.
std::optional<double> number(const json::object* o, std::string_view key) {
  if (!o) return std::nullopt;
  const json::value* v = o->if_contains(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->to_number<double>();
}

// One value of a shell-style assignment file: quotes removed, backslash escapes resolved.
std::string unquote(std::string_view v) {
  // Single-quoted values come back verbatim with no escape handling. Otherwise a backslash is
  // dropped and the next character kept: "a\"b" inside double quotes gives a"b. A lone trailing
  // backslash stays.
  v = text::trimWhitespace(v);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
  bool quoted = v.size() >= 2 && v.front() == '"' && v.back() == '"';
  if (quoted) v = v.substr(1, v.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out.push_back(v[i]);
  }
  return out;
}

}  // namespace

std::string deviceLabel(const std::filesystem::path& machineInfo) {
  std::istringstream in(OutsideFile::read(machineInfo).value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = text::trimWhitespace(line);
    // 16 is the length of "PRETTY_HOSTNAME=". An empty or non-UTF-8 value is skipped and later
    // lines are still tried.
    if (!text::startsWith(l, "PRETTY_HOSTNAME=")) continue;
    std::string raw = unquote(l.substr(16));
    std::string value(text::trimWhitespaceAndNewlines(raw));
    if (!value.empty() && text::isValidUtf8(value)) return value;
  }
  std::array<char, 256> host{};
  // Passing size - 1 leaves the zero-filled last byte as a terminator even when the name is
  // truncated.
  if (::gethostname(host.data(), host.size() - 1) == 0 && host[0] != '\0') return std::string(host.data());
  return std::string(fallbackDeviceLabel);
}

Outcome handoff(const Env& env, const AuthSession& session, const std::optional<std::string>& cid,
                std::stop_token stop) {
  auto keyring = WLKeyring::read(*env.item);
  // No readable keyring token settles rather than retries, since retrying cannot produce one.
  if (!keyring) return Outcome::settled("no keyring");

  json::object body{{"app", app}, {"platform", platform}, {"device_label", env.deviceLabel}};
  // Earlier-person fields are written over the base body, so a shared key takes their value.
  for (auto& [key, value] : HalvornPerson::previousFields(cid, session.email)) body[key] = value;
  HttpRequest request;
  request.url = env.accountOrigin.appendingPath("native/handoff").text();
  request.method = "POST";
  request.body = json::serialize(body);
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *keyring}};
  request.timeoutSeconds = timeout;
  request.maxBodyBytes = maxReplyBytes;
  HttpResponse response;
  try {
    response = Transport::shared().perform(request, stop);
  } catch (const std::exception&) {
    // Transport failures, including a stop request, are treated as transient.
    return Outcome::retryLater("network");
  }
  std::optional<json::object> reply = parseJsonObject(response.body);
  // A body that is not a JSON object leaves `replyObject` null, and every field lookup then yields
  // none.
  const json::object* replyObject = reply ? &*reply : nullptr;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const json::value* v = replyObject ? replyObject->if_contains(key) : nullptr;
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->as_string());
  };

  const long status = response.status;
  const auto hub = HalvornPerson::hubVerdict(status, replyObject);
  // A hub verdict of "different" settles before the status is looked at.
  if (hub == Verdict::different) return Outcome::settled("the keyring names another person");
  if (status != 200) {
    auto reason = text("reason");
    // These three 401 reasons settle with the reason named. Any other 401 or 403 settles
    // generically, and every other non-200 status retries later.
    if (status == 401 && reason && (*reason == "revoked" || *reason == "max_session_age" || *reason == "unknown"))
      return Outcome::settled("keyring refused: " + *reason);
    if (status == 401 || status == 403) return Outcome::settled("hand-off refused (" + std::to_string(status) + ")");
    return Outcome::retryLater("hand-off " + std::to_string(status));
  }
  auto token = text("account_token");
  // A 200 without a usable token is treated as transient.
  if (!token || token->empty()) return Outcome::retryLater("hand-off 200");

  // Whose token is it?
  const bool hasCid = cid && !cid->empty();
  const std::string sessionAddress = HalvornPerson::normalisedAddress(session.email);
  Verdict local;
  // With a remembered cid, the token's own person id decides; an unreadable id is unknown. Without
  // one, an empty session address, or one that equals the reply's "email", counts as the same
  // person.
  if (hasCid) {
    auto id = HalvornPerson::personId(*token);
    local = !id ? Verdict::unknown : *id == *cid ? Verdict::same : Verdict::different;
  } else {
    local = sessionAddress.empty() || sessionAddress == HalvornPerson::normalisedAddress(text("email"))
                ? Verdict::same
                : Verdict::unknown;
  }
  auto decided = HalvornPerson::combine(hub, local, hasCid);
  if (decided == Verdict::different) return Outcome::settled("the token names another person");
  if (decided == Verdict::unknown) return Outcome::settled("cannot tell whose token it is");
  // No verdict from `combine` falls back to asking the server for the token's verified addresses.
  // A failed lookup settles.
  if (!decided) {
    auto list = HalvornPerson::verifiedAddresses(env.accountOrigin.text(), *token, stop);
    if (!list) return Outcome::settled("cannot tell whose token it is");
    bool onList = std::any_of(list->begin(), list->end(), [&](const std::string& a) {
      return HalvornPerson::normalisedAddress(a) == sessionAddress;
    });
    if (!onList) return Outcome::settled("the token names another person");
  }

  // Expiry: the reply's, else the token's own claim.
  auto exp = number(replyObject, "exp");
  if (!exp) {
    auto c = HalvornPerson::claims(*token);
    exp = number(c ? &*c : nullptr, "exp");
  }
  // Example: with now at 1000 s the limit is 1060, so exp 1060 is refused and 1061 accepted. A NaN
  // exp fails the `>` test too.
  const double limit = epochSecondsDouble(env.clock->now() + expiryMargin);
  if (!exp || !(*exp > limit)) return Outcome::settled("token without a usable expiry");
  // Far-future expiries are held at a year the clock can still represent.
  const double seconds = std::min(*exp, 1e11);
  return {Outcome::Kind::token, std::move(*token), instantFromEpochMillis(static_cast<std::int64_t>(seconds * 1000.0))};
}

}  // namespace wendlow::SpeechHandoff
