#include <gtest/gtest.h>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/Assistant/AssistLinks.h"

namespace wendlow {
namespace {

TEST(AssistLinks, RewritingTable) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // A bare path becomes a link titled this trip, while a path already inside a markdown target has
  // only the target replaced; segments after the id are consumed, but a dot ends the id and stays
  // outside the link.
  const Case cases[] = {
      {"relative path in running text", "See /app/me/trip/abc now.", "See [this trip](wl://trip/abc) now."},
      {"without me", "See /app/trip/abc", "See [this trip](wl://trip/abc)"},
      {"with scheme and host", "See https://w.example/app/me/trip/abc.", "See [this trip](wl://trip/abc)."},
      {"already a markdown target", "[Lisbon](https://w.example/app/trip/abc)", "[Lisbon](wl://trip/abc)"},
      {"after ]( but not closed", "[x](/app/trip/abc", "[x]([this trip](wl://trip/abc)"},
      {"after ]( then another character", "[x](/app/trip/abc!", "[x]([this trip](wl://trip/abc)!"},
      {"extra segments swallowed", "/app/me/trip/abc/day/3 here", "[this trip](wl://trip/abc) here"},
      {"character outside the id", "/app/trip/abc.pdf", "[this trip](wl://trip/abc).pdf"},
      // Two addresses back to back: each is rewritten, nothing between them is lost.
      {"two markdown links side by side", "[A](https://w.example/app/trip/a1)[B](https://w.example/app/trip/b2)",
       "[A](wl://trip/a1)[B](wl://trip/b2)"},
      {"host stops at a bracket", "(https://w.example/app/trip/a1)", "([this trip](wl://trip/a1))"},
      {"no match", "Nothing to see at /app/tripx", "Nothing to see at /app/tripx"},
      {"id longer than the trip-id rule is left alone", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The row without texts only names a case, which is checked below with a built string.
    if (!c.in) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssistLinks::linkifyTripLinks(c.in), c.out);
  }
  // An id of 65 characters breaks the trip-id length rule, so the text is left as it is.
  std::string tooLong = "/app/trip/" + std::string(65, 'a');
  EXPECT_EQ(AssistLinks::linkifyTripLinks(tooLong), tooLong);
}

TEST(AssistLinks, IngestTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Unlike trip paths, an ingest path with a segment after the id is not rewritten, and ingestion
  // does not count as ingest.
  const Case cases[] = {
      {"/app/ingest", "[add from photos](wl://ingest)"},
      {"/app/me/ingest/p1 ok", "[review it](wl://ingest/p1) ok"},
      {"/app/ingestion", "/app/ingestion"},
      {"/app/ingest/p1/extra", "/app/ingest/p1/extra"},
      {"[r](https://h/app/ingest/p1)[s](https://h/app/ingest/p2)", "[r](wl://ingest/p1)[s](wl://ingest/p2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AssistLinks::rewriteIngestLinks(c.in), c.out);
  }
  // Both kinds once; in-app targets are never matched again.
  EXPECT_EQ(AssistLinks::linkify("/app/trip/t1 and /app/ingest"),
            "[this trip](wl://trip/t1) and [add from photos](wl://ingest)");
}

// Replies far longer than any a person reads, without white space: a scanner that recursed or
// backtracked per character would overflow the stack or take minutes. The rewriting stays as for
// short text: the host runs up to the last path that fits.
TEST(AssistLinks, AMegabyteReplyIsRewrittenInOnePass) {
  // 1048576 bytes of a, with no space or slash for a scan to stop at.
  const std::string mb(1 << 20, 'a');
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"an address without a path", "https://" + mb, "https://" + mb},
      {"an address whose host is a megabyte", "https://" + mb + "/app/trip/t1 ok", "[this trip](wl://trip/t1) ok"},
      {"many addresses back to back",
       [] {
         std::string s;
         // The 20000 addresses name no known route, so the text must come back unchanged.
         for (int i = 0; i < 20000; ++i) s += "https://h/app/x";
         return s;
       }(),
       ""},
      {"a path repeated through the host",
       [] {
         std::string s = "https://";
         // Each repeat reads as a host followed by a trip path; only the final id counts, so the
         // whole address becomes one link.
         for (int i = 0; i < 40000; ++i) s += "h/app/trip/";
         return s + "t9";
       }(),
       "[this trip](wl://trip/t9)"},
      {"an ingest path after a megabyte", mb + " /app/ingest/p1", mb + " [review it](wl://ingest/p1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = AssistLinks::linkify(c.in);
    // Cases with no expected text must leave the reply as it came.
    EXPECT_EQ(out, c.out.empty() ? c.in : c.out);
  }
  // Lookups on the huge host find no path and give nothing.
  EXPECT_FALSE(AssistLinks::tripID("https://" + mb));
  EXPECT_FALSE(AssistLinks::Route::fromWebPath("https://" + mb + "/app/ingest/"));
}

TEST(AssistLinks, LookUps) {
  // tripID takes the whole string as a path, optionally with scheme and host, and rejects trailing
  // slashes, queries, extra segments and an empty id.
  EXPECT_EQ(AssistLinks::tripID("/app/trip/abc"), "abc");
  EXPECT_EQ(AssistLinks::tripID("https://w.example/app/me/trip/abc"), "abc");
  for (const char* bad : {"/app/trip/abc/", "/app/trip/abc?x=1", "/app/trip/abc/day", "/app/trip/", "", "abc"})
    EXPECT_EQ(AssistLinks::tripID(bad), std::nullopt) << bad;

  // tripIDFromURL needs the wl scheme, the trip host and an id that passes the trip-id rule, so
  // dot-dot and percent escapes are refused.
  EXPECT_EQ(AssistLinks::tripIDFromURL("wl://trip/abc"), "abc");
  for (const char* bad :
       {"wl://trip", "wl://trip/", "wlx://trip/abc", "wl://trips/abc", "wl://trip/a%2F..", "trip/abc", "wl://trip/.."})
    EXPECT_EQ(AssistLinks::tripIDFromURL(bad), std::nullopt) << bad;

  using Route = AssistLinks::Route;
  // A bare or slash-ended ingest link is the photos route without an id, and the https scheme
  // gives no route.
  EXPECT_EQ(Route::fromURL("wl://ingest"), Route::photos());
  EXPECT_EQ(Route::fromURL("wl://ingest/"), Route::photos());
  EXPECT_EQ(Route::fromURL("wl://ingest/p1"), Route::photos("p1"));
  EXPECT_EQ(Route::fromURL("wl://trip/abc"), Route::trip("abc"));
  EXPECT_EQ(Route::fromURL("https://ingest/p1"), std::nullopt);
  EXPECT_EQ(Route::fromWebPath("/app/me/ingest"), Route::photos());
  EXPECT_EQ(Route::fromWebPath("/app/ingest/p9"), Route::photos("p9"));
  EXPECT_EQ(Route::fromWebPath("/app/me/trip/t"), Route::trip("t"));
  EXPECT_EQ(Route::fromWebPath("/app/other"), std::nullopt);
}

TEST(AssistLinks, TripIdRuleIsTheDeepLinkRule) {
  // Agreement both ways at the edges: dots, a percent escape, 64 and 65 characters and a non-ASCII
  // letter.
  for (std::string id : {std::string("a"), std::string("abc-DEF_1.2"), std::string("."), std::string(".."),
                         std::string("a%2F"), std::string(64, 'x'), std::string(65, 'x'), std::string("é")})
    EXPECT_EQ(AssistLinks::tripIDFromURL("wl://trip/" + id).has_value(), WLDeepLink::isValidTripID(id)) << id;
}

TEST(AssistLinks, TargetAllowList) {
  using Kind = AssistLinks::Target::Kind;
  struct Case {
    const char* href;
    Kind kind;
    const char* value;
    const char* host;
    const char* scheme;
  };
  // Only trip and ingest links and http or https addresses with a host are accepted; host is
  // filled only for web targets, and the scheme is reported even for refused ones unless the text
  // does not begin like a scheme.
  const Case cases[] = {
      {"wl://trip/abc", Kind::trip, "abc", "", "wl"},
      {"/app/me/trip/abc", Kind::trip, "abc", "", ""},
      {"https://w.example/app/trip/abc", Kind::trip, "abc", "", "https"},
      {"wl://ingest/p1", Kind::ingest, "p1", "", "wl"},
      {"https://evil.example/path", Kind::web, "https://evil.example/path", "evil.example", "https"},
      {"http://site.example", Kind::web, "http://site.example", "site.example", "http"},
      {"https:///nohost", Kind::refused, "", "", "https"},
      {"javascript:alert(1)", Kind::refused, "", "", "javascript"},
      {"file:///etc/passwd", Kind::refused, "", "", "file"},
      {"wl://trip/..", Kind::refused, "", "", "wl"},
      {"/app/trip/abc?x", Kind::refused, "", "", ""},
      {"-x:y", Kind::refused, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    auto t = AssistLinks::target(c.href);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.scheme, c.scheme);
  }
}

}  // namespace
}  // namespace wendlow
