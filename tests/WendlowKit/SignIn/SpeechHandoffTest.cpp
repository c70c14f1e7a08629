/*
 * Drives the speech hand-off against a local fake server. Each test points SpeechHandoff::handoff
 * at the fake's origin, with an in-memory keyring item and a fixed clock, sets the replies that
 * the hand-off and account routes give, and checks the outcome's kind and text. The hand-off posts
 * the keyring token to /native/handoff. In some cases the result also depends on the
 * verified-address list that /api/account returns. A separate test checks how the device label is
 * read from a machine-info file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>

#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/SpeechHandoff.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using Kind = SpeechHandoff::Outcome::Kind;
using test::claimsToken;
using test::Reply;

// The clock always reads this instant, so an exp of 1800000059 counts as 59 s away.
const Instant kNow = instantFromEpochSeconds(1800000000);
const std::string kKeyring = "hvk_sample-keyring";
const std::string kCid = "cid_Sample0001";

class SpeechHandoffTest : public ::testing::Test {
 protected:
  test::FakeServer server;
  MemoryKeyringItem item;
  FixedClock clock{kNow};
  // Route handlers and the test body both touch the two replies, so each access takes this mutex.
  std::mutex mutex;
  Reply handoffReply = Reply::json("{}");
  // Defaults to a refusal, so no verified-address list is available unless a row sets one.
  Reply accountReply = Reply::error(401, "unauthorized");

  void SetUp() override {
    // Seeds the keyring token that the hand-off sends as its bearer credential.
    item.put(kKeyring);
    server.route("POST", "/native/handoff", [this](const test::RecordedRequest&) {
      std::lock_guard lock(mutex);
      return handoffReply;
    });
    server.route("GET", "/api/account", [this](const test::RecordedRequest&) {
      std::lock_guard lock(mutex);
      return accountReply;
    });
  }
  // Built fresh on each call, so a test can copy it and change only accountOrigin.
  SpeechHandoff::Env env() { return {&item, *Url::parse(server.origin()), "Pat's laptop", &clock}; }
  // The cid is sent as previous_cid and compared with the cid claim in the returned token.
  SpeechHandoff::Outcome run(const std::optional<std::string>& cid, const std::string& email = "pat@example.com") {
    return SpeechHandoff::handoff(env(), AuthSession{"session-token", email, "acct-1", std::nullopt}, cid);
  }
  static std::string token(json::object claims) { return claimsToken(claims); }
};

TEST_F(SpeechHandoffTest, RequestCarriesTheKeyringTokenAndWhoWasHere) {
  handoffReply = Reply::json(json::serialize(
      json::object{{"account_token", token({{"cid", kCid}, {"exp", 1800003600}})}, {"email", "pat@example.com"}}));
  // The session address has spaces and mixed case, and the body below shows it sent trimmed and
  // lower-cased as previous_email.
  auto outcome = SpeechHandoff::handoff(env(), AuthSession{"s", "  Pat@Example.COM ", "acct-1", std::nullopt}, kCid);
  EXPECT_EQ(outcome.kind, Kind::token);
  auto sent = server.lastRequest();
  EXPECT_EQ(sent.path, "/native/handoff");
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + kKeyring);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(json::parse(sent.body),
            json::parse(R"({"app":"wendlow","platform":"linux","device_label":"Pat's laptop",)"
                        R"("previous_cid":"cid_Sample0001","previous_email":"pat@example.com"})"));
  // The reply has no top-level exp, so the outcome's expiry comes from the token's own claim.
  EXPECT_EQ(outcome.exp, instantFromEpochSeconds(1800003600)) << "the token's own expiry claim";
}

// A 409 naming a different person, and any 401 or 403, settle the hand-off. Other 409s, 500, 429,
// and a 200 with no readable token ask for a retry. An accepted token needs an expiry more than a
// minute past now: 59 s settles and 61 s is accepted. A top-level exp that is not a number falls
// back to the claim.
TEST_F(SpeechHandoffTest, OutcomeOfEveryReply) {
  const std::string mine = token({{"cid", kCid}, {"exp", 1900000000}});
  const std::string nobodys = token({{"exp", 1900000000}});
  const std::string theirs = token({{"cid", "cid_Someone999"}, {"exp", 1900000000}});
  auto ok = [](json::object body) { return Reply::json(json::serialize(body)); };
  const Reply listWithPat = Reply::json(R"({"emails":[{"email":"Pat@example.com","verified_at":"2025-01-01"}]})");
  const Reply listWithoutPat = Reply::json(R"({"emails":[{"email":"x@example.com","verified_at":"2025-01-01"}]})");
  struct Case {
    const char* what;
    Reply reply;
    std::optional<std::string> cid;
    Reply list;
    Kind kind;
    std::string text;
  };
  const Reply noList = Reply::error(401, "unauthorized");
  // With a cid held, the token's claim decides: a different cid settles even when the server says
  // same_person, and a missing one settles as undecidable. With no cid held, the reply's email is
  // compared trimmed and case-blind, then same_person, then the verified list. A failed list read
  // leaves the person undecided.
  const std::vector<Case> cases = {
      {"hub says another person", Reply::json(R"({"reason":"different_person","account_token":"t"})", 409), kCid,
       noList, Kind::settled, "the keyring names another person"},
      {"another 409", Reply::json(R"({"reason":"conflict"})", 409), kCid, noList, Kind::retryLater, "hand-off 409"},
      {"refused for good", Reply::json(R"({"reason":"revoked"})", 401), kCid, noList, Kind::settled,
       "keyring refused: revoked"},
      {"401 without a reason", Reply::json("{}", 401), kCid, noList, Kind::settled, "hand-off refused (401)"},
      {"403", Reply::json("{}", 403), kCid, noList, Kind::settled, "hand-off refused (403)"},
      {"server error", Reply::json("{}", 500), kCid, noList, Kind::retryLater, "hand-off 500"},
      {"too many requests", Reply::json("{}", 429), kCid, noList, Kind::retryLater, "hand-off 429"},
      {"200 without a token", Reply::json("{}"), kCid, noList, Kind::retryLater, "hand-off 200"},
      {"200 that is not JSON", Reply::text("<html>", 200), kCid, noList, Kind::retryLater, "hand-off 200"},
      {"same person id", ok({{"account_token", mine}}), kCid, noList, Kind::token, mine},
      {"a deep extra member",
       Reply::json(R"({"account_token":")" + mine + R"(","x":)" + std::string(40, '[') + std::string(40, ']') + "}"),
       kCid, noList, Kind::token, mine},
      {"a token whose claims nest deep",
       ok({{"account_token", test::claimsTokenFromText(R"({"cid":")" + kCid + R"(","exp":1900000000.0,"x":)" +
                                                       std::string(40, '[') + std::string(40, ']') + "}")}}),
       kCid, noList, Kind::token,
       test::claimsTokenFromText(R"({"cid":")" + kCid + R"(","exp":1900000000.0,"x":)" + std::string(40, '[') +
                                 std::string(40, ']') + "}")},
      {"expiry as text falls back to the claim", ok({{"account_token", mine}, {"exp", "soon"}}), kCid, noList,
       Kind::token, mine},
      {"expiry 59 s away", ok({{"account_token", mine}, {"exp", 1800000059}}), kCid, noList, Kind::settled,
       "token without a usable expiry"},
      {"expiry 61 s away", ok({{"account_token", mine}, {"exp", 1800000061}}), kCid, noList, Kind::token, mine},
      {"no expiry anywhere", ok({{"account_token", token({{"cid", kCid}})}}), kCid, noList, Kind::settled,
       "token without a usable expiry"},
      {"another person id", ok({{"account_token", theirs}, {"same_person", true}}), kCid, noList, Kind::settled,
       "the token names another person"},
      {"token names nobody, hub says same", ok({{"account_token", nobodys}, {"same_person", true}}), kCid, noList,
       Kind::settled, "cannot tell whose token it is"},
      {"no person id, same address", ok({{"account_token", nobodys}, {"email", " PAT@example.com"}}), std::nullopt,
       noList, Kind::token, nobodys},
      {"no person id, other address, hub says same",
       ok({{"account_token", nobodys}, {"email", "x@example.com"}, {"same_person", true}}), std::nullopt, noList,
       Kind::token, nobodys},
      {"no person id, other address, on the verified list",
       ok({{"account_token", nobodys}, {"email", "x@example.com"}}), std::nullopt, listWithPat, Kind::token, nobodys},
      {"no person id, other address, not on the list", ok({{"account_token", nobodys}, {"email", "x@example.com"}}),
       std::nullopt, listWithoutPat, Kind::settled, "the token names another person"},
      {"no person id, other address, no list", ok({{"account_token", nobodys}, {"email", "x@example.com"}}),
       std::nullopt, noList, Kind::settled, "cannot tell whose token it is"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(mutex);
      // Set under the lock because the handlers read these while serving.
      handoffReply = c.reply;
      accountReply = c.list;
    }
    auto outcome = run(c.cid);
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    EXPECT_EQ(outcome.text, c.text) << c.what;
  }
  EXPECT_EQ(item.stored(), kKeyring) << "the speech hand-off never touches the keyring item";
}

TEST_F(SpeechHandoffTest, NoKeyringOrNoNetwork) {
  // With no keyring token stored, the hand-off settles and sends no request at all.
  item.put(std::nullopt);
  auto outcome = run(kCid);
  EXPECT_EQ(outcome.kind, Kind::settled);
  EXPECT_EQ(outcome.text, "no keyring");
  EXPECT_EQ(server.requestCount(), 0u);

  item.put(kKeyring);
  SpeechHandoff::Env offline = env();
  // A loopback origin on port 1, where nothing is expected to listen, so the request fails and the
  // outcome asks for a retry.
  offline.accountOrigin = *Url::parse("http://127.0.0.1:1");
  outcome = SpeechHandoff::handoff(offline, AuthSession{"s", "pat@example.com", "a", std::nullopt}, kCid);
  EXPECT_EQ(outcome.kind, Kind::retryLater);
  EXPECT_EQ(outcome.text, "network");
}

// Each row rewrites machine-info in a per-process temporary folder. The label is PRETTY_HOSTNAME
// with its double or single quotes removed and backslash escapes undone. When the value is empty,
// the line is missing or the file is absent, the host name is used instead.
TEST(DeviceLabel, PrettyHostNameElseHostName) {
  auto dir = std::filesystem::temp_directory_path() / ("wendlow-machine-info-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The zeroed buffer, with one byte held back from gethostname, keeps a terminating null even if
  // the name is cut short.
  std::array<char, 256> host{};
  ASSERT_EQ(::gethostname(host.data(), host.size() - 1), 0);
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::string label;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"double quotes and escapes", "CHASSIS=laptop\nPRETTY_HOSTNAME=\"Pat's \\\"Work\\\" Laptop\"\n",
            "Pat's \"Work\" Laptop"},
           {"single quotes", "PRETTY_HOSTNAME='Desk 2'\n", "Desk 2"},
           {"bare", "PRETTY_HOSTNAME=Attic\n", "Attic"},
           {"empty value", "PRETTY_HOSTNAME=\"\"\n", host.data()},
           {"no such line", "CHASSIS=desktop\n", host.data()},
           {"no file", std::nullopt, host.data()},
       }) {
    auto file = dir / "machine-info";
    // Removed before each row so that the no-file row really finds no file.
    std::filesystem::remove(file);
    if (c.text) std::ofstream(file) << *c.text;
    EXPECT_EQ(SpeechHandoff::deviceLabel(file), c.label) << c.what;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wendlow
