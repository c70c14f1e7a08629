#pragma once
// What a view lays out of a text from outside (a trip's name, an item's title, a server's sentence):
// the text itself, or for a very long one its prefix within the bound of where it is shown, cut after
// a whole character and marked "…". Laying out hundreds of kilobytes would hold the window for
// seconds; the record keeps the whole text.

#include <QString>

#include <string_view>

#include "WendlowKit/Coding/ShownPrefix.h"

namespace wendlow {

inline QString shownText(std::string_view text) { return QString::fromStdString(text::shownPrefix(text)); }
/// A heading or a row's text: a few lines of it at most.
inline QString shownLine(std::string_view text) {
  return QString::fromStdString(text::shownPrefix(text, text::shownLineBytes));
}
/// A sentence from a server (a refusal, an error's wording): a few hundred characters at most.
inline QString shownSentence(std::string_view text) {
  return QString::fromStdString(text::shownPrefix(text, text::shownSentenceBytes));
}

}  // namespace wendlow
