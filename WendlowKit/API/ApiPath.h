#pragma once
// A path relative to the API base (or, for "api/" paths, to the service root), built from fixed
// literals and caller-supplied ids. Every id becomes exactly one percent-encoded path segment:
// a "/", "?", "#" or "%" inside an id can never add a component, a query or a fragment, and
// an empty id, "." or ".." is refused before anything is sent.
//
//   ApiPath("me/trip").segment(tripId)                 -> me/trip/<id>
//   ApiPath("me/review").segment(id).then("confirm")   -> me/review/<id>/confirm

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace wendlow {

/// A fixed path text checked at compile time: only unreserved characters and "/" separators,
/// no empty, "." or ".." segment, no leading or trailing "/".
class PathLiteral {
 public:
  consteval PathLiteral(const char* text) : text_(text) {  // NOLINT: implicit on purpose
    std::string_view s(text);
    if (s.empty() || s.front() == '/' || s.back() == '/') throw "path literal: empty or starts or ends with /";
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == '/') {
        std::string_view seg = s.substr(start, i - start);
        if (seg.empty() || seg == "." || seg == "..") throw "path literal: empty or dot segment";
        start = i + 1;
        continue;
      }
      char c = s[i];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '~';
      if (!ok) throw "path literal: character outside the unreserved set";
    }
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class ApiPath {
 public:
  ApiPath(PathLiteral literal) : text_(literal.text()) {}  // NOLINT: implicit on purpose

  /// Appends one caller-supplied id as a single segment. Throws RequestRefused for an empty id,
  /// "." or "..", text that is not valid UTF-8, or an id longer than `maxSegmentBytes`.
  ApiPath segment(std::string_view id) const;
  /// Appends more fixed text.
  ApiPath then(PathLiteral literal) const;

  /// The percent-encoded relative path (no leading "/").
  const std::string& text() const { return text_; }
  bool startsWith(std::string_view prefix) const { return std::string_view(text_).substr(0, prefix.size()) == prefix; }

  static constexpr std::size_t maxSegmentBytes = 1024;

 private:
  explicit ApiPath(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace wendlow
