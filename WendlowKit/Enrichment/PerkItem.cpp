/*
 * Fetches the perks of a stay and sends a claim toggle for one perk. The listing goes through the
 * authorised GET with obj and hotel as query values and returns the items array of the reply. The
 * claim posts an obj, key and claimed body through the client and returns only the reply's ok
 * flag.
 */
#include "WendlowKit/Enrichment/PerkItem.h"

#include "WendlowKit/Enrichment/AuthorizedGet.h"

namespace wendlow {
namespace {

struct PerksReply {
  std::vector<PerkItem> items;
  static constexpr auto wire = fields(req(&PerksReply::items, "items"));
};

struct ClaimBody {
  std::string obj;
  std::string key;
  bool claimed{};
  static constexpr auto wire =
      fields(req(&ClaimBody::obj, "obj"), req(&ClaimBody::key, "key"), req(&ClaimBody::claimed, "claimed"));
};

struct ClaimReply {
  bool ok{};
  static constexpr auto wire = fields(req(&ClaimReply::ok, "ok"));
};

}  // namespace

std::vector<PerkItem> perks(const WLClient& client, const std::string& obj, const std::string& hotel,
                            std::stop_token stop) {
  return getAuthorized<PerksReply>(client, "me/perks", {{"obj", obj}, {"hotel", hotel}}, stop).items;
}

bool claimPerk(const WLClient& client, const std::string& obj, const std::string& key, bool claimed,
               std::stop_token stop) {
  return client.post<ClaimReply>("me/perks/claim", ClaimBody{obj, key, claimed}, stop).ok;
}

}  // namespace wendlow
