/*
 * Checks how MetricDigest::build turns one payload string into a JSON envelope with a summary, and
 * how MetricReporter posts delivered payloads and logs each outcome. digestOf fixes every argument
 * except the payload and its kind, so each test compares only what the payload changes. The
 * reporter test runs every job inline and collects log lines through a lambda, following one
 * order: start, then delivery through the source's stored callback, then direct sends.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/MetricDigest.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

namespace json = boost::json;
using test::Reply;

const Instant kSentAt = *IsoDate::parse("2026-03-01T10:00:00Z");

// Keeps the remaining build arguments fixed, so sentAt always comes out as kSentAt's text.
json::object digestOf(std::string_view payload, std::string_view kind = "diagnostic") {
  return MetricDigest::build(payload, kind, "wendlow-mac", "v1.0 (1)", kSentAt);
}

TEST(MetricDigestTest, DiagnosticSummaryKeepsOnlyKnownMeta) {
  std::string payload = R"({"timeStampBegin":"a","timeStampEnd":"b",
    "crashDiagnostics":[{"diagnosticMetaData":{"appVersion":"1.0","signal":11,"bundleIdentifier":"x"},"callStackTree":{}},
                        {"other":1}],
    "hangDiagnostics":[],
    "cpuExceptionDiagnostics":[1,2]})";
  auto d = digestOf(payload);
  EXPECT_EQ(d.at("schema"), 1);
  EXPECT_EQ(d.at("kind"), "metrickit");
  EXPECT_EQ(d.at("payloadKind"), "diagnostic");
  EXPECT_EQ(d.at("sentAt"), "2026-03-01T10:00:00Z");
  auto summary = d.at("summary").as_object();
  // Only crashDiagnostics is counted, with 2: the empty hangDiagnostics array and the two-number
  // cpuExceptionDiagnostics array add nothing, while the second crash entry, which has no
  // metadata, still counts.
  EXPECT_EQ(json::serialize(summary.at("counts")), R"({"crashDiagnostics":2})");
  // Items keep appVersion and signal but drop bundleIdentifier, and an entry without
  // diagnosticMetaData gives only its family.
  EXPECT_EQ(json::serialize(summary.at("items")),
            R"([{"family":"crashDiagnostics","appVersion":"1.0","signal":11},{"family":"crashDiagnostics"}])");
  EXPECT_EQ(summary.at("from"), "a");
  EXPECT_EQ(summary.at("to"), "b");
  // A small readable payload keeps its raw text, so no omitted-byte count is written.
  EXPECT_TRUE(d.contains("raw"));
  EXPECT_FALSE(d.contains("rawOmittedBytes"));
  EXPECT_FALSE(d.contains("unreadable"));
}

TEST(MetricDigestTest, UnreadableAndOversizedPayloads) {
  struct Case {
    std::string payload;
    bool unreadable;
    bool raw;
  };
  // About 200,000 padding bytes make the payload too big to embed, but it still parses, so it gets
  // a summary and loses its raw text.
  std::string big =
      R"({"crashDiagnostics":[{"diagnosticMetaData":{"pid":1}}],"pad":")" + std::string(200'000, 'x') + R"("})";
  // Every case loses its raw text and reports its byte size as rawOmittedBytes; an array, an empty
  // object, broken text and an empty payload are also marked unreadable.
  std::vector<Case> cases = {
      {"[1,2]", true, false}, {"{}", true, false}, {"{broken", true, false}, {"", true, false}, {big, false, false}};
  for (auto& c : cases) {
    auto d = digestOf(c.payload);
    EXPECT_EQ(d.contains("unreadable"), c.unreadable) << c.payload.substr(0, 20);
    EXPECT_EQ(d.contains("raw"), c.raw) << c.payload.substr(0, 20);
    EXPECT_EQ(d.at("rawOmittedBytes"), static_cast<std::int64_t>(c.payload.size()));
  }
  EXPECT_EQ(json::serialize(digestOf(big).at("summary").as_object().at("counts")), R"({"crashDiagnostics":1})");
  // An unreadable payload still carries a summary, with empty counts and an empty items list.
  EXPECT_EQ(json::serialize(digestOf("[1]").at("summary")), R"({"counts":{},"items":[]})");
}

TEST(MetricDigestTest, MetricSummary) {
  auto d =
      digestOf(R"({"cpuMetrics":{},"applicationLaunchMetrics":{},"metaData":{"osVersion":"x","foo":1}})", "metric");
  EXPECT_EQ(json::serialize(d.at("summary")),
            R"({"families":["applicationLaunchMetrics","cpuMetrics"],"meta":{"osVersion":"x"}})");
}

// Test source that returns fixed past payloads, counts subscribe calls and keeps the last callback
// so the test can deliver payloads by hand.
struct ListSource : MetricPayloadSource {
  std::vector<std::string> past;
  int subscriptions = 0;
  std::function<void(std::vector<std::string>)> deliver;
  std::vector<std::string> pastPayloads() override { return past; }
  void subscribe(std::function<void(std::vector<std::string>)> d) override {
    ++subscriptions;
    deliver = std::move(d);
  }
};

TEST(MetricReporterTest, PostsEachPayloadAndLogsTheOutcome) {
  test::FakeServer server;
  // Every post first gets a plain-text 500, to show that a failed status is still logged as sent.
  server.route("POST", "/wendlow/api/v1/diag", Reply::text("", 500, "text/plain"));
  std::mutex mutex;
  std::vector<std::string> lines;
  MetricReporter reporter(
      server.apiBase(), "v1.0 (1)",
      [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
      },
      [](std::function<void()> job) { job(); });
  ListSource source;
  source.past = {"{}", "{}", "{}"};
  reporter.start(source);
  // The second start changes nothing: still one subscription and one launch line.
  reporter.start(source);
  EXPECT_EQ(source.subscriptions, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "metrickit: 3 past diagnostic payload(s) on launch");
  EXPECT_EQ(server.requestCount(), 0u) << "past payloads are only counted";

  // One delivery of two payloads posts both, even the non-object one, and logs a line for each, so
  // there are now 3 lines.
  source.deliver({R"({"hangDiagnostics":[{}]})", "[]"});
  ASSERT_EQ(server.requestCount(), 2u);
  auto request = server.lastRequest();
  EXPECT_EQ(request.header("content-type"), "application/json");
  // Diagnostic posts carry no authorization header.
  EXPECT_FALSE(request.hasHeader("authorization"));
  ASSERT_EQ(lines.size(), 3u);
  // The code in the line comes from the reply body; a plain-text 500 has none, so it reads none.
  EXPECT_EQ(lines[1], "metrickit: diagnostic payload sent (500, code none)");

  server.route("POST", "/wendlow/api/v1/diag", Reply::json(R"({"code":"D-9"})"));
  // send posts directly, without going through a source.
  reporter.send({"{}"});
  EXPECT_EQ(lines.back(), "metrickit: diagnostic payload sent (200, code D-9)");

  MetricReporter offline(
      *Url::parse("http://127.0.0.1:1/wendlow/api/v1"), "v", [&](const std::string& line) { lines.push_back(line); },
      [](std::function<void()> job) { job(); });
  offline.send({"{}"});
  EXPECT_EQ(lines.back().rfind("metrickit: diagnostic payload not sent: ", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace wendlow
