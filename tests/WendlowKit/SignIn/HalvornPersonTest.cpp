/*
 * Checks HalvornPerson, which reads a person id from the claims part of a sign-in token, combines
 * a hub verdict with a local one, and fetches or parses a list of verified email addresses. Token
 * shapes, claim sizes and JSON-reading rules are driven from tables of cases. The HTTP cases run
 * against a FakeServer with a FakeAccountServer installed on it, and they count requests to show
 * when the account server is asked and when it is not. The last test feeds raw reply bytes
 * straight to the parsing overload of verifiedAddresses.
 */
#include <gtest/gtest.h>

#include "WendlowKit/SignIn/HalvornPerson.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using HalvornPerson::Verdict;
using test::claimsToken;

// runSelfTests returns one text per failed built-in check, and each is reported as its own
// failure, so a red run names every broken check rather than only how many there were.
TEST(HalvornPerson, BuiltInChecksAllPass) {
  auto failures = HalvornPerson::runSelfTests();
  for (const auto& f : failures) ADD_FAILURE() << f;
  EXPECT_TRUE(failures.empty());
}

TEST(HalvornPerson, TokenShapesAndSizes) {
  const std::string good = "cid_Person01";
  struct Case {
    const char* what;
    std::string token;
    std::optional<std::string> id;
  };
  // Each case maps a token to the id personId must return, or to nullopt. The id comes from the
  // "cid" claim, and the claims may stand before a signature part or behind a header part. The id
  // must be a string of 8 to 128 characters with no dot.
  for (const Case& c : std::initializer_list<Case>{
           {"two parts", claimsToken({{"cid", good}}), good},
           {"three parts", "eyJhbGciOiJub25lIn0." + claimsToken({{"cid", good}}), good},
           {"one part", claimsToken({{"cid", good}}).substr(0, claimsToken({{"cid", good}}).find('.')), std::nullopt},
           {"four parts", "a." + claimsToken({{"cid", good}}) + ".x", std::nullopt},
           {"empty claims part", ".TESTSIG", std::nullopt},
           {"claims not base64", "!!!!.TESTSIG", std::nullopt},
           {"claims not an object", claimsToken({}).replace(0, 2, "WzFd"), std::nullopt},
           {"7 characters", claimsToken({{"cid", "abcdefg"}}), std::nullopt},
           {"8 characters", claimsToken({{"cid", "abcdefgh"}}), "abcdefgh"},
           {"128 characters", claimsToken({{"cid", std::string(128, 'a')}}), std::string(128, 'a')},
           {"129 characters", claimsToken({{"cid", std::string(129, 'a')}}), std::nullopt},
           {"a dot inside", claimsToken({{"cid", "abcd.efgh"}}), std::nullopt},
           {"a number", claimsToken({{"cid", 12345678}}), std::nullopt},
       })
    EXPECT_EQ(HalvornPerson::personId(c.token), c.id) << c.what;

  // The size cap: 8192 bytes are read, 8193 are not. A header part fills up to the exact size.
  std::string token;
  // Grows a filler claim until the token reaches 8180 bytes. Claims are base64 text, so every 3
  // more filler bytes add about 4 characters, and the first size at or past 8180 leaves only a few
  // bytes for the header part. 7000 is only a loop bound, well above what is needed.
  for (std::size_t n = 0; n < 7000; ++n) {
    token = claimsToken({{"cid", good}, {"p", std::string(n, 'x')}});
    if (token.size() >= 8180) break;
  }
  // The header part takes whatever room is left. For a token of 8183 bytes it is 8 'h' characters
  // plus the dot, and 8 + 1 + 8183 = 8192. The claims are still read from the part after the
  // header, so the header's content does not matter.
  std::string atCap = std::string(8192 - token.size() - 1, 'h') + "." + token;
  ASSERT_EQ(atCap.size(), 8192u);
  EXPECT_EQ(HalvornPerson::personId(atCap), good);
  // One more byte brings the same token to 8193, over the cap, so no id comes back even though the
  // claims are unchanged.
  EXPECT_FALSE(HalvornPerson::personId("h" + atCap));
}

// Claims are read by the coding layer's rules: nesting deeper than a plain parser's default (32)
// does not cost the person id, and numbers are read as written.
TEST(HalvornPerson, ClaimsAreReadAsTheCodingLayerReadsJson) {
  const std::string good = "cid_Person01";
  // Builds depth nested empty JSON arrays (depth 2 gives "[[]]"), which pushes the parser's
  // nesting depth without adding any content.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    const char* what;
    std::string claims;
    std::optional<std::string> id;
  } cases[] = {
      {"flat", R"({"cid":"cid_Person01"})", good},
      {"a claim 40 levels deep", R"({"cid":"cid_Person01","x":)" + nested(40) + "}", good},
      {"a claim 900 levels deep", R"({"x":)" + nested(900) + R"(,"cid":"cid_Person01"})", good},
      {"deeper than any document may be", R"({"cid":"cid_Person01","x":)" + nested(1100) + "}", std::nullopt},
      {"a number with a fraction", R"({"cid":"cid_Person01","exp":1000.0})", good},
      {"not UTF-8", "{\"cid\":\"cid_Person01\",\"n\":\"\xc3\"}", std::nullopt},
  };
  // Each claims text is wrapped into a token exactly as written, so the parse sees these bytes,
  // including the cut UTF-8 sequence in the last case. The 900-level case puts cid after the deep
  // value, so the parser has to get through the whole nesting before it finds the id.
  for (const Case& c : cases) EXPECT_EQ(HalvornPerson::personId(test::claimsTokenFromText(c.claims)), c.id) << c.what;
  // claims hands back the parsed claim object, tested here only for presence. The checks below
  // show that the fractional exp survives next to a 40-level nesting as a number equal to 1000.0.
  auto c = HalvornPerson::claims(test::claimsTokenFromText(R"({"exp":1000.0,"x":)" + nested(40) + "}"));
  ASSERT_TRUE(c);
  const boost::json::value* exp = c->if_contains("exp");
  ASSERT_TRUE(exp && exp->is_number());
  EXPECT_EQ(exp->to_number<double>(), 1000.0);
}

// Each row gives the hub's verdict (nullopt when the hub gave none), the local verdict, whether
// the local side is settled, and the wanted result. In the first two rows a 'different' from
// either side wins. The hub's 'same' lifts an unsettled local 'unknown' but not a settled one.
// With nothing known on either side, the result stays empty.
TEST(HalvornPerson, CombiningTheHubWithTheLocalVerdict) {
  struct Case {
    std::optional<Verdict> hub;
    Verdict local;
    bool settled;
    std::optional<Verdict> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {Verdict::different, Verdict::same, true, Verdict::different},
           {Verdict::same, Verdict::different, false, Verdict::different},
           {std::nullopt, Verdict::same, false, Verdict::same},
           {Verdict::same, Verdict::unknown, true, Verdict::unknown},
           {Verdict::same, Verdict::unknown, false, Verdict::same},
           {std::nullopt, Verdict::unknown, false, std::nullopt},
       })
    EXPECT_EQ(HalvornPerson::combine(c.hub, c.local, c.settled), c.want);
}

TEST(HalvornPerson, VerifiedAddressesOverHttp) {
  test::FakeServer server;
  test::FakeAccountServer hub(server);
  hub.update([](test::AccountServerBehaviour& b) { b.verified = {"pat@example.com", "Pat.Travels@example.com"}; });
  const std::string token = claimsToken({{"email", "pat@example.com"}});
  // The origin is given with a trailing slash, yet the request below still goes to /api/account,
  // so joining the path does not double the slash. The list keeps the addresses as the server sent
  // them, with their case and order.
  auto list = HalvornPerson::verifiedAddresses(server.origin() + "/", token);
  EXPECT_EQ(list, (std::vector<std::string>{"pat@example.com", "Pat.Travels@example.com"}));
  auto sent = server.lastRequest();
  EXPECT_EQ(sent.path, "/api/account");
  EXPECT_EQ(sent.query, "slices=emails");
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + token);

  // The request count taken here proves that the first two calls refuse before any network use.
  // The 401 and the closed port then show that a refused answer and a failed connection both give
  // no list.
  std::size_t before = server.requestCount();
  EXPECT_FALSE(HalvornPerson::verifiedAddresses(server.origin(), "")) << "no token";
  EXPECT_FALSE(HalvornPerson::verifiedAddresses("not a url", token)) << "no origin";
  EXPECT_EQ(server.requestCount(), before) << "nothing is sent without a token or an origin";
  EXPECT_FALSE(HalvornPerson::verifiedAddresses(server.origin(), "not-a-hub-token")) << "a 401";
  // Port 1 on the loopback address is taken to have nobody listening, so the connect fails.
  EXPECT_FALSE(HalvornPerson::verifiedAddresses("http://127.0.0.1:1", token)) << "nobody listens";

  // The whole decision asks for the list only when the rest leaves it open.
  const std::string nobody = claimsToken({{"email", "pat@example.com"}});
  before = server.requestCount();
  EXPECT_EQ(HalvornPerson::decide(std::nullopt, "pat.travels@example.com", nobody, "pat@example.com", server.origin(),
                                  std::nullopt),
            Verdict::same);
  EXPECT_EQ(server.requestCount(), before + 1);
  // An address that is not on the fetched list gives 'different'.
  EXPECT_EQ(HalvornPerson::decide(std::nullopt, "someone@example.com", nobody, "pat@example.com", server.origin(),
                                  std::nullopt),
            Verdict::different);
  before = server.requestCount();
  // A 'different' in the last argument settles the answer without fetching the list.
  EXPECT_EQ(HalvornPerson::decide(std::nullopt, "someone@example.com", nobody, "pat@example.com", server.origin(),
                                  Verdict::different),
            Verdict::different);
  // With a remembered id and 'same' as the last argument, the result is 'unknown'. Neither this
  // call nor the one before it makes a request.
  EXPECT_EQ(HalvornPerson::decide("cid_Remember1", "pat@example.com", nobody, "pat@example.com", server.origin(),
                                  Verdict::same),
            Verdict::unknown)
      << "a remembered person id is never overruled by the hub's 'same'";
  EXPECT_EQ(server.requestCount(), before) << "decided without the list";
}

TEST(HalvornPerson, BrokenAddressListsReadAsNone) {
  // Each input here must give no list: empty or cut JSON, a non-object, an emails value that is
  // not an array, a non-object entry, an address without '@', a verified_at that is an array, or
  // bytes that are not UTF-8.
  for (const char* bytes : {"", "[", "[]", "null", R"({"emails":{}})", R"({"emails":[1]})",
                            R"({"emails":[{"email":"no-at-sign","verified_at":"x"}]})",
                            R"({"emails":[{"email":"a@b.c","verified_at":[]}]})", "\xff\xfe"})
    EXPECT_FALSE(HalvornPerson::verifiedAddresses(std::string_view(bytes))) << bytes;
  // An entry is kept only when verified_at shows a verification. The entries with 0, an empty
  // string and -5 are each left out without spoiling the rest, while a positive fraction such as
  // 0.5 counts.
  EXPECT_EQ(HalvornPerson::verifiedAddresses(
                R"({"emails":[{"email":"a@b.c","verified_at":0},{"email":"d@e.f","verified_at":""},)"
                R"({"email":"g@h.i","verified_at":-5},{"email":"j@k.l","verified_at":0.5}]})"),
            std::vector<std::string>{"j@k.l"});
}

}  // namespace
}  // namespace wendlow
