// Push-device registration endpoints of WLClient.

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/PushRecords.h"
#include "WendlowKit/API/WLClient.h"

namespace wendlow {

namespace {

using OK = LenientOkReply;

}  // namespace

// Push-device calls of WLClient, plus checkedMethod, which accepts an HTTP method name only if it
// is 1 to 16 uppercase ASCII letters and otherwise throws RequestRefused; for example, "DELETE"
// passes while "delete" or an empty name is refused.
std::string_view WLClient::checkedMethod(std::string_view method) {
  bool ok = !method.empty() && method.size() <= 16;
  for (char c : method) ok = ok && c >= 'A' && c <= 'Z';
  if (!ok) throw RequestRefused("request: not an HTTP method name");
  return method;
}

void WLClient::registerPushDevice(const PushDeviceRegistration& registration, std::stop_token stop) const {
  post<OK>("push/devices", registration, stop);
}

void WLClient::unregisterPushDevice(const std::string& deviceToken, std::stop_token stop) const {
  sendJSON("push/devices", "DELETE", PushDeviceRemoval{deviceToken}, stop);
}

}  // namespace wendlow
