#include "WendlowKit/Settings/ViewPrefs.h"

#include <algorithm>

namespace wendlow {

ViewPrefs ViewPrefs::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  ViewPrefs p;
  coding::decodeFields(o, p);
  return p.normalized();
}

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
