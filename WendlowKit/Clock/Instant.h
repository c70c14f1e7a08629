#pragma once
// The one time-point type of the kit and the app.

#include <chrono>

namespace wendlow {

/// A point on the time line (UTC, no zone).
using Instant = std::chrono::system_clock::time_point;

}  // namespace wendlow
