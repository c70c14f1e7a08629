/*
 * Tests the WLClient's account-email and trip-cover endpoints and the JSON records behind covers.
 * Cover decoding is run on full, sparse and malformed documents, and each DecodeError must name
 * the JSON path of the bad key. Request cases go through test::runEndpointCases, which pairs an
 * expected method, URL and body with a canned reply and a check on the client. Uploads go to a
 * RawCaptureServer that keeps the bytes as sent, so the multipart body can be compared exactly.
 * Reply handling and 401s are checked on a FakeServer, where a rejected token must also be marked
 * through WLAuthSignal.
 */
#include <gtest/gtest.h>

#include <regex>

#include "EndpointTable.h"
#include "RawCaptureServer.h"
#include "WendlowKit/API/CoverRecords.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Model/Account.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::kBase;
using test::Reply;

TEST(CoverRecords, Decoding) {
  // The first suggestion has no credit and the second no thumb, and both decode, so those keys are
  // optional; a missing url fails (see the broken table below).
  auto state = decodeJson<CoverState>(
      R"({"current":{"id":"c1","src":"/app/covers/c1.jpg","source":null},"suggestedCity":"Rome",)"
      R"("suggested":[{"url":"https://img/1.jpg","thumb":"https://img/1t.jpg"},{"url":"https://img/2.jpg","credit":"Ann"}]})");
  ASSERT_TRUE(state.current);
  EXPECT_EQ(state.current->src, "/app/covers/c1.jpg");
  EXPECT_FALSE(state.current->source);
  ASSERT_TRUE(state.suggested);
  EXPECT_EQ(state.suggested->at(1).credit, "Ann");
  // id() of a suggested image gives back its url, since the image has no id key of its own.
  EXPECT_EQ(state.suggested->at(0).id(), "https://img/1.jpg");

  // With only "current":null, both current and suggested end up as empty optionals and nothing
  // throws.
  auto empty = decodeJson<CoverState>(R"({"current":null})");
  EXPECT_FALSE(empty.current);
  EXPECT_FALSE(empty.suggested);
  // An empty object decodes without error to a result whose ok is false, so a missing ok counts as
  // false.
  auto result = decodeJson<CoverSetResult>("{}");
  EXPECT_FALSE(result.ok);

  // The two images differ only in their last field, and both operator== and hashOf must see that
  // difference.
  CoverImage a{"u", std::nullopt, "c", std::nullopt};
  CoverImage b{"u", std::nullopt, "c", "p"};
  EXPECT_FALSE(a == b);
  EXPECT_NE(hashOf(a), hashOf(b));

  struct Broken {
    const char* json;
    const char* path;
  };
  // Each document must throw a DecodeError whose path() names the bad key: dotted for nested keys,
  // with an index for array items (suggested[0].url is the first image lacking url). An object
  // where a list belongs, or a number where a string belongs, fails at that key itself.
  const Broken broken[] = {
      {R"({"current":{"src":"s"}})", "current.id"},
      {R"({"current":{"id":"i"}})", "current.src"},
      {R"({"suggested":[{"thumb":"t"}]})", "suggested[0].url"},
      {R"({"suggested":{}})", "suggested"},
      {R"({"suggestedCity":3})", "suggestedCity"},
  };
  for (const auto& x : broken) {
    try {
      decodeJson<CoverState>(x.json);
      // Reached only when decoding did not throw; the JSON is printed so the failing row shows.
      ADD_FAILURE() << x.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), x.path) << x.json;
    }
  }
  // Unlike the empty object above, a wrongly typed ok or a top-level array is an error.
  EXPECT_THROW(decodeJson<CoverSetResult>(R"({"ok":"yes"})"), DecodeError);
  EXPECT_THROW(decodeJson<CoverSetResult>("[]"), DecodeError);
}

TEST(AccountMediaEndpoints, EmailAndCoverRequests) {
  const std::string cover = kBase + "trip/T1/cover";
  // The fields run url, thumb, credit, source page, as the expected bodies below show. The thumb
  // is never sent, and credit and sourcePage are sent only when present.
  CoverImage bare{"https://img/1.jpg", "https://img/1t.jpg", std::nullopt, std::nullopt};
  CoverImage full{"https://img/2.jpg", "https://img/2t.jpg", "Ann", "https://photos/2"};
  // The email list needs every key of an address (one without notify fails) and an emails key. The
  // add, remove and notify endpoints accept an empty object as their reply.
  std::vector<EndpointCase> cases = {
      {"list", "GET", kBase + "me/emails", std::nullopt,
       Reply::json(R"({"emails":[{"email":"a@b.c","verified":true,"is_primary":true,"notify":false}]})"),
       [](const WLClient& c) {
         auto list = c.emails();
         ASSERT_EQ(list.size(), 1u);
         EXPECT_TRUE(list[0].is_primary);
       }},
      {"list: a reply without emails fails", "GET", kBase + "me/emails", std::nullopt, Reply::json("{}"),
       [](const WLClient& c) { EXPECT_THROW(c.emails(), DecodeError); }},
      {"list: an address missing a key fails", "GET", kBase + "me/emails", std::nullopt,
       Reply::json(R"({"emails":[{"email":"a@b.c","verified":true,"is_primary":true}]})"),
       [](const WLClient& c) { EXPECT_THROW(c.emails(), DecodeError); }},
      {"add: {} is success", "POST", kBase + "me/emails/add", R"({"email":"a@b.c"})", Reply::json("{}"),
       [](const WLClient& c) { c.addEmail("a@b.c"); }},
      {"verify", "POST", kBase + "me/emails/verify", R"({"email":"a@b.c","code":"123456"})",
       Reply::json(R"({"ok":false})"), [](const WLClient& c) { c.verifyEmail("a@b.c", "123456"); }},
      {"primary", "POST", kBase + "me/emails/primary", R"({"email":"a@b.c"})", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { c.makePrimaryEmail("a@b.c"); }},
      {"remove", "POST", kBase + "me/emails/remove", R"({"email":"a@b.c"})", Reply::json("{}"),
       [](const WLClient& c) { c.removeEmail("a@b.c"); }},
      {"notify off", "POST", kBase + "me/emails/notify", R"({"email":"a@b.c","on":false})", Reply::json("{}"),
       [](const WLClient& c) { c.setEmailNotify("a@b.c", false); }},
      {"cover state", "GET", cover, std::nullopt,
       Reply::json(R"({"current":{"id":"c1","src":"s"},"suggested":[{"url":"u"}]})"),
       [](const WLClient& c) {
         // The suggested image in this reply has only a url, so thumb and credit may be left out
         // here too.
         auto state = c.coverState("T1");
         ASSERT_TRUE(state.current);
         EXPECT_EQ(state.current->id, "c1");
         EXPECT_EQ(state.suggested->size(), 1u);
       }},
      {"search: only status gives an empty list", "GET", cover + "/search", std::nullopt,
       Reply::json(R"({"status":"no_results"})"),
       [](const WLClient& c) { EXPECT_TRUE(c.searchCovers("T1", "rome at night + stars").empty()); },
       "q=rome%20at%20night%20%2B%20stars"},
      {"search", "GET", cover + "/search", std::nullopt,
       Reply::json(R"({"status":"ok","images":[{"url":"u1"},{"url":"u2","thumb":"t2"}]})"),
       [](const WLClient& c) {
         // An empty query is still sent as "q=", as the last field of this case expects. In the
         // case above, the space becomes %20 and the plus sign becomes %2B.
         auto images = c.searchCovers("T1", "");
         ASSERT_EQ(images.size(), 2u);
         EXPECT_EQ(images[1].thumb, "t2");
       },
       "q="},
      {"choose a suggestion without credit or page", "POST", cover,
       R"({"url":"https://img/1.jpg","source":"suggested"})", Reply::json(R"({"ok":true,"id":"c2","src":"s2"})"),
       [=](const WLClient& c) {
         // The false flag gives source "suggested". With no credit or page, the body carries only
         // url and source.
         auto out = c.setCover("T1", bare, false);
         EXPECT_EQ(out.id, "c2");
         EXPECT_EQ(out.src, "s2");
       }},
      {"choose a search result; the thumb is not sent", "POST", cover,
       R"({"url":"https://img/2.jpg","source":"search","sourcePage":"https://photos/2","credit":"Ann"})",
       Reply::json("{}"), [=](const WLClient& c) { EXPECT_FALSE(c.setCover("T1", full, true).ok); }},
      {"reset", "POST", cover + "/reset", "{}", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { EXPECT_EQ(c.resetCover("T1").ok, true); }},
      {"trip ids are one segment", "POST", kBase + "trip/x%2F..%2Fy/cover/reset", "{}", Reply::json("{}"),
       [](const WLClient& c) { c.resetCover("x/../y"); }},
  };
  // Each case is checked for method, URL, body and, where it is given, the query.
  test::runEndpointCases(cases);
}

// coverSearchURL is static and builds from any base. The space in the trip id and the &, = and
// space in the query are all escaped, so q stays a single parameter.
TEST(AccountMediaEndpoints, CoverSearchURLAndUnauthorized) {
  auto base = *Url::parse("https://example.test/wendlow/api/v1");
  EXPECT_EQ(WLClient::coverSearchURL(base, "T 1", "a&b=c d").text(),
            "https://example.test/wendlow/api/v1/trip/T%201/cover/search?q=a%26b%3Dc%20d");

  // The search builds its own URL: a 401 with a token still counts as an expired session.
  test::FakeServer server;
  server.route("GET", kBase + "trip/T1/cover/search", Reply::error(401, "expired"));
  const std::string token = "cover-search-401";
  WLClient client(server.apiBase(), token);
  // wlErrorOf gives the WLError the call threw. A 401 maps to unauthorized even though this URL is
  // not built through the common request path.
  EXPECT_EQ(test::wlErrorOf([&] { client.searchCovers("T1", "x"); }), WLError::unauthorized());
  // The token string itself is marked as rejected, so other code can ask about it later.
  EXPECT_TRUE(WLAuthSignal::isRejected(token));
}

// No address or an empty one gives nothing. Absolute http and https addresses are kept as they
// are. Anything else is taken as relative to the base with its /api/v1 removed, and a leading
// "/app/" is dropped, so "/app/covers/a.jpg" becomes .../wendlow/covers/a.jpg. "/app" alone is
// kept as the path "app", and other text with a colon, unless it starts like an http address, is
// treated as a path.
TEST(AccountMediaEndpoints, ResolveAssetURL) {
  WLClient client(*Url::parse("https://example.test/wendlow/api/v1"), std::nullopt);
  struct Case {
    std::optional<std::string> address;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"https://cdn.example.org/a.jpg?w=2", "https://cdn.example.org/a.jpg?w=2"},
      {"http://cdn.example.org/a.jpg", "http://cdn.example.org/a.jpg"},
      {"/app/covers/a.jpg", "https://example.test/wendlow/covers/a.jpg"},
      {"covers/a.jpg", "https://example.test/wendlow/covers/a.jpg"},
      {"/covers/a.jpg", "https://example.test/wendlow/covers/a.jpg"},
      {"/app", "https://example.test/wendlow/app"},
      // Relative addresses never leave the product's host.
      {"//evil.example/a.jpg", "https://example.test/wendlow//evil.example/a.jpg"},
      {"@evil.example/a.jpg", "https://example.test/wendlow/@evil.example/a.jpg"},
      {"covers/a b\\c.jpg", "https://example.test/wendlow/covers/a%20b%5Cc.jpg"},
      // Only absolute http(s) addresses.
      {"httpx://cdn.example.org/a.jpg", std::nullopt},
      {"http:/a.jpg", std::nullopt},
      {"javascript:alert(1)", "https://example.test/wendlow/javascript:alert(1)"},
  };
  for (const auto& c : cases) {
    auto url = client.resolveAssetURL(c.address);
    EXPECT_EQ(url ? std::optional<std::string>(url->text()) : std::nullopt, c.url) << c.address.value_or("<none>");
  }
  // With a base of /api/v1/ right under the host, relative assets resolve at the host root, and
  // the /app prefix is still dropped.
  WLClient rootBase(*Url::parse("https://example.test/api/v1/"), std::nullopt);
  EXPECT_EQ(rootBase.resolveAssetURL("/app/x.jpg")->text(), "https://example.test/x.jpg");
}

// A picture with bytes that must pass unchanged: NUL, CR LF, a dash run and high bytes.
const std::string kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\r\n--\r\n\x00\xFF\xD9", 19);

// Each upload body must be exactly one part named file, with a per-endpoint filename and
// image/jpeg type, holding the bytes unchanged, and then the closing boundary.
TEST(AccountMediaEndpoints, UploadsAreOneMultipartPartByteForByte) {
  // A parsing server would take the form apart; this one keeps the bytes as sent.
  test::RawCaptureServer server;
  const Url base = *Url::parse(server.origin() + "/wendlow/api/v1");
  WLClient client(base, std::string(test::kToken));

  // The reply is set before each upload. The third upload, an empty file, is answered with the
  // reply set before the second one.
  server.reply(200, R"({"ok":true,"id":"c9","src":"/app/c9.jpg"})");
  EXPECT_EQ(client.uploadCover("T1", kJpeg).id, "c9");
  server.reply(200, R"({"ok":true,"photoUrl":"/app/p.jpg"})");
  EXPECT_EQ(client.uploadTravelerPhoto("ann", kJpeg), "/app/p.jpg");
  EXPECT_EQ(client.uploadTravelerPhoto("ann", ""), "/app/p.jpg");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const char* lines[] = {"POST /wendlow/api/v1/trip/T1/cover/upload HTTP/1.1",
                         "POST /wendlow/api/v1/me/travelers/ann/photo HTTP/1.1",
                         "POST /wendlow/api/v1/me/travelers/ann/photo HTTP/1.1"};
  const char* fileNames[] = {"cover.jpg", "portrait.jpg", "portrait.jpg"};
  const std::string contents[] = {kJpeg, kJpeg, ""};
  std::vector<std::string> boundaries;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& r = requests[i];
    SCOPED_TRACE(fileNames[i]);
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), lines[i]);
    std::string type = r.header("Content-Type").value_or("");
    std::smatch m;
    // The boundary is "wl-" and then an upper-case hex UUID shape. The checks after the loop
    // require a fresh one for each request.
    ASSERT_TRUE(std::regex_match(type, m,
                                 std::regex("multipart/form-data; boundary=(wl-[0-9A-F]{8}-[0-9A-F]{4}-"
                                            "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})")))
        << type;
    const std::string boundary = m[1];
    boundaries.push_back(boundary);
    const std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                                 fileNames[i] + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + contents[i] + "\r\n--" +
                                 boundary + "--\r\n";
    EXPECT_EQ(r.body, expected);
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + test::kToken);
    // Uploads carry no X-Reader-Day header.
    EXPECT_FALSE(r.header("X-Reader-Day"));
  }
  EXPECT_NE(boundaries[0], boundaries[1]);
  EXPECT_NE(boundaries[1], boundaries[2]);

  // With no token, the Authorization header is left out. An empty token still sends "Bearer " with
  // nothing after it, so nullopt and "" behave differently.
  WLClient anonymous(base, std::nullopt);
  anonymous.uploadTravelerPhoto("ann", kJpeg);
  EXPECT_FALSE(server.requests().back().header("Authorization"));
  WLClient emptyToken(base, std::string());
  emptyToken.uploadTravelerPhoto("ann", kJpeg);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer ");
}

// One reply is given to both uploads. On a 2xx status the body is read loosely: non-JSON, a
// missing ok or a wrongly typed ok gives ok true, a present ok:false is kept, and a missing or
// null photoUrl gives "". On an error status, the JSON error text is used when present; otherwise
// each endpoint has its own fallback message, with the status attached.
TEST(AccountMediaEndpoints, UploadReplies) {
  test::FakeServer server;
  WLClient client(server.apiBase(), std::string("upload-token"));
  const std::string coverPath = kBase + "trip/T1/cover/upload";
  const std::string photoPath = kBase + "me/travelers/ann/photo";
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<CoverSetResult> cover;  // expected cover result, or nothing for an error
    std::optional<std::string> photo;     // expected photo result, or nothing for an error
    std::optional<WLError> coverError;
    std::optional<WLError> photoError;
  };
  const Case cases[] = {
      {"201 not JSON", 201, "<html>", CoverSetResult{true, std::nullopt, std::nullopt}, "", {}, {}},
      {"200 ok only", 200, R"({"ok":true})", CoverSetResult{true, std::nullopt, std::nullopt}, "", {}, {}},
      {"200 photoUrl null",
       200,
       R"({"ok":true,"photoUrl":null,"id":"i"})",
       CoverSetResult{true, "i", std::nullopt},
       "",
       {},
       {}},
      {"200 ok false",
       200,
       R"({"ok":false,"photoUrl":"p"})",
       CoverSetResult{false, std::nullopt, std::nullopt},
       "p",
       {},
       {}},
      {"200 a wrongly typed key",
       200,
       R"({"ok":"yes","photoUrl":"p"})",
       CoverSetResult{true, std::nullopt, std::nullopt},
       "",
       {},
       {}},
      {"500 with an error text",
       500,
       R"({"error":"Too big"})",
       {},
       {},
       WLError::server("Too big", 500),
       WLError::server("Too big", 500)},
      {"500 not JSON",
       500,
       "oops",
       {},
       {},
       WLError::server("Cover upload failed.", 500),
       WLError::server("Photo upload failed.", 500)},
      {"413 JSON without error",
       413,
       R"({"message":"x"})",
       {},
       {},
       WLError::server("Cover upload failed.", 413),
       WLError::server("Photo upload failed.", 413)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both routes are replaced on every pass, so each case sees only its own reply.
    server.route("POST", coverPath, Reply::text(c.body, c.status, "application/json"));
    server.route("POST", photoPath, Reply::text(c.body, c.status, "application/json"));
    if (c.cover) {
      EXPECT_EQ(client.uploadCover("T1", kJpeg), *c.cover);
      EXPECT_EQ(client.uploadTravelerPhoto("ann", kJpeg), *c.photo);
    } else {
      EXPECT_EQ(test::wlErrorOf([&] { client.uploadCover("T1", kJpeg); }), *c.coverError);
      EXPECT_EQ(test::wlErrorOf([&] { client.uploadTravelerPhoto("ann", kJpeg); }), *c.photoError);
    }
  }
}

// The token of a 401 is marked as rejected. A client with no token still gets unauthorized.
TEST(AccountMediaEndpoints, UploadUnauthorizedRecordsTheToken) {
  test::FakeServer server;
  server.route("POST", kBase + "trip/T1/cover/upload", Reply::error(401, "nope"));
  server.route("POST", kBase + "me/travelers/ann/photo", Reply::error(401, "nope"));
  const std::string token = "upload-401-token";
  WLClient client(server.apiBase(), token);
  EXPECT_EQ(test::wlErrorOf([&] { client.uploadCover("T1", kJpeg); }), WLError::unauthorized());
  EXPECT_TRUE(WLAuthSignal::isRejected(token));
  WLClient anonymous(server.apiBase(), std::nullopt);
  EXPECT_EQ(test::wlErrorOf([&] { anonymous.uploadTravelerPhoto("ann", kJpeg); }), WLError::unauthorized())
      << "a 401 is unauthorized also without a token";
  // A token that was never sent is not marked, which shows that isRejected does not answer true
  // for everything.
  EXPECT_FALSE(WLAuthSignal::isRejected("upload-401-other"));
}

}  // namespace
}  // namespace wendlow
