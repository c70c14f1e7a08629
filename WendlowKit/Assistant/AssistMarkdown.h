#pragma once
// Inline Markdown of assistant text turned into the small HTML subset a label shows: every character
// of the input is HTML-escaped, and only bold (**, __), italic (*, _), code (`), strike (~~) and links
// ([label](target)) become markup. No raw HTML, images, headings or lists: they stay as written.
// Line breaks become <br>. Unclosed markers stay literal; nesting is bounded, so hostile input
// cannot run deep or slow.

#include <string>
#include <string_view>

namespace wendlow {

struct AssistMarkdown {
  /// The HTML of `text`.
  static std::string html(std::string_view text);
  /// `text` with &, <, >, " and ' escaped.
  static std::string escape(std::string_view text);
};

}  // namespace wendlow
