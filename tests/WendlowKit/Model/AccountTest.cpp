/*
 * Tests the account records. Compile-time asserts pin which records can be compared and hashed.
 * AuthSession keeps its person id on the device and leaves its token out of error messages. Each
 * required field fails at its own path. Me's isPro and initials, and the free function firstName,
 * are checked on many Unicode cases. AccountEmail compares canonically, and the short server
 * replies decode. roundTrip, encodedObject and decodeFailure come from RecordChecks.h.
 */
#include "WendlowKit/Model/Account.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::encodedObject;
using testing::roundTrip;

// If a record gains or loses equality or HashableRecord, the build fails here. The reply records
// Me, TripitConnectResult, ProfileResult and BackfillResult have neither.
static_assert(std::equality_comparable<AuthSession> && !HashableRecord<AuthSession>);
static_assert(std::equality_comparable<SelfTraveler> && HashableRecord<SelfTraveler>);
static_assert(std::equality_comparable<AccountEmail> && HashableRecord<AccountEmail>);
static_assert(!std::equality_comparable<Me> && !HashableRecord<Me>);
static_assert(!std::equality_comparable<TripitConnectResult> && !HashableRecord<TripitConnectResult>);
static_assert(!std::equality_comparable<ProfileResult> && !HashableRecord<ProfileResult>);
static_assert(!std::equality_comparable<BackfillResult> && !HashableRecord<BackfillResult>);

TEST(AuthSession, PersonIdStaysOnTheDevice) {
  auto s = decodeJson<AuthSession>(R"({"token":"t0k","email":"a@b.c","account":"acc","cid":"person-1"})");
  EXPECT_EQ(s.token, "t0k");
  EXPECT_EQ(s.email, "a@b.c");
  EXPECT_EQ(s.account, "acc");
  // cid is filled only through with(), so a "cid" key in the text is ignored.
  EXPECT_FALSE(s.cid) << "a \"cid\" key in the JSON is not read";

  AuthSession withCid = s.with("person-1");
  EXPECT_EQ(withCid.cid, "person-1");
  EXPECT_FALSE(s.cid) << "with(cid:) changes only the copy";
  json::object o = encodedObject(withCid);
  // Only token, email and account are written.
  EXPECT_EQ(o.size(), 3u);
  EXPECT_FALSE(o.contains("cid"));

  AuthSession back = roundTrip(withCid);
  EXPECT_EQ(back.token, withCid.token);
  EXPECT_EQ(back.email, withCid.email);
  EXPECT_EQ(back.account, withCid.account);
  EXPECT_FALSE(back.cid);
  // Because cid is never written, the round-tripped record equals the one decoded without it.
  EXPECT_EQ(back, s);
  EXPECT_EQ(back.with("person-1"), withCid);
  EXPECT_EQ(withCid.with(std::nullopt), s);
}

TEST(AuthSession, EqualityCoversEveryFieldIncludingThePersonId) {
  const AuthSession base{"tok", "a@b.c", "acc", std::nullopt};
  EXPECT_EQ(base, (AuthSession{"tok", "a@b.c", "acc", std::nullopt}));
  EXPECT_NE(base, base.with("p"));
  // with("") holds an empty string, which is not the same as holding no value.
  EXPECT_NE(base.with(""), base) << "an empty person id differs from none";
  EXPECT_NE(base.with("p"), base.with("q"));
  EXPECT_NE(base, (AuthSession{"TOK", "a@b.c", "acc", std::nullopt})) << "case counts";
  EXPECT_NE(base, (AuthSession{"tok", "a@b.c", "acc2", std::nullopt}));
}

TEST(AuthSession, DecodeErrorsNeverCarryTheToken) {
  // The third text is an array, so decoding fails before any field is read, and the message must
  // still not contain the token.
  for (const char* text : {R"({"token":"sekrit-bearer","email":5,"account":"a"})",
                           R"({"token":"sekrit-bearer","email":"e"})", R"(["sekrit-bearer"])"}) {
    try {
      decodeJson<AuthSession>(text);
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(std::string(e.what()).find("sekrit"), std::string::npos) << e.what();
    }
  }
}

TEST(AccountRecords, RequiredFieldsFailAtTheirPath) {
  struct Case {
    const char* name;
    // decodeFailure returns std::nullopt when decoding succeeds, and the failing path when it does
    // not.
    std::optional<std::string> (*decode)(std::string_view);
    const char* json;
    std::optional<std::string> failsAt;
  };
  const Case cases[] = {
      {"session without account", decodeFailure<AuthSession>, R"({"token":"t","email":"e"})", "account"},
      {"session with null token", decodeFailure<AuthSession>, R"({"token":null,"email":"e","account":"a"})", "token"},
      {"me without tripit", decodeFailure<Me>, R"({"account":"a"})", "tripit"},
      {"me minimal", decodeFailure<Me>, R"({"account":"a","tripit":false})", std::nullopt},
      {"me tripit as text", decodeFailure<Me>, R"({"account":"a","tripit":"true"})", "tripit"},
      {"me name as number", decodeFailure<Me>, R"({"account":"a","tripit":true,"name":3})", "name"},
      {"me bad traveler", decodeFailure<Me>, R"({"account":"a","tripit":true,"selfTraveler":{"slug":"s","name":"n"}})",
       "selfTraveler.confirmed"},
      {"me null traveler", decodeFailure<Me>, R"({"account":"a","tripit":true,"selfTraveler":null})", std::nullopt},
      {"email without is_primary", decodeFailure<AccountEmail>,
       R"({"email":"a@b.c","verified":true,"notify":false,"isPrimary":true})", "is_primary"},
      {"connect without ok", decodeFailure<TripitConnectResult>, R"({"welcome":"hi"})", "ok"},
      {"profile minimal", decodeFailure<ProfileResult>, R"({"ok":true})", std::nullopt},
      {"backfill fractional page", decodeFailure<BackfillResult>,
       R"({"ok":true,"page":1.5,"fetched":1,"maxPage":2,"hasMore":true,"total":3})", "page"},
      {"backfill without total", decodeFailure<BackfillResult>,
       R"({"ok":true,"page":1,"fetched":1,"maxPage":2,"hasMore":true})", "total"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.json), c.failsAt) << c.name;
}

TEST(Me, DecodesEveryFieldAndEncodesOnlyWhatIsPresent) {
  auto me = decodeJson<Me>(
      R"({"email":"ana@x.io","account":"acc","tripit":true,"hasPassword":false,"name":"Ana Lima","plan":"pro",)"
      R"("promoUntil":"2026-01-01","selfTraveler":{"slug":"ana","name":"Ana","photo":"https://p/1","confirmed":true},)"
      R"("extra":[1,2]})");
  Me back = roundTrip(me);
  EXPECT_EQ(back.email, me.email);
  EXPECT_EQ(back.account, "acc");
  EXPECT_TRUE(back.tripit);
  EXPECT_EQ(back.hasPassword, false);
  EXPECT_EQ(back.name, "Ana Lima");
  EXPECT_EQ(back.plan, "pro");
  EXPECT_EQ(back.promoUntil, "2026-01-01");
  EXPECT_EQ(back.selfTraveler, (SelfTraveler{"ana", "Ana", "https://p/1", true}));

  Me minimal = decodeJson<Me>(R"({"account":"a","tripit":false})");
  EXPECT_FALSE(minimal.email || minimal.hasPassword || minimal.name || minimal.plan || minimal.promoUntil ||
               minimal.selfTraveler);
  json::object o = encodedObject(minimal);
  // The minimal record writes only its two present fields, account and tripit. Absent optional
  // fields are left out, not written as null.
  EXPECT_EQ(o.size(), 2u) << json::serialize(o);
}

TEST(Me, IsProOnlyForTheExactPlanName) {
  Me me{.account = "a"};
  EXPECT_FALSE(me.isPro());
  // Only the exact text "pro" counts: case, a trailing space and the empty string all fail.
  for (const char* plan : {"Pro", "pro ", "PRO", ""}) {
    me.plan = plan;
    EXPECT_FALSE(me.isPro()) << plan;
  }
  me.plan = "pro";
  EXPECT_TRUE(me.isPro());
}

TEST(Me, Initials) {
  using O = std::optional<std::string>;
  struct Case {
    O name, email;
    const char* expected;
  };
  const Case cases[] = {
      {"ana maria lima", std::nullopt, "AM"},
      {std::nullopt, "ana.lima@example.com", "AL"},
      {"  ", "ana.lima@example.com", "?"},  // a non-empty name is used, even when it yields nothing
      {std::nullopt, std::nullopt, "?"},
      {"", "bo@x.io", "BX"},
      {"", std::nullopt, "?"},
      {std::nullopt, "", "?"},
      {"cher", std::nullopt, "C"},
      {"\xC3\xA9mile zola", std::nullopt, "\xC3\x89Z"},  // é upper-cased
      {"e\xCC\x81mile", std::nullopt, "E\xCC\x81"},      // a decomposed letter stays one character
      {"\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9 x", std::nullopt, "\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9X"},  // a flag
      {"stra\xC3\x9F"
       "e",
       std::nullopt, "S"},
      {"\xC3\x9F"
       "a",
       std::nullopt, "SS"},  // full case mapping of ß
  };
  for (const auto& c : cases) {
    // Designated initialisers must follow member order: email, account, name.
    Me me{.email = c.email, .account = "a", .name = c.name};
    EXPECT_EQ(me.initials(), c.expected) << c.name.value_or("(none)") << " / " << c.email.value_or("(none)");
  }
}

TEST(FirstName, FromNameOrEmail) {
  using O = std::optional<std::string>;
  struct Case {
    O name, email, expected;
  };
  // A name is trimmed, including tab and no-break space but not line breaks, and its first word is
  // returned as written. An email's local part is split at separators and capitalised. A first
  // piece of only one character gives none, as the cases "x-ray" and "e" with a combining accent
  // show. An empty local part falls back to the domain.
  const Case cases[] = {
      {"  Ana Maria  ", std::nullopt, "Ana"},
      {"ana maria", std::nullopt, "ana"},  // a name is returned as written
      {std::nullopt, "ana.lima@example.com", "Ana"},
      {std::nullopt, "a1@example.com", std::nullopt},
      {std::nullopt, "@example.com", "Example"},
      {std::nullopt, "12345@example.com", "12345"},
      {"   ", "bo.k@x.io", "Bo"},
      {"\t\xC2\xA0", "bo@x.io", "Bo"},   // tab and no-break space are trimmed
      {"\nAna", std::nullopt, "\nAna"},  // line breaks are not trimmed
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, "@", std::nullopt},
      {std::nullopt, "jo_smith+travel@x.io", "Jo"},
      {std::nullopt, "x-ray@x.io", std::nullopt},  // "x" has one character
      {std::nullopt, "\xC3\xA9lodie@x.io", "\xC3\x89lodie"},
      {std::nullopt, "e\xCC\x81@x.io", std::nullopt},  // one character, two code points
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstName(c.name, c.email), c.expected)
        << c.name.value_or("(none)") << " / " << c.email.value_or("(none)");
}

TEST(AccountRecords, ValueRecordsCompareAndHashCanonically) {
  // A precomposed é and an e followed by a combining acute accent compare equal and hash equal, so
  // equality is canonical, not bytewise.
  AccountEmail a{"jos\xC3\xA9@x.io", true, false, true};
  AccountEmail b{"jose\xCC\x81@x.io", true, false, true};
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  EXPECT_EQ(a.id(), a.email);
  EXPECT_NE(a, (AccountEmail{"jos\xC3\xA9@x.io", true, true, true}));

  SelfTraveler t{"s", "n", std::nullopt, true};
  SelfTraveler u{"s", "n", "", true};
  // std::nullopt and "" are different photo values, and the empty one survives a round trip.
  EXPECT_NE(t, u) << "an absent photo differs from an empty one";
  EXPECT_EQ(roundTrip(u), u);
  EXPECT_EQ(roundTrip(a), a);
}

TEST(AccountRecords, ShortRepliesDecode) {
  auto connect = decodeJson<TripitConnectResult>(R"({"ok":true,"welcome":"Hi","promoUntil":null})");
  EXPECT_TRUE(connect.ok);
  EXPECT_EQ(connect.welcome, "Hi");
  EXPECT_FALSE(connect.promoUntil);

  auto backfill =
      decodeJson<BackfillResult>(R"({"ok":true,"page":2.0,"fetched":10,"maxPage":5,"hasMore":true,"total":25})");
  EXPECT_EQ(backfill.page, 2);
  EXPECT_EQ(backfill.fetched, 10);
  EXPECT_EQ(backfill.maxPage, 5);
  EXPECT_EQ(backfill.total, 25);
  EXPECT_TRUE(backfill.hasMore);
  json::object o = encodedObject(backfill);
  // The page was sent as 2.0 but is stored as an integer, so it is written back as int64 2.
  EXPECT_EQ(o.at("page").as_int64(), 2);
  EXPECT_EQ(o.size(), 6u);
}

}  // namespace
}  // namespace wendlow
