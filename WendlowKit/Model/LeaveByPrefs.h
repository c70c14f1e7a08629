#pragma once
// The traveler's planning minutes for getting to a flight, kept on the server per account.

#include <cstdint>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct LeaveByPrefs {
  std::int64_t loungeMin = 45;    // minutes to spend in a lounge before the flight
  std::int64_t driveMin = 45;     // minutes of the drive to the airport
  std::int64_t cushionMin = 150;  // minutes of safety cushion

  static const LeaveByPrefs defaultPrefs;

  static constexpr auto wire =
      fields(keep(&LeaveByPrefs::loungeMin, "loungeMin"), keep(&LeaveByPrefs::driveMin, "driveMin"),
             keep(&LeaveByPrefs::cushionMin, "cushionMin"));
  // Every key is optional: a missing, null or non-integer value takes that field's default.
  // Decoding fails only when the value is not an object.

  WL_EQUALITY(LeaveByPrefs)
};

inline const LeaveByPrefs LeaveByPrefs::defaultPrefs{};

// Coded once, in LeaveByPrefs.cpp.
WL_CODING_EXTERN(LeaveByPrefs);

}  // namespace wendlow
