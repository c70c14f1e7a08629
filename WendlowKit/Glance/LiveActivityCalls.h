#pragma once
// The server calls of a trip's live activity: register a running activity, report its end, send a
// start token, upload a plan and withdraw it. Each sends a small JSON body through the client's
// request core and accepts any reply that is an object with a Boolean "ok" (false included).
// Nothing is retried; a body that cannot be encoded (a non-finite time) is never sent.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "WendlowKit/Glance/TripActivityRecords.h"

namespace wendlow {

class WLClient;

/// POST "me/live-activity".
void registerLiveActivity(const WLClient& client, const TripActivityRegistration& registration,
                          std::stop_token stop = {});
/// POST "me/live-activity/end" with {"activityId"}.
void endLiveActivity(const WLClient& client, const std::string& activityId, std::stop_token stop = {});
/// POST "me/live-activity/start-token" with {"token", "env"} and "device" when given.
void sendLiveActivityStartToken(const WLClient& client, const std::string& token, const std::string& env,
                                const std::optional<std::string>& device, std::stop_token stop = {});
/// POST "me/live-activity/plan" with the plan's upload body.
void uploadLiveActivityPlan(const WLClient& client, const TripActivityPlan& plan, std::stop_token stop = {});
/// DELETE "me/live-activity/plan/<id>", the id one encoded segment. Throws RequestRefused for an
/// empty id, "." or "..", before sending.
void deleteLiveActivityPlan(const WLClient& client, const std::string& planId, std::stop_token stop = {});

/// A plan id as one path segment: letters, digits and "@!$&'()*+,-.=_~" as they are, every other
/// byte as %XX.
std::string encodePlanID(std::string_view planId);

}  // namespace wendlow
