/*
 * Checks the circle and invite records through the shared JSON layer. The static asserts fix which
 * records compare and hash; CircleStatus is decoded, re-encoded and decoded again, with its
 * isPublic member carried under the JSON key "public". Broken replies are traced to the failing
 * path with decodeFailurePath, and the invite replies, WLScope::label and
 * InviteCandidate::firstName are checked against small tables.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Model/Circle.h"
#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

static_assert(!std::equality_comparable<CircleStatus> && !HashableRecord<CircleStatus>);
static_assert(!std::equality_comparable<InviteCandidates> && !HashableRecord<InviteCandidates>);
static_assert(!std::equality_comparable<InviteSent> && !HashableRecord<InviteSent>);
static_assert(std::equality_comparable<CircleConnection> && HashableRecord<CircleConnection>);
static_assert(std::equality_comparable<InboundShare> && HashableRecord<InboundShare>);
static_assert(std::equality_comparable<InviteCandidate> && HashableRecord<InviteCandidate>);

// A connection with every required key and no invitedAt; the createdAt pair is cut from it below
// to show that key is required.
constexpr const char* kConnection =
    R"({"id":"c1","email":"bo@example","permission":"view","status":"active","scope":["my_trips"],)"
    R"("createdAt":"2026-01-01"})";

using testing::decodeFailurePath;

TEST(CircleStatus, DecodesAndWritesThePublicFlagUnderItsKey) {
  const auto c = decodeJson<CircleStatus>(std::string(R"({"connections":[)") + kConnection +
                                          R"(],"inbound":[{"id":"i1","email":"cy@example","scope":[]}],)"
                                          R"("public":true,"shared":[{"account":"a","sharedBy":"Cy","trips":[]}]})");
  ASSERT_EQ(c.connections.size(), 1u);
  EXPECT_FALSE(c.connections[0].invitedAt);
  EXPECT_TRUE(c.isPublic);
  ASSERT_TRUE(c.shared);
  EXPECT_EQ(c.shared->at(0).sharedBy, "Cy");

  const json::value written = encodeValue(c);
  std::vector<std::string> keys;
  for (const auto& kv : written.as_object()) keys.emplace_back(kv.key());
  // Keys are written in declaration order with shared before public, and the flag goes out as
  // "public", never as "isPublic".
  EXPECT_EQ(keys, (std::vector<std::string>{"connections", "inbound", "shared", "public"}));
  // CircleStatus has no ==, so the round trip compares each member on its own.
  const auto back = decodeJson<CircleStatus>(json::serialize(written));
  EXPECT_EQ(back.connections, c.connections);
  EXPECT_EQ(back.inbound, c.inbound);
  EXPECT_EQ(back.isPublic, c.isPublic);
  EXPECT_EQ(back.shared, c.shared);

  // A null shared reads as absent and is then left out of the output, while the empty arrays are
  // still written.
  const auto bare = decodeJson<CircleStatus>(R"({"connections":[],"inbound":[],"public":false,"shared":null})");
  EXPECT_FALSE(bare.shared);
  const json::value bareOut = encodeValue(bare);
  EXPECT_FALSE(bareOut.as_object().contains("shared"));
  EXPECT_FALSE(bareOut.as_object().contains("isPublic"));
  EXPECT_TRUE(bareOut.at("connections").as_array().empty());
  EXPECT_TRUE(bareOut.at("inbound").as_array().empty());
  // An empty shared array, unlike null, stays present with no entries.
  const auto emptyShared = decodeJson<CircleStatus>(R"({"connections":[],"inbound":[],"public":false,"shared":[]})");
  ASSERT_TRUE(emptyShared.shared);
  EXPECT_TRUE(emptyShared.shared->empty());
}

TEST(CircleStatus, BrokenRepliesFailWhole) {
  struct Case {
    std::string json;
    const char* path;
  };
  // public must be a JSON Boolean under its wire key: missing, null, a string, or only an
  // "isPublic" key all fail at "public"; a non-array shared fails at "shared".
  const Case cases[] = {
      {R"({"connections":[],"inbound":[]})", "public"},
      {R"({"connections":[],"inbound":[],"public":null})", "public"},
      {R"({"connections":[],"inbound":[],"isPublic":true})", "public"},
      {R"({"connections":[],"inbound":[],"public":"true"})", "public"},
      {R"({"inbound":[],"public":true})", "connections"},
      {std::string(R"({"connections":[)") + kConnection + R"(,{"id":"c2"}],"inbound":[],"public":true})",
       "connections[1].email"},
      {R"({"connections":[],"inbound":[{"id":"i","email":"e"}],"public":true})", "inbound[0].scope"},
      {R"({"connections":[],"inbound":[],"public":true,"shared":[{"account":"a","sharedBy":"b","trips":[{}]}]})",
       "shared[0].trips[0].uuid"},
      {R"({"connections":[],"inbound":[],"public":true,"shared":{}})", "shared"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeFailurePath([&] { decodeJson<CircleStatus>(c.json); }), c.path) << c.json;

  std::string noCreated = kConnection;
  // Removes the createdAt pair together with its leading comma, so the rest stays valid JSON and
  // only the missing key can fail.
  noCreated.replace(noCreated.find(R"(,"createdAt")"), std::string(R"(,"createdAt":"2026-01-01")").size(), "");
  EXPECT_EQ(decodeFailurePath([&] { decodeJson<CircleConnection>(noCreated); }), "createdAt");
}

TEST(Invites, CandidatesAndSentReplies) {
  const auto list = decodeJson<InviteCandidates>(
      R"({"candidates":[{"slug":"ann","name":"Ann Lee","email":"ann@x","emails":["ann@x","a@y"],"initial":"A",)"
      R"("state":"none","phone":null}]})");
  ASSERT_EQ(list.candidates.size(), 1u);
  const InviteCandidate& ann = list.candidates[0];
  // id() is the slug; a null phone and a missing circleId both read as absent.
  EXPECT_EQ(ann.id(), "ann");
  EXPECT_FALSE(ann.phone);
  EXPECT_FALSE(ann.circleId);
  EXPECT_EQ(decodeJson<InviteCandidate>(encodeJson(ann)), ann);
  EXPECT_EQ(decodeFailurePath([] { decodeJson<InviteCandidates>(R"({"candidates":[{"slug":"a","name":"A"}]})"); }),
            "candidates[0].email");

  // InviteSent needs only ok; every other key is optional and stays absent here for both values of
  // ok.
  for (bool ok : {true, false}) {
    const auto sent = decodeJson<InviteSent>(ok ? R"({"ok":true})" : R"({"ok":false})");
    EXPECT_EQ(sent.ok, ok);
    EXPECT_FALSE(sent.emailed);
    EXPECT_FALSE(sent.text);
    EXPECT_FALSE(sent.landingUrl);
    EXPECT_FALSE(sent.phone);
  }
  EXPECT_EQ(decodeFailurePath([] { decodeJson<InviteSent>(R"({"emailed":true})"); }), "ok");
  const auto full =
      decodeJson<InviteSent>(R"({"ok":true,"emailed":false,"text":"Join","landingUrl":"https://l","phone":"+1"})");
  EXPECT_EQ(full.emailed, false);
  EXPECT_EQ(full.landingUrl, "https://l");
}

TEST(WLScope, Label) {
  struct Case {
    std::vector<std::string> keys;
    const char* label;
  };
  // Unknown keys, including a capitalised "All", are ignored, and an empty or all-unknown list
  // falls back to the traveler label; "all" anywhere gives "Everything"; duplicates collapse, and
  // the traveler part comes first whatever the input order.
  const Case cases[] = {
      {{}, "Trips they're on"},
      {{"unknown", "All"}, "Trips they're on"},
      {{"my_trips"}, "My trips"},
      {{"traveler_auto"}, "Trips they're on"},
      {{"my_trips", "traveler_auto"}, "Trips they're on + My trips"},
      {{"traveler_auto", "my_trips", "my_trips"}, "Trips they're on + My trips"},
      {{"my_trips", "all"}, "Everything"},
      {{"all"}, "Everything"},
  };
  for (const auto& c : cases) EXPECT_EQ(WLScope::label(c.keys), c.label) << ::testing::PrintToString(c.keys);
}

TEST(InviteCandidate, FirstName) {
  struct Case {
    const char* name;
    const char* first;
  };
  // Only spaces separate words: leading spaces are skipped, a tab does not split, a blank name
  // comes back unchanged, and non-ASCII bytes stay part of the word.
  const Case cases[] = {
      {"Ann Lee", "Ann"},
      {"  Ann   Lee ", "Ann"},
      {"Ann", "Ann"},
      {"", ""},
      {"   ", "   "},
      {"Ann\tLee", "Ann\tLee"},
      {"\xC3\x89lise Roy", "\xC3\x89lise"},
  };
  for (const auto& c : cases) {
    InviteCandidate candidate;
    candidate.name = c.name;
    EXPECT_EQ(candidate.firstName(), c.first) << '"' << c.name << '"';
  }
}

}  // namespace
}  // namespace wendlow
