#pragma once
// Extras a stay offers, which the traveler can mark as claimed.

#include <stop_token>
#include <string>
#include <vector>

#include "WendlowKit/API/WLClient.h"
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

/// The perks of a stay ("me/perks?obj=…&hotel=…"), through the look-ups' authorised GET.
std::vector<PerkItem> perks(const WLClient& client, const std::string& obj, const std::string& hotel,
                            std::stop_token stop = {});

/// Marks a perk claimed or not ("me/perks/claim", through the request core); the server's "ok".
bool claimPerk(const WLClient& client, const std::string& obj, const std::string& key, bool claimed,
               std::stop_token stop = {});

}  // namespace wendlow
