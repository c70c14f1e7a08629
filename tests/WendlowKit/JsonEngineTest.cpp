// The one-pass decoding engine (decodeJson) against the document path (decodeValue on parseJson's
// document): over the captured replies, the sample account and mutations of them (values of the
// wrong kind, nulls, missing and duplicate keys, broken text, deep nesting) both must give equal
// records, or fail with the same path and reason.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Calendar/GoogleCalendarAccount.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Glance/TripActivityRecords.h"
#include "WendlowKit/Glance/UpNext.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/SearchResults.h"
#include "WendlowKit/Model/StayProposal.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/ShareMemory.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Settings/ViewPrefs.h"
#include "support/Fixtures.h"
#include "support/SampleAccount.h"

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

struct Outcome {
  bool ok = false;
  std::string text;  // the encoded record, or the error's path and reason
};

template <class T>
std::string encoded(const T& value) {
  if constexpr (std::same_as<T, Every>) {
    // Every has no encoder of its own use: its fields, written one by one, stand for it.
    std::string out;
    coding::JsonWriter w(out);
    bool first = true;
    coding::applyFields([&](const auto&... f) { (coding::writeField(w, value, f, first), ...); }, T::wire);
    out += value.normalised ? "+" : "-";
    return out;
  } else if constexpr (std::same_as<T, SearchResults>) {
    // Only read: its parts stand for it.
    return encodeJson(value.upcoming) + encodeJson(value.past) + encodeJson(value.people) + encodeJson(value.screens) +
           encodeJson(value.counts);
  } else {
    return encodeJson(value);
  }
}

template <class T>
Outcome throughDocument(std::string_view text) {
  try {
    json::monotonic_resource mr;
    json::value document = parseJson(text, &mr);
    return {true, encoded(decodeValue<T>(document))};
  } catch (const DecodeError& e) {
    return {false, e.what()};
  }
}

template <class T>
Outcome throughEngine(std::string_view text) {
  try {
    return {true, encoded(decodeJson<T>(text))};
  } catch (const DecodeError& e) {
    return {false, e.what()};
  }
}

// Compares both paths on one text; returns whether the text decoded.
template <class T>
bool same(std::string_view text) {
  const Outcome a = throughDocument<T>(text);
  const Outcome b = throughEngine<T>(text);
  EXPECT_EQ(a.ok, b.ok) << text.substr(0, 400) << "\n document: " << a.text.substr(0, 300)
                        << "\n engine: " << b.text.substr(0, 300);
  EXPECT_EQ(a.text, b.text) << text.substr(0, 400);
  return a.ok;
}

// ---------------------------------------------------------------------------------------------
// Mutations of a document

void collect(json::value& v, std::vector<json::value*>& out) {
  out.push_back(&v);
  if (json::object* o = v.if_object())
    for (auto& kv : *o) collect(kv.value(), out);
  if (json::array* a = v.if_array())
    for (auto& e : *a) collect(e, out);
}

// Writes the document with the first member of `target` given twice: `extra` before or after it.
void writeWithDuplicate(const json::value& v, const json::value* target, const json::value& extra, bool before,
                        std::string& out) {
  if (const json::object* o = v.if_object()) {
    out += '{';
    bool first = true;
    auto member = [&](std::string_view key, const json::value& value) {
      if (!first) out += ',';
      first = false;
      out += json::serialize(json::value(json::string(key)));
      out += ':';
      writeWithDuplicate(value, target, extra, before, out);
    };
    for (auto it = o->begin(); it != o->end(); ++it) {
      const bool twice = &v == target && it == o->begin();
      if (twice && before) member(it->key(), extra);
      member(it->key(), it->value());
      if (twice && !before) member(it->key(), extra);
    }
    out += '}';
  } else if (const json::array* a = v.if_array()) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      writeWithDuplicate((*a)[i], target, extra, before, out);
    }
    out += ']';
  } else {
    out += json::serialize(v);
  }
}

// Texts derived from `text`: every `stride`-th value replaced by values of other kinds, objects with
// a member dropped or given twice, and the text cut short.
std::vector<std::string> mutants(const std::string& text, std::size_t stride) {
  std::vector<std::string> out;
  const json::value original = parseJson(text);
  std::size_t count = 0;
  {
    json::value probe = original;
    std::vector<json::value*> nodes;
    collect(probe, nodes);
    count = nodes.size();
  }
  const json::value replacements[] = {
      nullptr, "x", 1.5, -3, true, json::array(), json::object(), json::value(18446744073709551615ull)};
  for (std::size_t i = 0; i < count; i += stride) {
    // A fresh copy for each mutation: replacing a value frees the values under it.
    auto nth = [&](json::value& root) {
      std::vector<json::value*> nodes;
      collect(root, nodes);
      return nodes[i];
    };
    for (const json::value& r : replacements) {
      json::value scratch = original;
      *nth(scratch) = r;
      out.push_back(json::serialize(scratch));
    }
    json::value scratch = original;
    json::value* node = nth(scratch);
    if (json::object* o = node->if_object(); o && !o->empty()) {
      const json::value firstValue = o->begin()->value();
      for (const json::value& r : {json::value(nullptr), json::value("x"), firstValue}) {
        for (bool before : {true, false}) {
          std::string dup;
          writeWithDuplicate(scratch, node, r, before, dup);
          out.push_back(std::move(dup));
        }
      }
      o->erase(o->begin());
      out.push_back(json::serialize(scratch));  // a member dropped
    }
  }
  for (std::size_t cut : {std::size_t(1), text.size() / 3, text.size() / 2, text.size() - 1})
    if (cut < text.size()) out.push_back(text.substr(0, cut));
  out.push_back(text + " x");
  out.push_back(text + "\x01");
  return out;
}

template <class T>
void sameOverMutants(const std::string& text, std::size_t stride) {
  ASSERT_TRUE(same<T>(text)) << "the unmutated text decodes";
  for (const std::string& m : mutants(text, stride)) same<T>(m);
}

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
  EXPECT_EQ(encoded(decodeJson<Every>(text)), encoded(e)) << "after failures and cut texts";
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

TEST(JsonEngine, CapturedRepliesMatchTheDocumentPathUnderMutation) {
  sameOverMutants<TripsResponse>(test::fixture("me-trips.json"), 3);
  sameOverMutants<Trip>(test::fixture("me-trip.json"), 2);
  sameOverMutants<TodayResponse>(test::fixture("me-today.json"), 2);
  sameOverMutants<Me>(test::fixture("me.json"), 1);
  sameOverMutants<WorkspaceResponse>(test::fixture("me-workspace.json"), 2);
  sameOverMutants<ViewPrefs>(test::fixture("me-view-prefs.json"), 1);
  sameOverMutants<TodayHubFeed>(test::fixture("today-hub.json"), 1);
  sameOverMutants<WLTodoBadge>(test::fixture("todo-badge.json"), 1);
  sameOverMutants<AuthSession>(test::fixture("auth-session.json"), 1);
}

// Records decoded through a wire form: lenient fields, counts and keys that fall back to values
// derived from the rest of the record, and elements that learn their place in the list.
const char* kStayProposal =
    R"({"nights":["2025-06-03","2025-06-04"],"checkout":"2025-06-05","city":"Porto","posture":"split",)"
    R"("postureWhy":"w","options":[{"key":"a","kind":"hotel","title":"A","detail":"d","why":"y","url":"u",)"
    R"("rank":2,"status":"held"},7,{"rank":1,"title":"B"},{},"s",{"key":"k","rank":1.0}]})";

const char* kTodoBoard =
    R"({"mine":{"slug":"mine","name":"My travel","items":[{"id":"t1","kind":"task","title":"Book","done":false,)"
    R"("severity":"critical","editable":true,"summary":" s ","stayProposal":{"city":"Porto","nights":["2025-06-03"],)"
    R"("options":[{"title":"X"},[],{"key":"q","rank":3}]}},{"id":"t2","done":true},{"title":"no id"}]},)"
    R"("others":[{"slug":"ana","name":"Ana","items":[{"id":"o1"}],"openCount":4},{"slug":"bo","items":"x"}],)"
    R"("badgeCount":3,"digest":"d1"})";

TEST(JsonEngine, WireFormRecordsMatchTheDocumentPath) {
  const WLTodoBoard board = decodeJson<WLTodoBoard>(kTodoBoard);
  EXPECT_EQ(board.mine.openCount, 1) << "a missing count is the number of open items";
  EXPECT_EQ(board.totalOpen, 5) << "a missing total is the sum of the lanes' counts";
  ASSERT_TRUE(board.mine.items.at(0).stayProposal);
  EXPECT_EQ(board.mine.items[0].stayProposal->options.size(), 2u);

  const WLStayProposal proposal = decodeJson<WLStayProposal>(kStayProposal);
  ASSERT_EQ(proposal.options.size(), 4u);
  EXPECT_EQ(proposal.options[0].title, "B");
  std::string shifted = kStayProposal;
  shifted.erase(shifted.find("7,"), 2);
  const WLStayProposal moved = decodeJson<WLStayProposal>(shifted);
  EXPECT_EQ(moved.options.at(0).title, "B");
  EXPECT_NE(moved.options[0].key, proposal.options[0].key) << "a keyless option's key follows its place in the list";
  EXPECT_EQ(decodeValue<WLStayProposal>(parseJson(shifted)), moved);

  // Text that ends inside records with a wire form leaves nothing of them behind for later decodes.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(decodeJsonOrNone<WLTodoBoard>(R"({"mine":{"slug":"a","items":[{"id":"x","stayProposal":{)"));
  EXPECT_TRUE(coding::engine::pendingWireForms<WLTodoBoard>().empty());
  EXPECT_TRUE(coding::engine::pendingWireForms<WLTodoLane>().empty());
  EXPECT_TRUE(coding::engine::pendingWireForms<WLStayProposal>().empty());
  EXPECT_EQ(coding::engine::pendingElements<WLTodoItem>().size(), 0u);
  EXPECT_FALSE(Glance::decoded(R"({"generatedAt":1,"trips":[{"uuid":"u","travelers":["a",)"));
  EXPECT_EQ(coding::engine::pendingElements<GlanceTrip>().size(), 0u);
  EXPECT_EQ(coding::engine::pendingElements<std::string>().size(), 0u);

  sameOverMutants<WLStayProposal>(kStayProposal, 1);
  sameOverMutants<WLStayOption>(R"({"key":"a","kind":"hotel","title":"A","rank":2,"status":"held"})", 1);
  sameOverMutants<WLTodoBoard>(kTodoBoard, 1);
  sameOverMutants<WLTodoLane>(R"({"slug":"ana","name":"Ana","items":[{"id":"o1"},{"id":"o2","done":true}]})", 1);
}

// Files the app writes for itself (instants as seconds since 2001 read by a reader of their own)
// and replies whose fields fall back to each other or are normalised after decoding.
TEST(JsonEngine, FileAndReplyRecordsMatchTheDocumentPath) {
  const std::string moment =
      R"({"id":"m","tripUuid":"u","tripName":"n","kind":"flight","title":"T","sub":"s","start":800000100,)"
      R"("end":800003700.5,"startLocal":"09:00","endLocal":"10:00","dayISO":"2026-05-10","tz":"Z","location":"L",)"
      R"("confirmation":"C","facts":[{"label":"Gate","value":"A1"}],"flight":{"airline":"UA","number":"1",)"
      R"("origin":"EWR","dest":"OPO","depTerminal":"B"},"alert":{"badge":"b","line":"l","tone":"urgent"},)"
      R"("leaveBy":800000000,"obj":"o","seq":2,"boarding":{"at":800000050,"published":true,"final":800000080},)"
      R"("entryChecks":true})";
  sameOverMutants<Glance>(R"({"generatedAt":800000000,"account":"a","trips":[{"uuid":"u","name":"n",)"
                          R"("start":"2026-05-10","end":"2026-05-12","location":"L","travelers":["x"]}],"moments":[)" +
                              moment + R"(],"countTo":"boarding"})",
                          1);
  sameOverMutants<UpNextSnapshot>(
      R"({"generatedAt":800000000.5,"hourFormat":"24","moments":[{"id":"m1","tripUuid":"T","tripName":"N",)"
      R"("kind":"flight","title":"t","place":"p","startLocal":"09:00","start":800000100,"end":800003700.25,)"
      R"("dayISO":"2026-05-10","tz":"Europe/Lisbon"},{"id":"m2","tripUuid":"T","tripName":"N","kind":"meal",)"
      R"("title":"t","place":"p","startLocal":"","start":-5,"dayISO":"2026-05-10"}]})",
      1);
  sameOverMutants<TripActivityState>(
      R"({"v":2,"trip":"Porto","tripUuid":"u","moments":[{"id":"m","obj":"o","seq":1,"kind":"flight","title":"t",)"
      R"("sub":"s","start":1.7e9,"end":1.7e9,"leave":0,"startLocal":"9:00","endLocal":"","tz":"Z","gate":"A",)"
      R"("term":"1","seat":"2A","conf":"C","place":"P","alert":{"badge":"b","line":"l","tone":"t","at":5},)"
      R"("board":1.7e9,"boardPublished":true,"final":1.7e9,"timesAt":0,"entryChecks":true}],"updated":1.7e9,)"
      R"("countTo":"departure"})",
      1);
  sameOverMutants<ShareMemory::Map>(
      R"({"a#1":{"includedConfirmation":true,"at":800000000.5},"b#2":{"includedConfirmation":false,"at":-5}})", 1);
  same<ShareMemory::Map>(R"({"a#1":{"includedConfirmation":true,"at":7.5e9}})");
  sameOverMutants<DailySummaryPrefs>(
      R"({"enabled":true,"hour":30,"when":"weekly","weather":false,"plans":true,"travel":false,"stay":true})", 1);
  sameOverMutants<WLDestinationsResponse>(
      R"({"version":3,"deck":{"totalSlots":5,"fixedSlots":1,"choosableSlots":4},"destinations":[{"id":"trips",)"
      R"("label":"Trips","longLabel":"All trips","href":"/t","group":"g","blurb":"b","sfSymbol":"",)"
      R"("deckEligible":true,"needs":"x"},{"id":""},{"id":"d","label":7},3]})",
      1);
  sameOverMutants<WLDeckPref>(R"({"surface":"mac","deck":["a","","b"],"chosen":true,"choosableSlots":3})", 1);
  sameOverMutants<SearchResults>(
      R"({"trips":[{"name":"T","href":"/app/trip/1"}],"upcoming":[{"name":"U","href":"/x","when":"w","mine":true}],)"
      R"("past":[],"people":[{"name":"P","href":"/travelers/p"}],"screens":[{"name":"S","href":"/settings"}],)"
      R"("counts":{"upcoming":1,"past":0,"people":1,"screens":1,"trips":1}})",
      1);
  sameOverMutants<LeaveByPrefs>(R"({"loungeMin":30,"driveMin":20.0,"cushionMin":90})", 1);
  sameOverMutants<std::vector<GoogleCalendarExport>>(
      R"([{"scope":"trip:abc","status":"stopped","kind":"feed","label":"L"},{"scope":"trip:abc"}])", 1);
}

TEST(JsonEngine, SampleAccountAndSnapshotMatchTheDocumentPath) {
  testing::SampleAccountOptions options;
  options.trips = 12;
  options.itemsPerTrip = 6;
  const auto account = testing::makeSampleAccount(options);
  sameOverMutants<TripsResponse>(account.tripsText, 7);
  sameOverMutants<Me>(account.meText, 1);
  sameOverMutants<WorkspaceResponse>(account.workspaceText, 3);
  sameOverMutants<TodayResponse>(account.todayText, 3);
  for (std::size_t i = 0; i < account.tripTexts.size(); i += 3) sameOverMutants<Trip>(account.tripTexts[i], 5);

  LaunchSnapshot s;
  s.account = "acct";
  s.savedAt = instantFromEpochSeconds(1'800'000'000);
  s.trips = decodeJson<TripsResponse>(account.tripsText);
  s.me = decodeJson<Me>(account.meText);
  s.today = decodeJson<TodayResponse>(account.todayText);
  s.viewPrefs = decodeJson<ViewPrefs>(test::fixture("me-view-prefs.json"));
  s.hub = decodeJson<TodayHubFeed>(test::fixture("today-hub.json"));
  s.details.emplace();
  s.detailsSavedAt.emplace();
  for (std::size_t i = 0; i < 2; ++i) {
    Trip trip = decodeJson<Trip>(account.tripTexts[i]);
    (*s.detailsSavedAt)[trip.uuid] = s.savedAt;
    (*s.details)[trip.uuid] = std::move(trip);
  }
  const std::string snapshot = encodeJson(s);
  sameOverMutants<LaunchSnapshot>(snapshot, 11);

  // The launch's two halves read the same file by the same rules.
  auto head = LaunchSnapshot::decodeWithoutDetails(snapshot);
  auto details = LaunchSnapshot::decodeDetails(snapshot);
  ASSERT_TRUE(head && details);
  EXPECT_FALSE(head->details);
  head->details = std::move(details->details);
  head->detailsSavedAt = std::move(details->detailsSavedAt);
  EXPECT_EQ(encodeJson(*head), snapshot);
  const std::string brokenDetails =
      R"({"account":"a","savedAt":"2027-01-15T08:00:00Z","todoBadge":0,"details":{"x":{}}})";
  EXPECT_TRUE(LaunchSnapshot::decodeWithoutDetails(brokenDetails)) << "details are not decoded for the first frame";
  EXPECT_FALSE(LaunchSnapshot::decodeDetails(brokenDetails));
  EXPECT_FALSE(LaunchSnapshot::decodeWithoutDetails(
      R"({"account":"a","savedAt":"2027-01-15T08:00:00Z","todoBadge":0,"details":{"x":[}})"))
      << "but their text must still be JSON";
}

}  // namespace
}  // namespace wendlow
