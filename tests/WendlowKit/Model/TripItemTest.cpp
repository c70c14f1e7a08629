/*
 * Checks TripItem and TripWeather. TripItem decodes strictly: each required field, and each
 * required field inside an optional nested record that is present, fails with its path. Null
 * optionals become absent and absent ones are not written, while unknown keys are dropped.
 * Equality and hashing treat canonically equivalent text and both signed zeros alike. TripWeather
 * decodes leniently, rounds its code to an integer and writes it as one. The lodging title cleanup
 * is checked through strippingRoomCount and displayTitle.
 */
#include "WendlowKit/Model/TripItem.h"

#include <gtest/gtest.h>

namespace wendlow {
namespace {

// Every field set, nested records included.
constexpr const char* kFullItem = R"({
  "kind":"flight","objUuid":"b1","seq":2,"title":"Flight to Lisbon","sub":"JFK → LIS · Business",
  "startEpoch":1767225600123.5,"endEpoch":1767250800000,"startLocalTime":"6:20 PM","endLocalTime":"6:40 AM",
  "dayISO":"2026-01-01","tz":"America/New_York","location":"JFK","confirmation":"ABC123",
  "travelers":["You","Alex"],"details":[["Seat","3A"],["Cabin","Business"],[]],"notes":"window",
  "notesShared":true,"offCalendar":false,
  "media":{"type":"airport","name":"JFK","locality":"New York","label":"Terminal 4","single":true},
  "logo":{"type":"airline","key":"TP","name":"TAP"},"paidWith":"Visa","sourceLine":"From mail",
  "wifi":{"state":"available","label":"Wi-Fi","detail":"Free messaging","confidence":"high","checked":"2026-01-01",
          "sources":[{"label":"Airline","url":"https://example.com"}]},
  "admissionFlag":"Visa needed",
  "boardingTimes":{"startEpoch":1767222000000,"startPublished":false,"finalEpoch":1767224400000,"source":"gate",
                   "readAt":"now"},
  "arrival":{"entryChecks":true},
  "unknownKey":{"anything":1}
})";

// Holds only the required keys. The required-field test breaks them one at a time from this base.
constexpr const char* kMinimalItem = R"({"kind":"note","objUuid":"","seq":0,"title":"","sub":"",)"
                                     R"("startLocalTime":"","endLocalTime":"","dayISO":"","location":"",)"
                                     R"("confirmation":"","travelers":[],"details":[],"notes":""})";

TEST(TripItem, DecodesEveryFieldAndRoundTrips) {
  TripItem item = decodeJson<TripItem>(kFullItem);
  EXPECT_EQ(item.kind, "flight");
  EXPECT_EQ(item.seq, 2);
  // startEpoch is a double of milliseconds, so a fractional part survives decoding.
  EXPECT_EQ(item.startEpoch, 1767225600123.5) << "milliseconds keep their fraction";
  EXPECT_EQ(item.endEpoch, 1767250800000.0);
  EXPECT_EQ(item.tz, "America/New_York");
  ASSERT_EQ(item.details.size(), 3u);
  EXPECT_EQ(item.details[1], (std::vector<std::string>{"Cabin", "Business"}));
  // An empty details row is kept rather than skipped.
  EXPECT_TRUE(item.details[2].empty());
  EXPECT_TRUE(item.isNotesShared());
  EXPECT_FALSE(item.isOffCalendar());
  ASSERT_TRUE(item.media && item.logo && item.wifi && item.boardingTimes && item.arrival);
  EXPECT_TRUE(item.media->single);
  EXPECT_EQ(item.logo->key, "TP");
  ASSERT_TRUE(item.wifi->sources);
  EXPECT_EQ(item.wifi->sources->at(0).url, "https://example.com");
  EXPECT_FALSE(item.boardingTimes->startPublished);
  EXPECT_EQ(item.boardingTimes->finalEpoch, 1767224400000.0);
  EXPECT_TRUE(item.arrival->entryChecks);
  // id() joins objUuid, seq and kind with hyphens, and stayKey() joins them with colons. The
  // minimal item's empty objUuid gives "-0-note".
  EXPECT_EQ(item.id(), "b1-2-flight");
  EXPECT_EQ(item.stayKey(), "b1:2:flight");

  std::string text = encodeJson(item);
  // Unknown keys are not kept on decode, so they never reach the encoded text.
  EXPECT_EQ(text.find("unknownKey"), std::string::npos);
  TripItem again = decodeJson<TripItem>(text);
  // The re-decoded copy must both equal and hash like the original, which covers every nested
  // record.
  EXPECT_EQ(again, item);
  EXPECT_EQ(hashOf(again), hashOf(item));

  TripItem minimal = decodeJson<TripItem>(kMinimalItem);
  EXPECT_EQ(decodeJson<TripItem>(encodeJson(minimal)), minimal);
  EXPECT_EQ(minimal.id(), "-0-note");
}

TEST(TripItem, RequiredFieldsFailWithTheirPath) {
  struct Case {
    const char* key;
    const char* badValue;  // nullptr: the key is removed
    const char* path;
  };
  // A null badValue removes the key, and any other value replaces it. Paths use dots for nested
  // records and brackets for array elements. seq accepts neither a string nor 2.5. Optional
  // records such as media, logo and wifi are strict about their own required fields once present.
  const Case cases[] = {
      {"kind", nullptr, "kind"},
      {"objUuid", "null", "objUuid"},
      {"seq", R"("2")", "seq"},
      {"seq", "2.5", "seq"},
      {"title", nullptr, "title"},
      {"sub", "1", "sub"},
      {"startLocalTime", nullptr, "startLocalTime"},
      {"endLocalTime", "null", "endLocalTime"},
      {"dayISO", nullptr, "dayISO"},
      {"location", "[]", "location"},
      {"confirmation", nullptr, "confirmation"},
      {"travelers", nullptr, "travelers"},
      {"travelers", R"(["a",1])", "travelers[1]"},
      {"details", R"([["a","b"],"row"])", "details[1]"},
      {"notes", "null", "notes"},
      {"startEpoch", R"("soon")", "startEpoch"},
      {"notesShared", "1", "notesShared"},
      {"media", R"({"type":"a","name":"b","locality":"c","label":"d"})", "media.single"},
      {"logo", R"({"type":"airline","name":"TAP"})", "logo.key"},
      {"wifi", R"({"state":"s","label":"l","detail":"d","sources":[{"label":"x"}]})", "wifi.sources[0].url"},
      {"boardingTimes", R"({"startEpoch":1})", "boardingTimes.startPublished"},
      {"arrival", "{}", "arrival.entryChecks"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the minimal object, so exactly one key is wrong.
    json::object o = parseJson(kMinimalItem).as_object();
    if (c.badValue)
      o[c.key] = parseJson(c.badValue);
    else
      o.erase(c.key);
    try {
      decodeValue<TripItem>(json::value(o));
      ADD_FAILURE() << c.key << " = " << (c.badValue ? c.badValue : "(missing)") << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), c.path) << c.key;
    }
  }
}

TEST(TripItem, OptionalsAreAbsentForNullAndAreNotWritten) {
  json::object o = parseJson(kMinimalItem).as_object();
  // Null for an optional field reads as absent, the same as a missing key.
  o["notesShared"] = nullptr;
  o["startEpoch"] = nullptr;
  o["wifi"] = parseJson(R"({"state":"s","label":"l","detail":"d"})");
  TripItem item = decodeValue<TripItem>(json::value(o));
  EXPECT_FALSE(item.notesShared);
  EXPECT_FALSE(item.isNotesShared());
  EXPECT_FALSE(item.startEpoch);
  ASSERT_TRUE(item.wifi);
  EXPECT_FALSE(item.wifi->sources);

  json::object written = encodeValue(item).as_object();
  EXPECT_FALSE(written.contains("notesShared"));
  EXPECT_FALSE(written.contains("startEpoch"));
  EXPECT_FALSE(written.at("wifi").as_object().contains("sources"));
  EXPECT_TRUE(written.at("travelers").as_array().empty()) << "arrays are always written";

  // emplace makes sources present but empty. It must be written as [] and decode back equal, and
  // resetting it afterwards shows that absent and empty compare unequal.
  item.wifi->sources.emplace();
  written = encodeValue(item).as_object();
  ASSERT_TRUE(written.at("wifi").as_object().contains("sources"));
  EXPECT_TRUE(written.at("wifi").at("sources").as_array().empty());
  TripItem again = decodeValue<TripItem>(json::value(written));
  EXPECT_EQ(again, item);
  again.wifi->sources.reset();
  EXPECT_NE(again, item) << "absent and empty sources differ";
}

TEST(TripItem, EqualityCoversTheLastFieldAndCanonicalText) {
  TripItem a = decodeJson<TripItem>(kFullItem);
  TripItem b = a;
  // arrival is checked both when its inner flag changes and when it is removed, so equality must
  // reach the last member.
  b.arrival->entryChecks = false;
  EXPECT_NE(a, b);
  b.arrival.reset();
  EXPECT_NE(a, b);

  TripItem c = a;
  // The two byte spellings of the title are expected to compare equal and hash alike under
  // canonical equivalence. The upper-case variant later shows there is no case folding.
  c.title = "Caf\xC3\xA9";
  TripItem d = a;
  d.title = "Cafe\xCC\x81";
  EXPECT_EQ(c, d);
  EXPECT_EQ(hashOf(c), hashOf(d));
  d.title = "CAF\xC3\x89";
  EXPECT_NE(c, d);

  TripItem zero = a;
  // Positive and negative zero must be equal and also hash alike, or equal items would land in
  // different hash buckets.
  zero.startEpoch = 0.0;
  TripItem negativeZero = a;
  negativeZero.startEpoch = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(hashOf(zero), hashOf(negativeZero));

  TripItem swapped = a;
  // Traveler order is part of equality.
  std::swap(swapped.travelers[0], swapped.travelers[1]);
  EXPECT_NE(a, swapped);
}

TEST(TripWeather, DecodesLenientlyAndWritesCodeAsInteger) {
  // Unreadable fields become absent instead of failing: text for hiC and an array for rainPct. The
  // code 2.5 rounds to 3, and the exact source text "forecast" makes isForecast true.
  TripWeather w = decodeJson<TripWeather>(R"({"hiC":"warm","loC":12.5,"code":2.5,"source":"forecast","rainPct":[1]})");
  EXPECT_FALSE(w.hiC);
  EXPECT_EQ(w.loC, 12.5);
  EXPECT_EQ(w.code, 3);
  EXPECT_FALSE(w.rainPct);
  EXPECT_TRUE(w.isForecast());
  json::object written = encodeValue(w).as_object();
  // code is written as an int64 even when it was read from a double, and absent hiC is left out.
  EXPECT_TRUE(written.at("code").is_int64());
  EXPECT_EQ(written.at("code").as_int64(), 3);
  EXPECT_FALSE(written.contains("hiC"));
  EXPECT_EQ(decodeValue<TripWeather>(json::value(written)), w);

  struct CodeCase {
    const char* json;
    std::optional<std::int64_t> code;
  };
  // Rounding is half away from zero, so 61.5 gives 62 and -2.5 gives -3. Values beyond the int64
  // range, strings, booleans and null all give no code.
  const CodeCase codes[] = {
      {"61", 61},
      {"61.0", 61},
      {"61.4", 61},
      {"61.5", 62},
      {"-0.5", -1},
      {"-2.5", -3},
      {"1e300", std::nullopt},
      {"-1e19", std::nullopt},
      {R"("3")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : codes) {
    TripWeather cw = decodeJson<TripWeather>(std::string(R"({"place":"Lisbon","code":)") + c.json + "}");
    EXPECT_EQ(cw.code, c.code) << c.json;
    EXPECT_EQ(cw.place, "Lisbon") << "one bad key leaves the others alone: " << c.json;
  }

  TripWeather empty = decodeJson<TripWeather>("{}");
  // An empty object equals a default TripWeather, and a capitalised source is not a forecast.
  EXPECT_EQ(empty, TripWeather{});
  EXPECT_FALSE(empty.isForecast());
  EXPECT_FALSE(decodeJson<TripWeather>(R"({"source":"Forecast"})").isForecast());
  // A non-object top level still throws, despite the lenient fields.
  EXPECT_THROW(decodeJson<TripWeather>("[]"), DecodeError);
  EXPECT_THROW(decodeJson<TripWeather>("3"), DecodeError);
}

TEST(TripItem, StripsATrailingRoomCount) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A final parenthesised "<digits> room(s)" is removed case-insensitively. Spaces are allowed
  // inside the parentheses, but a space is required between number and word. The result is then
  // trimmed of spaces and tabs, so "Hotel Aurora (2 rooms)" gives "Hotel Aurora". Text after the
  // parenthesis, another word or a missing number leaves the title as is. A trailing line break
  // goes away only together with a room count.
  const Case cases[] = {
      {"Hotel Aurora (2 rooms)", "Hotel Aurora"},
      {"Suite (1 Room)  ", "Suite"},
      {"(3 rooms)", ""},
      {"Hotel ( 12   Rooms )\t", "Hotel"},
      {"Hotel (rooms)", "Hotel (rooms)"},
      {"Hotel (2 rooms) downtown", "Hotel (2 rooms) downtown"},
      {"Hotel (2 beds)", "Hotel (2 beds)"},
      {"Hotel (2rooms)", "Hotel (2rooms)"},
      {"  \tAurora  ", "Aurora"},
      {"Aurora (2 rooms)\n", "Aurora"},
      {"Aurora\n", "Aurora\n"},             // line breaks are not trimmed
      {"Hotel (\xD9\xA3 rooms)", "Hotel"},  // Arabic-Indic digit three is a decimal digit
      {"H\xC3\xB4tel \xC3\x89toile (2 rooms)", "H\xC3\xB4tel \xC3\x89toile"},
      {"\xC2\xA0"
       "Aurora\xE2\x80\x83",
       "Aurora"},  // no-break space and em space are space separators
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TripItem::strippingRoomCount(c.in), c.out) << c.in;
}

TEST(TripItem, DisplayTitleStripsOnlyLodgingTitles) {
  TripItem item = decodeJson<TripItem>(kMinimalItem);
  item.title = "  Aurora (2 rooms)";
  // Stripping applies only to these lowercase lodging kinds, and matching is case-sensitive, so
  // "Lodging-checkin" keeps the raw title.
  for (const char* kind : {"lodging", "lodging-checkin", "lodging-checkout", "lodging-other"}) {
    item.kind = kind;
    EXPECT_EQ(item.displayTitle(), "Aurora") << kind;
  }
  for (const char* kind : {"flight", "Lodging-checkin", "note"}) {
    item.kind = kind;
    EXPECT_EQ(item.displayTitle(), "  Aurora (2 rooms)") << kind;
  }
}

}  // namespace
}  // namespace wendlow
