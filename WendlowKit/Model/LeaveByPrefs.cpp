#include "WendlowKit/Model/LeaveByPrefs.h"

namespace wendlow {

LeaveByPrefs LeaveByPrefs::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  LeaveByPrefs prefs;
  auto read = [&](std::string_view key, std::int64_t& field) {
    if (const json::value* present = coding::present(o, key)) {
      try {
        field = coding::readInt(*present);
      } catch (const DecodeError&) {
        // keeps the default
      }
    }
  };
  read("loungeMin", prefs.loungeMin);
  read("driveMin", prefs.driveMin);
  read("cushionMin", prefs.cushionMin);
  return prefs;
}

}  // namespace wendlow
