#pragma once
// The choices for postponing something, each with the day it stands for.

#include <string>
#include <vector>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

struct PostponeOption {
  std::string label;   // "Tomorrow", "In 2 days", "This weekend", "1 week", "2 weeks", "1 month"
  std::string isoDay;  // "yyyy-MM-dd" in the caller's zone
  std::string pretty;  // "Sat Mar 8", English in every locale

  /// The choices as of `now` in `zone`, in order, leaving out any that falls on a day an earlier
  /// choice already names.
  static std::vector<PostponeOption> options(Instant now, const TimeZone& zone);
};

}  // namespace wendlow
