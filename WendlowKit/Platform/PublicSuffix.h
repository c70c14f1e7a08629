#pragma once
// The public suffix list of the system (Debian's publicsuffix, read through libpsl): the names under
// which anyone may register a domain of their own ("com", "co.uk", "github.io"). A site may claim its
// parent domains, never one of these. libpsl is opened on first use (SharedLibrary.h).

#include <optional>
#include <string>
#include <string_view>

namespace wendlow::PublicSuffix {

/// Whether `domain` (lower-case ASCII labels, no trailing dot) is a public suffix. A top-level label
/// the list does not name counts as one too ("test", "localhost"), as browsers take it. Nothing when
/// the list cannot be read (error() says why): callers treat that as "could be one".
std::optional<bool> isPublicSuffix(std::string_view domain);

/// Why the list could not be read; empty while it could.
std::string error();

}  // namespace wendlow::PublicSuffix
