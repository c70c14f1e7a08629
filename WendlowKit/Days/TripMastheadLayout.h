#pragma once
// Layout metrics of the trip masthead, in points.

#include <algorithm>

namespace wendlow {

struct TripMastheadLayout {
  static constexpr double barHeight = 44;
  static constexpr double overlap = 20;
  static constexpr double extraInset = 4;
  static constexpr double gap = 8;

  /// Where content starts below the masthead: the top inset (never negative) plus the bar, the
  /// extra inset when extended and the gap, less the overlap; never below 0.
  static constexpr double contentTop(bool extended, double safeTop) {
    const double inset = std::max(safeTop, 0.0);
    return std::max(inset + barHeight + (extended ? extraInset : 0) + gap - overlap, 0.0);
  }
};

}  // namespace wendlow
