#pragma once
// A path relative to the API base (or, for "api/" paths, to the service root), built from fixed
// literals and caller-supplied ids. Every id becomes exactly one percent-encoded path segment:
// a "/", "?", "#" or "%" inside an id can never add a component, a query or a fragment, and
// an empty id, "." or ".." is refused before anything is sent.
//
//   ApiPath("me/trip").segment(tripId)                 -> me/trip/<id>
//   ApiPath("me/review").segment(id).then("confirm")   -> me/review/<id>/confirm

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace wendlow {

namespace detail {
/// Checks a fixed path text: only unreserved characters and "/" separators, no empty, "." or ".."
/// segment, no leading or trailing "/". Used at compile time, where a bad literal fails the build.
consteval bool validPathLiteral(std::string_view s) {
  if (s.empty() || s.front() == '/' || s.back() == '/') return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/') {
      std::string_view seg = s.substr(start, i - start);
      if (seg.empty() || seg == "." || seg == "..") return false;
      start = i + 1;
      continue;
    }
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == '~';
    if (!ok) return false;
  }
  return true;
}
}  // namespace detail

/// A fixed path text, checked when the program is compiled.
class PathLiteral {
 public:
  consteval PathLiteral(const char* text) : text_(text) {  // NOLINT: implicit on purpose
    if (!detail::validPathLiteral(text_)) throw "path literal: not a plain relative path";
  }
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class ApiPath {
 public:
  /// From a fixed path text, checked at compile time.
  consteval ApiPath(const char* literal) : head_(literal) {  // NOLINT: implicit on purpose
    if (!detail::validPathLiteral(head_)) throw "path literal: not a plain relative path";
  }

  /// Appends one caller-supplied id as a single segment. Throws RequestRefused for an empty id,
  /// "." or "..", text that is not valid UTF-8, or an id longer than `maxSegmentBytes`.
  ApiPath segment(std::string_view id) const;
  /// Appends more fixed text.
  ApiPath then(PathLiteral literal) const;

  /// The percent-encoded relative path (no leading "/").
  std::string text() const { return tail_ ? std::string(head_) + *tail_ : std::string(head_); }
  bool startsWith(std::string_view prefix) const { return text().starts_with(prefix); }

  static constexpr std::size_t maxSegmentBytes = 1024;

 private:
  std::string_view head_;  // the first literal (static storage)
  // "/..." added after it; a pointer so that a literal path stays a compile-time constant.
  std::shared_ptr<const std::string> tail_;
};

}  // namespace wendlow
