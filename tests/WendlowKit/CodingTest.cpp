/*
 * Exercises the JSON coding layer, where each record lists its wire fields in a static constexpr
 * wire table built from req, opt, def, lenient, lossy, keep and local terms. decodeJson,
 * encodeJson and the value-level functions walk that table. The tests fix how each term treats
 * missing, null and wrongly typed values, which path a failure reports, how numbers are read and
 * written, and how WL_EQUALITY and WL_HASHING compare and hash records.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {
namespace {

struct Inner {
  std::string name;
  std::int64_t count{};
  // name must be present, while a missing count leaves the default of 0, as the decoded inner
  // below shows.
  static constexpr auto wire = fields(req(&Inner::name, "name"), def(&Inner::count, "count"));
  WL_EQUALITY(Inner)
  WL_HASHING(Inner)
};

struct Sample {
  std::string id;
  bool flag{};
  std::optional<double> score;
  std::vector<std::string> tags;
  std::optional<Inner> inner;
  std::optional<std::int64_t> loose;
  std::vector<Inner> many;
  std::optional<std::string> deviceOnly;
  // One field of each decoding term, so a single document exercises them all.
  static constexpr auto wire =
      fields(req(&Sample::id, "id"), req(&Sample::flag, "flag"), opt(&Sample::score, "score"),
             def(&Sample::tags, "tags"), opt(&Sample::inner, "inner"), lenient(&Sample::loose, "loose"),
             lossy(&Sample::many, "many"), local(&Sample::deviceOnly));
  WL_EQUALITY(Sample)
  WL_HASHING(Sample)
};

struct Plain {
  std::string a;
  static constexpr auto wire = fields(req(&Plain::a, "a"));
};
// Equality comes only from the macro; a wire table alone gives none.
static_assert(!std::equality_comparable<Plain>, "records without WL_EQUALITY do not compare");
static_assert(std::equality_comparable<Sample>);

TEST(Coding, DecodesEveryTerm) {
  // score arrives as an integer yet reads as a double, null tags read as empty under def, and the
  // unknown "extra" key is skipped.
  auto s = decodeJson<Sample>(
      R"({"id":"x","flag":true,"score":2,"tags":null,"inner":{"name":"n"},"loose":"oops",)"
      R"("many":[{"name":"a","count":1},{"count":2},{"name":"c"}],"deviceOnly":"ignored","extra":1})");
  EXPECT_EQ(s.id, "x");
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.score, 2.0);
  EXPECT_TRUE(s.tags.empty());
  ASSERT_TRUE(s.inner);
  EXPECT_EQ(s.inner->count, 0);
  EXPECT_FALSE(s.loose) << "a wrong type reads as absent under lenient";
  ASSERT_EQ(s.many.size(), 2u) << "the element without a name is dropped";
  EXPECT_EQ(s.many[1].name, "c");
  EXPECT_FALSE(s.deviceOnly) << "local fields are never read from JSON";
}

struct Kept {
  std::int64_t count = 7;
  Inner inner{"seed", 3};
  std::vector<Inner> list{Inner{"seed", 1}};
  static constexpr auto wire =
      fields(keep(&Kept::count, "count"), keep(&Kept::inner, "inner"), keep(&Kept::list, "list"));
  WL_EQUALITY(Kept)
  WL_HASHING(Kept)
};

// A keep field starts from its member initialiser and is replaced only by a value that decodes
// whole. A missing, null or wrongly typed value leaves the initial value, and so does a nested
// record or list with one bad part.
TEST(Coding, KeptFieldsHoldTheirInitialValueUnlessTheValueDecodes) {
  const Kept initial;
  struct Case {
    const char* json;
    Kept expected;
  };
  const Case cases[] = {
      {"{}", initial},
      {R"({"count":null,"inner":null,"list":null})", initial},
      {R"({"count":"9","inner":[],"list":{}})", initial},
      {R"({"count":1.5,"inner":{"name":"n","count":"2"},"list":[{"name":"a"},{"count":1}]})", initial},
      {R"({"count":9,"inner":{"name":"n","count":2},"list":[]})", Kept{9, Inner{"n", 2}, {}}},
      {R"({"count":"x","inner":{"name":"n"},"list":[{"name":"a"}]})", Kept{7, Inner{"n", 0}, {Inner{"a", 0}}}},
  };
  for (const auto& c : cases) {
    // Each case decodes into a fresh Kept so no result carries over to the next case.
    Kept k;
    ASSERT_NO_THROW(k = decodeJson<Kept>(c.json)) << c.json;
    EXPECT_EQ(k.count, c.expected.count) << c.json;
    EXPECT_EQ(k.inner.name, c.expected.inner.name) << c.json << " (a nested record that fails leaves nothing behind)";
    EXPECT_EQ(k.inner.count, c.expected.inner.count) << c.json;
    EXPECT_EQ(k.list, c.expected.list) << c.json;
  }
  // Even when every field is keep, a non-object document still throws.
  EXPECT_THROW(decodeJson<Kept>("[]"), DecodeError) << "only the record itself must be an object";
  // Kept fields are written like any other, in wire-table order.
  EXPECT_EQ(encodeJson(initial), R"({"count":7,"inner":{"name":"seed","count":3},"list":[{"name":"seed","count":1}]})");
  Kept other;
  other.inner.count = 4;
  EXPECT_NE(initial, other) << "kept fields compare";
}

TEST(Coding, FailuresNameThePathAndNeverTheValue) {
  struct Case {
    const char* json;
    const char* path;
  };
  // The path names the failing field: a missing or null required field, a wrong type, an array
  // index in brackets, or a nested field joined with a dot. The what() check makes sure the id
  // value is not echoed.
  const Case cases[] = {
      {R"({"flag":true})", "id"},
      {R"({"id":null,"flag":true})", "id"},
      {R"({"id":"secret-token","flag":"yes"})", "flag"},
      {R"({"id":"x","flag":true,"score":"1"})", "score"},
      {R"({"id":"x","flag":true,"tags":["a",3]})", "tags[1]"},
      {R"({"id":"x","flag":true,"inner":{"name":"n","count":1.5}})", "inner.count"},
      {R"({"id":"x","flag":true,"many":{}})", "many"},
  };
  for (const auto& c : cases) {
    try {
      decodeJson<Sample>(c.json);
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), c.path) << c.json;
      EXPECT_EQ(std::string(e.what()).find("secret-token"), std::string::npos);
    }
  }
  // Unclosed text, a non-object top level and text after the object all end in DecodeError.
  EXPECT_THROW(decodeJson<Sample>("[1,2"), DecodeError);
  EXPECT_THROW(decodeJson<Sample>("[]"), DecodeError);
  EXPECT_THROW(decodeJson<Sample>(R"({"id":"x","flag":true} trailing)"), DecodeError);
}

TEST(Coding, IntegersAcceptOnlyExactIntegralValues) {
  struct Case {
    const char* json;
    bool ok;
    std::int64_t value;
  };
  // Accepted: the full int64 range and any number that is whole and in range, such as 3.0 and
  // 9.2e18. Refused: one past either end, the uint64 maximum, fractions, exponent forms outside
  // the range, strings and booleans.
  const Case cases[] = {
      {"5", true, 5},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"18446744073709551615", false, 0},
      {"3.0", true, 3},
      {"3.5", false, 0},
      {"1e300", false, 0},
      {"-9.3e18", false, 0},
      {"9.2e18", true, 9200000000000000000LL},
      {"\"5\"", false, 0},
      {"true", false, 0},
  };
  for (const auto& c : cases) {
    json::value v = parseJson(c.json);
    if (c.ok) {
      EXPECT_EQ(decodeValue<std::int64_t>(v), c.value) << c.json;
    } else {
      EXPECT_THROW(decodeValue<std::int64_t>(v), DecodeError) << c.json;
    }
  }
}

TEST(Coding, NumbersReadExactlyAndRoundTrip) {
  // Long mantissas where a fast reader lands one unit in the last place off.
  const double cases[] = {
      1.7744508008888887E87, 9.899680007948914E-103, 2.2250738585072014E-308, 1.7976931348623157E308, 0.1, 5e-324};
  for (double d : cases) {
    char text[64];
    // %.17g prints enough digits for any double to read back to the same bits. The second check
    // goes through encodeJson and back.
    std::snprintf(text, sizeof text, "%.17g", d);
    EXPECT_EQ(decodeValue<double>(parseJson(text)), d) << text;
    const std::string written = encodeJson(d);
    EXPECT_EQ(decodeJson<double>(written), d) << written;
  }
  EXPECT_EQ(decodeValue<double>(parseJson("1.7744508008888887E87")), 1.7744508008888887E87);
  // A number far longer than any real one still reads exactly.
  std::string longNumber = "0." + std::string(4000, '1') + "e-10";
  EXPECT_EQ(decodeValue<double>(parseJson("[" + longNumber + "]").as_array()[0]),
            std::strtod(longNumber.c_str(), nullptr));
}

TEST(Coding, DeepDocumentsParseAndFarDeeperOnesAreRefusedCleanly) {
  // nested puts depth empty arrays, one inside another, under an unknown key. 200 levels are
  // skipped fine, while 10000 levels and 100000 unclosed brackets or braces must end in
  // DecodeError.
  auto nested = [](std::size_t depth) {
    return R"({"id":"x","flag":true,"future":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_EQ(decodeJson<Sample>(nested(200)).id, "x") << "unknown keys may nest deeply";
  EXPECT_THROW(decodeJson<Sample>(nested(10000)), DecodeError);
  EXPECT_THROW(parseJson(std::string(100000, '[')), DecodeError);
  EXPECT_THROW(parseJson(std::string(100000, '{')), DecodeError);
}

// Infinity and NaN are refused on decode, and a NaN held in an optional member makes encoding
// throw EncodeError.
TEST(Coding, NonFiniteNumbersAreRefusedBothWays) {
  EXPECT_THROW(decodeValue<double>(json::value(std::numeric_limits<double>::infinity())), DecodeError);
  EXPECT_THROW(decodeValue<double>(json::value(std::nan(""))), DecodeError);
  Sample s;
  s.id = "x";
  s.score = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(encodeJson(s), EncodeError);
}

// An absent optional is left out and a local field is never written, but empty def and lossy
// vectors are still written as empty arrays.
TEST(Coding, EncodingWritesOptionalsOnlyWhenPresentAndRoundTrips) {
  Sample s;
  s.id = "x";
  s.tags = {};
  s.deviceOnly = "kept here";
  json::value v = encodeValue(s);
  const json::object& o = v.as_object();
  EXPECT_FALSE(o.contains("score"));
  EXPECT_FALSE(o.contains("deviceOnly"));
  EXPECT_TRUE(o.at("tags").as_array().empty());
  EXPECT_TRUE(o.at("many").as_array().empty());

  s.score = -0.5;
  s.inner = Inner{"n", 4};
  s.loose = 7;
  s.many = {Inner{"a", 1}};
  // deviceOnly is reset because local fields are not encoded and would not come back.
  s.deviceOnly.reset();
  EXPECT_EQ(decodeJson<Sample>(encodeJson(s)), s);
}

// Strings compare under canonical equivalence, so the two spellings are equal and hash alike,
// while letter case still matters. Doubles compare by value, so 0.0 equals -0.0.
TEST(Coding, EqualityAndHashFollowCanonicalEquivalence) {
  Inner composed{"caf\xC3\xA9", 1};     // é precomposed
  Inner decomposed{"cafe\xCC\x81", 1};  // e + combining acute
  Inner upper{"CAF\xC3\x89", 1};
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(hashOf(composed), hashOf(decomposed));
  EXPECT_NE(composed, upper);

  Sample a, b;
  a.score = 0.0;
  b.score = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  b.deviceOnly = "";
  EXPECT_NE(a, b) << "local fields compare; absent differs from empty";
  // The set keeps one element because both spellings hash and compare equal.
  std::unordered_set<Inner> set{composed, decomposed};
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
}  // namespace wendlow
