#pragma once
// What a view lays out of a text from outside (a trip's name, an item's title, a server's sentence):
// the text itself, or for a very long one its first few thousand characters, cut after a whole
// character and marked "…". Laying out hundreds of kilobytes would hold the window for seconds; the
// record keeps the whole text.

#include <QString>

#include <string_view>

#include "WendlowKit/Coding/ShownPrefix.h"

namespace wendlow {

inline QString shownText(std::string_view text) { return QString::fromStdString(text::shownPrefix(text)); }

}  // namespace wendlow
