/*
 * Tests HalvornPasskey's passkey sign-in. The flow asks the account server's
 * /native/passkey/options for a challenge and request options, and checks that the relying party
 * it names is the server's own site. It then has a PasskeyAuthenticator sign and posts the
 * assertion to /native/passkey/token for a keyring token. The PasskeyTest fixture wires a
 * FakeAccountServer to a SoftwareAuthenticator whose key is registered in SetUp, and outcome()
 * folds the token, a failure sentence or a cancel into one string. Cases that need odd replies
 * start their own FakeServer, route a path to a fixed reply and point origin at it.
 */
#include "WendlowKit/SignIn/Passkey.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "WendlowKit/SignIn/HalvornSignIn.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"
#include "support/SoftwareAuthenticator.h"

using namespace wendlow;
namespace json = boost::json;

namespace {

class PasskeyTest : public ::testing::Test {
 protected:
  test::FakeServer server;
  test::FakeAccountServer hub{server};
  test::SoftwareAuthenticator authenticator;
  // outcome() reads this on every call, so tests that start their own server reassign it before
  // calling.
  Url origin = *Url::parse(server.origin());
  // Collects the lines the flow logs, through the logger that outcome() passes in.
  std::vector<std::string> log;

  // Registers the authenticator's credential id and public key with the fake account server, so
  // the plain flow succeeds unless a test changes that.
  void SetUp() override { hub.registerPasskey(authenticator.credentialId, authenticator.publicKeyPem()); }

  // Returns the keyring token, "message: " followed by the sentence of a HalvornSignInError, or
  // "cancelled" for SignInCancelled. Any other exception fails the test.
  std::string outcome() {
    try {
      return HalvornPasskey::keyringToken(origin, authenticator, [this](const std::string& l) { log.push_back(l); });
    } catch (const HalvornSignInError& e) {
      return std::string("message: ") + e.what();
    } catch (const SignInCancelled&) {
      return "cancelled";
    }
  }
};

}  // namespace

TEST_F(PasskeyTest, ASignedAssertionIsTradedForTheKeyringToken) {
  EXPECT_EQ(outcome(), hub.behaviour().keyringToken);
  // A successful sign-in logs nothing.
  EXPECT_TRUE(log.empty());
}

TEST_F(PasskeyTest, AnotherKeyIsRefusedWithTheServersMessage) {
  test::SoftwareAuthenticator impostor;  // same credential id, different key
  // Registering the impostor under the same credential id leaves the server checking the real
  // authenticator's signature against another key, and the server's sentence comes back as the
  // message.
  hub.registerPasskey(impostor.credentialId, impostor.publicKeyPem());
  EXPECT_EQ(outcome(), "message: That passkey's signature did not check out.");
}

TEST_F(PasskeyTest, ACancelAtTheAuthenticatorEndsQuietly) {
  // cancelNext makes the next signing request end in a cancel. The flow surfaces that as
  // SignInCancelled and logs nothing.
  authenticator.cancelNext = true;
  EXPECT_EQ(outcome(), "cancelled");
  EXPECT_TRUE(log.empty());
}

TEST_F(PasskeyTest, TheStandardAuthenticatorSaysItIsNotAvailable) {
  // standardAuthenticator reports itself unavailable here. keyringToken checks that first and
  // throws the unavailable sentence before making any request.
  auto standard = standardAuthenticator();
  EXPECT_FALSE(standard->available());
  try {
    HalvornPasskey::keyringToken(origin, *standard, {});
    FAIL();
  } catch (const HalvornSignInError& e) {
    EXPECT_EQ(e.what(), HalvornPasskey::unavailable);
  }
  EXPECT_TRUE(server.requests().empty());  // nothing asked of the account server
}

TEST_F(PasskeyTest, RepliesTheFlowCannotUse) {
  struct Case {
    const char* path;
    const char* reply;
    std::string expected;
  } cases[] = {
      {"/native/passkey/options", R"({"challenge":"c"})", "message: " + std::string(HalvornPasskey::couldNotStart)},
      {"/native/passkey/options", R"({"challenge":"c","options":{"rpId":"127.0.0.1","challenge":"!!"}})",
       "message: " + std::string(HalvornPasskey::couldNotStart)},
      {"/native/passkey/options", "not json", "message: " + std::string(HalvornPasskey::couldNotStart)},
      {"/native/passkey/token", R"({"keyring_token":"nope","message":"Passkey revoked.","error":"revoked"})",
       "message: Passkey revoked."},
      {"/native/passkey/token", R"({"error":"revoked"})", "message: revoked"},
      {"/native/passkey/token", R"({})", "message: " + std::string(HalvornPasskey::notAccepted)},
  };
  // Each case needs a clean server so that one route override does not leak into the next. Options
  // without an options object, options whose challenge is not base64url, or options that are not
  // JSON all stop the start with couldNotStart. In a token reply, "message" is preferred to
  // "error", "error" is used when it stands alone, and a reply with neither gives notAccepted. A
  // keyring token next to an error is ignored.
  for (const Case& c : cases) {
    test::FakeServer s;
    test::FakeAccountServer h(s);
    h.registerPasskey(authenticator.credentialId, authenticator.publicKeyPem());
    s.route("POST", c.path, test::Reply::json(c.reply));
    origin = *Url::parse(s.origin());
    EXPECT_EQ(outcome(), c.expected) << c.path << " " << c.reply;
  }
}

TEST(PasskeyBody, UserHandleOnlyWhenPresentAndIdsMatch) {
  // A credential id holding a 0xff byte checks that ids are encoded as bytes rather than as text.
  // The assertion starts with no user handle.
  PasskeyAssertion a{"cred\xff", "{}", "auth", "sig", ""};
  // tokenBody puts the server's challenge at the top and the credential under "response"; the
  // credential's own "response" holds the signed parts.
  json::object body = HalvornPasskey::tokenBody("top", a);
  const json::object& credential = body.at("response").as_object();
  // id and rawId carry the same unpadded base64url text of the credential id bytes.
  EXPECT_EQ(credential.at("id"), credential.at("rawId"));
  EXPECT_EQ(credential.at("id").as_string(), "Y3JlZP8");
  EXPECT_FALSE(credential.at("response").as_object().contains("userHandle"));
  a.userHandle = "u1";
  // Once a user handle is set, it appears in the body, base64url-encoded like the id.
  EXPECT_EQ(HalvornPasskey::tokenBody("top", a).at("response").at("response").at("userHandle").as_string(), "dTE");
  EXPECT_EQ(body.at("challenge").as_string(), "top");
}

TEST_F(PasskeyTest, OptionsMayNarrowTheRequest) {
  const std::string couldNotStart = "message: " + std::string(HalvornPasskey::couldNotStart);
  struct Case {
    const char* extra;  // more keys of "options"
    std::vector<std::string> allowed;
    bool verify;
    bool starts;
  } cases[] = {
      {"", {}, false, true},
      {R"(,"allowCredentials":[{"type":"public-key","id":"Y3JlZA"},{"type":"other","id":"!!"},{"id":"eA=="}],
          "userVerification":"required")",
       {"cred", "x"},
       true,
       true},
      {R"(,"allowCredentials":[],"userVerification":"preferred")", {}, false, true},
      {R"(,"allowCredentials":null)", {}, false, true},
      {R"(,"allowCredentials":"Y3JlZA")", {}, false, false},
      {R"(,"allowCredentials":[{"type":"public-key","id":"!!"}])", {}, false, false},
      {R"(,"allowCredentials":[{"type":"public-key"}])", {}, false, false},
      {R"(,"allowCredentials":["Y3JlZA"])", {}, false, false},
      // Nothing left that this authenticator can use: not widened to "any passkey".
      {R"(,"allowCredentials":[{"type":"other","id":"Y3JlZA"}])", {}, false, false},
  };
  for (const Case& c : cases) {
    test::FakeServer s;
    s.route("POST", "/native/passkey/options",
            test::Reply::json(std::string(R"({"challenge":"top","options":{"rpId":"127.0.0.1","challenge":"AQI")") +
                              c.extra + "}}"));
    s.route("POST", "/native/passkey/token", test::Reply::json(R"({"error":"stop here"})"));
    origin = *Url::parse(s.origin());
    // Cleared so that a case which fails before reaching the authenticator cannot pass on the
    // previous case's values.
    authenticator.lastRequest = {};
    EXPECT_EQ(outcome(), c.starts ? "message: stop here" : couldNotStart) << c.extra;
    if (!c.starts) continue;
    EXPECT_EQ(authenticator.lastRequest.allowCredentials, c.allowed) << c.extra;
    EXPECT_EQ(authenticator.lastRequest.userVerificationRequired, c.verify) << c.extra;
    // The options' challenge reaches the authenticator as raw bytes, not as its base64url text.
    EXPECT_EQ(authenticator.lastRequest.challenge, "\x01\x02");
    EXPECT_EQ(authenticator.lastRequest.rpId, "127.0.0.1");
  }
}

TEST_F(PasskeyTest, AnAuthenticatorsOwnSentenceReachesThePerson) {
  // Always refuses with a PasskeyFailure, whose first text is the sentence for the person and
  // whose second is for the log.
  struct Refusing : PasskeyAuthenticator {
    PasskeyAssertion getAssertion(const PasskeyRequest&, std::stop_token) override {
      throw PasskeyFailure("Insert your key.", "no key plugged in");
    }
    bool available() const override { return true; }
  } refusing;
  try {
    HalvornPasskey::keyringToken(origin, refusing, [this](const std::string& l) { log.push_back(l); });
    FAIL();
  } catch (const HalvornSignInError& e) {
    EXPECT_STREQ(e.what(), "Insert your key.");
  }
  // The sentence becomes the thrown message unchanged, and the detail is logged once with a
  // "passkey: " prefix.
  EXPECT_EQ(log, std::vector<std::string>{"passkey: no key plugged in"});
}

TEST(PasskeyRelyingParty, OnlyTheAccountsOwnSiteOrAParentThatIsNotAPublicSuffix) {
  struct Case {
    const char* origin;
    const char* rpId;
    std::optional<std::string> party;
  } cases[] = {
      {"https://account.halvornstudios.com", "account.halvornstudios.com", "account.halvornstudios.com"},
      {"https://account.halvornstudios.com", "halvornstudios.com", "halvornstudios.com"},
      {"https://account.halvornstudios.com", "Account.HalvornStudios.COM", "account.halvornstudios.com"},
      {"https://ACCOUNT.halvornstudios.com", "halvornstudios.com", "halvornstudios.com"},
      {"https://account.halvornstudios.com", "com", std::nullopt},
      {"https://account.halvornstudios.com", "example.org", std::nullopt},
      {"https://account.halvornstudios.com", "ount.halvornstudios.com", std::nullopt},          // not a whole label
      {"https://account.halvornstudios.com", "sign.account.halvornstudios.com", std::nullopt},  // a child
      {"https://account.halvornstudios.com", "halvornstudios.com.example.org", std::nullopt},
      {"https://account.halvornstudios.com", "halvornstudios.com.", std::nullopt},
      {"https://account.halvornstudios.com", "account.halvornstudios.com.", std::nullopt},
      {"https://account.halvornstudios.com", ".halvornstudios.com", std::nullopt},
      {"https://account.halvornstudios.com", "halvornstudios..com", std::nullopt},
      {"https://account.halvornstudios.com", "", std::nullopt},
      {"https://account.halvornstudios.com", ".", std::nullopt},
      {"https://account.halvornstudios.com", " halvornstudios.com", std::nullopt},
      {"https://account.halvornstudios.com", "h\xc3\xa4lvornstudios.com", std::nullopt},
      {"https://account.halvornstudios.com", "127.0.0.1", std::nullopt},
      // Suffixes of several labels, private ones and wildcard rules all come from the system's list.
      {"https://login.shop.co.uk", "shop.co.uk", "shop.co.uk"},
      {"https://login.shop.co.uk", "co.uk", std::nullopt},
      {"https://login.shop.co.uk", "uk", std::nullopt},
      {"https://app.someone.github.io", "someone.github.io", "someone.github.io"},
      {"https://app.someone.github.io", "github.io", std::nullopt},
      {"https://shop.example.kawasaki.jp", "example.kawasaki.jp", std::nullopt},  // *.kawasaki.jp
      {"https://www.city.kawasaki.jp", "city.kawasaki.jp", "city.kawasaki.jp"},   // !city.kawasaki.jp
      // A top-level label the list does not know is taken as a public suffix.
      {"https://sign.halvorn.test", "halvorn.test", "halvorn.test"},
      {"https://sign.halvorn.test", "test", std::nullopt},
      // An address is its own relying party only: no parents, no names.
      {"http://127.0.0.1:8123", "127.0.0.1", "127.0.0.1"},
      {"http://127.0.0.1:8123", "0.0.1", std::nullopt},
      {"http://127.0.0.1:8123", "1", std::nullopt},
      {"http://127.0.0.1:8123", "127.0.0.1.", std::nullopt},
      {"http://127.0.0.1:8123", "localhost", std::nullopt},
      {"http://[::1]:8123", "[::1]", "[::1]"},
      {"http://[::1]:8123", "::1", std::nullopt},
      {"https://account.halvorn.example", "0x7f.1", std::nullopt},
  };
  // ownRelyingParty returns the lowercased relying party when rpId, compared without case, is the
  // origin's host or a parent of it made of whole labels that is not itself a public suffix;
  // otherwise it returns nullopt. A leading or trailing dot, an empty label, a space and non-ASCII
  // text are all refused. An address origin accepts only its own address, with the brackets kept
  // for IPv6.
  for (const Case& c : cases)
    EXPECT_EQ(HalvornPasskey::ownRelyingParty(c.rpId, *Url::parse(c.origin)), c.party) << c.origin << " " << c.rpId;
}

// A hostile account server naming another site: the start fails before the authenticator is asked,
// and no assertion is sent anywhere.
TEST_F(PasskeyTest, AnotherSitesRelyingPartyNeverReachesTheAuthenticator) {
  for (const char* rpId : {"example.org", "localhost", "0.0.1", "127.0.0.1.", "com"}) {
    SCOPED_TRACE(rpId);
    test::FakeServer s;
    // The reply is built with boost::json, so each rpId goes into the options as a properly
    // escaped string.
    s.route("POST", "/native/passkey/options",
            test::Reply::json(json::serialize(
                json::object{{"challenge", "top"}, {"options", {{"rpId", rpId}, {"challenge", "AQI"}}}})));
    origin = *Url::parse(s.origin());
    authenticator.lastRequest = {};
    // log is cleared for each case, so the single expected line belongs to this case.
    log.clear();
    EXPECT_EQ(outcome(), "message: " + std::string(HalvornPasskey::couldNotStart));
    EXPECT_TRUE(authenticator.lastRequest.challenge.empty()) << "the authenticator was asked";
    EXPECT_EQ(s.requests().size(), 1u);  // the options call only
    EXPECT_EQ(log,
              std::vector<std::string>{"passkey: the account server named a relying party that is not its own site"});
  }
}
