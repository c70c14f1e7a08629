/*
 * Checks that EnumTable specializations found through wireTexts drive an enum's wire text,
 * decoding, listing of cases and hashing, both for a strict table and for one with a fallback.
 * Holder puts one enum of each kind into a coded struct, so the table behaviour shows up through
 * encodeJson and decodeJson.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {
namespace {

enum class Strict { one, two };
// A strict table: the names "one" and "two_2" plus the label "strict", which appears in decode
// errors.
constexpr EnumTable<Strict, 2> wireTexts(Strict) {
  return {{{{Strict::one, "one"}, {Strict::two, "two_2"}}}, "strict"};
}

enum class Loose { first, other };
constexpr EnumTable<Loose, 2> wireTexts(Loose) {
  // With the fallback Loose::other and the flag, decoding accepts "FIRST" as first and maps
  // unknown text to other, as the cases below show.
  return {{{{Loose::first, "first"}, {Loose::other, "other"}}}, "loose", Loose::other, true};
}

struct Holder {
  Strict strict = Strict::one;
  std::optional<Loose> loose;
  static constexpr auto wire = fields(req(&Holder::strict, "strict"), opt(&Holder::loose, "loose"));
  WL_EQUALITY(Holder)
  WL_HASHING(Holder)
};

TEST(EnumTable, TextsComeFromTheTable) {
  // These run at compile time. enumFromRaw is exact, so "One" gives none.
  static_assert(rawValue(Strict::two) == "two_2");
  static_assert(enumFromRaw<Strict>("one") == Strict::one);
  static_assert(!enumFromRaw<Strict>("One"));
  static_assert(enumCases<Loose>() == std::array<Loose, 2>{Loose::first, Loose::other});
  EXPECT_EQ(encodeJson(Holder{Strict::two, Loose::first}), R"({"strict":"two_2","loose":"first"})");
  EXPECT_EQ(json::serialize(encodeValue(Holder{Strict::two, Loose::first})), R"({"strict":"two_2","loose":"first"})");
}

TEST(EnumTable, DecodingFollowsTheTableOptions) {
  struct Case {
    const char* json;
    std::optional<Holder> expected;  // none: fails
    const char* error = "";
  };
  // Unknown or wrongly cased text fails with a reason naming the table ("unknown strict"). A
  // number in place of the text fails, and so does one for the loose field, since the fallback
  // covers unknown text only.
  const Case cases[] = {
      {R"({"strict":"one","loose":"FIRST"})", Holder{Strict::one, Loose::first}},
      {R"({"strict":"two_2","loose":"someday"})", Holder{Strict::two, Loose::other}},
      {R"({"strict":"three"})", std::nullopt, "unknown strict"},
      {R"({"strict":"ONE"})", std::nullopt, "unknown strict"},
      {R"({"strict":1})", std::nullopt},
      {R"({"strict":"one","loose":7})", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.expected) {
      EXPECT_EQ(decodeJson<Holder>(c.json), *c.expected) << c.json;
    } else {
      try {
        decodeJson<Holder>(c.json);
        ADD_FAILURE() << c.json;
      } catch (const DecodeError& e) {
        if (*c.error) {
          EXPECT_EQ(e.reason(), c.error) << c.json;
        }
      }
    }
  }
}

// An enum hashes the same as the canonical hash of its wire text, so renaming a case in code keeps
// hashes as long as its text stays the same.
TEST(EnumTable, HashesByWireText) {
  Hasher a, b;
  hashAppend(a, Strict::two);
  b.feed(text::canonicalHash("two_2"));
  EXPECT_EQ(a.value(), b.value());
}

}  // namespace
}  // namespace wendlow
