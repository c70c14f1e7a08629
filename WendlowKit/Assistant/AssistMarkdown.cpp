/*
 * Converts inline Markdown into a small HTML subset in one recursive pass. Converter::inlineRun
 * walks the text and escapes each character through escapeInto, unless it opens a backslash
 * escape, a code span, a link or an emphasis span. Span insides and link labels recurse into
 * inlineRun one level deeper, up to maxDepth. closer finds emphasis closers and remembers, per
 * marker, where a search to the end of the text failed; matching finds link brackets within length
 * limits.
 */
#include "WendlowKit/Assistant/AssistMarkdown.h"

#include <algorithm>
#include <cstring>

namespace wendlow {

namespace {

constexpr int maxDepth = 6;
constexpr std::size_t maxLabel = 1000;
constexpr std::size_t maxTarget = 2000;

// ASCII punctuation that a backslash may escape. The range check stops c == 0 from matching, since
// strchr would match the set's terminator.
bool isPunct(char c) { return c > 0x20 && c < 0x7F && std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c); }
// Any byte of a multi-byte UTF-8 sequence counts as a word character, so an _ next to an accented
// letter is not emphasis.
bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}

// \r is dropped, so a CRLF line ending gives a single <br>.
void escapeInto(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    case '\n':
      out += "<br>";
      break;
    case '\r':
      break;
    default:
      out += c;
  }
}

class Converter {
 public:
  explicit Converter(std::string_view s) : s_(s) {}

  std::string run() {
    std::string out;
    inlineRun(out, 0, s_.size(), 0, true);
    return out;
  }

 private:
  std::string_view s_;
  // Searches for a closing marker that failed over the whole rest of the text: a later search for
  // the same marker fails too, so a text full of unclosed markers stays linear.
  std::size_t noCloserFrom_[8] = {std::string_view::npos, std::string_view::npos, std::string_view::npos,
                                  std::string_view::npos, std::string_view::npos, std::string_view::npos,
                                  std::string_view::npos, std::string_view::npos};

  // The five known markers take slots 0 to 4 (for example "*" is 3); any other marker takes slot
  // 7.
  static int slot(std::string_view delim) {
    static const char* const all[] = {"**", "__", "~~", "*", "_"};
    for (int k = 0; k < 5; ++k)
      if (delim == all[k]) return k;
    return 7;
  }

  // The position of the closing `delim` after `from` and before `end`, with something between.
  std::size_t closer(std::string_view delim, std::size_t from, std::size_t end) {
    std::size_t& failed = noCloserFrom_[slot(delim)];
    if (failed != std::string_view::npos && from >= failed) return std::string_view::npos;
    std::size_t found = findCloser(delim, from, end);
    // Only failures that searched to the end of the text are cached. A failure inside a bounded
    // range, such as a link label, says nothing about the text after it.
    if (found == std::string_view::npos && end == s_.size()) failed = std::min(failed, from);
    return found;
  }

  // Skips a candidate at from itself and one after a space or backslash. Example: for "**" from 2
  // in "**a **b**", 4 is skipped for the space and 7 is returned.
  std::size_t findCloser(std::string_view delim, std::size_t from, std::size_t end) const {
    std::size_t at = s_.find(delim, from);
    while (at != std::string_view::npos && at + delim.size() <= end) {
      if (at > from && s_[at - 1] != ' ' && s_[at - 1] != '\\') return at;
      at = s_.find(delim, at + 1);
    }
    return std::string_view::npos;
  }

  // The index of the bracket that closes the one at `open`, counting nesting, within `limit`.
  std::size_t matching(std::size_t open, char o, char c, std::size_t end, std::size_t limit) const {
    // Returns at the close that brings the depth back to zero. A backslash skips the next
    // character, so \] does not close.
    int depth = 0;
    for (std::size_t i = open; i < end && i - open <= limit; ++i) {
      if (s_[i] == '\\') {
        ++i;
        continue;
      }
      if (s_[i] == o) ++depth;
      if (s_[i] == c && --depth == 0) return i;
      if (s_[i] == '\n' && o == '(') return std::string_view::npos;
    }
    return std::string_view::npos;
  }

  void inlineRun(std::string& out, std::size_t i, std::size_t end, int depth, bool links) {
    while (i < end) {
      char c = s_[i];
      // A backslash before any other character is plain text.
      if (c == '\\' && i + 1 < end && isPunct(s_[i + 1])) {
        escapeInto(out, s_[i + 1]);
        i += 2;
        continue;
      }
      // An empty pair or an unclosed backtick is emitted as text. Inside a code span, characters
      // are escaped but not converted.
      if (c == '`') {
        std::size_t close = s_.find('`', i + 1);
        if (close != std::string_view::npos && close < end && close > i + 1) {
          out += "<code>";
          for (std::size_t k = i + 1; k < close; ++k) escapeInto(out, s_[k]);
          out += "</code>";
          i = close + 1;
          continue;
        }
      }
      if (depth < maxDepth) {
        if (links && c == '[') {
          // Example: in "[a](b)", close is 2, paren is 5 and the target is "b". The label is
          // converted with links off, so links never nest.
          std::size_t close = matching(i, '[', ']', end, maxLabel);
          if (close != std::string_view::npos && close + 1 < end && s_[close + 1] == '(') {
            std::size_t paren = matching(close + 1, '(', ')', end, maxTarget);
            if (paren != std::string_view::npos) {
              std::string_view target = s_.substr(close + 2, paren - close - 2);
              // If the target or the label is unusable, the [ becomes text and scanning goes on
              // inside it.
              bool plain = !target.empty() && target.find_first_of(" \t\n\r<>\"") == std::string_view::npos;
              if (plain && close > i + 1) {
                out += "<a href=\"" + AssistMarkdown::escape(target) + "\">";
                inlineRun(out, i + 1, close, depth + 1, false);
                out += "</a>";
                i = paren + 1;
                continue;
              }
            }
          }
        }
        // Double markers are tried first, so ** opens bold rather than two italics.
        if (span(out, i, end, depth, links, "**", "b") || span(out, i, end, depth, links, "__", "b") ||
            span(out, i, end, depth, links, "~~", "s") || span(out, i, end, depth, links, "*", "i") ||
            span(out, i, end, depth, links, "_", "i"))
          continue;
      }
      escapeInto(out, c);
      ++i;
    }
  }

  bool span(std::string& out, std::size_t& i, std::size_t end, int depth, bool links, std::string_view delim,
            const char* tag) {
    if (s_.substr(i, delim.size()) != delim) return false;
    std::size_t inner = i + delim.size();
    if (inner >= end || s_[inner] == ' ' || s_[inner] == '\n') return false;
    // A lone * or _ must not be the first of a double marker, and _ inside a word is a letter.
    if (delim.size() == 1 && s_[inner] == delim[0]) return false;
    if (delim[0] == '_' && i > 0 && isWord(s_[i - 1])) return false;
    std::size_t close = closer(delim, inner, end);
    if (close == std::string_view::npos) return false;
    // Example: in *a**, the single * is not closed by the doubled marker.
    if (delim.size() == 1 && close + 1 < end && s_[close + 1] == delim[0]) return false;
    if (delim[0] == '_' && close + delim.size() < end && isWord(s_[close + delim.size()])) return false;
    out += std::string("<") + tag + ">";
    inlineRun(out, inner, close, depth + 1, links);
    out += std::string("</") + tag + ">";
    i = close + delim.size();
    return true;
  }
};

}  // namespace

// Meant for attribute values: a newline becomes &#10; here instead of escapeInto's <br>.
std::string AssistMarkdown::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "&#10;";
      continue;
    }
    escapeInto(out, c);
  }
  return out;
}

std::string AssistMarkdown::html(std::string_view text) { return Converter(text).run(); }

}  // namespace wendlow
