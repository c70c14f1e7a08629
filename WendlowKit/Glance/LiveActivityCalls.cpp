/*
 * Thin server calls for a trip's live activity, each posting a JSON body to a fixed path through
 * WLClient and decoding the reply as OkReply. The end and start-token bodies are local structs
 * whose `wire` tables map members to JSON keys. Deleting a plan takes a separate path. The id is
 * first checked by ApiPath, then percent-encoded by encodePlanID into the path by hand and sent as
 * DELETE through the client's lower-level send.
 */
#include "WendlowKit/Glance/LiveActivityCalls.h"

#include "WendlowKit/API/ApiPath.h"
#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/WLClient.h"

namespace wendlow {

namespace {

struct EndBody {
  std::string activityId;
  // The key is listed with req, so it is always written, even when the id is empty.
  static constexpr auto wire = fields(req(&EndBody::activityId, "activityId"));
};

struct StartTokenBody {
  std::string token;
  std::string env;
  std::optional<std::string> device;
  // `device` uses opt, matching the header's note that it is sent only when given.
  static constexpr auto wire = fields(req(&StartTokenBody::token, "token"), req(&StartTokenBody::env, "env"),
                                      opt(&StartTokenBody::device, "device"));
};

}  // namespace

// Example: "t:a b" becomes "t%3Aa%20b", since ':' (0x3A) and space (0x20) are outside the kept
// set. Plan ids built by the planner contain ':', so those always get encoded.
std::string encodePlanID(std::string_view planId) {
  static constexpr std::string_view allowed = "@!$&'()*+,-.=_~";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : planId) {
    // The cast keeps `b` in 0..255 even where char is signed, so `b >> 4` and `b & 0xF` both index
    // 0..15 of `hex`.
    const auto b = static_cast<unsigned char>(c);
    // Letters and digits are tested by ASCII range, so the result does not depend on locale. Bytes
    // of multi-byte UTF-8 characters are escaped one by one.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        allowed.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 0xF]);
    }
  }
  return out;
}

void registerLiveActivity(const WLClient& client, const TripActivityRegistration& registration, std::stop_token stop) {
  client.post<OkReply>("me/live-activity", registration, stop);
}

void endLiveActivity(const WLClient& client, const std::string& activityId, std::stop_token stop) {
  client.post<OkReply>("me/live-activity/end", EndBody{activityId}, stop);
}

void sendLiveActivityStartToken(const WLClient& client, const std::string& token, const std::string& env,
                                const std::optional<std::string>& device, std::stop_token stop) {
  client.post<OkReply>("me/live-activity/start-token", StartTokenBody{token, env, device}, stop);
}

void uploadLiveActivityPlan(const WLClient& client, const TripActivityPlan& plan, std::stop_token stop) {
  client.post<OkReply>("me/live-activity/plan", TripActivityPlanUpload(plan), stop);
}

void deleteLiveActivityPlan(const WLClient& client, const std::string& planId, std::stop_token stop) {
  // The path builder refuses what no server could take as one id; the segment itself is encoded
  // with the narrower set the server expects (":" and ";" too).
  (void)ApiPath("me/live-activity/plan").segment(planId);
  // The id in the path is the encodePlanID form. ApiPath's own segment result is discarded once
  // its check passes.
  const std::string path = "me/live-activity/plan/" + encodePlanID(planId);
  // Sent with no body and the client's default timeout. The raw reply is then decoded as OkReply
  // here rather than inside post.
  decodeJson<OkReply>(client.send(client.baseURL.appendingPath(path), "DELETE", std::nullopt, path, {},
                                  WLClient::defaultTimeout, stop));
}

}  // namespace wendlow
