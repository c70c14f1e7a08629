/*
 * Asks the server for cabin photos, entity photos and logos, and fetches the bytes of one media
 * image. cabinQuery reads a flight's route and its Aircraft and Class rows to form the cabin
 * question, and the three media calls go through getAuthorized. mediaData takes either an absolute
 * http(s) address, fetched through the shared transport, or a path. For a path, originURL keeps
 * only the API's origin and encodePath turns the path text into a path-only URL part before the
 * authorized fetch.
 */
#include "WendlowKit/Enrichment/MediaImage.h"

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Enrichment/AuthorizedGet.h"
#include "WendlowKit/Enrichment/Enrich.h"

namespace wendlow {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// A path as it may stand in a URL: existing %XX escapes stay; "?", "#", blanks, controls,
/// non-ASCII bytes and a lone "%" are escaped, so the text can only ever be a path.
std::string encodePath(std::string_view path) {
  // Letters, digits and these characters pass unchanged. A "%" that starts two hex digits is kept
  // as an escape, and every other byte becomes %XX, so "a b?c" gives "a%20b%3Fc" and a lone "%"
  // gives "%25".
  static constexpr std::string_view kKept = "/-._~!$&'()*+,;=:@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2])) {
      out += '%';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

/// The API's origin with the path joined as text: never resolved as a reference, so the host
/// cannot change. Needs exactly one leading "/" and no backslash.
// "." or "..", also written with percent escapes ("%2e%2E"): a server or proxy may fold them.
bool isDotSegment(std::string_view segment) {
  // Counts dots, each written as "." or as a percent escape: "%2e." counts two and is a dot
  // segment, "..." counts three and is not, and an empty segment counts zero and is not.
  std::size_t dots = 0;
  for (std::size_t i = 0; i < segment.size(); ++dots) {
    if (segment[i] == '.') {
      i += 1;
    } else if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E") {
      i += 3;
    } else {
      return false;
    }
  }
  return dots == 1 || dots == 2;
}

std::optional<Url> originURL(const WLClient& client, std::string_view path) {
  // Rejects a path without a leading "/", one starting "//" (which would read as a host), and any
  // path with a backslash.
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.size() > 1 && path[1] == '/') return std::nullopt;
  if (path.find('\\') != std::string_view::npos) return std::nullopt;
  // Only the text before the first "?" or "#" is checked for dot segments: "/a/../b" is rejected,
  // while "/a/" passes with its empty last segment.
  std::string_view segments = path.substr(0, path.find_first_of("?#"));
  while (!segments.empty()) {
    segments.remove_prefix(1);  // the "/"
    std::string_view segment = segments.substr(0, segments.find('/'));
    if (isDotSegment(segment)) return std::nullopt;
    segments.remove_prefix(segment.size());
  }
  const Url& base = client.baseURL;
  // Only the base's scheme, host and port are kept; its own path is dropped.
  if (!base.hasAuthority || base.host.empty()) return std::nullopt;
  Url u;
  u.scheme = base.scheme;
  u.hasAuthority = true;
  u.host = base.host;
  u.port = base.port;
  u.path = encodePath(path);
  return u;
}

}  // namespace

std::optional<CabinQuery> cabinQuery(const TripItem& item) {
  auto route = Enrich::flightRoute(item);
  if (!route) return std::nullopt;
  std::string aircraft = Enrich::detailValue(item, "Aircraft");
  // Without an Aircraft row there is nothing to look up.
  if (aircraft.empty()) return std::nullopt;
  return CabinQuery{route->airline, Enrich::airlineName(*route, item), std::move(aircraft),
                    Enrich::detailValue(item, "Class")};
}

CabinMediaResult cabinMedia(const WLClient& client, const std::string& airline, const std::string& airlineName,
                            const std::string& aircraft, const std::string& cabin, std::stop_token stop) {
  return getAuthorized<CabinMediaResult>(
      client, "media/cabin",
      {{"airline", airline}, {"airlineName", airlineName}, {"aircraft", aircraft}, {"cabin", cabin}}, stop);
}

EntityMediaResult entityMedia(const WLClient& client, const std::string& type, const std::string& name,
                              const std::string& locality, std::stop_token stop) {
  return getAuthorized<EntityMediaResult>(client, "media/entity",
                                          {{"type", type}, {"name", name}, {"locality", locality}}, stop);
}

std::optional<std::string> logoURL(const WLClient& client, const ItemLogo& logo, std::stop_token stop) {
  // Any std::exception from the request yields none, as does any reply that is not "ready" with an
  // address.
  try {
    LogoResult result;
    if (logo.type == "airline") {
      result = getAuthorized<LogoResult>(client, "media/logo/airline", {{"iata", logo.key}, {"name", logo.name}}, stop);
    } else if (logo.type == "hotel") {
      result = getAuthorized<LogoResult>(client, "media/logo/hotel", {{"name", logo.name}}, stop);
    } else {
      return std::nullopt;
    }
    if (result.status == "ready" && !result.url.empty()) return result.url;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string mediaData(const WLClient& client, std::string_view addressOrPath, std::stop_token stop) {
  if (enrichtext::hasHttpScheme(addressOrPath)) {
    auto url = Url::parse(addressOrPath);
    // Rejects an address without a host, or one carrying user info, before any request is made.
    if (!url || !url->hasAuthority || url->host.empty() || !url->userinfo.empty()) throw WLError::badResponse();
    // Plain http only to a loopback test server.
    if (url->schemeLower() != "https" && !isLoopbackHost(url->host)) throw WLError::badResponse();
    HttpRequest request;
    request.url = url->text();
    request.timeoutSeconds = lookup::timeoutSeconds;
    request.maxBodyBytes = lookup::maxReplyBytes;
    HttpResponse response = Transport::shared().perform(request, stop);
    // The request carries lookup's timeout and reply limit; only a 2xx status returns the body.
    if (response.status >= 200 && response.status <= 299) return std::move(response.body);
    throw WLError::badResponse();
  }
  auto url = originURL(client, addressOrPath);
  if (!url) throw WLError::badResponse();
  return lookup::get(client, *url, true, stop);
}

}  // namespace wendlow
