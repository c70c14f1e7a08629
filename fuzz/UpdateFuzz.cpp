// Update inputs from outside: the feed document, an app-info file and a zip archive (checked only,
// nothing written). The first byte picks the reader; the rest is its input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/Appcast.h"
#include "WendlowKit/Update/UpdateArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      (void)wendlow::Appcast::parse(input, true);
      break;
    case 1:
      (void)wendlow::AppInfo::parse(input);
      break;
    default:
      (void)wendlow::UpdateArchive::check(input, {1000, 1 << 22});
      break;
  }
  return 0;
}
