/*
 * Checks the Today hub feed model. Decoding is tolerant: unreadable scalar fields fall back to
 * defaults, and a single bad array element empties only that array. A top-level array or string
 * throws DecodeError, while an empty object yields a default feed. Encoding writes every key and
 * must read back equal. The helpers taskID, entriesWith and TodayKinds::symbolName are checked on
 * hand-built values.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Model/TodayHubFeed.h"

namespace wendlow {
namespace {

TEST(TodayHubFeed, DecodesTolerantly) {
  // An empty object decodes to defaults. hasOnlyGaps is false here, with no gaps at all, unlike
  // the later case that has one gap and no entries.
  const auto empty = decodeJson<TodayHubFeed>("{}");
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_EQ(empty.counts, TodayCounts{});
  EXPECT_TRUE(empty.gaps.empty());
  EXPECT_FALSE(empty.allClear);
  EXPECT_EQ(empty.badge, 0);
  EXPECT_FALSE(empty.hasOnlyGaps());
  EXPECT_THROW(decodeJson<TodayHubFeed>("[]"), DecodeError);
  EXPECT_THROW(decodeJson<TodayHubFeed>(R"("feed")"), DecodeError);

  const auto feed = decodeJson<TodayHubFeed>(R"({
    "entries": [
      {"id": "a", "title": "A", "kind": "boarding", "severity": "urgent", "daysOut": "3"},
      {"id": "b", "title": "B", "kind": 7, "severity": 2, "daysOut": 4},
      {"id": "c", "title": "C", "kind": "deal", "severity": "critical", "href": "/app/deals", "cta": "See"}
    ],
    "counts": {"critical": 2},
    "gaps": [{"source": "weather"}, {"source": "document", "note": "No boarding pass"}],
    "allClear": "yes",
    "badge": 5
  })");
  ASSERT_EQ(feed.entries.size(), 3u);
  // Unrecognised kind and severity texts fall back to other and info. A daysOut written as text
  // reads as 0 rather than being parsed, and a missing detail reads as an empty string.
  EXPECT_EQ(feed.entries[0].kind, TodayKind::other);
  EXPECT_EQ(feed.entries[0].severity, TodaySeverity::info);
  EXPECT_EQ(feed.entries[0].daysOut, 0);
  EXPECT_EQ(feed.entries[0].detail, "");
  // A number where a kind or severity name belongs also falls back, while a numeric daysOut is
  // kept as given.
  EXPECT_EQ(feed.entries[1].kind, TodayKind::other);
  EXPECT_EQ(feed.entries[1].severity, TodaySeverity::info);
  EXPECT_EQ(feed.entries[1].daysOut, 4);
  EXPECT_EQ(feed.entries[2].kind, TodayKind::deal);
  EXPECT_EQ(feed.entries[2].cta, "See");
  // Missing count keys default to zero, so only critical is set. The order is critical, warning,
  // info, total, as the encoding test shows.
  EXPECT_EQ(feed.counts, (TodayCounts{2, 0, 0, 0}));
  ASSERT_EQ(feed.gaps.size(), 2u);
  // The unknown source "weather" becomes other. id() joins the source name and the note with no
  // separator, so an empty note gives "other" and the second gap gives the two texts run together.
  EXPECT_EQ(feed.gaps[0].id(), "other");
  EXPECT_EQ(feed.gaps[1].id(), "documentNo boarding pass");
  // allClear given as the text "yes" is not a boolean, so it keeps its false default.
  EXPECT_FALSE(feed.allClear);
  EXPECT_EQ(feed.badge, 5);
}

TEST(TodayHubFeed, OneBadElementEmptiesItsListOnly) {
  const auto feed = decodeJson<TodayHubFeed>(R"({
    "entries": [{"id": "a", "title": "A"}, {"id": "b", "title": "B"}, {"id": "c", "title": "C"}, {"id": "d"}],
    "counts": null,
    "gaps": [{"source": "task", "note": "n"}],
    "allClear": true,
    "badge": 2
  })");
  // Entry "d" lacks a title, so the whole entries list decodes empty, even though three entries
  // were readable. A null counts object gives default counts, and the sibling fields still decode.
  EXPECT_TRUE(feed.entries.empty());
  EXPECT_EQ(feed.counts, TodayCounts{});
  EXPECT_EQ(feed.gaps.size(), 1u);
  EXPECT_TRUE(feed.hasOnlyGaps());
  EXPECT_TRUE(feed.allClear);
  EXPECT_EQ(feed.badge, 2);

  // A lone entry decoded on its own is strict. A missing, null or numeric id, a null title or a
  // non-object all throw.
  for (const char* entry : {R"({"title":"T"})", R"({"id":null,"title":"T"})", R"({"id":1,"title":"T"})",
                            R"({"id":"x","title":null})", R"("x")"})
    EXPECT_THROW(decodeJson<TodayHubEntry>(entry), DecodeError) << entry;
}

TEST(TodayHubFeed, EncodesEveryKeyAndRoundTrips) {
  TodayHubFeed feed;
  // The positional fields run id, kind, severity, title, detail, reason, href, cta, whenISO,
  // daysOut, the same order as the encoded keys below.
  feed.entries.push_back(
      {"task:42", TodayKind::task, TodaySeverity::warning, "Pack", "", "", "/app/tasks", "Open", "2025-03-04", 2});
  feed.counts = {0, 1, 0, 1};
  feed.gaps.push_back({TodayKind::review, "note"});
  feed.badge = 1;
  const std::string text = encodeJson(feed);
  // Every key is written, including empty strings and the default allClear false, in a fixed
  // order.
  EXPECT_EQ(text,
            R"({"entries":[{"id":"task:42","kind":"task","severity":"warning","title":"Pack","detail":"","reason":"",)"
            R"("href":"/app/tasks","cta":"Open","whenISO":"2025-03-04","daysOut":2}],)"
            R"("counts":{"critical":0,"warning":1,"info":0,"total":1},"gaps":[{"source":"review","note":"note"}],)"
            R"("allClear":false,"badge":1})");
  const auto back = decodeJson<TodayHubFeed>(text);
  EXPECT_EQ(back.entries, feed.entries);
  EXPECT_EQ(back.counts, feed.counts);
  EXPECT_EQ(back.gaps, feed.gaps);
}

TEST(TodayHubFeed, TaskIdsSeveritiesAndSymbols) {
  struct Case {
    const char* id;
    TodayKind kind;
    const char* when;
    std::optional<std::string> taskID;
  };
  // taskID yields the text after "task:" only when kind is task, whenISO is non-empty and that
  // text is non-empty. An id without the prefix gives no task id.
  const Case cases[] = {
      {"task:42", TodayKind::task, "2025-03-04", "42"},    {"task:", TodayKind::task, "2025-03-04", std::nullopt},
      {"task:42", TodayKind::task, "", std::nullopt},      {"task:42", TodayKind::deal, "2025-03-04", std::nullopt},
      {"42", TodayKind::task, "2025-03-04", std::nullopt},
  };
  for (const auto& c : cases) {
    TodayHubEntry e;
    e.id = c.id;
    e.kind = c.kind;
    e.whenISO = c.when;
    EXPECT_EQ(e.taskID(), c.taskID) << c.id;
  }

  TodayHubFeed feed;
  const TodaySeverity order[] = {TodaySeverity::warning, TodaySeverity::critical, TodaySeverity::info,
                                 TodaySeverity::critical};
  // Entry ids are the loop index. entriesWith keeps input order, so the two critical entries come
  // back as "1" then "3".
  for (int i = 0; i < 4; ++i) feed.entries.push_back({std::to_string(i), TodayKind::action, order[i], "t"});
  const auto critical = feed.entriesWith(TodaySeverity::critical);
  ASSERT_EQ(critical.size(), 2u);
  EXPECT_EQ(critical[0].id, "1");
  EXPECT_EQ(critical[1].id, "3");

  EXPECT_EQ(TodayKinds::symbolName(TodayKind::change), "arrow.triangle.swap");
  // A kind with no specific symbol maps to "circle".
  EXPECT_EQ(TodayKinds::symbolName(TodayKind::other), "circle");
}

}  // namespace
}  // namespace wendlow
