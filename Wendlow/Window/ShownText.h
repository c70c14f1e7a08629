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

/// How a screen reader is to say a shown text: a route's arrow ("SEA → CDG", "EWR→OPO") as the word "to", where a
/// reader would say the arrow's name.
inline QString spokenText(const QString& text) {
  constexpr QChar arrow(0x2192);
  if (!text.contains(arrow)) return text;
  QString spoken;
  spoken.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != arrow) {
      spoken += text[i];
      continue;
    }
    while (spoken.endsWith(QLatin1Char(' '))) spoken.chop(1);
    while (i + 1 < text.size() && text[i + 1] == QLatin1Char(' ')) ++i;
    if (!spoken.isEmpty()) spoken += QLatin1Char(' ');
    spoken += QStringLiteral("to");
    if (i + 1 < text.size()) spoken += QLatin1Char(' ');
  }
  return spoken;
}

}  // namespace wendlow
