#include "WendlowKit/SignIn/HalvornSignIn.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstring>

#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

using namespace wendlow;
namespace json = boost::json;

namespace {

// RFC 7636, appendix B: the verifier's 32 octets, the verifier and its S256 challenge.
const unsigned char rfcOctets[32] = {116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
                                     22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
// The verifier is the base64url text of rfcOctets, 43 characters for 32 bytes. The challenge is
// the unpadded base64url SHA-256 of that verifier text, as the S256 method defines.
constexpr const char* rfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* rfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Runs f and returns the text of the HalvornSignInError it throws, or "(no error)" when f returns
// normally. Any other exception passes on to the test framework.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const HalvornSignInError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(HalvornSignIn, PkceMatchesTheRfcVector) {
  // Stands in for the random source. It fills the buffer with the RFC bytes and reports failure
  // for any other count, so a randomToken that asks for a different number of bytes fails instead
  // of quietly matching.
  auto fromRfc = [](unsigned char* bytes, std::size_t count) {
    if (count != sizeof rfcOctets) return false;
    std::memcpy(bytes, rfcOctets, count);
    return true;
  };
  std::string verifier = HalvornSignIn::randomToken(32, fromRfc);
  EXPECT_EQ(verifier, rfcVerifier);
  EXPECT_EQ(HalvornSignIn::codeChallenge(verifier), rfcChallenge);
}

TEST(HalvornSignIn, RandomValuesHaveTheirLengthsAndDiffer) {
  std::string a = HalvornSignIn::randomToken(HalvornSignIn::verifierBytes);
  std::string b = HalvornSignIn::randomToken(HalvornSignIn::verifierBytes);
  // Unpadded base64url of n bytes has ceil(4n/3) characters. 86 fits only 64 bytes (63 bytes give
  // 84 and 65 give 87), and 32 fits only 24 bytes. 86 also lies inside the 43 to 128 characters
  // that RFC 7636 allows for a verifier.
  EXPECT_EQ(a.size(), 86u);
  EXPECT_EQ(HalvornSignIn::randomToken(HalvornSignIn::stateBytes).size(), 32u);
  // Two draws that differ are a sanity check on the real source, since a repeat of 64 random bytes
  // does not happen in practice.
  EXPECT_NE(a, b);
  // The text uses the url-safe alphabet with no padding, so it can stand in a query or a form body
  // as it is.
  EXPECT_EQ(a.find_first_of("+/="), std::string::npos);
}

TEST(HalvornSignIn, AFailingRandomSourceEndsTheAttemptWithAMessage) {
  auto broken = [](unsigned char*, std::size_t) { return false; };
  // A source that reports failure makes randomToken throw, and the thrown text is exactly
  // noRandom.
  EXPECT_EQ(messageOf([&] { HalvornSignIn::randomToken(24, broken); }), HalvornSignIn::noRandom);
}

TEST(HalvornSignIn, Base64UrlDecodesWithAndWithoutPadding) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"YWJjZA", "abcd"},  {"YWJjZA==", "abcd"},  {"YWJjZA=", std::nullopt}, {"Y", std::nullopt},
      {"-_8", "\xfb\xff"}, {"+/8", std::nullopt}, {"YW=Jj", std::nullopt},   {"", ""},
  };
  // Padding is optional, but when it is present it must be complete: "YWJjZA" and "YWJjZA==" give
  // the same four bytes, while a single '=' is refused. A lone leftover character cannot make a
  // byte. '+' and '/' from the standard alphabet are refused, an '=' inside the text is refused,
  // and empty text decodes to no bytes.
  for (const Case& c : cases) EXPECT_EQ(HalvornSignIn::decodeBase64Url(c.text), c.bytes) << c.text;
}

TEST(HalvornSignIn, AuthorizeUrlCarriesTheItemsInOrder) {
  // The state "S+/" shows that only the '+' is escaped, as %2B, because form-style decoding of a
  // query would read a plain '+' back as a space. The items must come in exactly this order.
  Url origin = *Url::parse("https://account.example.com");
  // ":" and "/" may stand in a query as they are; "+" may not.
  EXPECT_EQ(HalvornSignIn::authorizeURL(origin, "S+/", "C").text(),
            "https://account.example.com/native/authorize?app=wendlow&callback=wendlow://auth&state=S%2B/"
            "&code_challenge=C&code_challenge_method=S256");
}

TEST(HalvornSignIn, CallbackRouting) {
  struct Case {
    const char* name;
    const char* link;
    bool taken;
    const char* ends;  // "code:<c>", "cancelled", "message", or "" when the attempt keeps waiting
  } cases[] = {
      {"matching", "wendlow://auth?state=S1&code=c1", true, "code:c1"},
      {"scheme and host in capitals", "WENDLOW://AUTH?state=S1&code=c1", true, "code:c1"},
      {"state compares exactly", "wendlow://auth?state=s1&code=c1", true, ""},
      {"wrong state", "wendlow://auth?state=other&code=c1", true, ""},
      {"no state", "wendlow://auth?code=c1", true, ""},
      {"first state item counts", "wendlow://auth?state=S1&state=X&code=c1", true, "code:c1"},
      {"second state item ignored", "wendlow://auth?state=X&state=S1&code=c1", true, ""},
      {"empty code ends cancelled", "wendlow://auth?state=S1&code=", true, "cancelled"},
      {"no code ends cancelled", "wendlow://auth?state=S1", true, "cancelled"},
      {"access denied ends cancelled", "wendlow://auth?state=S1&error=access_denied", true, "cancelled"},
      {"other error ends with a message", "wendlow://auth?state=S1&error=server_error", true, "message"},
      {"https look-alike", "https://wendlow.app/auth?state=S1&code=c1", false, ""},
      {"app link", "wendlow://open?trip=x", false, ""},
      {"no scheme", "auth?state=S1&code=c1", false, ""},
      {"encoded code", "wendlow://auth?state=S1&code=a%2Bb", true, "code:a+b"},
      {"a plus stays a plus", "wendlow://auth?state=S1&code=4/0A+b+c", true, "code:4/0A+b+c"},
      {"a plus in the state", "wendlow://auth?state=S%2B1&code=c1", true, ""},
      {"encoded space", "wendlow://auth?state=S1&code=a%20b", true, "code:a b"},
      {"a code that is not UTF-8 ends with a message", "wendlow://auth?state=S1&code=%FF%FE", true, "message"},
      {"a code with a cut sequence ends with a message", "wendlow://auth?state=S1&code=ok%C3", true, "message"},
      {"a state that is not UTF-8 is someone else's", "wendlow://auth?state=S1%FF&code=c1", true, ""},
  };
  // Each case gets a fresh router waiting for state "S1". A link is taken when its scheme and
  // host, compared without case, mark it as the account callback. It ends the attempt only when
  // its first state item, after percent-decoding, equals "S1" byte for byte. A '+' stays a plus
  // rather than becoming a space. A code that is not valid UTF-8 ends the attempt with a message,
  // while such a state simply fails to match.
  for (const Case& c : cases) {
    HalvornSignIn::CallbackRouter router(HalvornSignIn::isAccountCallback);
    auto [id, replaced] = router.begin("S1");
    EXPECT_FALSE(replaced);
    HalvornSignIn::Routed r = router.handle(c.link);
    EXPECT_EQ(r.taken, c.taken) << c.name;
    std::string ends;
    // end is set only when the link finished the waiting attempt. It then names that attempt and
    // holds one outcome: a code, a cancel or a message.
    if (r.end) {
      EXPECT_EQ(r.attempt, id) << c.name;
      if (auto* code = std::get_if<HalvornSignIn::CallbackCode>(&*r.end)) ends = "code:" + code->code;
      if (std::holds_alternative<SignInCancelled>(*r.end)) ends = "cancelled";
      if (std::holds_alternative<HalvornSignIn::CallbackMessage>(*r.end)) ends = "message";
    }
    EXPECT_EQ(ends, c.ends) << c.name;
    // waiting() stays true exactly when nothing ended, so a mismatched or foreign link leaves the
    // attempt open for the real callback.
    EXPECT_EQ(router.waiting(), std::string(c.ends).empty()) << c.name;
  }
}

// The router takes account links that belong to no live attempt, but they end nothing.
TEST(HalvornSignIn, RepeatedAndStaleCallbacksAreSwallowed) {
  HalvornSignIn::CallbackRouter router(HalvornSignIn::isAccountCallback);
  // Nothing waiting: taken, nothing ends.
  HalvornSignIn::Routed stale = router.handle("wendlow://auth?state=S&code=c");
  EXPECT_TRUE(stale.taken);
  EXPECT_FALSE(stale.end);

  auto [first, none] = router.begin("A");
  // Beginning a second attempt hands back the first one's id as replaced, and after that the first
  // state "A" no longer matches.
  auto [second, replaced] = router.begin("B");
  EXPECT_EQ(replaced, first);  // the first attempt ends cancelled
  EXPECT_FALSE(router.handle("wendlow://auth?state=A&code=c").end);
  HalvornSignIn::Routed done = router.handle("wendlow://auth?state=B&code=c");
  EXPECT_EQ(done.attempt, second);
  // Once B has ended, the same link again is taken but carries no end, so a repeated delivery
  // cannot finish an attempt twice.
  HalvornSignIn::Routed again = router.handle("wendlow://auth?state=B&code=c");
  EXPECT_TRUE(again.taken);
  EXPECT_FALSE(again.end);

  auto [third, none2] = router.begin("C");
  // drop ignores an attempt that has already ended. cancel ends the waiting attempt and returns
  // its id, and a second cancel finds nothing to end.
  EXPECT_FALSE(router.drop(second));
  EXPECT_EQ(router.cancel(), third);
  EXPECT_FALSE(router.cancel());
}

TEST(HalvornSignIn, ExchangeRepliesAreRead) {
  struct Case {
    const char* reply;
    const char* expected;  // token, or the message thrown
  } cases[] = {
      {R"({"keyring_token":"hvk_abc"})", "hvk_abc"},
      {R"({"keyring_token":"abc","error":"Code expired."})", "Code expired."},
      {R"({"keyring_token":42})", HalvornSignIn::noSignIn.data()},
      {R"({})", HalvornSignIn::noSignIn.data()},
  };
  // keyringTokenOf reads the exchange reply. An "error" text wins even next to a token and becomes
  // the thrown message. A token that is not a string, or no token at all, throws noSignIn.
  for (const Case& c : cases) {
    json::object reply = json::parse(c.reply).as_object();
    std::string got;
    try {
      got = HalvornSignIn::keyringTokenOf(reply);
    } catch (const HalvornSignInError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.reply;
  }
}

TEST(HalvornSignIn, BrowserRoundTripAgainstTheAccountServer) {
  test::FakeServer server;
  test::FakeAccountServer hub(server);
  Url origin = *Url::parse(server.origin());
  // Each run uses a fresh verifier and state. The authorize URL carries only the challenge, and
  // authorizeRedirect takes its query and returns the callback link the account server redirects
  // to.
  std::string verifier = HalvornSignIn::randomToken(HalvornSignIn::verifierBytes);
  std::string state = HalvornSignIn::randomToken(HalvornSignIn::stateBytes);
  Url authorize = HalvornSignIn::authorizeURL(origin, state, HalvornSignIn::codeChallenge(verifier));

  HalvornSignIn::CallbackRouter router(HalvornSignIn::isAccountCallback);
  router.begin(state);
  HalvornSignIn::Routed r = router.handle(hub.authorizeRedirect(*authorize.query));
  ASSERT_TRUE(r.end);
  std::string code = std::get<HalvornSignIn::CallbackCode>(*r.end).code;

  // A wrong verifier is refused with the server's sentence. Because the first handle ended the
  // attempt, the attempt is then begun again with the same state, and a new code is fetched.
  EXPECT_EQ(messageOf([&] { HalvornSignIn::exchange(origin, code, "not-the-verifier"); }),
            "That sign-in could not be verified.");
  router.begin(state);
  code = std::get<HalvornSignIn::CallbackCode>(*router.handle(hub.authorizeRedirect(*authorize.query)).end).code;
  // With the matching verifier, the exchange returns the keyring token the fake server was set to
  // hand out.
  EXPECT_EQ(HalvornSignIn::exchange(origin, code, verifier), hub.behaviour().keyringToken);
  // A code is good once.
  EXPECT_EQ(messageOf([&] { HalvornSignIn::exchange(origin, code, verifier); }),
            "That sign-in code is not valid any more.");
  // No verifier or code in the request log's query; the body is the only carrier.
  for (const auto& req : server.requests()) EXPECT_EQ(req.query.find(verifier), std::string::npos);
}

TEST(HalvornSignIn, ExchangeReportsAnUnreachableServer) {
  // The server lives only inside the block, so its port is closed by the time exchange connects,
  // and the failure must come out as the unreachable sentence.
  Url closed;
  {
    test::FakeServer server;
    closed = *Url::parse(server.origin());
  }
  EXPECT_EQ(messageOf([&] { HalvornSignIn::exchange(closed, "c", "v"); }), HalvornSignIn::unreachable);
}

// formEncode escapes '/', '+', space, '&', '=' and ':' in the values, writes a space as %20 rather
// than '+', and joins the pairs with '&' in the order given.
TEST(GoogleOAuth, FormEncodingEscapesEveryReservedByte) {
  EXPECT_EQ(GoogleOAuth::formEncode({{"code", "4/0A+b c&d=e"}, {"redirect_uri", "http://127.0.0.1:5/cb"}}),
            "code=4%2F0A%2Bb%20c%26d%3De&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb");
}
