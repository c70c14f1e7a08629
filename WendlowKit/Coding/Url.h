#pragma once
// A URL split into its RFC 3986 parts. Path, query and fragment stay in their percent-encoded form;
// the helpers below build paths one segment at a time so that caller text never changes the shape of a URL.

#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct Url {
  std::string scheme;                   // as written (compare with schemeLower())
  bool hasAuthority = false;            // "//" present
  std::string userinfo;                 // before "@", empty when none
  std::string host;                     // as written; an IPv6 literal keeps its brackets
  std::optional<std::string> port;      // digits after ":", absent when none
  std::string path;                     // percent-encoded
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  /// Splits any URL text (any scheme, or none). Never fails for UTF-8 text; malformed ports give nothing.
  static std::optional<Url> parse(std::string_view text);

  std::string text() const;
  std::string schemeLower() const;
  std::string hostLower() const;
  /// The port in force: the explicit one, else 443 for https and 80 for http; -1 when unknown.
  int effectivePort() const;
  /// Scheme, host and port compared as one origin (http and https only).
  bool sameOrigin(const Url& other) const;

  /// The path with `encodedRelative` appended after exactly one "/". The relative text must
  /// already be percent-encoded (ApiPath builds it); query and fragment are dropped.
  Url appendingPath(std::string_view encodedRelative) const;
  /// The path without its last component (a trailing "/" is ignored first).
  Url deletingLastPathComponent() const;
  std::string lastPathComponent() const;
};

/// Percent-encodes text as one path segment: every byte outside the unreserved set and the
/// sub-delimiters that are safe in a path ("!$&'()*+,;=:@") is escaped; "/", "?", "#" and "%" always are.
std::string percentEncodeSegment(std::string_view text);
/// Percent-encodes a query name or value; "+" becomes %2B, "&", "=" and "#" are escaped.
std::string percentEncodeQuery(std::string_view text);
/// Decodes %XX escapes; invalid escapes are kept as written.
std::string percentDecode(std::string_view text);

/// True for the loopback addresses 127.0.0.0/8 and [::1] (addresses, not names).
bool isLoopbackHost(std::string_view host);

}  // namespace wendlow
