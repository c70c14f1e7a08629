/*
 * Checks the direct text writer (encodeJson) against serialising the document that encodeValue
 * builds, on a Tree record with required, defaulted, optional and local fields, nested arrays, a
 * map of records and a free-form payload. The two outputs must match byte for byte, and valid text
 * must decode back to an equal record. A second test refuses non-finite doubles with an
 * EncodeError that carries the field path. A third decodes with keys in any order and unknown keys
 * mixed in, and checks the reported failure path for each broken case.
 */
#include <gtest/gtest.h>

#include <limits>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {
namespace {

struct Leaf {
  std::string text;
  double number{};
  static constexpr auto wire = fields(req(&Leaf::text, "text"), req(&Leaf::number, "number"));
  WL_EQUALITY(Leaf)
};

struct Tree {
  std::string name;
  std::int64_t count{};
  bool flag{};
  std::optional<std::string> note;
  std::vector<std::vector<std::string>> rows;
  std::map<std::string, Leaf> leaves;
  std::optional<std::vector<Leaf>> list;
  json::value payload;
  std::optional<std::string> deviceOnly;
  static constexpr auto wire =
      fields(req(&Tree::name, "name"), def(&Tree::count, "count"), def(&Tree::flag, "flag"), opt(&Tree::note, "note"),
             def(&Tree::rows, "rows"), def(&Tree::leaves, "leaves"), opt(&Tree::list, "list"),
             def(&Tree::payload, "payload"), local(&Tree::deviceOnly));
  WL_EQUALITY(Tree)
};

// A record with its own document-building encoder goes through the document.
struct Custom {
  std::string v;
  json::value toJson(json::storage_ptr sp) const { return json::value(json::object{{"custom", v}}, sp); }
  static Custom fromJson(const json::value& j) { return Custom{coding::readString(j.at("custom"))}; }
};

// Gives bytes 1 through 255 and then a NUL, so the writer must escape every control character and
// the NUL. The high bytes on their own are not valid UTF-8, so this text only goes through the
// encoder comparison.
std::string everyByte() {
  std::string s;
  for (int c = 1; c < 256; ++c) s.push_back(static_cast<char>(c));
  s.push_back('\0');
  return s;
}

TEST(JsonWriter, WritesTheSameTextAsTheDocumentSerializer) {
  std::vector<Tree> trees;
  trees.push_back(Tree{});
  Tree full;
  full.name = everyByte();
  full.count = std::numeric_limits<std::int64_t>::min();
  full.flag = true;
  full.note = "caf\xC3\xA9 \"quoted\" back\\slash\t\n";
  full.rows = {{}, {"a", ""}, {"\x01\x1f\x7f"}};
  // Each map key is the entry's index, a newline and a three-byte UTF-8 arrow, so every key is
  // distinct and needs escaping. The doubles include negative zero, a subnormal and values near
  // the range's limits.
  for (double d : {0.0, -0.0, 0.1, 1.5, -2.0, 1767225600123.5, 1e300, 5e-324, -1.7976931348623157e308, 123456789.0})
    full.leaves.emplace(std::to_string(full.leaves.size()) + "\n\xE2\x86\x92", Leaf{"x", d});
  full.list = std::vector<Leaf>{};
  full.payload = parseJson(R"({"k":[1,-2,3.25,18446744073709551615,null,true,"s"],"e":{}})");
  full.deviceOnly = "never written";
  trees.push_back(full);
  Tree max = full;
  max.count = std::numeric_limits<std::int64_t>::max();
  max.list = std::vector<Leaf>{Leaf{"", 0.0}, Leaf{"\xFF\xFE invalid bytes pass", 7.0}};
  trees.push_back(max);

  for (const Tree& t : trees) {
    const std::string direct = encodeJson(t);
    // The direct writer and the document serialiser must give the same text for every tree,
    // including the default-constructed one.
    EXPECT_EQ(direct, json::serialize(encodeValue(t)));
    EXPECT_EQ(direct.find("never written"), std::string::npos);
  }
  // Valid UTF-8 comes back whole (the parser refuses the invalid bytes above, as it should).
  Tree valid = max;
  // The first 0x7f bytes are the values 1 through 127, all ASCII, so the name is valid UTF-8 and
  // the round trip can succeed.
  valid.name = everyByte().substr(0, 0x7f);
  valid.list->back().text = "\xE2\x86\x92 ok";
  // deviceOnly is local and is never written, so it is cleared here; otherwise the decoded record
  // would differ from valid.
  valid.deviceOnly.reset();
  EXPECT_EQ(decodeJson<Tree>(encodeJson(valid)), valid);

  std::vector<Custom> customs{{"a"}, {"b\""}};
  EXPECT_EQ(encodeJson(customs), R"([{"custom":"a"},{"custom":"b\""}])");
}

TEST(JsonWriter, RefusesNonFiniteNumbersWithThePath) {
  Tree t;
  t.leaves.emplace("k", Leaf{"x", std::numeric_limits<double>::infinity()});
  try {
    encodeJson(t);
    ADD_FAILURE() << "an infinity was written";
  } catch (const EncodeError& e) {
    // The path names the map field and the leaf's field, without the map key "k".
    EXPECT_EQ(e.path(), "leaves.number");
  }
  t.leaves.clear();
  t.list = std::vector<Leaf>{Leaf{"x", std::nan("")}};
  EXPECT_THROW(encodeJson(t), EncodeError);
}

TEST(JsonWriter, FieldsAreFoundWhateverTheKeyOrder) {
  struct Case {
    const char* json;
    bool ok;
    // For a passing case this is a prefix that the re-encoded text must start with. It ends in a
    // comma because more fields follow.
    const char* expectedOrPath;  // the re-encoded text, or the failing path
  };
  const Case cases[] = {
      {R"({"name":"n","count":2,"flag":true,"note":"x"})", true, R"({"name":"n","count":2,"flag":true,"note":"x",)"},
      {R"({"note":"x","flag":true,"count":2,"name":"n"})", true, R"({"name":"n","count":2,"flag":true,"note":"x",)"},
      {R"({"zz":1,"count":2,"extra":[],"name":"n","flag":true,"deviceOnly":"no","note":"x","":0})", true,
       R"({"name":"n","count":2,"flag":true,"note":"x",)"},
      {R"({"count":2})", false, "name"},
      {R"({"count":"2","name":null})", false, "name"},
      {R"({"name":"n","count":"2"})", false, "count"},
      {R"({"list":[{"number":1,"text":"t"},{"text":"u"}],"name":"n"})", false, "list[1].number"},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      Tree t = decodeJson<Tree>(c.json);
      EXPECT_FALSE(t.deviceOnly) << c.json;
      // rfind with a start position of 0 returns 0 only when the text begins with the expected
      // prefix.
      EXPECT_EQ(encodeJson(t).rfind(c.expectedOrPath, 0), 0u) << c.json << " -> " << encodeJson(t);
      continue;
    }
    try {
      decodeJson<Tree>(c.json);
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      // With {"count":"2","name":null}, both fields are wrong, but name is reported because it
      // comes first in field order.
      EXPECT_EQ(e.path(), c.expectedOrPath) << c.json;
    }
  }
  // Missing and null keep their own reasons.
  try {
    decodeJson<Tree>("{}");
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
  }
  try {
    decodeJson<Tree>(R"({"name":null})");
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("null"), std::string::npos);
  }
}

}  // namespace
}  // namespace wendlow
