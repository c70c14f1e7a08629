#pragma once
// The date paragraph put in front of the latest user message of every question, so that the
// assistant reads "June 4" as the next June 4 in the traveler's own zone.

#include <string>
#include <vector>

#include "WendlowKit/Assistant/AssistTurn.h"
#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

struct AssistDateContext {
  /// "Context from the app: today is Tuesday, June 4, 2024 (2024-06-04) in the traveler's time
  /// zone, Europe/Lisbon. ..." with both dates in `zone`.
  static std::string line(Instant now, const TimeZone& zone);

  /// The conversation with the context line, a blank line and the old text as the content of the
  /// last message whose role is exactly "user"; unchanged when there is none.
  static std::vector<AssistMessageIn> apply(std::vector<AssistMessageIn> messages, Instant now, const TimeZone& zone);
};

}  // namespace wendlow
