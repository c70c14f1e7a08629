/*
 * Builds look-up URLs from the client's base and sends a plain GET that may carry the bearer
 * token. url appends the path and joins the encoded query items with "&" in their given order. get
 * refuses targets that are not https (or loopback http), have no host, or hold userinfo. It adds
 * the token only when the target has the same origin as the client's base and that base's scheme
 * is allowed. Any status outside 200-299 throws badResponse, including a 401.
 */
#include "WendlowKit/Enrichment/AuthorizedGet.h"

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"

namespace wendlow::lookup {
namespace {

/// https anywhere; plain http only to a loopback address (local test servers).
bool allowedScheme(const Url& url) {
  std::string scheme = url.schemeLower();
  return scheme == "https" || (scheme == "http" && isLoopbackHost(url.host));
}

bool holdsLineBreakOrNul(std::string_view s) {
  // The explicit length 3 puts the NUL in the set; a plain literal would end the view before the
  // NUL.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

Url url(const WLClient& client, const ApiPath& path, const QueryItems& query) {
  Url u = client.url(path);
  std::string q;
  for (const auto& [name, value] : query) {
    if (!q.empty()) q += '&';
    q += percentEncodeQuery(name);
    q += '=';
    q += percentEncodeQuery(value);
  }
  // With no items, whatever query the client's URL already holds is left unchanged.
  if (!query.empty()) u.query = std::move(q);
  return u;
}

std::string get(const WLClient& client, const Url& target, bool withToken, std::stop_token stop) {
  if (!allowedScheme(target) || target.host.empty() || !target.userinfo.empty()) {
    throw RequestRefused("request: look-ups go over https only");
  }
  HttpRequest request;
  request.url = target.text();
  request.timeoutSeconds = timeoutSeconds;
  request.maxBodyBytes = maxReplyBytes;
  // The token only ever goes to the API's own origin.
  if (withToken && client.token && target.sameOrigin(client.baseURL) && allowedScheme(client.baseURL)) {
    // A token is only checked when it is sent; a malformed token does not block an unauthenticated
    // look-up.
    if (holdsLineBreakOrNul(*client.token)) throw RequestRefused("request: the session token holds a line break");
    request.headers.emplace_back("Authorization", "Bearer " + *client.token);
  }
  HttpResponse response = Transport::shared().perform(request, stop);
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  throw WLError::badResponse();
}

}  // namespace wendlow::lookup
