#include "WendlowKit/Settings/ViewPrefs.h"

#include <algorithm>

namespace wendlow {

namespace {

using coding::readOrKeep;

}  // namespace

ViewPrefs ViewPrefs::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  ViewPrefs p;
  readOrKeep(o, "showEmptyMonths", p.showEmptyMonths);
  readOrKeep(o, "actionItemsCollapsed", p.actionItemsCollapsed);
  readOrKeep(o, "hideActionItems", p.hideActionItems);
  readOrKeep(o, "rememberTripView", p.rememberTripView);
  readOrKeep(o, "tripCalendarDays", p.tripCalendarDays);
  readOrKeep(o, "tripActionLabels", p.tripActionLabels);
  readOrKeep(o, "hourFormat", p.hourFormat);
  readOrKeep(o, "weightUnit", p.weightUnit);
  readOrKeep(o, "currency", p.currency);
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
