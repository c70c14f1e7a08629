#pragma once
// The part of a text of any length that a view lays out: long texts from outside (a trip's name, an
// item's title, a server's sentence) are cut to a prefix of whole user-perceived characters. The
// rule lives with the other text rules (Text.cpp).

#include <cstddef>
#include <string>
#include <string_view>

namespace wendlow::text {

/// How much of one text a view lays out: a few thousand characters, far more than fits on screen.
/// The bound of a body text (an assistant's reply, a pane's prose).
inline constexpr std::size_t shownTextBytes = 4000;
/// The bound of a heading or a row (a trip's name, an item's title and lines, a sidebar row): a few
/// lines of it, so that a list of many long rows lays out at once.
inline constexpr std::size_t shownLineBytes = 400;
/// The bound of a sentence from a server (a refusal, an error's wording): what a person reads at a
/// glance, a few hundred characters.
inline constexpr std::size_t shownSentenceBytes = 300;
/// The text a view shows for `s`: `s` itself when it is at most `maxBytes` long; otherwise its
/// longest prefix of whole user-perceived characters within `maxBytes` (of whole code points when
/// the first character alone is longer), followed by "…". Looks at no more than `maxBytes` and a
/// few bytes of `s`, however long it is.
std::string shownPrefix(std::string_view s, std::size_t maxBytes = shownTextBytes);

}  // namespace wendlow::text
