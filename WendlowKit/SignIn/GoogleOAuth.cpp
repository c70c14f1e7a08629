/*
 * Builds the socket-free pieces of Google's installed-app sign-in: the configuration, the
 * authorize address, the verdict on each request head the app's loopback listener reads, the HTTP
 * answer written back, and the exchange of the returned code for an identity token. A
 * LoopbackCallback keeps the attempt's state, the listener's port and an ended flag. That flag
 * turns true once a GET to the callback path carries the matching state, and later GETs there are
 * answered gone. Every page sent back is one of the fixed texts here. Once handle yields a code,
 * exchangeCode posts it and idTokenOf reads the reply.
 */
#include "WendlowKit/SignIn/GoogleOAuth.h"

#include <boost/json.hpp>

#include <cstdlib>

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Coding/Text.h"

#ifndef WENDLOW_GOOGLE_CLIENT_ID
#define WENDLOW_GOOGLE_CLIENT_ID ""
#endif

namespace wendlow::GoogleOAuth {

namespace json = boost::json;

namespace {

constexpr std::string_view clientIdSuffix = ".apps.googleusercontent.com";
// Cap on the token reply body given to the transport: 1 MiB.
constexpr std::size_t maxReplyBytes = 1u << 20;

constexpr std::string_view signedInPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Wendlow</title>"
    "<p>You're signed in with Google. You can close this tab and go back to Wendlow.</p>";
constexpr std::string_view cancelledPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Wendlow</title>"
    "<p>Google sign-in was cancelled. You can close this tab.</p>";
constexpr std::string_view noCodePage =
    "<!doctype html><meta charset=\"utf-8\"><title>Wendlow</title>"
    "<p>Google did not return a sign-in code. You can close this tab and try again in Wendlow.</p>";
constexpr std::string_view foreignPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Wendlow</title>"
    "<p>This page does not belong to the sign-in Wendlow is waiting for. Go back to Wendlow and try again.</p>";
constexpr std::string_view endedPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Wendlow</title>"
    "<p>This sign-in has already finished. You can close this tab.</p>";

// A refusal's page is the bare status phrase, so responseText labels it text/plain, and it ends
// nothing.
ListenerStep refusal(int status, std::string_view reason) { return ListenerStep{status, reason, reason, std::nullopt}; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); }

}  // namespace

bool isClientId(std::string_view text) {
  // The suffix is checked first. The remainder then splits at its first dash into 1 to 20 digits
  // and exactly 32 lower-case letters or digits.
  if (text.size() <= clientIdSuffix.size() || text.substr(text.size() - clientIdSuffix.size()) != clientIdSuffix)
    return false;
  text.remove_suffix(clientIdSuffix.size());
  std::size_t dash = text.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 20) return false;
  std::string_view digits = text.substr(0, dash), rest = text.substr(dash + 1);
  for (char c : digits)
    if (!isDigit(c)) return false;
  if (rest.size() != 32) return false;
  for (char c : rest)
    if (!isLowerAlnum(c)) return false;
  return true;
}

Config standardConfig(const char* clientIdOverride, const char* originOverride) {
  Config config;
  // An override that is set but is not a client id falls back to the compiled-in id.
  if (clientIdOverride && isClientId(clientIdOverride))
    config.clientId = clientIdOverride;
  else if (isClientId(WENDLOW_GOOGLE_CLIENT_ID))
    config.clientId = WENDLOW_GOOGLE_CLIENT_ID;
  // The override supplies both endpoints or neither. substr(1) drops each path's leading "/"
  // before it is appended to the origin.
  if (std::optional<Url> origin = ServiceOrigins::loopbackOverride(originOverride)) {
    config.authorizeEndpoint = origin->appendingPath(authorizePath.substr(1));
    config.tokenEndpoint = origin->appendingPath(tokenPath.substr(1));
  } else {
    config.authorizeEndpoint = *Url::parse(authorizeEndpointDefault);
    config.tokenEndpoint = *Url::parse(tokenEndpointDefault);
  }
  return config;
}

Config standardConfig() { return standardConfig(std::getenv("WL_GOOGLE_CLIENT_ID"), std::getenv("WL_GOOGLE_ORIGIN")); }

std::string redirectUri(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(callbackPath);
}

Url authorizeURL(const Config& config, std::string_view redirect, std::string_view state, std::string_view challenge) {
  Url url = config.authorizeEndpoint;
  // Each caller-supplied value is percent-encoded, while response_type, prompt and
  // code_challenge_method are written as fixed text.
  url.query = "client_id=" + percentEncodeQuery(config.clientId) + "&redirect_uri=" + percentEncodeQuery(redirect) +
              "&response_type=code&scope=" + percentEncodeQuery(scope) + "&state=" + percentEncodeQuery(state) +
              "&prompt=select_account&code_challenge=" + percentEncodeQuery(challenge) + "&code_challenge_method=S256";
  return url;
}

std::optional<RequestLine> parseRequestLine(std::string_view head) {
  // Only the first line is read. With no CRLF, find gives npos and the whole head is taken as the
  // line.
  std::size_t end = head.find("\r\n");
  std::string_view line = head.substr(0, end);
  std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  // Example: "GET /oauth2redirect?state=s HTTP/1.1" gives method "GET" and the full target
  // including its query. "get / HTTP/1.1" fails the upper-case check.
  if (method.empty() || target.empty() || target.front() != '/') return std::nullopt;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  for (char c : method)
    if (c < 'A' || c > 'Z') return std::nullopt;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  return RequestLine{std::string(method), std::string(target)};
}

namespace {

// The value of the one "Host" line of a request head; none when there is none or more than one.
std::optional<std::string_view> hostHeader(std::string_view head) {
  std::optional<std::string_view> host;
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos) {
    // Skipping the CRLF means the request line itself is never read as a header. A final line
    // without CRLF runs to the end, and then the loop stops.
    at += 2;
    std::size_t end = head.find("\r\n", at);
    std::string_view line = head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end;
    std::size_t colon = line.find(':');
    // Header names match regardless of case, and lines with no colon are skipped.
    if (colon == std::string_view::npos || !text::asciiEqualIgnoringCase(line.substr(0, colon), "host")) continue;
    if (host) return std::nullopt;  // two Host lines: neither is believed
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    host = value;
  }
  return host;
}

}  // namespace

ListenerStep LoopbackCallback::handle(std::string_view requestHead) {
  std::optional<RequestLine> line = parseRequestLine(requestHead);
  if (!line) return refusal(400, "Bad Request");
  // The browser names the address it connected to; another name means a page that had some host
  // name resolve to this machine (DNS rebinding), not the redirect.
  if (hostHeader(requestHead) != "127.0.0.1:" + std::to_string(port_)) return refusal(400, "Bad Request");
  std::string_view target = line->target;
  std::size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  // The path is checked before the method and before the ended flag, so a stray request such as a
  // favicon fetch gets 404 even after the attempt has ended.
  if (path != callbackPath) return refusal(404, "Not Found");
  if (line->method != "GET") return refusal(405, "Method Not Allowed");
  // After the end, the callback path is answered gone before its state is read, so reloading the
  // redirect page cannot end the attempt a second time.
  if (ended_) return ListenerStep{410, "Gone", endedPage, std::nullopt};

  Url url;
  if (question != std::string_view::npos) url.query = std::string(target.substr(question + 1));
  std::optional<std::string> state = HalvornSignIn::queryItem(url, "state");
  // A missing, empty, non-UTF-8 or mismatched state leaves ended_ false, so the genuine redirect
  // can still arrive after a foreign one.
  if (!state || state->empty() || !text::isValidUtf8(*state) || *state != state_)
    return ListenerStep{400, "Bad Request", foreignPage, std::nullopt};

  // From here on, the attempt ends whatever the query holds: a code, an error or neither.
  ended_ = true;
  std::optional<std::string> code = HalvornSignIn::queryItem(url, "code");
  // A code that is not UTF-8 ends the attempt with the no-code message but answers with status
  // 400.
  if (code && !text::isValidUtf8(*code))
    return ListenerStep{400, "Bad Request", noCodePage, HalvornSignIn::CallbackMessage{std::string(noCode)}};
  if (code && !code->empty()) return ListenerStep{200, "OK", signedInPage, HalvornSignIn::CallbackCode{*code}};
  std::optional<std::string> error = HalvornSignIn::queryItem(url, "error");
  // Only error=access_denied counts as cancelled. Any other error, or none, falls through to the
  // no-code ending.
  if (error == "access_denied") return ListenerStep{200, "OK", cancelledPage, SignInCancelled{}};
  return ListenerStep{200, "OK", noCodePage, HalvornSignIn::CallbackMessage{std::string(noCode)}};
}

std::string responseText(const ListenerStep& step) {
  std::string text = "HTTP/1.1 " + std::to_string(step.status) + " " + std::string(step.reason) + "\r\n";
  text += "Content-Type: ";
  // The HTML pages here start with "<!doctype". Refusal pages are the bare phrase and go as plain
  // text.
  text += step.page.starts_with("<!doctype") ? "text/html" : "text/plain";
  text += "; charset=utf-8\r\nContent-Length: " + std::to_string(step.page.size()) +
          "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
          "Connection: close\r\n\r\n";
  text += step.page;
  return text;
}

std::string idTokenOf(long status, std::string_view body) {
  // Any status outside 2xx throws before the body is read, so nothing from an error reply reaches
  // the message.
  if (status < 200 || status > 299) throw GoogleOAuthError(exchangeFailed);
  std::optional<json::object> parsed = parseJsonObject(body);
  if (!parsed) throw GoogleOAuthError(exchangeFailed);
  const json::value* token = parsed->if_contains("id_token");
  if (!token || !token->is_string()) throw GoogleOAuthError(exchangeFailed);
  return std::string(token->as_string());
}

std::string exchangeCode(const Config& config, std::string_view redirect, std::string_view code,
                         std::string_view verifier, std::stop_token stop) {
  HttpRequest request;
  request.url = config.tokenEndpoint.text();
  request.method = "POST";
  // redirect must equal the redirect_uri sent in the authorize address, since OAuth token
  // endpoints check that the two match.
  request.body = formEncode({{"client_id", config.clientId},
                             {"redirect_uri", std::string(redirect)},
                             {"grant_type", "authorization_code"},
                             {"code", std::string(code)},
                             {"code_verifier", std::string(verifier)}});
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.timeoutSeconds = exchangeTimeout;
  request.maxBodyBytes = maxReplyBytes;
  // Redirects are not followed, so a 3xx reply reaches idTokenOf and throws exchangeFailed.
  request.followRedirects = false;
  HttpResponse response = Transport::shared().perform(request, stop);
  return idTokenOf(response.status, response.body);
}

}  // namespace wendlow::GoogleOAuth
