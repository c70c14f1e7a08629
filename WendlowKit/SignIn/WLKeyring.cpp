/*
 * Keeps the shared keyring token and uses it to sign in without a password. `read` and `save`
 * guard the token prefix. A failed save holds the token back on the item, and a later save or
 * `saveHeldBack` deals with it. An automatic attempt runs `prepare`, then `handOff`, then
 * `remember`. `prepare` filters on the defaults (declined, known mismatch, back-off, hold-off,
 * heal back-off) and builds the attempt's fingerprint. `handOff` trades the token for an SSO token
 * at "native/web-handoff", checks it against the remembered person and opens a session. `remember`
 * writes the outcome's consequence back under that fingerprint. `webHandoff` makes the same trade
 * directly and throws instead.
 */
#include "WendlowKit/SignIn/WLKeyring.h"

#include <openssl/sha.h>

#include <boost/json.hpp>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/HalvornPerson.h"

namespace wendlow::WLKeyring {

namespace json = boost::json;

namespace {

constexpr std::size_t maxHubReplyBytes = 1u << 20;
// The 401 reasons that make the hub's refusal final, so the token is removed.
constexpr std::array<std::string_view, 3> refusalReasons = {"revoked", "max_session_age", "unknown"};

/// The log line for each outcome of saving the token; anything else logs as `failed`.
constexpr EnumTable<KeyringItem::Saved, 3> savedLogLines{
    {{{KeyringItem::Saved::updated, "keyring: updated for every Halvorn app"},
      {KeyringItem::Saved::added, "keyring: saved for every Halvorn app"},
      {KeyringItem::Saved::failed, "keyring: not saved (the keyring is unavailable)"}}}};

// A log callback is optional; without one, lines are dropped.
void say(const Log& log, const std::string& line) {
  if (log) log(line);
}

// Only the exact value "1" counts.
bool mockSessionsOnly() {
  const char* mock = std::getenv("WL_MOCK_SESSION");
  return mock && std::string_view(mock) == "1";
}

struct HubReply {
  long status = 0;
  json::object body;  // an empty object when the reply was not one
};

// POST <account origin>/native/web-handoff {"origin": web origin} with the keyring token as bearer.
HubReply sendWebHandoff(const Env& env, std::string_view token, double timeout, std::stop_token stop) {
  HttpRequest request;
  request.url = env.accountOrigin.appendingPath("native/web-handoff").text();
  request.method = "POST";
  request.body = json::serialize(json::object{{"origin", env.webOrigin}});
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(token)}};
  request.timeoutSeconds = timeout;
  request.maxBodyBytes = maxHubReplyBytes;
  HttpResponse response = Transport::shared().perform(request, stop);
  HubReply reply{response.status, {}};
  // A body that is not a JSON object leaves `body` empty, so every `textField` lookup yields none.
  if (auto parsed = parseJsonObject(response.body)) reply.body = std::move(*parsed);
  return reply;
}

std::optional<std::string> textField(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

AuthSession openSession(const Env& env, const std::string& ssoToken, std::stop_token stop) {
  WLClient client(env.apiBase, std::nullopt, env.clock);
  AuthSession session = client.signInWithHalvorn(ssoToken, stop);
  // The session is passed the person id read from the SSO token, or none when it cannot be read.
  return session.with(HalvornPerson::personId(ssoToken));
}

// Exceptions not derived from std::exception describe as "unknown error".
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

KeyringItem& sharedItem() {
  // A function-local static, built on first call and shared by every caller after it.
  static SecretServiceKeyringItem item{std::string(service), std::string(account)};
  return item;
}

// The first 8 bytes of the SHA-256 digest as 16 lowercase hex digits. `hex` holds two digits plus
// the terminator.
std::string fingerprint(std::string_view token) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest.data());
  std::string out;
  char hex[3];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[static_cast<std::size_t>(i)]);
    out += hex;
  }
  return out;
}

std::optional<std::string> read(KeyringItem& item) {
  KeyringItem::Read got = item.read();
  // Any status other than found, a non-UTF-8 secret, or one without `tokenPrefix` all read as no
  // token.
  if (got.status != KeyringItem::Status::found) return std::nullopt;
  if (!text::isValidUtf8(got.secret) || !text::startsWith(got.secret, tokenPrefix)) return std::nullopt;
  return std::move(got.secret);
}

namespace {

KeyringItem::Saved saveLogged(KeyringItem& item, std::string_view token, const Log& log) {
  const KeyringItem::Saved saved = item.save(token, itemLabel);
  const std::string_view line = savedLogLines.text(saved);
  // A value the table lacks yields empty text and logs as the failed line.
  say(log, std::string(line.empty() ? savedLogLines.text(KeyringItem::Saved::failed) : line));
  return saved;
}

}  // namespace

void save(KeyringItem& item, std::string_view token, const Log& log) {
  // A token without the prefix is neither saved nor held back.
  if (!text::startsWith(token, tokenPrefix)) return;
  // After a successful save, any earlier held-back token is taken and discarded.
  if (saveLogged(item, token, log) == KeyringItem::Saved::failed)
    item.holdBack(std::string(token));
  else
    item.takeHeldBack();
}

void saveHeldBack(KeyringItem& item, const Log& log) {
  // The held token is tried once; the result only logs and the token is not held back again.
  if (std::optional<std::string> token = item.takeHeldBack()) saveLogged(item, *token, log);
}

bool handoffAllowed(const AuthSession& session, const DefaultsStore& defaults) {
  // Mock and fixture sessions, an empty token, the mock switch, or a stored decline all block the
  // hand-off.
  if (session.token.empty() || session.token == "mock" || session.token == "fixture") return false;
  if (session.account == "fixture" || session.account == "mock") return false;
  if (mockSessionsOnly()) return false;
  return !defaults.boolean(declinedKey).value_or(false);
}

std::string attemptStamp(std::string_view value, Instant at) {
  // Whole seconds and the fraction apart, so that the fraction is not rounded through nanoseconds.
  auto whole = std::chrono::floor<std::chrono::seconds>(at);
  double seconds =
      static_cast<double>(whole.time_since_epoch().count()) + std::chrono::duration<double>(at - whole).count();
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), seconds, std::chars_format::fixed);
  std::string number = ec == std::errc() ? std::string(buf.data(), end) : std::to_string(seconds);
  if (number.find('.') == std::string::npos) number += ".0";
  return std::string(value) + "@" + number;
}

bool isBackedOff(const DefaultsStore& defaults, std::string_view key, std::string_view value, Instant now) {
  auto stamp = defaults.string(key);
  if (!stamp || stamp->size() < value.size() + 1) return false;
  // Split by the value's length: the value itself may hold "@".
  if (std::string_view(*stamp).substr(0, value.size()) != value || (*stamp)[value.size()] != '@') return false;
  std::string_view rest = std::string_view(*stamp).substr(value.size() + 1);
  double at = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), at);
  // The whole remainder must parse as one number; trailing text voids the stamp.
  if (ec != std::errc() || ptr != rest.data() + rest.size() || rest.empty()) return false;
  double age = epochSecondsDouble(now) - at;
  // A stamp more than `futureTolerance` ahead of now is ignored instead of blocking indefinitely.
  if (age < -static_cast<double>(futureTolerance.count())) return false;
  return age < static_cast<double>(backOff.count());
}

void noteAttempt(DefaultsStore& defaults, std::string_view key, std::string_view value, Instant now) {
  // Each key holds one stamp, so noting a new fingerprint replaces the old one's.
  defaults.setString(key, attemptStamp(value, now));
}

constexpr EnumTable<Outcome, 6> outcomeNames{{{{Outcome::signedIn, "signedIn"},
                                               {Outcome::mismatch, "mismatch"},
                                               {Outcome::undecided, "undecided"},
                                               {Outcome::refused, "refused"},
                                               {Outcome::failed, "failed"},
                                               {Outcome::skipped, "skipped"}}}};

const char* name(Outcome outcome) {
  const std::string_view text = outcomeNames.text(outcome);
  // The table's texts are string literals, so each ends in '\0'.
  return text.empty() ? "skipped" : text.data();
}

std::variant<Result, Attempt> prepare(const Env& env, const std::optional<std::string>& rememberedEmail,
                                      const std::optional<std::string>& rememberedCid) {
  DefaultsStore& d = *env.defaults;
  const Instant now = env.clock->now();
  if (d.boolean(declinedKey).value_or(false)) return Result{};
  auto token = read(*env.item);
  if (!token) return Result{};
  bool hasCid = rememberedCid && !rememberedCid->empty();
  // A remembered e-mail without "@" and no cid stops the attempt: the person cannot be checked.
  if (!hasCid && rememberedEmail && rememberedEmail->find('@') == std::string::npos) return Result{};

  Attempt attempt;
  attempt.keyringToken = std::move(*token);
  if (hasCid) attempt.rememberedCid = rememberedCid;
  attempt.rememberedEmail = rememberedEmail;
  attempt.remembered = hasCid || rememberedEmail.has_value();
  // The fingerprint joins the token's digest with the person key, so a new token or another
  // remembered person starts fresh back-off and mismatch records.
  attempt.fp = fingerprint(attempt.keyringToken) + "|" +
               HalvornPerson::personKey(attempt.rememberedCid,
                                        rememberedEmail ? std::optional(text::lower(*rememberedEmail)) : std::nullopt);
  // A fingerprint once recorded as a mismatch is never tried again.
  if (d.string(mismatchKey) == attempt.fp) return Result{};
  if (isBackedOff(d, backoffKey, attempt.fp, now)) return Result{};
  if (HalvornPerson::isHeldOff(attempt.fp, now, d)) return Result{};
  if (attempt.remembered) {
    if (isBackedOff(d, healKey, attempt.fp, now)) return Result{};
    // The heal stamp is written here, before the network call, so an attempt counts even if it is
    // stopped or fails.
    noteAttempt(d, healKey, attempt.fp, now);
  }
  return attempt;
}

Result handOff(const Env& env, const Attempt& attempt, std::stop_token stop, double timeout) {
  // Failures keep `fp` so that `remember` can back off this fingerprint.
  auto failed = [&] { return Result{Outcome::failed, std::nullopt, attempt.fp, {}, {}}; };
  auto failedWith = [&](std::exception_ptr error) {
    // A stopped attempt fails quietly.
    if (!stop.stop_requested()) say(env.log, "keyring: hand-off failed (" + describe(error) + ")");
    return failed();
  };
  HubReply reply;
  try {
    reply = sendWebHandoff(env, attempt.keyringToken, timeout, stop);
  } catch (...) {
    return failedWith(std::current_exception());
  }

  if (reply.status == 401) {
    auto reason = textField(reply.body, "reason");
    if (reason && std::find(refusalReasons.begin(), refusalReasons.end(), *reason) != refusalReasons.end()) {
      // Only the token that was refused goes: another app may have saved a new one meanwhile.
      env.item->removeIfHolds(attempt.keyringToken);
      say(env.log, "keyring: refused by the hub (" + *reason + "); removed");
      // The refused result carries no fingerprint, so `remember` records nothing for it.
      return Result{Outcome::refused, std::nullopt, {}, attempt.keyringToken, *reason};
    }
  }
  // Any other status, or a 200 without an SSO token, fails and is backed off.
  auto sso = reply.status == 200 ? textField(reply.body, "sso_token") : std::nullopt;
  if (!sso || sso->empty()) {
    say(env.log, "keyring: hand-off did not succeed (" + std::to_string(reply.status) + ")");
    return failed();
  }

  std::string replyEmail = textField(reply.body, "email").value_or("");
  if (attempt.remembered) {
    // A remembered cid must equal the SSO token's person id: unreadable is undecided, different is
    // a mismatch. A remembered address that differs is only undecided, and an empty normalised
    // address skips the check.
    if (attempt.rememberedCid) {
      auto id = HalvornPerson::personId(*sso);
      if (!id) return Result{Outcome::undecided, std::nullopt, attempt.fp, {}, {}};
      if (*id != *attempt.rememberedCid) return Result{Outcome::mismatch, std::nullopt, attempt.fp, {}, {}};
    } else {
      std::string remembered = HalvornPerson::normalisedAddress(attempt.rememberedEmail);
      if (!remembered.empty() && remembered != HalvornPerson::normalisedAddress(replyEmail))
        return Result{Outcome::undecided, std::nullopt, attempt.fp, {}, {}};
    }
  }
  try {
    // A failure while opening the session also counts as failed.
    return Result{Outcome::signedIn, openSession(env, *sso, stop), attempt.fp, {}, {}};
  } catch (...) {
    return failedWith(std::current_exception());
  }
}

void remember(const Env& env, const Result& result) {
  DefaultsStore& d = *env.defaults;
  switch (result.outcome) {
    case Outcome::mismatch:
      d.setString(mismatchKey, result.fp);
      say(env.log, "keyring: names a different account than the one signed in here; keeping the sign-in screen");
      return;
    case Outcome::undecided:
      // Undecided sets a hold-off, which `prepare` checks through `isHeldOff`.
      HalvornPerson::noteHoldOff(result.fp, env.clock->now(), d);
      say(env.log, "keyring: cannot yet tell whether it names the person signed in here; nothing changed");
      return;
    case Outcome::failed:
      // The back-off stamp makes `prepare` skip this fingerprint until `backOff` has passed.
      noteAttempt(d, backoffKey, result.fp, env.clock->now());
      say(env.log, "keyring: trying again in ten minutes for this keyring");
      return;
    case Outcome::signedIn:
    case Outcome::refused:
    case Outcome::skipped:
      return;
  }
}

AuthSession webHandoff(const Env& env, std::string_view keyringToken, std::stop_token stop) {
  // Unlike `handOff`, no back-off or person check applies, and transport exceptions reach the
  // caller.
  HubReply reply = sendWebHandoff(env, keyringToken, webHandoffTimeout, stop);
  auto sso = reply.status == 200 ? textField(reply.body, "sso_token") : std::nullopt;
  if (!sso || sso->empty()) {
    say(env.log, "keyring: web hand-off refused (" + std::to_string(reply.status) + ")");
    // Any non-200 status, or a missing SSO token, throws with the refusal sentence.
    throw HalvornSignInError(std::string(webHandoffRefused));
  }
  return openSession(env, *sso, stop);
}

}  // namespace wendlow::WLKeyring
