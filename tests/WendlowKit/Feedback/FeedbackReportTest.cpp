/*
 * Tests the feedback hub client against a fake feedback server. SetUp sets the hub's process-wide
 * app key, hub key, versions, token source, sleeper and outbox folder, and TearDown clears the
 * hooks, so each test starts from the same state. Reports go through FeedbackReport::sendReport,
 * which leaves an outbox copy for every report that was not sent. Screenshot uploads go through
 * uploadScreenshot, and their retry waits are observed through the injected sleeper instead of
 * real sleeps. Further tests cover outbox pruning, the cached rewards copy, contact addresses, the
 * hub key file and the fallbacks for token and names.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "support/FakeFeedbackServer.h"

namespace wendlow {
namespace {

namespace json = boost::json;
using test::Reply;

// Forty lowercase hexadecimal characters; the key file test shows that the same text in capitals
// is refused.
constexpr const char* kHubKey = "0123456789abcdef0123456789abcdef01234567";

// The hub's process-wide values pointed at a fake server and a scratch home for one test.
class FeedbackHubTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  // Every delay the sleeper is asked for, in seconds, so retry waits are checked without anything
  // actually waiting.
  std::vector<double> sleeps;

  void SetUp() override {
    Feedback::setAppKey("wendlow");
    Feedback::setHubKey(kHubKey);
    Feedback::setVersions("2.3", "118", "Wendlow");
    // The token comes back padded with whitespace, which shows that it is trimmed before use.
    Feedback::setTokenSource([] { return std::optional<std::string>("  tok-123\n"); });
    Feedback::setSleeper([this](double s) { sleeps.push_back(s); });
    // Outbox copies go into the scratch home, where outboxFiles counts them.
    FeedbackReport::setOutboxFolder(home.root() / "data" / "FeedbackOutbox");
  }
  // Clears the process-wide hooks set by SetUp or by a test so they don't leak into later tests;
  // the app and hub keys are set afresh by each SetUp.
  void TearDown() override {
    Feedback::setOrigin(std::nullopt);
    Feedback::setTokenSource({});
    Feedback::setSleeper({});
    FeedbackReport::setImageFitter({});
    FeedbackReport::setOutboxFolder(std::nullopt);
    Transport::shared().setLoopbackCAFile("");
  }
  // Points the hub at the fake server, and for a TLS server trusts its CA file on the loopback
  // transport so https requests succeed.
  void use(test::FakeFeedbackServer& hub) {
    Feedback::setOrigin(hub.origin());
    if (hub.certificates()) Transport::shared().setLoopbackCAFile(hub.certificates()->caFile());
  }
  // A missing folder counts as zero, because the error-code overload sets ec and yields an end
  // iterator instead of throwing.
  std::size_t outboxFiles() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(home.root() / "data" / "FeedbackOutbox", ec)) {
      (void)e;
      ++n;
    }
    return n;
  }
  FeedbackSendResult send(const std::string& id = "REPORT-1") {
    return FeedbackReport::sendReport(FeedbackIntent::bug, "It froze", "a@b.co", "", std::nullopt, id);
  }
};

TEST_F(FeedbackHubTest, ASentReportCarriesItsFactsAndLeavesNoOutboxFile) {
  test::FakeFeedbackServer hub(/*tls=*/true);
  use(hub);
  // The fifth argument is the screenshot upload failure; it ends up in the bundle as failed: HTTP
  // 502.
  auto result = FeedbackReport::sendReport(FeedbackIntent::bug, "It froze", "a@b.co", "", "HTTP 502", "REPORT-1");
  ASSERT_EQ(result.kind, FeedbackSendResult::Kind::sent);
  EXPECT_EQ(result.text, "WL-7K2Q");

  auto request = hub.requestsTo("/report").at(0);
  EXPECT_EQ(request.header("x-fb-key"), kHubKey);
  EXPECT_EQ(request.header("authorization"), "Bearer tok-123") << "the token is trimmed and sent over https";
  auto body = parseJson(request.body).as_object();
  // Exactly ten top-level fields, so adding a field to the report body breaks this check.
  EXPECT_EQ(body.size(), 10u);
  EXPECT_EQ(body.at("app_key"), "wendlow");
  EXPECT_EQ(body.at("version"), "2.3");
  EXPECT_EQ(body.at("intent"), "bug");
  EXPECT_EQ(body.at("product"), "Wendlow");
  EXPECT_EQ(body.at("screenshot_url"), "");
  EXPECT_EQ(body.at("client_report_id"), "REPORT-1");
  auto bundle = body.at("bundle").as_object();
  // The version and build given to setVersions are joined, so 2.3 and 118 give 2.3 (118).
  EXPECT_EQ(bundle.at("app_version"), "2.3 (118)");
  EXPECT_EQ(bundle.at("screenshot_upload"), "failed: HTTP 502");
  EXPECT_EQ(bundle.at("channel"), "unknown");

  EXPECT_EQ(outboxFiles(), 0u);
  // A sent report stores its submit time and resets the dismissal count to zero, under keys that
  // end with the app key.
  EXPECT_TRUE(Feedback::defaults().number("halvorn.fbnudge.wendlow.lastSubmitAt").has_value());
  EXPECT_EQ(Feedback::defaults().number("halvorn.fbnudge.wendlow.dismissals"), 0.0);

  // Sent again, the same composed report keeps its id.
  send("REPORT-1");
  EXPECT_EQ(parseJson(hub.requestsTo("/report").at(1).body).as_object().at("client_report_id"), "REPORT-1");
}

TEST_F(FeedbackHubTest, TheTokenNeverGoesOverPlainHttp) {
  test::FakeFeedbackServer hub;
  use(hub);
  ASSERT_EQ(send().kind, FeedbackSendResult::Kind::sent);
  // Over plain http the authorization header is left out, even though the token source has a
  // token.
  EXPECT_FALSE(hub.requestsTo("/report").at(0).hasHeader("authorization"));
}

TEST_F(FeedbackHubTest, ReportOutcomes) {
  struct Case {
    Reply reply;
    FeedbackSendResult::Kind kind;
    std::string text;
  };
  std::string longMessage(500, 'x');
  // A 403 with a refusal gives refused with the trimmed message, falls back to the trimmed error,
  // and is cut to 300 characters. A refusal with blank text, a 403 without a refusal, a 2xx
  // without a code key, a body that isn't JSON and a server error all give failed.
  std::vector<Case> cases = {
      {Reply::json(R"({"refusal":"spam","message":"  Slow down.  "})", 403), FeedbackSendResult::Kind::refused,
       "Slow down."},
      {Reply::json(R"({"refusal":"spam","message":" ","error":" Try later "})", 403), FeedbackSendResult::Kind::refused,
       "Try later"},
      {Reply::json(R"({"refusal":"spam","message":"","error":""})", 403), FeedbackSendResult::Kind::failed, ""},
      {Reply::json(R"({"message":"no refusal"})", 403), FeedbackSendResult::Kind::failed, ""},
      {Reply::json(R"({"refusal":"x","message":")" + longMessage + R"("})", 403), FeedbackSendResult::Kind::refused,
       std::string(300, 'x')},
      {Reply::json(R"({"ok":true})", 200), FeedbackSendResult::Kind::failed, ""},
      {Reply::json(R"({"code":""})", 200), FeedbackSendResult::Kind::sent, ""},
      {Reply::json("not json", 201), FeedbackSendResult::Kind::failed, ""},
      {Reply::error(500, "boom"), FeedbackSendResult::Kind::failed, ""},
  };
  test::FakeFeedbackServer hub;
  use(hub);
  // Each report that is not sent adds one outbox file, so after case i the file count equals the
  // number of failures so far.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    hub.script("/report", {cases[i].reply});
    auto result = send();
    EXPECT_EQ(result.kind, cases[i].kind) << "case " << i;
    EXPECT_EQ(result.text, cases[i].text) << "case " << i;
    if (result.kind != FeedbackSendResult::Kind::sent) ++kept;
    EXPECT_EQ(outboxFiles(), kept) << "a report that did not go through keeps its outbox copy, case " << i;
  }
  // Outbox copies are files only their owner can read and write, in a folder only its owner can
  // open.
  for (auto& e : std::filesystem::directory_iterator(home.root() / "data" / "FeedbackOutbox"))
    EXPECT_EQ(testing::modeOf(e.path()), 0600u);
  EXPECT_EQ(testing::modeOf(home.root() / "data" / "FeedbackOutbox"), 0700u);
}

TEST_F(FeedbackHubTest, WithoutAHubKeyNothingIsWrittenOrSent) {
  test::FakeFeedbackServer hub;
  use(hub);
  // With no hub key the report fails before any request is made or outbox file written.
  Feedback::setHubKey("");
  EXPECT_EQ(send().kind, FeedbackSendResult::Kind::failed);
  // An empty app key makes the upload fail with a described error, also without a request.
  Feedback::setAppKey("");
  auto upload = FeedbackReport::uploadScreenshot("jpeg", "image/jpeg");
  ASSERT_TRUE(std::holds_alternative<FeedbackUploadError>(upload));
  EXPECT_EQ(std::get<FeedbackUploadError>(upload).description(), "Feedback.appKey is not set");
  EXPECT_EQ(hub.server().requestCount(), 0u);
  EXPECT_EQ(outboxFiles(), 0u);
}

TEST_F(FeedbackHubTest, OutboxIsPrunedByCountAndAge) {
  auto folder = home.root() / "data" / "FeedbackOutbox";
  auto now = std::chrono::system_clock::now();
  // Five more writes than outboxMaxFiles leave exactly outboxMaxFiles files, so writing prunes by
  // count.
  for (std::size_t i = 0; i < FeedbackReport::outboxMaxFiles + 5; ++i) FeedbackReport::writeToOutbox("{}", now);
  EXPECT_EQ(outboxFiles(), FeedbackReport::outboxMaxFiles);
  // A time one hour past outboxMaxAge makes every file too old.
  FeedbackReport::pruneOutbox(folder, now + FeedbackReport::outboxMaxAge + std::chrono::hours(1));
  EXPECT_EQ(outboxFiles(), 0u);
}

TEST_F(FeedbackHubTest, SnapshotUploadRetriesOnceByTheKindOfFailure) {
  struct Case {
    std::vector<Reply> replies;
    std::size_t posts;
    std::string outcome;  // the address, or the error's description
    bool slept;
  };
  // A 5xx, 408 or 429 is retried once after a 0.7 s sleep and the second reply decides. A 404 is
  // not retried. A 201 without a usable id is retried and, when it fails again, described. With no
  // scripted reply the first post succeeds.
  std::vector<Case> cases = {
      {{Reply::error(500, "a"), Reply::error(502, "b")}, 2, "HTTP 502", true},
      {{Reply::error(503, "a")}, 2, "ID", true},
      {{Reply::error(408, "a")}, 2, "ID", true},
      {{Reply::error(429, "a")}, 2, "ID", true},
      {{Reply::error(404, "a")}, 1, "HTTP 404", false},
      {{Reply::json(R"({"id":""})", 201), Reply::json("[]", 201)}, 2, "the hub answered without a screenshot id", true},
      {{}, 1, "ID", false},
  };
  test::FakeFeedbackServer hub;
  use(hub);
  // A successful upload returns this address, built from the fake server's origin and its
  // screenshot id.
  std::string address = hub.origin().text() + "/screenshot/shot-1";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    hub.server().clearRequests();
    sleeps.clear();
    hub.script("/screenshot", cases[i].replies);
    auto result = FeedbackReport::uploadScreenshot("not an image", "image/png");
    std::string outcome = std::holds_alternative<std::string>(result)
                              ? std::get<std::string>(result)
                              : std::get<FeedbackUploadError>(result).description();
    EXPECT_EQ(outcome, cases[i].outcome == "ID" ? address : cases[i].outcome) << "case " << i;
    auto posts = hub.requestsTo("/screenshot");
    ASSERT_EQ(posts.size(), cases[i].posts) << "case " << i;
    EXPECT_EQ(sleeps, cases[i].slept ? std::vector<double>{0.7} : std::vector<double>{}) << "case " << i;
    for (auto& p : posts) {
      EXPECT_EQ(p.header("content-type"), "image/png") << "bytes no fitter could read go as they are";
      EXPECT_EQ(p.header("x-app"), "wendlow");
      EXPECT_EQ(p.header("x-purpose"), "debug");
      EXPECT_EQ(p.header("x-app-version"), "2.3 (118)");
      // Screenshot uploads carry neither the hub key nor the token.
      EXPECT_FALSE(p.hasHeader("x-fb-key"));
      EXPECT_FALSE(p.hasHeader("authorization"));
    }
  }
}

TEST_F(FeedbackHubTest, A413RefitsSmallerAndPostsOnceMore) {
  std::vector<std::pair<std::optional<int>, std::optional<std::int64_t>>> asked;
  // Records each size request: the first ask, 1600 px and 1,500,000 bytes, gets the bytes back
  // unchanged, and the 800 px ask gets small.
  FeedbackReport::setImageFitter([&](std::string_view bytes, std::optional<int> px, std::optional<std::int64_t> max) {
    asked.emplace_back(px, max);
    return std::optional<std::string>(px == 800 ? "small" : std::string(bytes));
  });
  test::FakeFeedbackServer hub;
  use(hub);
  // Only the first post is scripted to fail with 413; the refitted second post succeeds.
  hub.script("/screenshot", {Reply::error(413, "too big")});
  auto result = FeedbackReport::uploadScreenshot("fits", "image/jpeg");
  EXPECT_TRUE(std::holds_alternative<std::string>(result));
  auto posts = hub.requestsTo("/screenshot");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].body, "fits") << "an image that already fits goes byte for byte";
  EXPECT_EQ(posts[1].body, "small");
  EXPECT_EQ(posts[1].header("content-type"), "image/jpeg");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(std::optional<int>(1600), std::optional<std::int64_t>(1'500'000)));
  EXPECT_EQ(asked[1], std::make_pair(std::optional<int>(800), std::optional<std::int64_t>(500'000)));
  EXPECT_TRUE(sleeps.empty()) << "the smaller try goes at once";
}

TEST_F(FeedbackHubTest, RewardsCopyIsCachedOnlyFromAGoodAnswer) {
  test::FakeFeedbackServer hub;
  use(hub);
  EXPECT_EQ(FeedbackRewards::current(), FeedbackRewards::builtIn());

  // A complete rewards answer; the unknown extra key does not stop it from being accepted.
  std::string withExtra =
      R"({"base_usd":1,"max_usd":2,"source":"s","extra":[1],"copy":{"settings_line":"a","sheet_line":"b","confirm_bug":"c","confirm_idea":"d"}})";
  struct Case {
    Reply reply;
    std::string expectSheet;
  };
  // Only the first answer, a 200 with every key, changes the copy; an answer missing keys, a 201
  // and a 500 all leave the sheet line at b.
  std::vector<Case> cases = {
      {Reply::json(withExtra), "b"},
      {Reply::json(R"({"base_usd":1,"source":"s","copy":{}})"), "b"},  // a missing key: the older copy stays
      {Reply::json(withExtra, 201), "b"},
      {Reply::error(500, "x"), "b"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    hub.script("/rewards", {cases[i].reply});
    FeedbackRewards::refresh();
    EXPECT_EQ(FeedbackRewards::current().copy.sheet_line, cases[i].expectSheet) << "case " << i;
  }
  // The accepted answer is kept as its raw text in defaults, not re-encoded.
  EXPECT_EQ(Feedback::defaults().data("halvorn.fb.rewards.wendlow"), withExtra) << "stored byte for byte";
  EXPECT_EQ(hub.requestsTo("/rewards").at(0).query, "app=wendlow");

  // A stored copy that no longer parses makes current fall back to the built-in copy.
  Feedback::defaults().setData("halvorn.fb.rewards.wendlow", "{broken");
  EXPECT_EQ(FeedbackRewards::current(), FeedbackRewards::builtIn());

  // With no app key, refresh makes no request, so the count stays at one request per case.
  Feedback::setAppKey("");
  FeedbackRewards::refresh();
  EXPECT_EQ(hub.requestsTo("/rewards").size(), cases.size()) << "no app key, no fetch";
}

TEST_F(FeedbackHubTest, ContactAddresses) {
  DefaultsStore store(home.root() / "contact.json");
  struct Case {
    std::string stored;
    std::optional<std::string> offered;
  };
  // A stored address is trimmed and offered only with something before the @, no inner space and a
  // dot after the @.
  std::vector<Case> cases = {
      {"  me@example.com \n", "me@example.com"},
      {"me@examplecom", std::nullopt},
      {"me @example.com", std::nullopt},
      {"@example.com", std::nullopt},
  };
  for (auto& c : cases) {
    store.setString("feedback.contact.email", c.stored);
    EXPECT_EQ(FeedbackReport::savedContact(store), c.offered) << c.stored;
  }
  // Without the contact key the account addresses are tried, and halvornAccountEmail wins over
  // account.email.
  store.remove("feedback.contact.email");
  store.setString("account.email", "second@example.com");
  store.setString("halvornAccountEmail", "first@example.com");
  EXPECT_EQ(FeedbackReport::savedContact(store), "first@example.com");

  // rememberContact trims and stores what it is given, without the checks savedContact applies.
  FeedbackReport::rememberContact("  @odd.example ");
  EXPECT_EQ(FeedbackReport::lastContact(), "@odd.example") << "stored though never offered";
  FeedbackReport::rememberContact("");
  EXPECT_EQ(FeedbackReport::lastContact(), "@odd.example") << "an empty contact erases nothing";
  EXPECT_EQ(Feedback::defaults().string("feedback.contact.email"), "@odd.example");
}

TEST(FeedbackIdentity, HubKeyFile) {
  testing::ScratchFolders home;
  auto file = home.root() / "feedback-hub.conf";
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  // A key line may follow comments and other keys and may have spaces around the key and the
  // equals sign; a key in capitals, a short key, an empty file and unreadable bytes all give none.
  std::vector<Case> cases = {
      {std::string("hub_key=") + kHubKey + "\n", kHubKey},
      {std::string("# packaging\nother=1\n hub_key = ") + kHubKey + " \n", kHubKey},
      {"hub_key=0123456789ABCDEF0123456789ABCDEF01234567\n", std::nullopt},
      {"hub_key=abc\n", std::nullopt},
      {"", std::nullopt},
      {std::string("\xff\xfe garbage\0", 12), std::nullopt},
  };
  for (auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(Feedback::readHubKeyFile(file), c.key) << c.text;
  }
  // A file that does not exist also gives none.
  EXPECT_EQ(Feedback::readHubKeyFile(home.root() / "missing.conf"), std::nullopt);
}

TEST(FeedbackIdentity, TokenAndNames) {
  Feedback::setTokenSource([] { return std::optional<std::string>(" \n\t"); });
  EXPECT_EQ(Feedback::currentToken(), std::nullopt) << "a blank token is no token";
  Feedback::setTokenSource({});
  EXPECT_EQ(Feedback::currentToken(), std::nullopt);
  // With empty versions the app name falls back to this app, and the label keeps its space and
  // parentheses around nothing.
  Feedback::setVersions("", "", "");
  EXPECT_EQ(Feedback::appName(), "this app");
  EXPECT_EQ(Feedback::versionLabel(), " ()");
}

}  // namespace
}  // namespace wendlow
