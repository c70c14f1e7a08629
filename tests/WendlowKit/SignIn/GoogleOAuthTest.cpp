/*
 * Tests the loopback sign-in flow with Google's OAuth endpoints. GoogleOAuth checks client ids,
 * chooses endpoints, and builds the redirect URI and authorize URL. LoopbackCallback answers each
 * request that reaches the local listener. idTokenOf and exchangeCode turn a returned code into an
 * id token. A LoopbackCallback holds its expected state and port and ends at most once, with a
 * code, a message or a cancel, after which it answers 410. The round trip runs against a
 * FakeServer carrying FakeAccountServer's routes, with a PKCE verifier tying each code to its
 * exchange.
 */
#include "WendlowKit/SignIn/GoogleOAuth.h"

#include <gtest/gtest.h>

#include "WendlowKit/API/Transport.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

using namespace wendlow;

namespace {

// A client id of the accepted shape: a run of digits, a hyphen, 32 lowercase letters or digits,
// then .apps.googleusercontent.com.
constexpr const char* clientId = "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

// Runs f and returns the message of the GoogleOAuthError it throws, or "(no error)" when nothing
// is thrown; any other exception passes through.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const GoogleOAuthError& e) {
    return e.what();
  }
  return "(no error)";
}

// Flattens how an attempt ended into one comparable string: "waiting" for no end yet, the code,
// the message, or "cancelled" for the remaining alternative.
std::string endText(const std::optional<HalvornSignIn::CallbackEnd>& end) {
  if (!end) return "waiting";
  if (auto* code = std::get_if<HalvornSignIn::CallbackCode>(&*end)) return "code " + code->code;
  if (auto* message = std::get_if<HalvornSignIn::CallbackMessage>(&*end)) return "message " + message->message;
  return "cancelled";
}

}  // namespace

TEST(GoogleOAuth, ConfigurationTakesOnlyClientIdsAndLoopbackOrigins) {
  struct Case {
    const char* id;
    bool valid;
  } ids[] = {
      {clientId, true},
      {"1-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com", true},
      {"1234567890123-ABCDEFGHIJKLMNOPQRSTUVWXYZ012345.apps.googleusercontent.com", false},
      {"1234567890123-abcdefghijklmnopqrstuvwxyz01234.apps.googleusercontent.com", false},
      {"-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com", false},
      {"12a4-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com", false},
      {"1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.example.com", false},
      {"1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com&x=1", false},
      {"", false},
  };
  // The id must match the whole shape: uppercase, 31 characters after the hyphen, no digits before
  // it, a letter among them, another domain, or trailing text all fail.
  for (const Case& c : ids) EXPECT_EQ(GoogleOAuth::isClientId(c.id), c.valid) << c.id;

  // A loopback origin takes the place of Google's hosts for both endpoints, so a local server can
  // answer them.
  GoogleOAuth::Config local = GoogleOAuth::standardConfig(clientId, "http://127.0.0.1:4000");
  EXPECT_EQ(local.clientId, clientId);
  EXPECT_EQ(local.authorizeEndpoint.text(), "http://127.0.0.1:4000/o/oauth2/v2/auth");
  EXPECT_EQ(local.tokenEndpoint.text(), "http://127.0.0.1:4000/token");
  // Anything but a loopback origin leaves Google's own endpoints; a malformed id is not taken.
  GoogleOAuth::Config remote = GoogleOAuth::standardConfig("not-an-id", "http://evil.example.com");
  EXPECT_EQ(remote.authorizeEndpoint.text(), GoogleOAuth::authorizeEndpointDefault);
  EXPECT_EQ(remote.tokenEndpoint.text(), GoogleOAuth::tokenEndpointDefault);
  EXPECT_NE(remote.clientId, "not-an-id");
}

TEST(GoogleOAuth, AuthorizeUrlCarriesTheItemsInOrder) {
  GoogleOAuth::Config config = GoogleOAuth::standardConfig(clientId, "http://127.0.0.1:4000");
  EXPECT_EQ(GoogleOAuth::redirectUri(51234), "http://127.0.0.1:51234/oauth2redirect");
  // The parameters come in a fixed order. The state S+t is percent-encoded to S%2Bt and the
  // scope's space to %20, while the redirect URI goes in as it is.
  EXPECT_EQ(GoogleOAuth::authorizeURL(config, GoogleOAuth::redirectUri(5), "S+t", "C").text(),
            std::string("http://127.0.0.1:4000/o/oauth2/v2/auth?client_id=") + clientId +
                "&redirect_uri=http://127.0.0.1:5/oauth2redirect&response_type=code&scope=openid%20email"
                "&state=S%2Bt&prompt=select_account&code_challenge=C&code_challenge_method=S256");
}

TEST(GoogleOAuth, ListenerRouting) {
  // A matching state ends the attempt with a code, a message or a cancel, and a plus in the query
  // stays a plus. A code that is not UTF-8 is answered 400 but still ends the attempt with the
  // message. A bad, missing or undecodable state, a malformed request line or a version other than
  // HTTP/1.0 or 1.1 gets 400 and waits on. Another path gets 404, and another method gets 405.
  struct Case {
    const char* name;
    const char* head;
    int status;
    const char* end;  // how the attempt ends, "waiting" when it goes on
  } cases[] = {
      {"code", "GET /oauth2redirect?state=S-1&code=4%2Fab+c&scope=email HTTP/1.1\r\nAccept: */*\r\n\r\n", 200,
       "code 4/ab+c"},
      {"a plus stays a plus", "GET /oauth2redirect?state=S-1&code=4/0A+b%2Bc HTTP/1.1\r\n\r\n", 200, "code 4/0A+b+c"},
      {"code not UTF-8", "GET /oauth2redirect?state=S-1&code=a%FFb HTTP/1.1\r\n\r\n", 400,
       "message Google did not return a sign-in code. Try again."},
      {"state not UTF-8", "GET /oauth2redirect?state=S-1%C0&code=c HTTP/1.1\r\n\r\n", 400, "waiting"},
      {"HTTP/1.0", "GET /oauth2redirect?code=c&state=S-1 HTTP/1.0\r\n\r\n", 200, "code c"},
      {"the person said no", "GET /oauth2redirect?state=S-1&error=access_denied HTTP/1.1\r\n\r\n", 200, "cancelled"},
      {"another error", "GET /oauth2redirect?state=S-1&error=server_error HTTP/1.1\r\n\r\n", 200,
       "message Google did not return a sign-in code. Try again."},
      {"empty code", "GET /oauth2redirect?state=S-1&code= HTTP/1.1\r\n\r\n", 200,
       "message Google did not return a sign-in code. Try again."},
      {"wrong state", "GET /oauth2redirect?state=S-2&code=c HTTP/1.1\r\n\r\n", 400, "waiting"},
      {"state in another case", "GET /oauth2redirect?state=s-1&code=c HTTP/1.1\r\n\r\n", 400, "waiting"},
      {"only the first state counts", "GET /oauth2redirect?state=S-2&state=S-1&code=c HTTP/1.1\r\n\r\n", 400,
       "waiting"},
      {"no state", "GET /oauth2redirect?code=c HTTP/1.1\r\n\r\n", 400, "waiting"},
      {"no query", "GET /oauth2redirect HTTP/1.1\r\n\r\n", 400, "waiting"},
      {"favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", 404, "waiting"},
      {"longer path", "GET /oauth2redirect/x?state=S-1&code=c HTTP/1.1\r\n\r\n", 404, "waiting"},
      {"POST", "POST /oauth2redirect?state=S-1&code=c HTTP/1.1\r\n\r\n", 405, "waiting"},
      {"HEAD", "HEAD /oauth2redirect?state=S-1&code=c HTTP/1.1\r\n\r\n", 405, "waiting"},
      {"absolute target", "GET http://127.0.0.1/oauth2redirect?state=S-1&code=c HTTP/1.1\r\n\r\n", 400, "waiting"},
      {"other version", "GET /oauth2redirect?state=S-1&code=c HTTP/2\r\n\r\n", 400, "waiting"},
      {"no version", "GET /oauth2redirect?state=S-1&code=c\r\n\r\n", 400, "waiting"},
      {"TLS hello", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400, "waiting"},
      {"empty", "", 400, "waiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each request names the listener as a browser does, right after the request line.
    std::string head = c.head;
    // Only a head with a line break gets the Host line, so the empty case and the TLS case get
    // none.
    if (std::size_t line = head.find("\r\n"); line != std::string::npos)
      head.insert(line + 2, "Host: 127.0.0.1:5000\r\n");
    // A fresh callback for each case, expecting state S-1 on port 5000, so no case sees an earlier
    // one's end.
    GoogleOAuth::LoopbackCallback callback("S-1", 5000);
    GoogleOAuth::ListenerStep step = callback.handle(head);
    EXPECT_EQ(step.status, c.status);
    EXPECT_EQ(endText(step.end), c.end);
    // ended() turns true only when this request ended the attempt.
    EXPECT_EQ(callback.ended(), step.end.has_value());
    // The page is fixed text: nothing of the request comes back to the browser.
    EXPECT_EQ(step.page.find("S-"), std::string_view::npos);
    std::string response = GoogleOAuth::responseText(step);
    // Every reply, whatever its status, is HTTP/1.1, closes the connection, and ends with
    // step.page after the blank line.
    EXPECT_TRUE(response.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << response;
    EXPECT_NE(response.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_TRUE(response.ends_with("\r\n\r\n" + std::string(step.page)));
  }
}

// Only the listener's own address and port: a page that had a host name of its own resolve to
// 127.0.0.1 cannot deliver a callback (or probe for one).
TEST(GoogleOAuth, TheHostLineMustNameTheListener) {
  struct Case {
    const char* name;
    const char* headers;
    bool taken;
  } cases[] = {
      {"own address", "Host: 127.0.0.1:5000\r\n", true},
      {"name in capitals, spaces around", "HOST:  127.0.0.1:5000 \r\n", true},
      {"no Host line", "Accept: */*\r\n", false},
      {"another port", "Host: 127.0.0.1:5001\r\n", false},
      {"no port", "Host: 127.0.0.1\r\n", false},
      {"a host name", "Host: localhost:5000\r\n", false},
      {"a rebinding name", "Host: attacker.example:5000\r\n", false},
      {"two Host lines", "Host: 127.0.0.1:5000\r\nHost: 127.0.0.1:5000\r\n", false},
      {"port with a suffix", "Host: 127.0.0.1:50000\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleOAuth::LoopbackCallback callback("S-1", 5000);
    GoogleOAuth::ListenerStep step =
        callback.handle(std::string("GET /oauth2redirect?state=S-1&code=c HTTP/1.1\r\n") + c.headers + "\r\n");
    EXPECT_EQ(endText(step.end), c.taken ? "code c" : "waiting");
    EXPECT_EQ(step.status, c.taken ? 200 : 400);
  }
}

TEST(GoogleOAuth, AWrongStateKeepsWaitingAndOnlyOneCallbackIsTaken) {
  GoogleOAuth::LoopbackCallback callback("S-1", 5000);
  auto get = [](std::string query) {
    return "GET /oauth2redirect?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n";
  };
  // A stale state neither ends the attempt nor uses it up.
  EXPECT_FALSE(callback.handle(get("state=old&code=x")).end);
  EXPECT_EQ(endText(callback.handle(get("state=S-1&code=y")).end), "code y");
  GoogleOAuth::ListenerStep again = callback.handle(get("state=S-1&code=z"));
  // Once a code is taken, a further request with the right state gets 410 and ends nothing.
  EXPECT_EQ(again.status, 410);
  EXPECT_FALSE(again.end);
  // finished(5000) builds a callback that has already ended, so it answers 410 too.
  EXPECT_EQ(GoogleOAuth::LoopbackCallback::finished(5000).handle(get("state=S-1")).status, 410);
}

TEST(GoogleOAuth, TokenRepliesAreRead) {
  // idTokenOf accepts a 200 or 201 reply whose body is a JSON object with a string id_token.
  // Another status, a non-object body or a non-string token gives exchangeFailed.
  struct Case {
    long status;
    const char* body;
    const char* token;  // nullptr: the exchange fails
  } cases[] = {
      {200, R"({"id_token":"eyJ.x.y","access_token":"a"})", "eyJ.x.y"},
      {201, R"({"id_token":"t"})", "t"},
      {200, R"({"access_token":"a"})", nullptr},
      {200, R"({"id_token":5})", nullptr},
      {200, R"(["id_token"])", nullptr},
      {200, "<html>", nullptr},
      {200, "", nullptr},
      {400, R"({"id_token":"t","error":"invalid_grant"})", nullptr},
      {302, R"({"id_token":"t"})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    if (c.token)
      EXPECT_EQ(GoogleOAuth::idTokenOf(c.status, c.body), c.token);
    else
      EXPECT_EQ(failureOf([&] { GoogleOAuth::idTokenOf(c.status, c.body); }), GoogleOAuth::exchangeFailed);
  }
}

TEST(GoogleOAuth, RoundTripAgainstTheFakeEndpoints) {
  test::FakeServer server;
  test::FakeAccountServer hub(server);
  // The fake server's origin is loopback, so standardConfig points both endpoints at it.
  GoogleOAuth::Config config = GoogleOAuth::standardConfig(clientId, server.origin().c_str());
  // The authorize URL carries the challenge derived from this verifier, and exchangeCode must
  // present the verifier itself.
  const std::string verifier = HalvornSignIn::randomToken(GoogleOAuth::verifierBytes);
  const std::string redirect = GoogleOAuth::redirectUri(40000);
  const std::string authorize =
      GoogleOAuth::authorizeURL(config, redirect, "st/1", HalvornSignIn::codeChallenge(verifier)).text();

  HttpRequest page;
  page.url = authorize;
  // Redirects are not followed, so the authorize page's 302 is seen as it is.
  page.followRedirects = false;
  HttpResponse answer = Transport::shared().perform(page);
  ASSERT_EQ(answer.status, 302);
  // The transport does not show the Location: ask the page's own logic for it with the same query
  // (more codes, each as good as the first), and bring it to the listener's side as a browser would.
  const std::string query = server.requests().back().query;
  // Each call fetches a fresh code with the same query and checks that it targets the redirect URI
  // with state st/1 unencoded. It then hands the path and query to a new LoopbackCallback as a
  // browser's GET.
  auto codeFromListener = [&] {
    std::string back = hub.googleAuthorizeRedirect(query);
    EXPECT_TRUE(back.starts_with(redirect + "?state=st/1&code=")) << back;
    GoogleOAuth::LoopbackCallback callback("st/1", 40000);
    GoogleOAuth::ListenerStep step = callback.handle("GET " + back.substr(back.find("/oauth2redirect")) +
                                                     " HTTP/1.1\r\nHost: 127.0.0.1:40000\r\n\r\n");
    EXPECT_TRUE(step.end);
    return step.end ? std::get<HalvornSignIn::CallbackCode>(*step.end).code : std::string();
  };

  // A verifier that is not the challenge's spends the code for nothing.
  const std::string spent = codeFromListener();
  // A wrong verifier is refused and that code is used up, which is why the next exchange fetches a
  // second code.
  EXPECT_EQ(failureOf([&] { GoogleOAuth::exchangeCode(config, redirect, spent, verifier + "x"); }),
            GoogleOAuth::exchangeFailed);
  const std::string code = codeFromListener();
  std::string idToken = GoogleOAuth::exchangeCode(config, redirect, code, verifier);
  EXPECT_TRUE(idToken.ends_with(".TESTSIG"));
  const test::RecordedRequest sent = server.requests().back();
  // The token request is a form post, and the redirect URI inside it is form-encoded with the
  // colon and slashes escaped, unlike in the authorize URL.
  EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_NE(sent.body.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A40000%2Foauth2redirect&"), std::string::npos);
  // formEncode of the single pair c=code yields "c=" followed by the encoded code, and dropping
  // the first two characters leaves just the encoded code.
  EXPECT_NE(sent.body.find("&code=" + GoogleOAuth::formEncode({{"c", code}}).substr(2) + "&"), std::string::npos);
  // The code is spent.
  EXPECT_EQ(failureOf([&] { GoogleOAuth::exchangeCode(config, redirect, code, verifier); }),
            GoogleOAuth::exchangeFailed);
}

TEST(GoogleOAuth, AnUnreachableTokenEndpointIsATransportError) {
  std::string closed;
  {
    // The origin is kept after the server is destroyed, so nothing listens at it any more.
    test::FakeServer server;
    closed = server.origin();
  }
  GoogleOAuth::Config config = GoogleOAuth::standardConfig(clientId, closed.c_str());
  // A connection that cannot be made surfaces as TransportError, not as a GoogleOAuthError.
  EXPECT_THROW(GoogleOAuth::exchangeCode(config, GoogleOAuth::redirectUri(1), "c", "v"), TransportError);
}
