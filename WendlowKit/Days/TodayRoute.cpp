/*
 * Decides where a Today hub entry's link leads. parseUrl splits a link into URI parts and rejects
 * characters or escapes that are not allowed in each part. appURL accepts only "/app/" pages that
 * are relative or sit on https at webHost, and makes them absolute. forEntry decodes the path of
 * that address and prefers a trip route, then a lane the client offers, then the web page. It
 * falls back to the tasks page for a task without a usable link, and to nothing otherwise.
 */
#include "WendlowKit/Days/TodayRoute.h"

#include <algorithm>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

/// The parts of a URI reference (RFC 3986); absent parts are none, present but empty ones are "".
struct UrlParts {
  std::optional<std::string_view> scheme;
  bool hasAuthority = false;
  // This is set whenever an "@" appears, even with nothing before it, so "//@host" still counts as
  // having user info.
  bool hasUserInfo = false;
  std::string_view host;
  std::optional<std::string_view> port;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

/// True when every character is allowed by `allowed` or is part of a well-formed percent escape.
template <class Allowed>
bool validComponent(std::string_view s, Allowed allowed) {
  // A "%" passes only when two hex digits follow; the loop then skips them, so "%4" or "%G1" fails
  // the whole component.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool pathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
bool queryChar(char c) { return pathChar(c) || c == '?'; }
bool regNameChar(char c) { return isUnreserved(c) || isSubDelim(c); }
bool userInfoChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool ipLiteralChar(char c) { return isHex(c) || c == ':' || c == '.' || isUnreserved(c) || isSubDelim(c); }

// Splits the text into scheme, authority, path, query and fragment, then checks each part against
// its allowed characters. Any failure gives none.
std::optional<UrlParts> parseUrl(std::string_view s) {
  UrlParts parts;
  // Scheme: letters, digits, "+", "-", "." before the first ":", which must come before any "/", "?" or "#".
  const auto delimiter = s.find_first_of(":/?#");
  if (delimiter != std::string_view::npos && s[delimiter] == ':') {
    const std::string_view scheme = s.substr(0, delimiter);
    if (scheme.empty() || !isAlpha(scheme.front())) return std::nullopt;
    for (char c : scheme)
      if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    parts.scheme = scheme;
    s.remove_prefix(delimiter + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    // Here the authority ends at the first "/", "?" or "#", so "//host?x" has the host "host".
    const auto end = s.find_first_of("/?#");
    std::string_view authority = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    parts.hasAuthority = true;
    // The first "@" ends the user info, so a second "@" is left in the host and fails the host
    // character check.
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
      parts.hasUserInfo = true;
      if (!validComponent(authority.substr(0, at), userInfoChar)) return std::nullopt;
      authority.remove_prefix(at + 1);
    }
    std::string_view hostPort = authority;
    if (hostPort.starts_with('[')) {
      const auto close = hostPort.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      parts.host = hostPort.substr(0, close + 1);
      if (!validComponent(parts.host.substr(1, close - 1), ipLiteralChar)) return std::nullopt;
      hostPort.remove_prefix(close + 1);
      if (!hostPort.empty()) {
        if (hostPort.front() != ':') return std::nullopt;
        parts.port = hostPort.substr(1);
      }
    } else {
      // Without a colon, substr with npos keeps the whole authority as the host. "host:" gives an
      // empty port, which the digit check accepts.
      const auto colon = hostPort.rfind(':');
      parts.host = hostPort.substr(0, colon);
      if (colon != std::string_view::npos) parts.port = hostPort.substr(colon + 1);
      if (!validComponent(parts.host, regNameChar)) return std::nullopt;
    }
    if (parts.port && !std::all_of(parts.port->begin(), parts.port->end(), isDigit)) return std::nullopt;
  }
  const auto pathEnd = s.find_first_of("?#");
  parts.path = s.substr(0, pathEnd);
  s = pathEnd == std::string_view::npos ? std::string_view() : s.substr(pathEnd);
  if (s.starts_with('?')) {
    const auto hash = s.find('#');
    // The query runs from after "?" up to the "#" or to the end.
    parts.query = s.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1);
    s = hash == std::string_view::npos ? std::string_view() : s.substr(hash);
  }
  if (s.starts_with('#')) parts.fragment = s.substr(1);

  if (!validComponent(parts.path, pathChar)) return std::nullopt;
  if (parts.query && !validComponent(*parts.query, queryChar)) return std::nullopt;
  if (parts.fragment && !validComponent(*parts.fragment, queryChar)) return std::nullopt;
  if (parts.hasAuthority && !parts.path.empty() && parts.path.front() != '/') return std::nullopt;
  // Without a scheme, a colon in the first path segment would have been read as a scheme.
  if (!parts.scheme && !parts.hasAuthority) {
    const std::string_view first = parts.path.substr(0, parts.path.find('/'));
    if (first.find(':') != std::string_view::npos) return std::nullopt;
  }
  return parts;
}

// Any other character is read as an upper-case letter, which is why it must only see escapes
// already validated by parseUrl.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

/// The path as a reader sees it: percent escapes decoded and a trailing slash dropped.
std::string readablePath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Escapes in a parsed path are already known to be well formed, so "%20" becomes a space
    // without checking again.
    if (path[i] == '%' && i + 2 < path.size()) {
      out += static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  // If decoding yields bytes that are not valid UTF-8, the path is kept in its encoded form.
  if (!text::isValidUtf8(out)) return std::string(path);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

/// "/app/trip/<id>" or "/app/me/trip/<id>" with an id of letters, digits, "-" and "_".
std::optional<std::string> tripID(std::string_view path) {
  // "/app/me/trip/ab_1" gives "ab_1". Any further "/" fails the id check, so "/app/trip/x/y" gives
  // none; the readable path has already lost a single trailing slash.
  constexpr std::string_view app = "/app/";
  if (!path.starts_with(app)) return std::nullopt;
  path.remove_prefix(app.size());
  if (path.starts_with("me/")) path.remove_prefix(3);
  if (!path.starts_with("trip/")) return std::nullopt;
  path.remove_prefix(5);
  if (path.empty()) return std::nullopt;
  for (char c : path)
    if (!isAlpha(c) && !isDigit(c) && c != '_' && c != '-') return std::nullopt;
  return std::string(path);
}

std::optional<std::string_view> pageLane(std::string_view page) {
  for (std::string_view lane : {"tasks", "decisions", "deals"})
    if (page == lane) return lane;
  return std::nullopt;
}

bool offers(const std::vector<std::string>& lanes, std::string_view lane) {
  return std::find(lanes.begin(), lanes.end(), lane) != lanes.end();
}

}  // namespace

// Surrounding white space and line breaks are ignored. The path must start with "/app/", and any
// user info rejects the link.
std::optional<std::string> TodayRoute::appURL(std::string_view href) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(href);
  const auto parts = parseUrl(trimmed);
  if (!parts) return std::nullopt;
  if (!parts->path.starts_with("/app/")) return std::nullopt;
  if (parts->hasUserInfo) return std::nullopt;
  if (!parts->scheme && !parts->hasAuthority) {
    std::string url = "https://" + std::string(webHost) + std::string(parts->path);
    if (parts->query) url += "?" + std::string(*parts->query);
    if (parts->fragment) url += "#" + std::string(*parts->fragment);
    return url;
  }
  // Links with only an authority, such as "//wendlow.app/app/x", have no scheme and are rejected.
  if (!parts->scheme || text::lower(*parts->scheme) != "https") return std::nullopt;
  if (!parts->hasAuthority || text::lower(parts->host) != webHost) return std::nullopt;
  // Any port is rejected, even ":443" or an empty one.
  if (parts->port) return std::nullopt;
  // The accepted link is returned as written after trimming, so its scheme and host keep their
  // original case.
  return std::string(trimmed);
}

TodayRoute TodayRoute::forEntry(const TodayHubEntry& entry, const std::vector<std::string>& lanes) {
  const auto url = appURL(entry.href);
  // The address returned by appURL is built from parts that already passed parseUrl, so parsing it
  // again yields its path.
  const std::string path = url ? readablePath(parseUrl(*url)->path) : std::string();

  // Trip links become in-app trips only for clients offering "mine"; otherwise they open on the
  // web.
  if (const auto id = tripID(path)) {
    if (offers(lanes, "mine")) return trip(*id);
    return url ? web(*url) : none();
  }

  std::optional<std::string_view> candidate;
  if (std::string_view(path).starts_with("/app/")) {
    // For "/app/decisions/42" the first piece is "decisions", which names a lane; empty pieces
    // from doubled slashes are skipped.
    const auto pieces = text::splitDroppingEmpty(std::string_view(path).substr(5), "/");
    if (!pieces.empty()) candidate = pageLane(pieces.front());
  }
  // A task entry with no lane in its link still aims at the tasks lane.
  if (!candidate && entry.kind == TodayKind::task) candidate = "tasks";
  if (candidate && offers(lanes, *candidate)) return lane(std::string(*candidate));
  if (url) return web(*url);
  // Reached only when there is no usable link, so a task then opens the site's tasks page.
  if (candidate == "tasks") return web("https://" + std::string(webHost) + "/app/tasks");
  return none();
}

}  // namespace wendlow
