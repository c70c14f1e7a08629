// Feeds bytes to the readers of what the account server sends: token claims and person ids, the
// verified address list, the hub's verdict in a hand-off reply, and the device label file. Every
// reader must refuse or accept without crashing or tripping a sanitizer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/SignIn/HalvornPerson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wendlow;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)HalvornPerson::claims(text);
  (void)HalvornPerson::personId(text);
  (void)HalvornPerson::verifiedAddresses(text);
  // The hand-off reads the hub's reply through the kit's reader, as here.
  const auto reply = parseJsonObject(text);
  for (long status : {200L, 401L, 409L}) (void)HalvornPerson::hubVerdict(status, reply ? &*reply : nullptr);
  (void)HalvornPerson::verdict("cid_Remember1", std::string(text), text, std::string(text), std::nullopt);
  return 0;
}
