/*
 * Tests for AssistTurn, the decoded form of one assistant reply, and for its parts. These are
 * cards, card links, undo actions and their JSONValue arguments, plus the outgoing AssistMessageIn
 * and AssistDateContext, which prefixes a date line to a user message. decodeFailure reports the
 * JSON path of the field that fails to decode, or nothing when the text decodes. The JSONValue
 * tests require integers to keep their exact form through decode and encode. They also require
 * equality to compare by value: 2 equals 2.0, but a number never equals a boolean, null or string.
 */
#include <gtest/gtest.h>

#include <concepts>

#include "../Model/RecordChecks.h"
#include "WendlowKit/Assistant/AssistDateContext.h"
#include "WendlowKit/Assistant/AssistTurn.h"

namespace wendlow {
namespace {

using testing::decodeFailure;

// Compile-time check that AssistTurn offers no equality operator, so the tests below compare its
// fields one at a time.
static_assert(!std::equality_comparable<AssistTurn>, "a turn does not compare");

TEST(AssistTurn, DecodeTable) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<std::string> failurePath;  // none: decodes
  };
  // Paths join object keys with dots and array items with [i]. For example, a missing value in the
  // first field of the first card reports cards[0].fields[0].value, and a top-level non-object
  // reports the empty path. reply and ok are required. An ok given as null or as the text "true"
  // fails at ok.
  const Case cases[] = {
      {"reply and ok only", R"({"reply":"Hi","ok":false})", std::nullopt},
      {"unknown keys ignored", R"({"reply":"","ok":true,"extra":[1,2]})", std::nullopt},
      {"missing reply", R"({"ok":true})", "reply"},
      {"null ok", R"({"reply":"x","ok":null})", "ok"},
      {"ok as text", R"({"reply":"x","ok":"true"})", "ok"},
      {"chips holding a number", R"({"reply":"x","ok":true,"chips":["a",1]})", "chips[1]"},
      {"escalated as number", R"({"reply":"x","ok":true,"escalated":1})", "escalated"},
      {"card without title", R"({"reply":"x","ok":true,"cards":[{"subtitle":"s"}]})", "cards[0].title"},
      {"card field without value", R"({"reply":"x","ok":true,"cards":[{"title":"t","fields":[{"label":"l"}]}]})",
       "cards[0].fields[0].value"},
      {"card link without href", R"({"reply":"x","ok":true,"cards":[{"title":"t","links":[{"label":"l"}]}]})",
       "cards[0].links[0].href"},
      {"compose without text", R"({"reply":"x","ok":true,"cards":[{"title":"t","compose":{"label":"l"}}]})",
       "cards[0].compose.text"},
      {"action without body", R"({"reply":"x","ok":true,"actions":[{"label":"Undo"}]})", "actions[0].body"},
      {"body without undo", R"({"reply":"x","ok":true,"actions":[{"label":"Undo","body":{}}]})",
       "actions[0].body.undo"},
      {"undo op without args", R"({"reply":"x","ok":true,"actions":[{"label":"U","body":{"undo":[{"tool":"t"}]}}]})",
       "actions[0].body.undo[0].args"},
      {"args not an object",
       R"({"reply":"x","ok":true,"actions":[{"label":"U","body":{"undo":[{"tool":"t","args":[]}]}}]})",
       "actions[0].body.undo[0].args"},
      {"not an object", R"([])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeFailure<AssistTurn>(c.json), c.failurePath);
  }
}

// Optional lists keep three states apart. A null value decodes to an absent list and [] to a
// present empty one. Keys left out entirely are absent too.
TEST(AssistTurn, NullListIsAbsentAndEmptyListIsNot) {
  auto absent = decodeJson<AssistTurn>(R"({"reply":"x","ok":true,"cards":null})");
  auto empty = decodeJson<AssistTurn>(R"({"reply":"x","ok":true,"cards":[]})");
  EXPECT_FALSE(absent.cards.has_value());
  ASSERT_TRUE(empty.cards.has_value());
  EXPECT_TRUE(empty.cards->empty());
  EXPECT_FALSE(absent.model || absent.tier || absent.escalated || absent.toolsUsed || absent.actions || absent.chips);
}

TEST(AssistTurn, FullTurnDecodes) {
  auto turn = decodeJson<AssistTurn>(R"({
    "reply":"Moved it.","ok":true,"model":"m","tier":"fast","escalated":false,"toolsUsed":["move"],
    "actions":[{"label":"Undo","body":{"undo":[{"tool":"move_item","args":{"id":"a","day":2,"flag":true}}]}}],
    "cards":[{"title":"Lisbon","subtitle":"3 nights","fields":[{"label":"In","value":"Jun 4"}],
              "links":[{"label":"Open","href":"/x"}],"compose":{"label":"Ask","text":"What next?"}}],
    "chips":["Weather?"]})");
  ASSERT_EQ(turn.actions->size(), 1u);
  const AssistUndoOp& op = (*turn.actions)[0].body.undo[0];
  EXPECT_EQ(op.tool, "move_item");
  // The integer 2 in the arguments compares equal to the double 2.0, because JSONValue compares
  // numbers by value.
  EXPECT_EQ(op.args.at("day"), JSONValue(json::value(2.0)));
  ASSERT_EQ(turn.cards->size(), 1u);
  // A card's id is its title followed directly by its subtitle: "Lisbon" + "3 nights". A link's id
  // is its label followed by its href. A card with no subtitle has its title alone as id.
  EXPECT_EQ((*turn.cards)[0].id(), "Lisbon3 nights");
  EXPECT_EQ((*turn.cards)[0].links->at(0).id(), "Open/x");
  EXPECT_EQ(AssistCard{"Lisbon"}.id(), "Lisbon");
}

TEST(AssistTurn, CardListsAbsentDifferFromEmpty) {
  AssistCard a{"t"};
  // Card equality tells an absent fields list from an empty one, so the two cards differ even
  // though neither has any field.
  AssistCard b{"t", std::nullopt, std::vector<AssistCardField>{}};
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == AssistCard{"t"});
}

TEST(JSONValue, UndoArgumentsSurviveARoundTrip) {
  // The arguments cover every JSON kind, including null both at the top level and inside a nested
  // array, so the round trip exercises each decoder and encoder branch.
  const char* args = R"({"b":true,"n":2,"f":2.5,"big":-7,"s":"x","nested":{"a":[1,null,{"k":false}]},"z":null})";
  auto op = decodeJson<AssistUndoOp>(std::string(R"({"tool":"t","args":)") + args + "}");
  // Integers stay integers; booleans stay booleans.
  EXPECT_TRUE(op.args.at("n").value().is_int64());
  EXPECT_TRUE(op.args.at("b").value().is_bool());
  EXPECT_TRUE(op.args.at("z").value().is_null());
  json::value written = parseJson(encodeJson(op));
  // Whole numbers go back without a fraction.
  EXPECT_EQ(json::serialize(written.at("args").at("n")), "2");
  EXPECT_EQ(json::serialize(written.at("args").at("big")), "-7");
  EXPECT_EQ(written.at("args").at("f"), json::value(2.5));
  // After encoding and parsing again, the arguments equal the original JSON as parsed, so no key
  // is dropped and no null is lost.
  EXPECT_EQ(written.at("args"), parseJson(args));
  // Key order carries no meaning; 2 and 2.0 are the same number.
  auto reordered =
      decodeJson<AssistUndoOp>(R"({"tool":"t","args":{"z":null,"s":"x","nested":{"a":[1.0,null,{"k":false}]},
                                               "big":-7,"f":2.5,"n":2.0,"b":true}})");
  // The reordered op, with 1.0 and 2.0 in place of 1 and 2, still equals the original: key order
  // and the number form do not count.
  EXPECT_EQ(op, reordered);
  // true and 1 stay unequal even though C++ would convert one to the other.
  EXPECT_FALSE(JSONValue(json::value(true)) == JSONValue(json::value(1)));
}

TEST(JSONValue, IntegersStayExactAndCompareByValue) {
  // Record ids above 2^53 would change if they went through a double; an undo must name the same id.
  const char* args = R"({"id":9007199254740993,"u":18446744073709551615,"neg":-9223372036854775808})";
  auto op = decodeJson<AssistUndoOp>(std::string(R"({"tool":"t","args":)") + args + "}");
  json::value written = parseJson(encodeJson(op));
  EXPECT_EQ(json::serialize(written.at("args").at("id")), "9007199254740993");
  EXPECT_EQ(json::serialize(written.at("args").at("u")), "18446744073709551615");
  EXPECT_EQ(json::serialize(written.at("args").at("neg")), "-9223372036854775808");

  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Each pair is checked both ways, so equality must be symmetric. ...993 against ...992 must
  // differ, which a comparison through double would miss. The largest unsigned value must not
  // equal -1, which a wrap to signed would make equal. Arrays compare in order, and objects
  // compare by their full key set.
  const Case cases[] = {
      {"2", "2.0", true},
      {"2", "2.5", false},
      {"9007199254740993", "9007199254740992", false},
      {"9007199254740992", "9007199254740992.0", true},
      {"18446744073709551615", "-1", false},
      {"1", "true", false},
      {"0", "null", false},
      {"[1,2]", "[1.0,2]", true},
      {"[1,2]", "[2,1]", false},
      {"{\"a\":1}", "{\"a\":1,\"b\":1}", false},
      {"\"1\"", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(JSONValue(parseJson(c.a)) == JSONValue(parseJson(c.b)), c.equal);
    EXPECT_EQ(JSONValue(parseJson(c.b)) == JSONValue(parseJson(c.a)), c.equal);
  }
}

TEST(AssistMessageIn, EncodesRoleThenContent) {
  // The encoded key order is fixed: role comes before content.
  EXPECT_EQ(encodeJson(AssistMessageIn{"user", "hi"}), R"({"role":"user","content":"hi"})");
}

// The result is dereferenced without a check, since a valid UTC reading in range has an instant.
Instant utcInstant(int y, int mo, int d, int h, int mi) {
  return *TimeZone::utc().instant(CivilTime{CivilDay{y, mo, d}, h, mi, 0});
}

TEST(AssistDateContext, LineInTheGivenZone) {
  auto lisbon = *TimeZone::named("Europe/Lisbon");
  EXPECT_EQ(AssistDateContext::line(utcInstant(2024, 6, 4, 12, 0), lisbon),
            "Context from the app: today is Tuesday, June 4, 2024 (2024-06-04) in the traveler's time zone, "
            "Europe/Lisbon. A date written without a year means the next time that date comes around, on or after "
            "today, unless they are plainly asking about the past.");
  // 23:30 UTC on the 4th is already the 5th in Tokyo: both forms show the 5th.
  auto tokyo = *TimeZone::named("Asia/Tokyo");
  std::string line = AssistDateContext::line(utcInstant(2024, 6, 4, 23, 30), tokyo);
  EXPECT_NE(line.find("Wednesday, June 5, 2024 (2024-06-05)"), std::string::npos);
  EXPECT_NE(line.find("zone, Asia/Tokyo."), std::string::npos);
}

TEST(AssistDateContext, ApplyTable) {
  const Instant now = utcInstant(2024, 6, 4, 12, 0);
  const TimeZone zone = TimeZone::utc();
  // The expected prefix is the date line, then a blank line, then the original content.
  const std::string prefix = AssistDateContext::line(now, zone) + "\n\n";
  using Msgs = std::vector<AssistMessageIn>;
  struct Case {
    const char* name;
    Msgs in;
    Msgs out;
  };
  // apply prefixes only the last message whose role is exactly "user". "User" is left alone. A
  // list with no such message, or an empty list, comes back unchanged.
  const Case cases[] = {
      {"last message is the user's",
       {{"user", "a"}, {"assistant", "b"}, {"user", "c"}},
       {{"user", "a"}, {"assistant", "b"}, {"user", prefix + "c"}}},
      {"last message is the assistant's",
       {{"user", "a"}, {"assistant", "b"}},
       {{"user", prefix + "a"}, {"assistant", "b"}}},
      {"no user message", {{"assistant", "b"}, {"User", "c"}}, {{"assistant", "b"}, {"User", "c"}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssistDateContext::apply(c.in, now, zone), c.out);
  }
}

}  // namespace
}  // namespace wendlow
