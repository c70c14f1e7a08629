/*
 * Tests how WLDeepLink turns link text into a Route or a refusal with a reason, and how it builds
 * trip and lane links that parse back. It also tests how WLWebLinks places pages under the site's
 * /app path, which values ServiceOrigins accepts as a loopback override, and how Url parses,
 * compares origins and percent-encodes.
 */
#include <gtest/gtest.h>

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/API/WebLinks.h"

namespace wendlow {
namespace {

using Route = WLDeepLink::Route;

// The table shows that the scheme and host ignore case, that lane names map to fixed lanes, and
// that a trip id of up to 64 characters passes. Ids are checked after percent-decoding, and
// refusal messages cut long text to 32 characters plus an ellipsis. The first "day" parameter
// wins, and a day of the right shape but no real date is kept. A magic link passes only from the
// site's own origin or through the open route.
TEST(WLDeepLink, ParsesAndRefuses) {
  const Url site = *Url::parse("https://wendlow.app");
  // Longer than 32 characters, so the refusal message must show the cut form.
  const std::string longDay = "2026-07-04-and-a-lot-more-text-after-it";
  struct Case {
    std::string link;
    Route route;
  } cases[] = {
      {"wendlow://open", Route::open()},
      {"WENDLOW://App", Route::open()},
      {"wendlow://open/now", Route::refused("open takes nothing after it")},
      {"wendlow://trips", Route::lane("travel")},
      {"wendlow://plan", Route::lane("today")},
      {"wendlow://ForOthers", Route::lane("others")},
      {"wendlow:///past/", Route::lane("past")},
      {"wendlow://today/x", Route::refused("today takes nothing after it")},
      {"wendlow://bogus/x", Route::refused("bogus takes nothing after it")},
      {"wendlow://settings", Route::refused("unknown link: settings")},
      {"wendlow://trip", Route::refused("trip needs an id")},
      {"wendlow://trip/a/b", Route::refused("trip takes one id, got 2 parts")},
      {"wendlow://trip/a!b", Route::refused("not a trip id: a!b")},
      {"wendlow://trip/" + std::string(64, 'a'), Route::trip(std::string(64, 'a'))},
      {"wendlow://trip/" + std::string(65, 'a'), Route::refused("not a trip id: " + std::string(32, 'a') + "\u2026")},
      {"wendlow://trip/caf%C3%A9", Route::refused("not a trip id: caf\u00e9")},
      {"wendlow://trip/%FF%FE", Route::refused("not a trip id: \ufffd\ufffd")},
      {"wendlow://trip/..", Route::refused("not a trip id: ..")},
      {"wendlow://trip/a%0Ab", Route::refused("not a trip id: ab")},
      {"wendlow://trip/AB-12?day=2026-02-30", Route::trip("AB-12", "2026-02-30")},
      {"wendlow://trip/AB-12?x=1&day=2026-07-04&day=bad", Route::trip("AB-12", "2026-07-04")},
      {"wendlow://trip/AB-12?day", Route::trip("AB-12")},
      {"wendlow://trip/AB-12?day=2026-13-01", Route::refused("not a day: 2026-13-01")},
      {"wendlow://trip/AB-12?day=2026-1-01", Route::refused("not a day: 2026-1-01")},
      {"wendlow://trip/AB-12?day=" + longDay, Route::refused("not a day: " + longDay.substr(0, 32) + "\u2026")},
      {"mailto:x", Route::refused("not a wendlow:// link: mailto")},
      {"trip/AB-12", Route::refused("not a wendlow:// link: no scheme")},
      {"wendlow:", Route::refused("empty link")},
      {"wendlow://", Route::refused("empty link")},
      {"wendlow://auth/magic", Route::refused("auth takes nothing after it")},
      {"https://wendlow.app/auth/magic?email=a%40b.c&t=x", Route::magicLink()},
      {"https://WENDLOW.app/wendlow/auth/magic?t=x", Route::magicLink()},
      {"wendlow://open/auth/magic?t=x", Route::magicLink()},
      {"https://evil.example/auth/magic?t=x", Route::refused("magic link not from the Wendlow site")},
      {"http://wendlow.app/auth/magic?t=x", Route::refused("magic link not from the Wendlow site")},
      {"https://wendlow.app:8443/auth/magic?t=x", Route::refused("magic link not from the Wendlow site")},
      {"https://wendlow.app/phish/auth/magic?t=x", Route::refused("magic link not from the Wendlow site")},
      {"javascript:alert(1)//auth/magic", Route::refused("magic link not from the Wendlow site")},
      // Refused by length before any parsing (a link of megabytes would take seconds to read).
      {"wendlow://trip/AB-12?day=" + std::string(10 << 20, '9'), Route::refused("link too long")},
      {"wendlow://trip/" + std::string(WLDeepLink::maxLinkBytes, 'a'), Route::refused("link too long")},
  };
  for (const auto& c : cases) {
    Route got = WLDeepLink::parse(c.link, site);
    // Printing the kind and text makes a wrong route readable in the failure output.
    EXPECT_EQ(got, c.route) << c.link << " gave kind " << static_cast<int>(got.kind) << " \"" << got.text << "\"";
  }
  // The limit itself is read; one byte more is not.
  const std::string atLimit = "wendlow://open?pad=" + std::string(WLDeepLink::maxLinkBytes - 19, 'x');
  ASSERT_EQ(atLimit.size(), WLDeepLink::maxLinkBytes);
  // Only the length refusal is ruled out here; whatever else parse makes of the link is not
  // checked.
  EXPECT_NE(WLDeepLink::parse(atLimit, site), Route::refused("link too long"));
  EXPECT_EQ(WLDeepLink::parse(atLimit + "x", site), Route::refused("link too long"));
}

TEST(WLDeepLink, BuildsTripLinksOnlyFromValidIds) {
  // A day in day form is added as the "day" query.
  EXPECT_EQ(WLDeepLink::tripURL("AB-12", "2026-07-04"), "wendlow://trip/AB-12?day=2026-07-04");
  // A day not in day form is dropped rather than refusing the whole link.
  EXPECT_EQ(WLDeepLink::tripURL("AB-12", "tomorrow"), "wendlow://trip/AB-12");
  EXPECT_EQ(WLDeepLink::tripURL("AB-12"), "wendlow://trip/AB-12");
  // tripURL returns nothing for an empty id, an id with a slash or query, "..", or a non-ASCII id.
  for (std::string bad : {"", "a/b", "a?day=1", "..", "caf\u00e9"}) EXPECT_FALSE(WLDeepLink::tripURL(bad)) << bad;
  EXPECT_EQ(WLDeepLink::link("today"), "wendlow://today");
  // What is built parses back to the same trip.
  EXPECT_EQ(WLDeepLink::parse(*WLDeepLink::tripURL("x_1.y", "2026-01-31")), Route::trip("x_1.y", "2026-01-31"));
}

// Leading slashes are dropped, along with a "wendlow/" prefix and then an "app/" prefix, each
// matched case-sensitively. Later segments are kept, and each segment is percent-encoded between
// the slashes.
TEST(WLWebLinks, PagesLieUnderApp) {
  const Url site = *Url::parse("https://wendlow.app");
  struct Case {
    std::string page, expected;
  } cases[] = {
      {"watches", "https://wendlow.app/app/watches"},
      {"/watches", "https://wendlow.app/app/watches"},
      {"app/watches", "https://wendlow.app/app/watches"},
      {"wendlow/watches", "https://wendlow.app/app/watches"},
      {"//app/watches", "https://wendlow.app/app/watches"},
      {"wendlow/app/watches", "https://wendlow.app/app/watches"},
      {"app/wendlow/watches", "https://wendlow.app/app/wendlow/watches"},
      {"App/watches", "https://wendlow.app/app/App/watches"},
      {"app", "https://wendlow.app/app"},
      {"wendlow", "https://wendlow.app/app"},
      {"/", "https://wendlow.app/app"},
      {"", "https://wendlow.app/app"},
      {"billing/plans", "https://wendlow.app/app/billing/plans"},
      {"a b?c", "https://wendlow.app/app/a%20b%3Fc"},
  };
  // A bare prefix, a slash or an empty page all give the /app root itself.
  for (const auto& c : cases) EXPECT_EQ(WLWebLinks::url(site, c.page).text(), c.expected) << c.page;
  // Deal links sit on the API origin, and the deal id is encoded as one segment, so its slash
  // becomes %2F.
  EXPECT_EQ(WLWebLinks::deal("ab12").text(), ServiceOrigins::api().text() + "/app/deals/ab12");
  EXPECT_EQ(WLWebLinks::deal("a/b").text(), ServiceOrigins::api().text() + "/app/deals/a%2Fb");
  EXPECT_EQ(WLWebLinks::plans().text(), ServiceOrigins::api().text() + "/app/billing/plans");
}

// Only http or https with a 127.x IPv4 literal or [::1], an optional port and at most a trailing
// slash give an override, and that slash is dropped from the result. Host names, userinfo, paths,
// other schemes, hex forms, other private addresses, an empty value and null all give none.
TEST(ServiceOrigins, OverridesOnlyForLoopbackAddresses) {
  struct Case {
    const char* value;
    std::optional<std::string> origin;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://127.1.2.3", "https://127.1.2.3"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"http://localhost:8080", std::nullopt},
      {"https://wendlow.app.evil.example", std::nullopt},
      {"http://127.0.0.1.evil.example", std::nullopt},
      {"http://user@127.0.0.1:1", std::nullopt},
      {"http://127.0.0.1:1/path", std::nullopt},
      {"ftp://127.0.0.1", std::nullopt},
      {"http://0x7f.0.0.1", std::nullopt},
      {"http://10.0.0.1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ServiceOrigins::loopbackOverride(c.value);
    EXPECT_EQ(got ? std::optional<std::string>(got->text()) : std::nullopt, c.origin) << c.value;
  }
  // A null pointer is handled and gives no override.
  EXPECT_FALSE(ServiceOrigins::loopbackOverride(nullptr));
}

TEST(Url, SplitsJoinsAndComparesOrigins) {
  // The text keeps its case; the accessors below lower the scheme and host.
  auto u = *Url::parse("HTTPS://User@Wendlow.App:443/a/b%2Fc?x=1#f");
  EXPECT_EQ(u.schemeLower(), "https");
  EXPECT_EQ(u.hostLower(), "wendlow.app");
  EXPECT_EQ(u.path, "/a/b%2Fc");
  // The last component is percent-decoded, so %2F comes back as a slash.
  EXPECT_EQ(u.lastPathComponent(), "b/c");
  // An explicit 443 counts the same as the https default, so the origins match.
  EXPECT_TRUE(u.sameOrigin(*Url::parse("https://wendlow.app/other")));
  EXPECT_FALSE(u.sameOrigin(*Url::parse("http://wendlow.app:443/")));
  EXPECT_FALSE(u.sameOrigin(*Url::parse("https://wendlow.app:444/")));
  // Removing the last component keeps the original text with its case, userinfo and port.
  EXPECT_EQ(u.deletingLastPathComponent().text(), "HTTPS://User@Wendlow.App:443/a/");
  // A port beyond 65535 or with a letter in it makes parse fail.
  EXPECT_FALSE(Url::parse("http://h:99999/"));
  EXPECT_FALSE(Url::parse("http://h:8a/"));
  // A segment keeps "+" but encodes "/", "?", "#", "%" and spaces.
  EXPECT_EQ(percentEncodeSegment("a/b?c#d%e f+"), "a%2Fb%3Fc%23d%25e%20f+");
  EXPECT_EQ(percentEncodeSegment("trip;jsessionid=x"), "trip%3Bjsessionid=x") << "a server may cut a path at \";\"";
  // Query encoding also encodes "+", "=" and "&", so a value cannot split into new parameters.
  EXPECT_EQ(percentEncodeQuery("a+b=c&d#"), "a%2Bb%3Dc%26d%23");
}

}  // namespace
}  // namespace wendlow
