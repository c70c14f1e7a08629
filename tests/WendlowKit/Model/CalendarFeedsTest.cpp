/*
 * Exercises the calendar feed records through the shared JSON layer: decodeJson and encodeJson for
 * round trips, encodeValue to inspect written keys, and decodeFailurePath, which runs a decoding
 * lambda and returns the dotted, indexed path of the key that failed. The static asserts fix which
 * records take part in equality and hashing. CalendarFeed is checked for strict decoding, its
 * derived display name and client links, client naming and the localized "last checked" sentence
 * built from seenBy. GoogleCalendarStatus, the link records and GoogleCalendarCallback::fromUrl,
 * which reads the app's return address for one awaited attempt, come last.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "WendlowKit/Model/CalendarFeeds.h"
#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

// Each assert fixes at build time whether a record has == and meets HashableRecord, so adding or
// removing either on a record breaks the build here until the matching line changes.
static_assert(std::equality_comparable<CalendarFeed> && HashableRecord<CalendarFeed>);
static_assert(std::equality_comparable<FeedSeenBy> && HashableRecord<FeedSeenBy>);
static_assert(std::equality_comparable<GoogleCalendarStatus> && !HashableRecord<GoogleCalendarStatus>);
static_assert(std::equality_comparable<GoogleCalendarCallback> && !HashableRecord<GoogleCalendarCallback>);
static_assert(!std::equality_comparable<GoogleCalendarAttempt> && !HashableRecord<GoogleCalendarAttempt>);
static_assert(!std::equality_comparable<TripCalendarLinks> && !HashableRecord<TripCalendarLinks>);
static_assert(!std::equality_comparable<TripFeedLinks> && !HashableRecord<TripFeedLinks>);

// Wraps feeds in a list so a failure inside one element is reported with its index, as in
// "feeds[1].seenBy[0].lastAt"; decodeJson reads the static `wire` table, and req makes the key
// required, so a null or missing list fails at "feeds".
struct FeedList {
  std::vector<CalendarFeed> feeds;
  static constexpr auto wire = fields(req(&FeedList::feeds, "feeds"));
};

// Holds only the four keys that the broken cases show to be required; every optional key is
// absent, so the tests below start from an unset name, seenBy and link overrides.
constexpr const char* kFeed =
    R"({"scope":"person-ann","label":"Planning for Ann","kind":"person","url":"https://api.example/f/ann.ics"})";

using testing::decodeFailurePath;

TEST(CalendarFeed, DecodesStrictlyAndRoundTrips) {
  // The first feed mixes every optional form: the unknown "extra" key is skipped, null slug and
  // outlookUrl read as absent, and an empty webcalUrl stays a present empty string.
  auto list = decodeJson<FeedList>(
      R"({"feeds":[{"scope":"mine","label":"You","kind":"mine","slug":null,"url":"https://a/m.ics","extra":1,)"
      R"("seenBy":[{"client":"apple","lastAt":"2026-05-01T10:00:00Z"}],"name":"Mine","webcalUrl":"",)"
      R"("googleUrl":"g","outlookUrl":null},)" +
      std::string(kFeed) + "]}");
  ASSERT_EQ(list.feeds.size(), 2u);
  const CalendarFeed& mine = list.feeds[0];
  EXPECT_EQ(mine.id(), "mine");
  EXPECT_FALSE(mine.slug);
  ASSERT_TRUE(mine.seenBy);
  EXPECT_EQ(mine.seenBy->at(0).client, "apple");
  EXPECT_EQ(mine.webcalUrl, "");
  EXPECT_FALSE(mine.outlookUrl);
  EXPECT_FALSE(list.feeds[1].seenBy);
  // Absent optionals, nulls read as absent, and empty strings must all come back in the same state
  // after encoding and decoding again.
  for (const CalendarFeed& f : list.feeds) EXPECT_EQ(decodeJson<CalendarFeed>(encodeJson(f)), f);
  EXPECT_FALSE(encodeValue(list.feeds[1]).as_object().contains("seenBy")) << "absent optionals are not written";

  struct Case {
    std::string json;
    const char* path;
  };
  // The cases cover a missing key, null for a required string, a number where a string is due, a
  // wrongly typed optional (a present false fails rather than reading as absent), a missing key
  // inside a nested array element, and a null list.
  const Case broken[] = {
      {R"({"feeds":[{"label":"x","kind":"k","url":"u"}]})", "feeds[0].scope"},
      {R"({"feeds":[{"scope":"s","label":null,"kind":"k","url":"u"}]})", "feeds[0].label"},
      {R"({"feeds":[{"scope":"s","label":"l","kind":"k","url":7}]})", "feeds[0].url"},
      {R"({"feeds":[{"scope":"s","label":"l","kind":"k","url":"u","name":false}]})", "feeds[0].name"},
      {R"({"feeds":[)" + std::string(kFeed) +
           R"(,{"scope":"s","label":"l","kind":"k","url":"u","seenBy":[{"client":"apple"}]}]})",
       "feeds[1].seenBy[0].lastAt"},
      {R"({"feeds":null})", "feeds"},
  };
  for (const auto& c : broken) EXPECT_EQ(decodeFailurePath([&] { decodeJson<FeedList>(c.json); }), c.path) << c.json;
}

TEST(CalendarFeed, DisplayNameAndLinks) {
  // kFeed has no name, so displayName is derived rather than taken, and feedLinks equals
  // CalendarClientLinks built from the url and that display name.
  auto feed = decodeJson<CalendarFeed>(kFeed);
  EXPECT_EQ(feed.displayName(), "Wendlow (Ann)");
  CalendarClientLinks built("https://api.example/f/ann.ics", "Wendlow (Ann)");
  EXPECT_EQ(feed.feedLinks(), built);

  feed.name = "";
  EXPECT_EQ(feed.displayName(), "") << "a present name is used even when empty";
  // Unlike name, an empty webcalUrl does not win: links.webcal is rebuilt from url with its https
  // scheme replaced by webcal, while the present googleUrl is used as given.
  feed.webcalUrl = "";
  feed.googleUrl = "https://server/google";
  CalendarClientLinks links = feed.feedLinks();
  EXPECT_EQ(links.url, feed.url);
  EXPECT_EQ(links.webcal, "webcal://api.example/f/ann.ics");
  EXPECT_EQ(links.google, "https://server/google");
  // outlookUrl stays absent, so outlook still comes from CalendarClientLinks, now built with the
  // empty display name.
  EXPECT_EQ(links.outlook, CalendarClientLinks("https://api.example/f/ann.ics", "").outlook);
}

TEST(CalendarFeed, ClientNames) {
  // Only exact lower-case keys map to a client name; a capitalised key or an empty one falls back
  // to the generic phrase.
  EXPECT_EQ(CalendarFeed::clientName("google"), "Google Calendar");
  EXPECT_EQ(CalendarFeed::clientName("apple"), "Apple Calendar");
  EXPECT_EQ(CalendarFeed::clientName("outlook"), "Outlook");
  EXPECT_EQ(CalendarFeed::clientName("fantastical"), "Fantastical");
  EXPECT_EQ(CalendarFeed::clientName("Google"), "A calendar app");
  EXPECT_EQ(CalendarFeed::clientName(""), "A calendar app");
}

TEST(CalendarFeed, SeenBySummary) {
  using namespace std::chrono;
  // Every lastAt below is measured back from this fixed noon UTC, so the expected sentences never
  // depend on the clock.
  const auto now = sys_days{2026y / May / 1} + 12h;  // 2026-05-01T12:00:00Z
  // Builds the sentence for a fresh copy of kFeed holding the given seenBy entries, in en_US
  // unless a locale is passed.
  auto summary = [&](std::vector<FeedSeenBy> seen, const char* locale = "en_US") {
    CalendarFeed feed = decodeJson<CalendarFeed>(kFeed);
    feed.seenBy = std::move(seen);
    return feed.seenBySummary(now, locale);
  };
  EXPECT_FALSE(decodeJson<CalendarFeed>(kFeed).seenBySummary(now, "en_US"));
  EXPECT_FALSE(summary({}));

  struct Case {
    std::vector<FeedSeenBy> seen;
    const char* sentence;
  };
  // The first entry names who checked last and, if its lastAt parses, how long ago: fractional
  // seconds and offsets parse, so 12:00+02:00 is 10:00 UTC and reads "2 hours ago", and 11:15 UTC
  // reads "45 minutes ago". Units grow with the gap, so eight days back gives 1 week and 42 days
  // gives 1 month. A lastAt without the T separator, without a zone or with an impossible day
  // drops only the time phrase. Later entries form the "Also checked by" list in order, with
  // duplicates and unknown keys kept.
  const Case cases[] = {
      {{{"apple", "2026-05-01T10:00:00Z"}}, "Apple Calendar last checked this calendar 2 hours ago."},
      {{{"apple", "2026-05-01T10:00:00.000Z"}}, "Apple Calendar last checked this calendar 2 hours ago."},
      {{{"apple", "2026-05-01T12:00:00+02:00"}}, "Apple Calendar last checked this calendar 2 hours ago."},
      {{{"apple", "2026-04-30T10:00:00Z"}}, "Apple Calendar last checked this calendar 1 day ago."},
      {{{"apple", "2026-05-01T11:15:00Z"}}, "Apple Calendar last checked this calendar 45 minutes ago."},
      {{{"apple", "2026-05-01T11:59:30Z"}}, "Apple Calendar last checked this calendar 30 seconds ago."},
      {{{"apple", "2026-04-23T12:00:00Z"}}, "Apple Calendar last checked this calendar 1 week ago."},
      {{{"apple", "2026-03-20T12:00:00Z"}}, "Apple Calendar last checked this calendar 1 month ago."},
      {{{"apple", "2024-12-01T12:00:00Z"}}, "Apple Calendar last checked this calendar 1 year ago."},
      {{{"apple", "2026-05-02T12:00:00Z"}}, "Apple Calendar last checked this calendar in 0 seconds."},
      {{{"google", "yesterday"}}, "Google Calendar last checked this calendar."},
      {{{"google", "2026-05-01 10:00:00Z"}}, "Google Calendar last checked this calendar."},
      {{{"google", "2026-02-30T10:00:00Z"}}, "Google Calendar last checked this calendar."},
      {{{"google", "2026-05-01T10:00:00"}}, "Google Calendar last checked this calendar."},
      {{{"google", "2026-05-01T10:00:00Z"}, {"apple", "x"}, {"outlook", "x"}},
       "Google Calendar last checked this calendar 2 hours ago. Also checked by Apple Calendar and Outlook."},
      {{{"Google", "bad"}, {"apple", "x"}, {"weird", "x"}, {"apple", "x"}},
       "A calendar app last checked this calendar. Also checked by Apple Calendar, A calendar app, and Apple "
       "Calendar."},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(c.seen), c.sentence) << c.sentence;

  EXPECT_EQ(summary({{"apple", "2026-05-01T10:00:00Z"}, {"google", "x"}, {"outlook", "x"}}, "de_DE"),
            "Apple Calendar last checked this calendar vor 2 Stunden. Also checked by Google Calendar und Outlook.")
      << "only the relative time and the list joining follow the locale";
}

TEST(GoogleCalendarStatus, DecodesAndDerives) {
  // needsReconnect needs both connected and the exact lower-case status "needs_reconnect"; with no
  // feedScope key, effectiveFeedScope falls back to "mine".
  auto s = decodeJson<GoogleCalendarStatus>(R"({"offered":true,"connected":true,"status":"needs_reconnect"})");
  EXPECT_TRUE(s.needsReconnect());
  EXPECT_FALSE(s.isPending());
  EXPECT_EQ(s.effectiveFeedScope(), "mine");
  EXPECT_FALSE(s.accounts);

  s.connected = false;
  EXPECT_FALSE(s.needsReconnect()) << "only a connected account needs reconnecting";
  s.connected = true;
  s.status = "Needs_Reconnect";
  EXPECT_FALSE(s.needsReconnect());
  // A present empty feedScope is returned as is rather than replaced by the fallback; isPending
  // follows the pending key directly, so both values are checked.
  s.feedScope = "";
  EXPECT_EQ(s.effectiveFeedScope(), "");
  s.pending = false;
  EXPECT_FALSE(s.isPending());
  s.pending = true;
  EXPECT_TRUE(s.isPending());

  // The second account is an empty object and still decodes, so no account key is required; the
  // first export's kind, absent from the JSON, reads "trip" for the scope "trip:t".
  auto full = decodeJson<GoogleCalendarStatus>(
      R"({"offered":false,"connected":true,"email":"a@x","lastSyncAt":"t","feedScope":"all","calendarName":"W",)"
      R"("accounts":[{"id":"c1","exports":[{"scope":"trip:t"}]},{}],"pending":true,"pendingText":"Working"})");
  ASSERT_TRUE(full.accounts);
  EXPECT_EQ(full.accounts->size(), 2u);
  EXPECT_EQ(full.accounts->at(0).exports.at(0).kind, "trip");
  EXPECT_EQ(decodeJson<GoogleCalendarStatus>(encodeJson(full)), full);
  // Changing only isDefault on the nested second account makes the copies unequal, so equality
  // looks down into each account.
  GoogleCalendarStatus other = full;
  other.accounts->at(1).isDefault = true;
  EXPECT_NE(other, full);

  // connected is required even when offered is present, and pending must be a JSON Boolean, so 1
  // fails at "pending".
  EXPECT_EQ(decodeFailurePath([] { decodeJson<GoogleCalendarStatus>(R"({"offered":true})"); }), "connected");
  EXPECT_EQ(decodeFailurePath(
                [] { decodeJson<GoogleCalendarStatus>(R"({"offered":true,"connected":true,"accounts":[{},"x"]})"); }),
            "accounts[1]")
      << "one bad account fails the whole status";
  EXPECT_EQ(
      decodeFailurePath([] { decodeJson<GoogleCalendarStatus>(R"({"offered":true,"connected":true,"pending":1})"); }),
      "pending");
}

TEST(CalendarLinkRecords, RequiredAndOptionalKeys) {
  // These records differ in which keys are optional: GoogleCalendarAttempt needs authUrl,
  // TripCalendarLinks needs how, and TripFeedLinks leaves token and how optional but requires
  // name.
  auto attempt = decodeJson<GoogleCalendarAttempt>(R"({"attempt":"a1","authUrl":"https://consent"})");
  EXPECT_EQ(attempt.attempt, "a1");
  EXPECT_THROW(decodeJson<GoogleCalendarAttempt>(R"({"attempt":"a1"})"), DecodeError);

  auto trip = decodeJson<TripCalendarLinks>(R"({"icsPath":"/t.ics","feedUrl":"f","webcalUrl":"w","how":"h"})");
  EXPECT_EQ(trip.icsPath, "/t.ics");
  EXPECT_THROW(decodeJson<TripCalendarLinks>(R"({"icsPath":"/t.ics","feedUrl":"f","webcalUrl":"w"})"), DecodeError);

  const char* feed = R"({"url":"u","webcalUrl":"w","googleUrl":"g","outlookUrl":"o","name":"n"})";
  auto links = decodeJson<TripFeedLinks>(feed);
  EXPECT_FALSE(links.token);
  EXPECT_FALSE(links.how);
  EXPECT_EQ(links.name, "n");
  // With both optionals absent nothing extra is written, so the encoded value equals the parsed
  // input object exactly.
  const json::value written = encodeValue(links);
  EXPECT_FALSE(written.as_object().contains("token"));
  EXPECT_EQ(written, parseJson(feed));
  EXPECT_EQ(decodeFailurePath(
                [] { decodeJson<TripFeedLinks>(R"({"url":"u","webcalUrl":"w","googleUrl":"g","outlookUrl":"o"})"); }),
            "name");
}

// ---------------------------------------------------------------------------------------------
// Return address

TEST(GoogleCalendarCallback, ReadsTheReturnAddressForTheAwaitedAttempt) {
  using C = GoogleCalendarCallback;
  // fromUrl takes the address and the awaited attempt and returns no value unless the scheme is
  // wendlow, the authority is exactly "calendar" and the path exactly "/google", all
  // case-sensitive, with no user, port or trailing slash, and the first attempt value in the query
  // equals the awaited one.
  struct Case {
    std::string url;
    std::optional<C> expected;
  };
  const std::string base = "wendlow://calendar/google?";
  // A non-empty first secret gives finish even when result says denied; otherwise a first result
  // of exactly "denied" gives denied, so an empty or bare secret with denied is denied; any other
  // result, a missing one, or text only after "#" gives failed. The encoded path is decoded before
  // it is compared, and a short or non-hex escape, %FF, or a raw space, newline, NUL or non-ASCII
  // byte refuses the whole address.
  const Case cases[] = {
      // The three outcomes.
      {base + "attempt=a1&secret=s3cr3t", C::finish("a1", "s3cr3t")},
      {base + "secret=s3cr3t&result=denied&attempt=a1", C::finish("a1", "s3cr3t")},
      {base + "attempt=a1&result=denied", C::denied()},
      {base + "attempt=a1&secret=&result=denied", C::denied()},
      {base + "attempt=a1&secret&result=denied", C::denied()},
      {base + "attempt=a1&result=error", C::failed()},
      {base + "attempt=a1&result=Denied", C::failed()},
      {base + "attempt=a1&result", C::failed()},
      {base + "attempt=a1", C::failed()},
      {base + "attempt=a1#secret=x", C::failed()},
      // Duplicated items: the first one counts.
      {base + "attempt=a1&attempt=a2&secret=s", C::finish("a1", "s")},
      {base + "attempt=a2&attempt=a1&secret=s", std::nullopt},
      {base + "attempt=a1&secret=first&secret=second", C::finish("a1", "first")},
      {base + "attempt=a1&secret=&secret=second&result=denied", C::denied()},
      {base + "attempt=a1&result=error&result=denied", C::failed()},
      // Percent-encoding is undone; "+" is no space.
      {base + "attempt=%61%31&secret=a%2Fb%3D%26c", C::finish("a1", "a/b=&c")},
      {base + "%61ttempt=a1&secret=x+y", C::finish("a1", "x+y")},
      {base + "attempt=a1&secret=%C3%A9", C::finish("a1", "\xC3\xA9")},
      {"wendlow://calendar/%67oogle?attempt=a1&result=denied", C::denied()},
      {base + "attempt=a1&secret=%", std::nullopt},
      {base + "attempt=a1&secret=%2", std::nullopt},
      {base + "attempt=a1&secret=%zz", std::nullopt},
      {base + "attempt=a1&secret=%FF", std::nullopt},
      // Not this attempt.
      {base + "attempt=a2&secret=s", std::nullopt},
      {base + "attempt=A1&secret=s", std::nullopt},
      {base + "attempt=a1x&secret=s", std::nullopt},
      {base + "attempt=&secret=s", std::nullopt},
      {base + "attempt&secret=s", std::nullopt},
      {base + "secret=s&result=denied", std::nullopt},
      // Not this app or this feature.
      {"wendlow://calendar/google", std::nullopt},
      {"wendlow://calendar/google?", std::nullopt},
      {"wendlow://auth/google?attempt=a1&secret=s", std::nullopt},
      {"wendlow://Calendar/google?attempt=a1&secret=s", std::nullopt},
      {"WENDLOW://calendar/google?attempt=a1&secret=s", std::nullopt},
      {"https://calendar/google?attempt=a1&secret=s", std::nullopt},
      {"wendlow:calendar/google?attempt=a1&secret=s", std::nullopt},
      {"wendlow:///google?attempt=a1&secret=s", std::nullopt},
      {"wendlow://calendar?attempt=a1&secret=s", std::nullopt},
      {"wendlow://calendar/?attempt=a1&secret=s", std::nullopt},
      {"wendlow://calendar/google/?attempt=a1&secret=s", std::nullopt},
      {"wendlow://calendar/Google?attempt=a1&secret=s", std::nullopt},
      {"wendlow://user@calendar/google?attempt=a1&secret=s", std::nullopt},
      {"wendlow://calendar:443/google?attempt=a1&secret=s", std::nullopt},
      {"//calendar/google?attempt=a1&secret=s", std::nullopt},
      {"calendar/google?attempt=a1&secret=s", std::nullopt},
      {"", std::nullopt},
      // Not a well-formed address.
      {base + "attempt=a1&secret=a b", std::nullopt},
      {base + "attempt=a1&secret=\xC3\xA9", std::nullopt},
      {base + "attempt=a1&secret=x\ny", std::nullopt},
      {std::string(base + "attempt=a1&secret=x").append(1, '\0'), std::nullopt},
  };
  // Presence must match, and the values are compared only when both sides hold one.
  for (const auto& c : cases) {
    auto got = C::fromUrl(c.url, "a1");
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.url;
    if (got && c.expected) {
      EXPECT_TRUE(*got == *c.expected) << c.url;
    }
  }
}

TEST(GoogleCalendarCallback, OverLongAddressesAreRefused) {
  const std::string prefix = "wendlow://calendar/google?attempt=a1&secret=";
  // prefix plus fits is exactly maxAddressLength characters, so this address sits on the limit and
  // is accepted with the whole run of 'k' as its secret, while one more character is refused; the
  // limit holds even when the long part is the awaited attempt itself.
  const std::string fits(GoogleCalendarCallback::maxAddressLength - prefix.size(), 'k');
  auto got = GoogleCalendarCallback::fromUrl(prefix + fits, "a1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->secret().size(), fits.size());
  EXPECT_FALSE(GoogleCalendarCallback::fromUrl(prefix + fits + "k", "a1"));
  const std::string longAttempt(100000, 'a');
  EXPECT_FALSE(GoogleCalendarCallback::fromUrl("wendlow://calendar/google?attempt=" + longAttempt, longAttempt));
}

TEST(GoogleCalendarCallback, Equality) {
  using C = GoogleCalendarCallback;
  EXPECT_TRUE(C::finish("a", "s") == C::finish("a", "s"));
  EXPECT_FALSE(C::finish("a", "s") == C::finish("a", "t"));
  EXPECT_FALSE(C::finish("a", "s") == C::finish("b", "s"));
  // Two different byte sequences for the attempt compare equal, so attempts are not compared byte
  // for byte.
  EXPECT_TRUE(C::finish("caf\xC3\xA9", "s") == C::finish("cafe\xCC\x81", "s"));
  EXPECT_TRUE(C::denied() == C::denied());
  EXPECT_FALSE(C::denied() == C::failed());
  // The case takes part in equality: a finish with empty strings is still not failed.
  EXPECT_FALSE(C::finish("", "") == C::failed());
  auto finished = C::fromUrl("wendlow://calendar/google?attempt=a&secret=s", "a");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->kind(), C::Case::finish);
  EXPECT_EQ(finished->attempt(), "a");
}

}  // namespace
}  // namespace wendlow
