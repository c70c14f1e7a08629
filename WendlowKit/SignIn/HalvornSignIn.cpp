/*
 * Implements the browser sign-in helpers and the callback router that the header declares. Random
 * bytes from getrandom become base64url state and verifier values, and the verifier's SHA-256
 * becomes the S256 challenge in the authorize URL. CallbackRouter holds at most one pending
 * attempt and matches an incoming callback to it by its exact "state" value. The returned code
 * then goes through exchange, which POSTs to "/native/token" and keeps the reply's keyring token
 * only when it carries WLKeyring's prefix.
 */
#include "WendlowKit/SignIn/HalvornSignIn.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <cerrno>
#include <climits>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace json = boost::json;

namespace HalvornSignIn {

namespace {

// Replies are capped at 1 MiB (1048576 bytes) through HttpRequest::maxBodyBytes in post.
constexpr std::size_t maxReplyBytes = 1u << 20;

// A missing key or a non-string value, such as a number, reads as none rather than being
// converted.
std::optional<std::string> textField(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

}  // namespace

// Loops because getrandom may fill fewer bytes than asked; an interrupted call retries, and any
// other error reports failure.
bool systemRandom(unsigned char* bytes, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

std::string base64Url(std::string_view bytes) {
  // Four characters per started 3-byte group, plus one for the NUL that EVP_EncodeBlock writes; 64
  // bytes need 22 groups, so 88 characters, and after the two "=" are dropped 86 remain.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  std::string result;
  result.reserve(out.size());
  for (char c : out) {
    if (c == '=') continue;
    result.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
  }
  return result;
}

std::optional<std::string> decodeBase64Url(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 3);
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding) return std::nullopt;  // data after padding
    // Standard-alphabet "+" and "/" are refused, so only the URL-safe alphabet decodes.
    if (c == '+' || c == '/') return std::nullopt;
    s.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  // A length of 1 mod 4 cannot come from any byte count, and more than two "=" never occur.
  if (s.size() % 4 == 1 || padding > 2) return std::nullopt;
  std::size_t unpadded = s.size();
  while (s.size() % 4) s.push_back('=');
  // Given padding must be exactly what completes the last group: "QQ=" pads to "QQ==" by adding
  // two, which differs from the one given, so it reads as none.
  if (padding && s.size() - unpadded != padding) return std::nullopt;
  if (s.size() > INT_MAX) return std::nullopt;
  std::string out(s.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock decodes each "=" as a zero byte, so one byte is removed per pad character;
  // "QQ" becomes "QQ==", decodes to 3 bytes and is cut to 1.
  out.resize(static_cast<std::size_t>(n) - (s.size() - unpadded));
  return out;
}

std::string randomToken(std::size_t count, const RandomSource& random) {
  std::string bytes(count, '\0');
  // An empty RandomSource counts as a failed one.
  if (!random || !random(reinterpret_cast<unsigned char*>(bytes.data()), count))
    throw HalvornSignInError(std::string(noRandom));
  return base64Url(bytes);
}

std::string codeChallenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

Url authorizeURL(const Url& accountOrigin, std::string_view state, std::string_view challenge) {
  Url url = accountOrigin.appendingPath("native/authorize");
  url.query = "app=" + percentEncodeQuery(appId) + "&callback=" + percentEncodeQuery(callbackUrl) +
              "&state=" + percentEncodeQuery(state) + "&code_challenge=" + percentEncodeQuery(challenge) +
              "&code_challenge_method=S256";
  return url;
}

std::string deviceLabel() {
  char name[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and one byte short is passed, so the name stays NUL-terminated even when
  // gethostname truncates it.
  if (gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
  return "Linux";
}

std::optional<std::string> queryItem(const Url& url, std::string_view name) {
  if (!url.query) return std::nullopt;
  std::string_view q = *url.query;
  // The first item whose decoded key matches decides: if it has no "=", the result is none even
  // when a later item has a value.
  while (!q.empty()) {
    std::size_t amp = q.find('&');
    std::string_view item = q.substr(0, amp);
    std::size_t eq = item.find('=');
    std::string key = percentDecode(item.substr(0, eq));
    if (key == name) {
      if (eq == std::string_view::npos) return std::nullopt;
      // Percent-decoding only: "+" is a plus sign here, not a form-encoded space.
      return percentDecode(item.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::pair<std::uint64_t, std::optional<std::uint64_t>> CallbackRouter::begin(std::string state) {
  std::optional<std::uint64_t> replaced;
  if (pending_) replaced = pending_->id;
  // Ids start at 1 and only grow, so an id is never reused within one router.
  std::uint64_t id = next_++;
  pending_ = Pending{id, std::move(state)};
  return {id, replaced};
}

std::optional<std::uint64_t> CallbackRouter::cancel() {
  if (!pending_) return std::nullopt;
  std::uint64_t id = pending_->id;
  pending_.reset();
  return id;
}

bool CallbackRouter::drop(std::uint64_t id) {
  if (!pending_ || pending_->id != id) return false;
  pending_.reset();
  return true;
}

Routed CallbackRouter::handle(std::string_view link) {
  Routed routed;
  std::optional<Url> url = Url::parse(link);
  // A URL that does not parse, has no scheme or is not the matcher's is left with taken false, so
  // the caller may treat it as an app link.
  if (!url || url->scheme.empty() || !matcher_(*url)) return routed;
  routed.taken = true;
  if (!pending_) return routed;  // late, repeated or forged: swallowed
  std::optional<std::string> state = queryItem(*url, "state");
  // On a state mismatch the pending attempt keeps waiting, so a stray callback cannot end it.
  if (!state || state->empty() || !text::isValidUtf8(*state) || *state != pending_->state) return routed;
  routed.attempt = pending_->id;
  // The pending attempt is cleared before the code is read, so a repeated callback with the same
  // state is swallowed.
  pending_.reset();
  std::optional<std::string> code = queryItem(*url, "code");
  // A code that decodes to bytes that are not UTF-8 cannot go into the exchange's JSON: the attempt
  // ends with a message, as a reply without a usable code does.
  if (code && !text::isValidUtf8(*code)) {
    routed.end = CallbackMessage{std::string(notFinished)};
    return routed;
  }
  if (code && !code->empty()) {
    routed.end = CallbackCode{*code};
    return routed;
  }
  std::optional<std::string> error = queryItem(*url, "error");
  // A missing, empty or "access_denied" error means the person stopped; any other error text gets
  // the generic message rather than the server's words.
  if (!error || error->empty() || *error == "access_denied")
    routed.end = SignInCancelled{};
  else
    routed.end = CallbackMessage{std::string(notFinished)};
  return routed;
}

bool isAccountCallback(const Url& url) { return url.schemeLower() == "wendlow" && url.hostLower() == "auth"; }

json::object post(const Url& accountOrigin, std::string_view path, const json::object& body, std::stop_token stop) {
  HttpRequest request;
  std::string_view relative = path;
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  request.url = accountOrigin.appendingPath(relative).text();
  request.method = "POST";
  request.body = json::serialize(body);
  request.headers = {{"Content-Type", "application/json"}};
  request.timeoutSeconds = postTimeout;
  request.maxBodyBytes = maxReplyBytes;
  // Redirects are not followed, and the status is not checked: only the body is read.
  request.followRedirects = false;
  HttpResponse response;
  try {
    response = Transport::shared().perform(request, stop);
  } catch (const std::exception&) {
    // Any transport exception becomes the fixed unreachable text, so no request detail reaches the
    // message.
    throw HalvornSignInError(std::string(unreachable));
  }
  // A body that is not a JSON object becomes an empty object, which keyringTokenOf then reports as
  // noSignIn.
  return parseJsonObject(response.body).value_or(json::object());
}

std::string keyringTokenOf(const json::object& reply) {
  std::optional<std::string> token = textField(reply, "keyring_token");
  // Only a token starting with WLKeyring::tokenPrefix is accepted; otherwise the reply's "error"
  // text, if any, is thrown.
  if (token && token->rfind(WLKeyring::tokenPrefix, 0) == 0) return *token;
  if (std::optional<std::string> error = textField(reply, "error")) throw HalvornSignInError(*error);
  throw HalvornSignInError(std::string(noSignIn));
}

std::string exchange(const Url& accountOrigin, std::string_view code, std::string_view verifier, std::stop_token stop) {
  json::object body{{"code", code},
                    {"app", appId},
                    {"code_verifier", verifier},
                    {"platform", platform},
                    {"device_label", deviceLabel()}};
  return keyringTokenOf(post(accountOrigin, "/native/token", body, stop));
}

}  // namespace HalvornSignIn

namespace GoogleOAuth {

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += key;
    out.push_back('=');
    for (unsigned char c : value) {
      // Keys go out unencoded, and a space becomes "%20", never "+": "a b/c" gives "a%20b%2Fc".
      bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~';
      if (unreserved) {
        out.push_back(static_cast<char>(c));
      } else {
        out.push_back('%');
        // The high nibble, then the low nibble, as upper-case hex digits.
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      }
    }
  }
  return out;
}

}  // namespace GoogleOAuth
}  // namespace wendlow
