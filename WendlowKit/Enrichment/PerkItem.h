#pragma once
// Extras a stay offers, which the traveler can mark as claimed.

#include <string>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct PerkItem {
  std::string key;
  std::string title;
  std::string detail;
  bool claimed{};

  static constexpr auto wire = fields(req(&PerkItem::key, "key"), req(&PerkItem::title, "title"),
                                      req(&PerkItem::detail, "detail"), req(&PerkItem::claimed, "claimed"));
  WL_EQUALITY(PerkItem)
  WL_HASHING(PerkItem)

  const std::string& id() const { return key; }
};

}  // namespace wendlow
