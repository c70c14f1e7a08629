/*
 * Turns API calls into HTTP requests, and their answers into bodies or errors. send refuses bad
 * URLs and headers, then sets headers so that later ones replace same-named earlier ones, and
 * hands off to perform. perform runs the request on the shared transport and maps its status.
 * getAbsolute goes through perform only for the API's own origin.
 */
#include "WendlowKit/API/WLClient.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

// The explicit length 3 keeps the NUL in the set; a view built from the literal alone would end
// before it.
bool holdsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

/// https anywhere; plain http only to a loopback address (local test servers).
bool allowedScheme(const Url& url) {
  std::string scheme = url.schemeLower();
  return scheme == "https" || (scheme == "http" && isLoopbackHost(url.host));
}

// Drops every header of the same name, case ignored, before adding, so the last call wins: a
// caller's "authorization" gives way to the token's.
void setHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return text::asciiEqualIgnoringCase(h.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace

// The aliasing constructor with an empty owner holds the pointer without owning it, so no deleter
// ever runs on the clock; a null clock means the system clock.
WLClient::WLClient(Url base, std::optional<std::string> sessionToken, const Clock* clock)
    // Not owned: the caller keeps the clock alive (the system clock lives as long as the process).
    : WLClient(std::move(base), std::move(sessionToken),
               std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), clock ? clock : &SystemClock::shared())) {}

WLClient::WLClient(Url base, std::optional<std::string> sessionToken, std::shared_ptr<const Clock> clock)
    : baseURL(std::move(base)), token(std::move(sessionToken)), clock_(std::move(clock)) {
  if (!clock_) clock_ = std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &SystemClock::shared());
}

WLClient WLClient::service(std::optional<std::string> sessionToken) {
  return WLClient(ServiceOrigins::apiBase(), std::move(sessionToken));
}

Url WLClient::url(const ApiPath& path) const { return baseURL.appendingPath(path.text()); }

Url WLClient::rootURL() const { return baseURL.deletingLastPathComponent().deletingLastPathComponent(); }

Url WLClient::apiURL(const ApiPath& path) const { return rootURL().appendingPath(path.text()); }

Url WLClient::webPageURL(std::string_view page) const {
  Url root = rootURL();
  // A root ending in "wendlow" has that component swapped for "app". Page segments are encoded one
  // by one and empty ones dropped, so "trips//x" becomes "trips/x", and a page of only slashes
  // yields the root.
  if (root.lastPathComponent() == "wendlow") root = root.deletingLastPathComponent().appendingPath("app");
  std::string encoded;
  for (std::string_view part : text::splitDroppingEmpty(page, "/")) {
    if (!encoded.empty()) encoded.push_back('/');
    encoded += percentEncodeSegment(part);
  }
  return encoded.empty() ? root : root.appendingPath(encoded);
}

std::string WLClient::send(const Url& url, std::string_view method, const std::optional<std::string>& body,
                           const std::optional<std::string>& authPath, const Headers& headers, double timeout,
                           std::stop_token stop) const {
  // Refused before anything is sent: a header holding CR, LF or NUL would end or split its header
  // line.
  if (!allowedScheme(url) || url.host.empty()) throw RequestRefused("request: the API is reached over https only");
  for (const auto& [name, value] : headers)
    if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value))
      throw RequestRefused("request: a header holds a line break or NUL");

  // The token travels only to the API's own origin, and only over https (or to a loopback test server).
  const bool sendsToken = token && url.sameOrigin(baseURL) && allowedScheme(baseURL);
  if (sendsToken && holdsLineBreakOrNul(*token)) throw RequestRefused("request: the session token holds a line break");

  HttpRequest request;
  request.url = url.text();
  request.method = std::string(method);
  request.timeoutSeconds = timeout;
  // Caller headers go in first, so the token, day and content type set after them replace any
  // same-named ones.
  for (const auto& [name, value] : headers) setHeader(request.headers, name, value);
  if (sendsToken) setHeader(request.headers, "Authorization", "Bearer " + *token);
  setHeader(request.headers, "X-Reader-Day", clock_->zone().day(clock_->now()).iso());
  if (body) {
    request.body = *body;
    setHeader(request.headers, "Content-Type", "application/json");
  }
  // Without an authPath, the URL's own path decides whether a 401 counts against the token.
  return perform(request, sendsToken, authPath ? std::string_view(*authPath) : std::string_view(url.path), stop);
}

std::string WLClient::perform(const HttpRequest& request, bool sendsToken, std::string_view authPath,
                              std::stop_token stop) const {
  HttpResponse response = Transport::shared().perform(request, stop);
  // Status 0 is the response's default value: no status was read.
  if (response.status == 0) throw WLError::badResponse();
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  // A 401 on the sign-in calls ("auth/...") is a refused sign-in, not an expired session.
  if (response.status == 401 && sendsToken && !text::startsWith(authPath, "auth/"))
    throw WLAuthSignal::tokenRejected(token);
  // The message is the body's "error" text when it decodes, else a generic one such as "Request
  // failed (503)." for a 503.
  std::string message;
  try {
    message = decodeJson<ServerError>(response.body).error;
  } catch (const DecodeError&) {
    message = "Request failed (" + std::to_string(response.status) + ").";
  }
  throw WLError::server(std::move(message), response.status);
}

std::string WLClient::getAbsolute(const std::string& text, std::size_t maxBytes, std::stop_token stop) const {
  auto target = Url::parse(text);
  // A URL with no host part, with user info, or with a scheme allowedScheme refuses fails as
  // badURL before any request.
  if (!target || !target->hasAuthority || !target->userinfo.empty() || !allowedScheme(*target))
    throw TransportError(TransportError::Kind::badURL);
  HttpRequest request;
  request.url = target->text();
  request.timeoutSeconds = defaultTimeout;
  request.maxBodyBytes = maxBytes;
  // Only the API's exact origin gets the token, the day header and perform's 401 handling, with
  // the target's path as authPath.
  if (target->sameOrigin(baseURL)) {
    const bool sendsToken = token && allowedScheme(baseURL);
    if (sendsToken && holdsLineBreakOrNul(*token))
      throw RequestRefused("request: the session token holds a line break");
    if (sendsToken) request.headers.emplace_back("Authorization", "Bearer " + *token);
    request.headers.emplace_back("X-Reader-Day", clock_->zone().day(clock_->now()).iso());
    return perform(request, sendsToken, target->path, stop);
  }
  // Another origin: no header at all, and no status but 2xx is usable.
  HttpResponse response = Transport::shared().perform(request, stop);
  // Here every non-2xx answer, a 401 included, is badResponse, and no token is marked rejected.
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  throw WLError::badResponse();
}

}  // namespace wendlow
