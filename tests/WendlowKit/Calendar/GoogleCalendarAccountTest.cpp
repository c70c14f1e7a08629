/*
 * Tests for the decoded Google Calendar account record and its list of exports. They check which
 * keys may be missing or null and the defaults these take, which wrong types fail and at what JSON
 * path, and how kind follows from scope. They also check that encoding writes defaults but leaves
 * out absent optionals, so decoding the encoding gives back an equal record.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Calendar/GoogleCalendarAccount.h"

namespace wendlow {
namespace {

static_assert(std::equality_comparable<GoogleCalendarExport>);
static_assert(HashableRecord<GoogleCalendarExport>);
static_assert(std::equality_comparable<GoogleCalendarAccount>);
static_assert(HashableRecord<GoogleCalendarAccount>);

TEST(GoogleCalendarExport, MissingKeysTakeTheirDefaultsAndKindFollowsTheScope) {
  struct Case {
    const char* json;
    const char* scope;
    const char* status;
    const char* kind;
  };
  // When kind is absent or null, it becomes 'trip' for a scope starting with lowercase 'trip:' and
  // 'feed' otherwise. A given kind wins over the scope. A missing status is 'active', and a
  // missing scope is empty.
  const Case cases[] = {
      {"{}", "", "active", "feed"},
      {R"({"scope":null,"status":null,"kind":null,"label":null})", "", "active", "feed"},
      {R"({"scope":"trip:abc"})", "trip:abc", "active", "trip"},
      {R"({"scope":"Trip:abc"})", "Trip:abc", "active", "feed"},
      {R"({"scope":"trip:abc","kind":"feed","status":"stopped"})", "trip:abc", "stopped", "feed"},
      {R"({"scope":"all","kind":null})", "all", "active", "feed"},
  };
  for (const auto& c : cases) {
    auto e = decodeJson<GoogleCalendarExport>(c.json);
    EXPECT_EQ(e.scope, c.scope) << c.json;
    EXPECT_EQ(e.status, c.status) << c.json;
    EXPECT_EQ(e.kind, c.kind) << c.json;
    EXPECT_FALSE(e.label) << c.json;
  }
}

// The constructor applies the same scope rule when its kind argument is left out.
TEST(GoogleCalendarExport, InitializerDerivesAnAbsentKind) {
  EXPECT_EQ(GoogleCalendarExport("trip:x", "active").kind, "trip");
  EXPECT_EQ(GoogleCalendarExport("mine", "active").kind, "feed");
  EXPECT_EQ(GoogleCalendarExport("mine", "active", "trip").kind, "trip");
}

TEST(GoogleCalendarAccount, MissingKeysTakeTheirDefaults) {
  auto a = decodeJson<GoogleCalendarAccount>("{}");
  EXPECT_EQ(a.id, "");
  EXPECT_EQ(a.email, "");
  EXPECT_FALSE(a.isDefault);
  EXPECT_EQ(a.status, "active");
  EXPECT_FALSE(a.calendarName);
  EXPECT_FALSE(a.lastSyncAt);
  EXPECT_TRUE(a.exports.empty());
  // Null for a non-optional key decodes like a missing key, giving the same defaults, including an
  // empty exports list.
  EXPECT_EQ(decodeJson<GoogleCalendarAccount>(R"({"id":null,"isDefault":null,"exports":null})"), a);
}

TEST(GoogleCalendarAccount, WrongTypesAndNonObjectsFail) {
  struct Case {
    const char* json;
    const char* path;
  };
  // Non-object input fails at the empty path. A bad entry in exports reports its index, and a bad
  // field inside an entry reports both index and key.
  const Case cases[] = {
      {"[]", ""},
      {"\"acct\"", ""},
      {R"({"id":7})", "id"},
      {R"({"isDefault":"true"})", "isDefault"},
      {R"({"calendarName":false})", "calendarName"},
      {R"({"exports":{}})", "exports"},
      {R"({"exports":[{"scope":"mine"},3]})", "exports[1]"},
      {R"({"exports":[{"kind":1}]})", "exports[0].kind"},
  };
  for (const auto& c : cases) {
    // A decode that returns normally fails the test. Each row must throw a DecodeError carrying
    // the expected path.
    try {
      decodeJson<GoogleCalendarAccount>(c.json);
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), c.path) << c.json;
    }
  }
}

TEST(GoogleCalendarAccount, EncodesEveryKeyAndRoundTrips) {
  GoogleCalendarAccount a;
  a.id = "c1";
  a.email = "ann@example.com";
  a.isDefault = true;
  // Only the first export has a label, so the second shows that an absent label is left out of the
  // encoding.
  a.exports = {GoogleCalendarExport("trip:t1", "stopped", std::nullopt, "Lisbon"),
               GoogleCalendarExport("all", "active")};
  json::value v = encodeValue(a);
  const json::object& o = v.as_object();
  // Absent optionals are left out of the object rather than written as null, while status is still
  // written with its default.
  EXPECT_FALSE(o.contains("calendarName"));
  EXPECT_FALSE(o.contains("lastSyncAt"));
  EXPECT_EQ(o.at("status"), "active");
  const json::object& second = o.at("exports").as_array().at(1).as_object();
  EXPECT_EQ(second.at("kind"), "feed");
  EXPECT_FALSE(second.contains("label"));
  EXPECT_EQ(decodeJson<GoogleCalendarAccount>(encodeJson(a)), a);

  GoogleCalendarAccount b = a;
  // An empty calendarName is a present value, so it no longer equals the record where the name is
  // absent.
  b.calendarName = "";
  EXPECT_NE(a, b) << "absent differs from empty";
}

}  // namespace
}  // namespace wendlow
