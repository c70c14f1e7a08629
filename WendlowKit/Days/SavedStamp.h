#pragma once
// When something was last saved, in words: "just now", "today at 7pm", "yesterday at 23:50", "Mar 4 at 7:05pm".

#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

struct SavedStamp {
  static constexpr std::string_view monthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  /// The label of `saved` as seen at `now` in `zone`, with times in `hourFormat` ("24" or 12-hour).
  static std::string label(Instant saved, Instant now, std::string_view hourFormat, const TimeZone& zone);
};

}  // namespace wendlow
