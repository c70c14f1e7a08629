// The one-pass decoding engine (decodeJson) against the document path (decodeValue on parseJson's
// document), on a record with every field term and every kind of member: values of the wrong kind,
// nulls, missing and duplicate keys, broken text, deep nesting and invalid UTF-8 must give equal
// records, or fail with the same path and reason. The captured replies and the app's own records
// are checked in the other JsonEngine*Test files.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "JsonEngineCheck.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {
namespace {

enum class Tint { red, green };
constexpr EnumTable<Tint, 2> wireTexts(Tint) {
  return {{{{Tint::red, "red"}, {Tint::green, "green"}}}, "tint", std::nullopt, true};
}

struct Leaf {
  std::string name;
  std::int64_t count = 5;
  static constexpr auto wire = fields(req(&Leaf::name, "name"), def(&Leaf::count, "count"));
  WL_EQUALITY(Leaf)
};

std::int64_t roundedOrFail(const json::value& v) { return coding::readRoundedInt(v); }

// Every term and every kind of member, with initial values that differ from value-initialised ones.
struct Every {
  std::string id;
  double score = 1.5;
  bool flag = true;
  Tint tint = Tint::green;
  Leaf leaf{"seed", 9};
  std::vector<Leaf> leaves{Leaf{"seed", 1}};
  std::optional<std::int64_t> maybe;
  std::optional<Leaf> loose;
  std::vector<Leaf> sieve;
  std::optional<std::vector<Leaf>> salvaged;
  std::map<std::string, Leaf> byName;
  json::value payload;
  std::vector<std::string> who;
  std::vector<std::string> crowd;
  std::int64_t rounded = 0;
  std::optional<std::vector<std::vector<std::int64_t>>> grid;
  bool normalised = false;

  void afterDecode() { normalised = !id.empty(); }

  static constexpr auto wire =
      fields(req(&Every::id, "id"), def(&Every::score, "score"), keep(&Every::flag, "flag"), def(&Every::tint, "tint"),
             keep(&Every::leaf, "leaf"), def(&Every::leaves, "leaves"), opt(&Every::maybe, "maybe"),
             lenient(&Every::loose, "loose"), lossy(&Every::sieve, "sieve"), salvage(&Every::salvaged, "salvaged"),
             def(&Every::byName, "byName"), def(&Every::payload, "payload"), def(&Every::who, "who", &Every::crowd),
             def(&Every::crowd, "crowd"), keep(&Every::rounded, "rounded", roundedOrFail), opt(&Every::grid, "grid"),
             local(&Every::normalised));
};

const char* kEvery = R"({"id":"e","score":2.25,"flag":false,"tint":"RED","leaf":{"name":"l","count":3},
  "leaves":[{"name":"a"},{"name":"b","count":-2}],"maybe":9007199254740993,"loose":{"name":"x"},
  "sieve":[{"name":"s"},{"count":1},7,{"name":"t"}],"salvaged":[{"name":"v"},[]],
  "byName":{"k":{"name":"m"},"j":{"name":"n","count":1e2}},"payload":{"a":[1,2.5,"three",null,{"b":true}],"a":0},
  "crowd":["p","q"],"rounded":2.5,"grid":[[1,2],[3.0]],"unknown":{"deep":[[[{"x":1}]]]}})";

}  // namespace

// Every has no encoder of its own use: its fields, written one by one, stand for it.
template <>
struct enginecheck::Encoded<Every> {
  static std::string of(const Every& value) {
    std::string out;
    coding::JsonWriter w(out);
    bool first = true;
    coding::applyFields([&](const auto&... f) { (coding::writeField(w, value, f, first), ...); }, Every::wire);
    out += value.normalised ? "+" : "-";
    return out;
  }
};

namespace {

using enginecheck::same;
using enginecheck::sameOverMutants;

// ---------------------------------------------------------------------------------------------

TEST(JsonEngine, EveryTermMatchesTheDocumentPath) {
  const Every e = decodeJson<Every>(kEvery);
  EXPECT_EQ(e.tint, Tint::red);
  EXPECT_EQ(e.maybe, 9007199254740993) << "integers stay exact";
  EXPECT_EQ(e.sieve.size(), 2u);
  ASSERT_TRUE(e.salvaged);
  EXPECT_EQ(e.salvaged->size(), 1u);
  EXPECT_EQ(e.who, (std::vector<std::string>{"p", "q"})) << "a missing key takes the other member";
  EXPECT_EQ(e.rounded, 3) << "read by the field's own reader";
  EXPECT_EQ(e.payload, json::parse(R"({"a":0})")) << "the last duplicate decides";
  EXPECT_EQ(e.leaf.count, 3);
  EXPECT_TRUE(e.normalised) << "afterDecode ran";
  sameOverMutants<Every>(kEvery, 1);
}

TEST(JsonEngine, ErrorsNameTheFirstFailingFieldInFieldOrder) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"score":"x"})", "id: missing required key"},
      {R"({"score":"x","id":"i"})", "score: expected a number, found a string"},
      {R"({"id":"i","leaves":[{"name":"a"},{"name":1}]})", "leaves[1].name: expected a string, found a number"},
      {R"({"id":"i","byName":{"a":{"name":"a"},"b":{}}})", "byName.b.name: missing required key"},
      {R"({"id":"i","grid":[[1],[2,1.5]]})", "grid[1][1]: expected an integer, found a fraction"},
      {R"({"id":"i","maybe":9223372036854775808})", "maybe: integer out of range"},
      {R"({"id":"i","tint":"blue"})", "tint: unknown tint"},
      {R"({"id":null})", "id: null in a required field"},
      {R"({"id":"i","sieve":{}})", "sieve: expected an array, found an object"},
      {R"({"id":"i","id":7,"score":"x"})", "id: expected a string, found a number"},
  };
  for (const Case& c : cases) {
    try {
      decodeJson<Every>(c.json);
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.json;
    }
    same<Every>(c.json);
  }
}

TEST(JsonEngine, MalformedTextWinsOverADecodingErrorBeforeIt) {
  for (const char* text : {R"({"id":7,"x":[1,}")", R"({"score":"x"} {})", R"({"id":"i","payload":[tru]})",
                           R"({"id":"i","unknown":{"a":1,}})", "", "   ", R"({"id":"i\u00"})"}) {
    try {
      decodeJson<Every>(text);
      ADD_FAILURE() << text << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_TRUE(std::string_view(e.what()).starts_with("malformed JSON")) << text << ": " << e.what();
    }
    same<Every>(text);
  }
}

TEST(JsonEngine, DeepNestingIsRefusedAtTheLimitWithoutRecursion) {
  const std::string deep = R"({"id":"i","unknown":)" + std::string(10'000, '[') + std::string(10'000, ']') + "}";
  EXPECT_THROW(decodeJson<Every>(deep), DecodeError);
  same<Every>(deep);
  // Just under the limit: read (and skipped, or built as a free-form value) in full.
  const std::size_t depth = maxJsonDepth - 2;
  for (const char* key : {"unknown", "payload"}) {
    const std::string nested =
        std::string(R"({"id":"i",")") + key + "\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_NO_THROW(decodeJson<Every>(nested)) << key;
    same<Every>(nested);
  }
}

TEST(JsonEngine, StringsAndKeysWithEscapesArriveWhole) {
  // Long escaped texts reach the handler in parts.
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "a\\n\\u00e9\\\"";
  const std::string text = R"({"i\u0064":")" + longText + R"(","byName":{")" + longText + R"(":{"name":"n"}}})";
  const Every e = decodeJson<Every>(text);
  EXPECT_EQ(e.id.size(), 3000u * 5);
  ASSERT_EQ(e.byName.size(), 1u);
  EXPECT_EQ(e.byName.begin()->first, e.id);
  same<Every>(text);
}

TEST(JsonEngine, LongArraysWithNestedArraysMatchTheDocumentPath) {
  // Long enough that every array's elements span several of the engine's storage chunks, with arrays
  // nested in the elements of other arrays; then failures, dropped elements and text cut short
  // inside them. Each decode must leave nothing behind that the next one could see.
  std::string leaves, grid, who, sieve;
  for (int i = 0; i < 300; ++i) {
    leaves += (i ? "," : "") + std::string(R"({"name":"leaf-)") + std::to_string(i) + R"(","count":)" +
              std::to_string(i) + "}";
    grid += (i ? ",[" : "[") + std::to_string(i) + "," + std::to_string(-i) + "]";
    sieve += (i ? "," : "") + std::string(i % 7 == 3 ? "{}" : R"({"name":"s"})");
  }
  for (int i = 0; i < 500; ++i)
    who += (i ? "," : "") + std::string("\"a traveller with a long name ") + std::to_string(i) + "\"";
  auto every = [&](const std::string& l, const std::string& g) {
    return R"({"id":"i","leaves":[)" + l + R"(],"grid":[)" + g + R"(],"who":[)" + who + R"(],"sieve":[)" + sieve +
           R"(],"byName":{"k":{"name":"m"}}})";
  };
  const std::string text = every(leaves, grid);
  const Every e = decodeJson<Every>(text);
  EXPECT_EQ(e.leaves.size(), 300u);
  EXPECT_EQ(e.leaves[299].name, "leaf-299");
  ASSERT_TRUE(e.grid);
  EXPECT_EQ(e.grid->size(), 300u);
  EXPECT_EQ((*e.grid)[257], (std::vector<std::int64_t>{257, -257}));
  EXPECT_EQ(e.who.size(), 500u);
  EXPECT_EQ(e.sieve.size(), 300u - 43u) << "every seventh element dropped";
  EXPECT_EQ(e.leaves.capacity(), e.leaves.size()) << "no spare capacity";

  std::vector<std::string> texts{text};
  texts.push_back(every(leaves + R"(,{"name":7})", grid));
  texts.push_back(every(leaves, grid + R"(,[1,"x"])"));
  texts.push_back(every(R"({"name":"a"},{})" + leaves, grid));
  for (std::size_t cut = 1; cut < text.size(); cut += text.size() / 23) texts.push_back(text.substr(0, cut));
  texts.push_back(text);
  for (const std::string& t : texts) same<Every>(t);
  EXPECT_EQ(enginecheck::Encoded<Every>::of(decodeJson<Every>(text)), enginecheck::Encoded<Every>::of(e))
      << "after failures and cut texts";
}

TEST(JsonEngine, InvalidUtf8IsRefusedAsTheDocumentPathRefusesIt) {
  const std::string cases[] = {
      "{\"id\":\"\xff\"}",                                      // a byte that never starts a sequence
      "{\"id\":\"a\xc3\"}",                                     // a sequence cut short by the quote
      "{\"id\":\"\xc0\xaf\"}",                                  // an overlong encoding
      "{\"id\":\"\xe0\x80\xaf\"}",                              // an overlong three-byte encoding
      "{\"id\":\"\xed\xa0\x80\"}",                              // an encoded surrogate
      "{\"id\":\"\xf4\x90\x80\x80\"}",                          // above U+10FFFF
      "{\"id\":\"\x80\"}",                                      // a lone continuation byte
      "{\"id\":\"i\",\"\xfe\":1}",                              // in an unknown key
      "{\"id\":\"i\",\"unknown\":[{\"a\":\"\xe2\x82\"}]}",      // in a skipped value
      "{\"id\":\"i\",\"payload\":{\"a\":\"\xf0\x9f\x98\"}}",    // in a free-form value
      "{\"id\":\"i\",\"who\":[\"ok\",\"\xc3\x28\"]}",           // in an array element
      "{\"id\":\"i\",\"byName\":{\"\xc3\":{\"name\":\"n\"}}}",  // in a map key
      "{\"id\":\"\xc3",                                         // text that ends inside a sequence
      "{\"id\":\"i\"} \xc3\xa9",                                // after the value
      "{\"id\":\"\\ud800\"}",                                   // escapes: a lone high surrogate
      "{\"id\":\"\\udc00x\"}",                                  // a lone low surrogate
      "{\"id\":\"\\ud800\\u0041\"}",                            // a high surrogate before a non-surrogate
      "{\"id\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",      // valid two-, three- and four-byte sequences
  };
  for (const std::string& text : cases) same<Every>(text);
  // A long text with a bad byte after a valid multi-byte sequence, past any short-string path.
  same<Every>("{\"id\":\"" + std::string(100, 'a') + "\xc3\xa9" + std::string(40, 'b') + "\xff\"}");
}

}  // namespace
}  // namespace wendlow
