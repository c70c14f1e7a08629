#include "WendlowKit/Settings/ViewPrefs.h"

#include <algorithm>

namespace wendlow {

ViewPrefs ViewPrefs::normalized() const {
  ViewPrefs p = *this;
  p.tripCalendarDays = std::clamp<std::int64_t>(p.tripCalendarDays, 2, 5);
  if (p.hourFormat != "24") p.hourFormat = "12";
  if (p.weightUnit != "kg") p.weightUnit = "lb";
  if (std::find(currencyChoices.begin(), currencyChoices.end(), p.currency) == currencyChoices.end())
    p.currency = "USD";
  return p;
}

}  // namespace wendlow
