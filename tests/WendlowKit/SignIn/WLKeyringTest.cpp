/*
 * Tests the keyring sign-in: reading and saving a shared token, the rules that skip a sign-in
 * before any request, the hand-off that trades the keyring token for a session through the fake
 * account server and then the app API, and how each outcome is remembered as a stamp in the
 * defaults store. The fixture builds each Env from an in-memory keyring item, a replaceable
 * defaults store, a fixed clock and a loopback fake server. Most tests go through signIn, which
 * calls handOff only when prepare returns an Attempt rather than a finished Result. Log lines are
 * collected under a mutex because one test runs handOff on its own thread.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/HalvornPerson.h"
#include "WendlowKit/SignIn/WLKeyring.h"
#include "support/Eventually.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::FakeAccountServer;
using test::FakeServer;
using Outcome = WLKeyring::Outcome;

// Every stamp and ten-minute window in these tests is measured from this instant; attemptStamp
// renders it as "@1800000000.0".
const Instant kNow = instantFromEpochSeconds(1800000000);
// Carries the "hvk_" prefix that read and save require; SetUp puts it in the item, so each fixture
// test starts with a keyring holding it.
const std::string kToken = "hvk_sample-keyring";

// The keyring sign-in against a keyring item in memory and the fake account server over loopback.
class KeyringTest : public ::testing::Test {
 public:
  FakeServer server;
  // Wraps the same server, so changes made through hub.update affect requests that are recorded by
  // server.
  FakeAccountServer hub{server};
  MemoryKeyringItem item;
  // Held by pointer so a test can swap in a fresh store between cases; env() takes store.get() on
  // each call, so the next signIn sees the new one.
  std::unique_ptr<DefaultsStore> store = std::make_unique<DefaultsStore>(std::nullopt);
  FixedClock clock{kNow};
  // Guards lines, because the log callback runs on whichever thread calls handOff while the test
  // reads logged() from the main thread.
  std::mutex logMutex;
  std::vector<std::string> lines;

  // "Halvorn account" is also the label a save gives an item it creates, as the save test checks.
  void SetUp() override { item.put(kToken, "Halvorn account"); }

  // Builds a new Env on each call from pointers to fixture members, so the fixture must outlive
  // any hand-off using it; webOrigin becomes the origin sent in the hand-off body.
  WLKeyring::Env env() {
    WLKeyring::Env e;
    e.item = &item;
    e.defaults = store.get();
    e.clock = &clock;
    e.accountOrigin = *Url::parse(server.origin());
    e.apiBase = server.apiBase();
    e.webOrigin = "https://wendlow.app";
    e.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      lines.push_back(line);
    };
    return e;
  }
  DefaultsStore& defaults() { return *store; }
  // Returns a copy taken under the lock, so it can be read while a hand-off thread may still
  // append.
  std::vector<std::string> logged() {
    std::lock_guard lock(logMutex);
    return lines;
  }
  // Counts recorded requests whose path matches exactly; each match adds a bool, 0 or 1.
  std::size_t requests(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
  // prepare + handOff, as the app runs them (without the deadline).
  WLKeyring::Result signIn(std::optional<std::string> email = std::nullopt, std::optional<std::string> cid = {}) {
    // prepare either finishes with a Result, for example skipped, or returns an Attempt; env() is
    // called twice, and both calls describe the same fixture.
    auto prepared = WLKeyring::prepare(env(), email, cid);
    if (auto* r = std::get_if<WLKeyring::Result>(&prepared)) return *r;
    return WLKeyring::handOff(env(), std::get<WLKeyring::Attempt>(prepared));
  }
  // The key results carry in fp: the token's fingerprint, a bar, then the person key; with nobody
  // remembered it ends in a bare "|".
  std::string attemptKey(const std::string& personKey) { return WLKeyring::fingerprint(kToken) + "|" + personKey; }
};

// The fingerprint is sixteen lowercase hex characters for any input, the empty string included.
TEST(KeyringToken, FingerprintIsTheFirstEightBytesOfTheDigestInLowerHex) {
  EXPECT_EQ(WLKeyring::fingerprint("hvk_abc"), "fac3fefdf2affc0b");
  EXPECT_EQ(WLKeyring::fingerprint(""), "e3b0c44298fc1c14");
}

// Values without the exact lowercase "hvk_" prefix are neither read nor overwritten and log
// nothing; "hvk" alone and "HVK_upper" both count as foreign.
TEST(KeyringToken, OnlyPrefixedTokensAreReadOrSaved) {
  MemoryKeyringItem item;
  std::vector<std::string> lines;
  auto log = [&](const std::string& l) { lines.push_back(l); };
  for (const char* foreign : {"abc_token", "HVK_upper", "hvk", ""}) {
    item.put(std::string(foreign));
    EXPECT_FALSE(WLKeyring::read(item)) << foreign;
    WLKeyring::save(item, foreign, log);
    EXPECT_EQ(item.stored(), std::string(foreign)) << foreign << ": nothing written";
  }
  EXPECT_TRUE(lines.empty());
  // Carries the right prefix, but its bytes after the prefix are not valid UTF-8, so read still
  // refuses it.
  item.put(std::string("hvk_\xff\xfe"));
  EXPECT_FALSE(WLKeyring::read(item)) << "not UTF-8";

  item.put(std::nullopt);
  // Saving to an empty item creates it with the default label and logs "saved".
  WLKeyring::save(item, "hvk_first", log);
  EXPECT_EQ(item.label(), "Halvorn account");
  // An existing item is updated in place: the value changes, the other writer's label stays, and
  // the log says "updated".
  item.put(std::string("hvk_other"), "Written by another app");
  WLKeyring::save(item, "hvk_second", log);
  EXPECT_EQ(WLKeyring::read(item), "hvk_second");
  EXPECT_EQ(item.label(), "Written by another app") << "an update keeps the first writer's label";
  // While the keyring is unavailable, save only logs, and read returns nothing.
  item.setUnavailable(true);
  WLKeyring::save(item, "hvk_third", log);
  EXPECT_FALSE(WLKeyring::read(item));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"keyring: saved for every Halvorn app", "keyring: updated for every Halvorn app",
                                      "keyring: not saved (the keyring is unavailable)"}));
}

// A save refused by an unavailable keyring holds its token back; saveHeldBack writes it once the
// keyring opens and clears it, so a second call writes and logs nothing.
TEST(KeyringToken, ATokenTheKeyringDidNotTakeIsSavedOnceItIsOpen) {
  MemoryKeyringItem item;
  std::vector<std::string> lines;
  auto log = [&](const std::string& l) { lines.push_back(l); };
  const std::string notSaved = "keyring: not saved (the keyring is unavailable)";
  WLKeyring::saveHeldBack(item, log);
  EXPECT_TRUE(lines.empty()) << "nothing held back, nothing saved";

  item.setUnavailable(true);
  WLKeyring::save(item, "hvk_locked", log);
  item.setUnavailable(false);
  WLKeyring::saveHeldBack(item, log);
  EXPECT_EQ(item.stored(), "hvk_locked");
  WLKeyring::saveHeldBack(item, log);
  EXPECT_EQ(lines, (std::vector<std::string>{notSaved, "keyring: saved for every Halvorn app"})) << "saved once";

  // A later save takes the place of the token held back: an older token never replaces a newer one.
  lines.clear();
  item.setUnavailable(true);
  WLKeyring::save(item, "hvk_older", log);
  item.setUnavailable(false);
  // A successful save drops the held token, so the saveHeldBack after it neither writes nor logs.
  WLKeyring::save(item, "hvk_newer", log);
  WLKeyring::saveHeldBack(item, log);
  EXPECT_EQ(item.stored(), "hvk_newer");
  EXPECT_EQ(lines, (std::vector<std::string>{notSaved, "keyring: updated for every Halvorn app"}));

  // Held back again and again: only the last one is held.
  item.setUnavailable(true);
  WLKeyring::save(item, "hvk_first", log);
  WLKeyring::save(item, "hvk_second", log);
  item.setUnavailable(false);
  WLKeyring::saveHeldBack(item, log);
  EXPECT_EQ(item.stored(), "hvk_second");
}

// handoffAllowed refuses an empty token, "mock" or "fixture" in the token or account position,
// WL_MOCK_SESSION=1 in the environment, and a stored decline; only the first case passes.
TEST(KeyringToken, SessionRule) {
  DefaultsStore defaults(std::nullopt);
  struct Case {
    const char* what;
    AuthSession session;
    bool allowed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a real session", {"tok", "a@b.c", "acct", std::nullopt}, true},
           {"empty token", {"", "a@b.c", "acct", std::nullopt}, false},
           {"mock token", {"mock", "a@b.c", "acct", std::nullopt}, false},
           {"fixture token", {"fixture", "a@b.c", "acct", std::nullopt}, false},
           {"mock account with a real token", {"tok", "a@b.c", "mock", std::nullopt}, false},
           {"fixture account", {"tok", "a@b.c", "fixture", std::nullopt}, false},
       })
    EXPECT_EQ(WLKeyring::handoffAllowed(c.session, defaults), c.allowed) << c.what;
  AuthSession real{"tok", "a@b.c", "acct", std::nullopt};
  ::setenv("WL_MOCK_SESSION", "1", 1);
  // EXPECT does not return early, so the unsetenv below always runs and the variable cannot leak
  // into later tests.
  EXPECT_FALSE(WLKeyring::handoffAllowed(real, defaults)) << "WL_MOCK_SESSION=1";
  ::unsetenv("WL_MOCK_SESSION");
  defaults.setBool(WLKeyring::declinedKey, true);
  EXPECT_FALSE(WLKeyring::handoffAllowed(real, defaults)) << "declined";
}

// A stamp is the value, "@", then epoch seconds with a fraction. isBackedOff holds only when the
// stored value matches exactly and the stamp lies less than 600 s in the past, or at most 600 s
// ahead; a stamp 601 s ahead is read as a clock set back and no longer counts. A stamp whose time
// is not a plain number counts as no stamp.
TEST(KeyringToken, AttemptStamps) {
  EXPECT_EQ(WLKeyring::attemptStamp("v", kNow), "v@1800000000.0");
  // Whole seconds print as ".0"; 250 ms prints as ".25", without trailing zeros.
  EXPECT_EQ(WLKeyring::attemptStamp("v", kNow + 250ms), "v@1800000000.25");
  DefaultsStore d(std::nullopt);
  // Because the value holds "@" too, the stamp must be split after the whole value, not at its
  // first "@".
  const std::string value = "fp|pat@example.com";  // holds "@" itself
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    bool backedOff;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"no stamp", std::nullopt, false},
           {"just now", WLKeyring::attemptStamp(value, kNow), true},
           {"599 s ago", WLKeyring::attemptStamp(value, kNow - 599s), true},
           {"600 s ago", WLKeyring::attemptStamp(value, kNow - 600s), false},
           {"100 s ahead", WLKeyring::attemptStamp(value, kNow + 100s), true},
           {"600 s ahead", WLKeyring::attemptStamp(value, kNow + 600s), true},
           {"601 s ahead (clock set back)", WLKeyring::attemptStamp(value, kNow + 601s), false},
           {"another value", WLKeyring::attemptStamp("fp|other@example.com", kNow), false},
           {"a longer value", WLKeyring::attemptStamp(value + "x", kNow), false},
           {"not a number", value + "@soon", false},
           {"number with junk", value + "@1800000000.0x", false},
           {"nothing after @", value + "@", false},
       }) {
    // Removing the key in the "no stamp" case keeps the previous case's stamp from leaking into
    // it.
    if (c.stored)
      d.setString("k", *c.stored);
    else
      d.remove("k");
    EXPECT_EQ(WLKeyring::isBackedOff(d, "k", value, kNow), c.backedOff) << c.what;
  }
}

// Every rule ends prepare with skipped and sends nothing. itemReads shows where each rule sits: a
// stored decline is checked before the keyring is read, and every other rule after exactly one
// read.
TEST_F(KeyringTest, RulesSkipInOrderWithoutAsking) {
  const std::string byAddress = attemptKey("pat@example.com");
  struct Case {
    const char* what;
    std::function<void(KeyringTest&)> arrange;
    std::optional<std::string> email, cid;
    int itemReads;
  };
  const std::vector<Case> cases = {
      {"declined", [](KeyringTest& t) { t.defaults().setBool(WLKeyring::declinedKey, true); }, std::nullopt,
       std::nullopt, 0},
      {"no item", [](KeyringTest& t) { t.item.put(std::nullopt); }, std::nullopt, std::nullopt, 1},
      {"keyring unavailable", [](KeyringTest& t) { t.item.setUnavailable(true); }, std::nullopt, std::nullopt, 1},
      {"remembered address unknown", [](KeyringTest&) {}, "unknown", std::nullopt, 1},
      {"same mismatch stored", [&](KeyringTest& t) { t.defaults().setString(WLKeyring::mismatchKey, byAddress); },
       "Pat@Example.com", std::nullopt, 1},
      {"backing off",
       [&](KeyringTest& t) { WLKeyring::noteAttempt(t.defaults(), WLKeyring::backoffKey, byAddress, kNow - 10s); },
       "pat@example.com", std::nullopt, 1},
      {"held off", [&](KeyringTest& t) { HalvornPerson::noteHoldOff(byAddress, kNow - 3600s, t.defaults()); },
       "pat@example.com", std::nullopt, 1},
      {"spacing for a remembered person",
       [&](KeyringTest& t) { WLKeyring::noteAttempt(t.defaults(), WLKeyring::healKey, byAddress, kNow - 599s); },
       "pat@example.com", std::nullopt, 1},
  };
  // Each case resets the item, its availability and the defaults store, so one case's arrangement
  // cannot cause another's skip.
  for (const Case& c : cases) {
    item.put(kToken);
    item.setUnavailable(false);
    store = std::make_unique<DefaultsStore>(std::nullopt);
    // Reads are counted from here, because SetUp and earlier cases have already read the item.
    int before = item.reads();
    c.arrange(*this);
    auto r = signIn(c.email, c.cid);
    EXPECT_EQ(r.outcome, Outcome::skipped) << c.what;
    EXPECT_EQ(item.reads() - before, c.itemReads) << c.what;
  }
  // The server's requests accumulate over all cases, so zero means no case reached the network.
  EXPECT_EQ(server.requestCount(), 0u) << "no rule that skips asks the server";
}

// With no email or cid the person key is empty, no healKey stamp is written, and the cid comes
// from the sign-on token. The hand-off carries the keyring token as a bearer and the web origin in
// its body, one app API call follows, and the token never appears in the log.
TEST_F(KeyringTest, NobodyRememberedSignsInWithoutComparingOrSpacing) {
  auto r = signIn();
  ASSERT_EQ(r.outcome, Outcome::signedIn);
  EXPECT_EQ(r.fp, attemptKey(""));
  EXPECT_EQ(r.session->token, FakeAccountServer::sessionToken);
  EXPECT_EQ(r.session->cid, "cid_Sample0001") << "the person id comes from the single-sign-on token";
  EXPECT_FALSE(defaults().contains(WLKeyring::healKey));
  // The hand-off is the first request sent, so index 0 holds it.
  auto handoff = server.requests()[0];
  EXPECT_EQ(handoff.path, "/native/web-handoff");
  EXPECT_EQ(handoff.header("Authorization"), "Bearer " + kToken);
  EXPECT_EQ(handoff.body, R"({"origin":"https://wendlow.app"})");
  EXPECT_EQ(requests("/wendlow/api/v1/auth/halvorn"), 1u);
  for (const auto& line : logged()) EXPECT_EQ(line.find(kToken), std::string::npos) << "no token in the log";
}

// A matching cid, or an address equal after trimming and case folding, signs in. A different cid
// is a mismatch. A cid the token cannot confirm, or a different address, stays undecided with no
// session. Only the two signed-in cases reach the app API, and every remembered-person attempt
// writes a healKey stamp.
TEST_F(KeyringTest, PersonChecksOfTheHandOff) {
  struct Case {
    const char* what;
    std::optional<std::string> email, cid;
    bool omitCid;
    Outcome outcome;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"same person id", std::nullopt, "cid_Sample0001", false, Outcome::signedIn},
           {"another person id", "traveler@example.com", "cid_Someone999", false, Outcome::mismatch},
           {"a person id, token names nobody", "traveler@example.com", "cid_Sample0001", true, Outcome::undecided},
           {"address differs only in case and blanks", " Traveler@EXAMPLE.com\n", std::nullopt, false,
            Outcome::signedIn},
           {"another address", "someone@example.com", std::nullopt, false, Outcome::undecided},
       }) {
    // A fresh store per case, so the previous case's healKey stamp cannot space out this attempt
    // and make it skip.
    store = std::make_unique<DefaultsStore>(std::nullopt);
    // Behaviour set through hub.update persists, so omitCid is set explicitly in every case.
    hub.update([&](test::AccountServerBehaviour& b) { b.omitCid = c.omitCid; });
    auto r = signIn(c.email, c.cid);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    if (c.outcome != Outcome::signedIn) {
      // Results that do not sign in still carry fp, so remember can key its stamps to this token
      // and person.
      EXPECT_EQ(r.fp, attemptKey(HalvornPerson::personKey(c.cid, c.email))) << c.what;
      EXPECT_FALSE(r.session) << c.what;
    }
    EXPECT_TRUE(defaults().contains(WLKeyring::healKey)) << c.what << ": a remembered person's attempt is spaced";
  }
  EXPECT_EQ(requests("/wendlow/api/v1/auth/halvorn"), 2u) << "no session is opened for an unconfirmed person";
}

// Each listed refusal reason gives refused, returns the refused token in keyring and deletes the
// item. In the race below, a token another app saves during the request survives, though the log
// line is the same.
TEST_F(KeyringTest, RefusalDeletesOnlyTheRefusedToken) {
  for (const char* reason : {"revoked", "max_session_age", "unknown"}) {
    // Put the token back each time, since the previous refusal deleted it.
    item.put(kToken);
    hub.update([&](test::AccountServerBehaviour& b) { b.refusal = reason; });
    auto r = signIn();
    EXPECT_EQ(r.outcome, Outcome::refused) << reason;
    EXPECT_EQ(r.keyring, kToken);
    EXPECT_EQ(r.reason, reason);
    EXPECT_FALSE(item.stored()) << reason << ": the refused token is deleted";
    EXPECT_EQ(logged().back(), std::string("keyring: refused by the hub (") + reason + "); removed");
  }
  // Another app saves a new token while the refusal is on its way.
  item.put(kToken);
  // Only accountOrigin points at this server; the app API is still the fixture's own server.
  FakeServer racing;
  // The handler writes a new token into the item before replying, standing in for another app
  // saving while the refusal travels back.
  racing.route("POST", "/native/web-handoff", [this](const test::RecordedRequest&) {
    item.put(std::string("hvk_saved-meanwhile"));
    return test::Reply::json(R"({"reason":"revoked"})", 401);
  });
  WLKeyring::Env e = env();
  e.accountOrigin = *Url::parse(racing.origin());
  auto prepared = WLKeyring::prepare(e, std::nullopt, std::nullopt);
  auto r = WLKeyring::handOff(e, std::get<WLKeyring::Attempt>(prepared));
  EXPECT_EQ(r.outcome, Outcome::refused);
  EXPECT_EQ(item.stored(), "hvk_saved-meanwhile") << "the new token stays";
  EXPECT_EQ(logged().back(), "keyring: refused by the hub (revoked); removed");
}

// A 401 with a reason outside the refusal list, a 500, and a 200 without a token all end failed:
// the item stays, fp is set, and the log names the status. An app API error or an unreachable
// account server logs a line beginning "hand-off failed (".
TEST_F(KeyringTest, FailuresOfTheHandOff) {
  struct Case {
    const char* what;
    std::function<void(test::AccountServerBehaviour&)> behave;
    std::string logLine;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"401 with another reason", [](test::AccountServerBehaviour& b) { b.refusal = "expired"; },
            "keyring: hand-off did not succeed (401)"},
           {"server error", [](test::AccountServerBehaviour& b) { b.status = 500; },
            "keyring: hand-off did not succeed (500)"},
           {"200 without a token", [](test::AccountServerBehaviour& b) { b.status = 200; },
            "keyring: hand-off did not succeed (200)"},
       }) {
    hub.update([&](test::AccountServerBehaviour& b) {
      // Reset to default behaviour first, so a field set by the previous case does not stick.
      b = test::AccountServerBehaviour();
      c.behave(b);
    });
    item.put(kToken);
    auto r = signIn();
    EXPECT_EQ(r.outcome, Outcome::failed) << c.what;
    EXPECT_EQ(r.fp, attemptKey("")) << c.what;
    EXPECT_EQ(item.stored(), kToken) << c.what << ": the item stays";
    EXPECT_EQ(logged().back(), c.logLine) << c.what;
  }
  hub.update([](test::AccountServerBehaviour& b) { b = test::AccountServerBehaviour(); });
  FakeServer appApiDown;
  appApiDown.route("POST", "/wendlow/api/v1/auth/halvorn", test::Reply::error(503, "Down for maintenance."));
  WLKeyring::Env e = env();
  e.apiBase = appApiDown.apiBase();
  // The hand-off against the account server succeeds here, so the failure comes from the app API
  // answering 503.
  auto prepared = WLKeyring::prepare(e, std::nullopt, std::nullopt);
  auto r = WLKeyring::handOff(e, std::get<WLKeyring::Attempt>(prepared));
  EXPECT_EQ(r.outcome, Outcome::failed);
  EXPECT_EQ(logged().back().rfind("keyring: hand-off failed (", 0), 0u) << logged().back();

  // Port 1 on loopback has no listener, so the connection fails; the same Attempt is reused.
  e.accountOrigin = *Url::parse("http://127.0.0.1:1");  // nothing listens
  r = WLKeyring::handOff(e, std::get<WLKeyring::Attempt>(prepared));
  EXPECT_EQ(r.outcome, Outcome::failed);
  EXPECT_EQ(logged().back().rfind("keyring: hand-off failed (", 0), 0u) << logged().back();
}

// The reply is delayed 30 s; once the request has arrived, stopping the token makes handOff return
// failed without logging and without calling the app API.
TEST_F(KeyringTest, AStoppedHandOffFailsQuietly) {
  hub.update([](test::AccountServerBehaviour& b) { b.delay = 30s; });
  std::stop_source stop;
  auto prepared = WLKeyring::prepare(env(), std::nullopt, std::nullopt);
  std::optional<WLKeyring::Result> r;
  std::thread job([&] { r = WLKeyring::handOff(env(), std::get<WLKeyring::Attempt>(prepared), stop.get_token()); });
  // Waiting until the request is recorded makes the stop interrupt a request in flight rather than
  // one not yet sent.
  ASSERT_TRUE(test::eventually([&] { return server.requestCount() == 1; }));
  auto linesBefore = logged().size();
  stop.request_stop();
  job.join();
  EXPECT_EQ(r->outcome, Outcome::failed);
  EXPECT_EQ(logged().size(), linesBefore) << "the caller logs why it stopped the hand-off";
  EXPECT_EQ(requests("/wendlow/api/v1/auth/halvorn"), 0u);
}

// remember stamps a failed fp under backoffKey and logs the retry, so the next 599 s skip without
// requests and the 600th second tries again. A mismatch stores fp under mismatchKey, undecided
// holds the person off for at least an hour, and signedIn, refused and skipped write nothing.
TEST_F(KeyringTest, OutcomeMemoryAndTheTenMinuteRetry) {
  hub.update([](test::AccountServerBehaviour& b) { b.status = 502; });
  auto r = signIn();
  ASSERT_EQ(r.outcome, Outcome::failed);
  WLKeyring::remember(env(), r);
  EXPECT_EQ(defaults().string(WLKeyring::backoffKey), WLKeyring::attemptStamp(r.fp, kNow));
  EXPECT_EQ(logged().back(), "keyring: trying again in ten minutes for this keyring");

  // Clearing the status makes the fake server succeed again.
  hub.update([](test::AccountServerBehaviour& b) { b.status.reset(); });
  server.clearRequests();
  clock.advance(599s);
  EXPECT_EQ(signIn().outcome, Outcome::skipped);
  EXPECT_EQ(server.requestCount(), 0u) << "nothing is sent within ten minutes";
  clock.advance(1s);
  EXPECT_EQ(signIn().outcome, Outcome::signedIn) << "after 600 s the keyring is tried again";

  // A hand-built Result where only the outcome and fp matter.
  WLKeyring::remember(env(), {Outcome::mismatch, std::nullopt, "fp|a", {}, {}});
  EXPECT_EQ(defaults().string(WLKeyring::mismatchKey), "fp|a");
  WLKeyring::remember(env(), {Outcome::undecided, std::nullopt, "fp|b", {}, {}});
  EXPECT_TRUE(HalvornPerson::isHeldOff("fp|b", clock.now() + 3600s, defaults()));
  // Captured so the quiet outcomes can be shown to leave the backoff stamp unchanged.
  auto keysBefore = defaults().value(WLKeyring::backoffKey);
  for (Outcome quiet : {Outcome::signedIn, Outcome::refused, Outcome::skipped})
    WLKeyring::remember(env(), {quiet, std::nullopt, "fp|c", {}, {}});
  EXPECT_EQ(defaults().value(WLKeyring::backoffKey), keysBefore);
  // holdOffPrefix plus fp is the key a hold-off is stored under.
  EXPECT_FALSE(defaults().contains(std::string(HalvornPerson::holdOffPrefix) + "fp|c"));
}

// The stored mismatch is keyed by the old token's fingerprint, so a new token in the keyring no
// longer matches it, and the sign-in goes ahead once the hub accepts the new token for the same
// address.
TEST_F(KeyringTest, ANewTokenStartsWithACleanSlate) {
  defaults().setString(WLKeyring::mismatchKey, attemptKey("pat@example.com"));
  EXPECT_EQ(signIn("pat@example.com").outcome, Outcome::skipped);
  item.put(std::string("hvk_a-new-token"));
  hub.update([](test::AccountServerBehaviour& b) {
    b.keyringToken = "hvk_a-new-token";
    b.email = "pat@example.com";
  });
  EXPECT_EQ(signIn("pat@example.com").outcome, Outcome::signedIn);
}

// webHandoff trades a token got from a browser sign-in, so it works with an empty keyring item. A
// refusal throws HalvornSignInError carrying webHandoffRefused, logs the status, leaves the item
// alone and writes no backoff stamp.
TEST_F(KeyringTest, WebHandoffAfterABrowserSignIn) {
  item.put(std::nullopt);
  AuthSession s = WLKeyring::webHandoff(env(), kToken);
  EXPECT_EQ(s.token, FakeAccountServer::sessionToken);
  EXPECT_EQ(s.cid, "cid_Sample0001");

  item.put(kToken);
  hub.update([](test::AccountServerBehaviour& b) { b.refusal = "revoked"; });
  try {
    WLKeyring::webHandoff(env(), kToken);
    ADD_FAILURE() << "a refused web hand-off must throw";
  } catch (const HalvornSignInError& e) {
    EXPECT_EQ(std::string(e.what()), WLKeyring::webHandoffRefused);
  }
  EXPECT_EQ(item.stored(), kToken) << "the web hand-off never deletes the item";
  EXPECT_EQ(logged().back(), "keyring: web hand-off refused (401)");
  EXPECT_FALSE(defaults().contains(WLKeyring::backoffKey));
}

}  // namespace
}  // namespace wendlow
