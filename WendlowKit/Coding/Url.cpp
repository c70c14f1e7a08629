/*
 * Splits URL text into its parts and writes them back, compares origins, builds and takes apart
 * paths, percent-encodes and decodes, and recognises loopback addresses. Url::parse peels the text
 * in a fixed order: scheme, then fragment, then query, then authority; whatever is left is the
 * path. Path, query and fragment keep their escapes, so text() rebuilds a parsed URL from the same
 * pieces. The path helpers work on those encoded paths, while lastPathComponent decodes only what
 * it returns.
 */
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Coding/Text.h"

#include <arpa/inet.h>

#include <cctype>

namespace wendlow {

namespace {

// The first character must be a letter; later ones may also be digits, "+", "-" or ".", so "1ab:x"
// gives no scheme.
bool isSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  if (first) return false;
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Keeps unreserved bytes and those in `keep`, and writes every other byte as "%" plus two
// upper-case hex digits; a space becomes "%20" and the byte 0xC3 becomes "%C3".
std::string encode(std::string_view text, std::string_view keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  std::string_view rest = text;
  // scheme ":"
  std::size_t colon = rest.find(':');
  std::size_t firstDelim = rest.find_first_of("/?#");
  // A colon counts only when it is not first and comes before any "/", "?" or "#", so the colon in
  // "/a:b" stays in the path.
  if (colon != std::string_view::npos && colon > 0 && (firstDelim == std::string_view::npos || colon < firstDelim)) {
    bool ok = true;
    // If any scheme character fails, the text stays whole and the colon becomes part of the path.
    for (std::size_t i = 0; i < colon; ++i) ok = ok && isSchemeChar(rest[i], i == 0);
    if (ok) {
      url.scheme = std::string(rest.substr(0, colon));
      rest.remove_prefix(colon + 1);
    }
  }
  // fragment and query
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // authority
  if (rest.substr(0, 2) == "//") {
    url.hasAuthority = true;
    rest.remove_prefix(2);
    // Query and fragment are already gone, so the authority runs up to the first "/".
    std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // The last "@" is taken, so an "@" inside the userinfo stays there.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    std::string_view hostPart = authority;
    std::string_view portPart;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
      auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      hostPart = authority.substr(0, close + 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        hasPort = true;
        portPart = after.substr(1);
      }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
      hostPart = authority.substr(0, c);
      hasPort = true;
      portPart = authority.substr(c + 1);
    }
    if (hasPort) {
      // At most five digits keeps stoi in range. "host:" gives an empty port, which leaves `port`
      // absent, so text() writes no colon.
      if (portPart.size() > 5) return std::nullopt;
      for (char ch : portPart)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
      if (!portPart.empty()) {
        if (std::stoi(std::string(portPart)) > 65535) return std::nullopt;
        url.port = std::string(portPart);
      }
    }
    url.host = std::string(hostPart);
  }
  url.path = std::string(rest);
  return url;
}

std::string Url::text() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (hasAuthority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + *port;
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::schemeLower() const { return text::asciiLower(scheme); }
std::string Url::hostLower() const { return text::asciiLower(host); }

int Url::effectivePort() const {
  if (port) return std::stoi(*port);
  std::string s = schemeLower();
  if (s == "https") return 443;
  if (s == "http") return 80;
  return -1;
}

bool Url::sameOrigin(const Url& other) const {
  std::string s = schemeLower();
  if (s != "https" && s != "http") return false;
  return s == other.schemeLower() && hasAuthority && other.hasAuthority && !host.empty() &&
         hostLower() == other.hostLower() && effectivePort() == other.effectivePort();
}

// Leading slashes of the relative text are dropped and at most one is added: "/v1" plus "/items"
// and "/v1/" plus "items" both give "/v1/items".
Url Url::appendingPath(std::string_view encodedRelative) const {
  Url out = *this;
  out.query.reset();
  out.fragment.reset();
  while (!encodedRelative.empty() && encodedRelative.front() == '/') encodedRelative.remove_prefix(1);
  if (out.path.empty() || out.path.back() != '/') out.path.push_back('/');
  out.path.append(encodedRelative);
  return out;
}

// Trailing slashes are trimmed first: "/a/b/" gives "/a/", and "/a" gives "/". A path with no "/"
// at all becomes "/" with an authority and "" without one.
Url Url::deletingLastPathComponent() const {
  Url out = *this;
  out.query.reset();
  out.fragment.reset();
  std::string p = out.path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) {
    out.path.assign(hasAuthority ? 1 : 0, '/');
  } else {
    out.path = p.substr(0, slash + 1);
  }
  return out;
}

std::string Url::lastPathComponent() const {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
  // For the root path "/" the trimmed path has an empty last piece, so "/" itself is returned;
  // "/a/b%20c/" gives "b c".
  if (last.empty() && !p.empty()) return "/";
  return percentDecode(last);
}

// ";" is escaped too: some servers cut a path segment at it (path parameters).
std::string percentEncodeSegment(std::string_view text) { return encode(text, "!$&'()*+,=:@"); }

// "+", "&", "=" and "#" are not in the kept set, so "a+b=c" becomes "a%2Bb%3Dc".
std::string percentEncodeQuery(std::string_view text) { return encode(text, "!$'()*,;:@/?"); }

// Each "%" followed by two hex digits of either case becomes one byte, so "%2f" gives "/"; "%zz"
// stays as written.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Bracketed text is checked as an IPv6 address equal to ::1, and anything else as a dotted quad
// whose first octet is 127; a name such as "localhost" gives false.
bool isLoopbackHost(std::string_view host) {
  std::string h(host);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') {
    in6_addr a6{};
    std::string inner = h.substr(1, h.size() - 2);
    return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  // inet_pton accepts only the strict dotted-quad form, so "127.1" or "0x7f.0.0.1" are not loopback here.
  if (inet_pton(AF_INET, h.c_str(), &a4) != 1) return false;
  return (ntohl(a4.s_addr) >> 24) == 127;
}

}  // namespace wendlow
