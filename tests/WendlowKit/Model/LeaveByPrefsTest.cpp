/*
 * Checks that LeaveByPrefs decoding falls back key by key to the defaults 45, 45 and 150 when a
 * key is missing, null, a string or fractional, accepts a whole-valued 60.0, rejects a non-object
 * outright, and encodes in loungeMin, driveMin, cushionMin order.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Model/LeaveByPrefs.h"

namespace wendlow {
namespace {

TEST(LeaveByPrefs, DecodesEachKeyLeniently) {
  struct Case {
    const char* json;
    LeaveByPrefs expected;
  };
  const Case cases[] = {
      {"{}", {45, 45, 150}},
      {R"({"loungeMin":30})", {30, 45, 150}},
      {R"({"loungeMin":"30","driveMin":null,"cushionMin":90})", {45, 45, 90}},
      {R"({"loungeMin":1.5,"driveMin":60.0,"other":true})", {45, 60, 150}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeJson<LeaveByPrefs>(c.json), c.expected) << c.json;
  EXPECT_THROW(decodeJson<LeaveByPrefs>("[]"), DecodeError);
  EXPECT_EQ(encodeJson(LeaveByPrefs::defaultPrefs), R"({"loungeMin":45,"driveMin":45,"cushionMin":150})");
  EXPECT_EQ(decodeJson<LeaveByPrefs>(encodeJson(LeaveByPrefs{10, 20, 30})), (LeaveByPrefs{10, 20, 30}));
}

}  // namespace
}  // namespace wendlow
