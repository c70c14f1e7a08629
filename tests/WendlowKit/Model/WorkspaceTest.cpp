/*
 * Tests the workspace records: which of them support equality and hashing, how a WorkspaceResponse
 * of principal racks and trip heads is decoded and written back, and how strictly each nested
 * field is checked. A bad field anywhere fails the whole reply, and the failure path names it. It
 * also checks how a rack picks its upcoming trips, how a BoardSegment builds its identity string,
 * and how a PrincipalBoard decodes.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"
#include "WendlowKit/Model/Workspace.h"

namespace wendlow {
namespace {

// The response and board wrappers support neither == nor hashing, while the rack, trip head, trip
// and segment support both, which the == and hashOf checks below rely on.
static_assert(!std::equality_comparable<WorkspaceResponse> && !HashableRecord<WorkspaceResponse>);
static_assert(!std::equality_comparable<PrincipalBoard> && !HashableRecord<PrincipalBoard>);
static_assert(std::equality_comparable<PrincipalRack> && HashableRecord<PrincipalRack>);
static_assert(std::equality_comparable<BoardTripHead> && HashableRecord<BoardTripHead>);
static_assert(std::equality_comparable<BoardTrip> && HashableRecord<BoardTrip>);
static_assert(std::equality_comparable<BoardSegment> && HashableRecord<BoardSegment>);

// A complete trip head, used both as a next trip and as an upcoming entry.
constexpr const char* kHead =
    R"({"id":"t1","name":"Lisbon","destination":"Portugal","status":"booked","start":"2026-05-01",)"
    R"("end":"2026-05-06","travelers":["Ann","Bo"]})";

// The second principal has pending written as 1.0, a null nextTrip, no upcoming list and an
// unknown key, which decoding must ignore.
std::string workspaceJson() {
  return std::string(R"({"pending":3,"principals":[)") +
         R"({"slug":"ann","name":"Ann Lee","forwardAddr":"ann@in.example","trips":2,"warnings":1,"pending":2,)" +
         R"("nextTrip":)" + kHead + R"(,"upcoming":[)" + kHead +
         R"(,{"id":"t2","name":"Oslo","destination":"Norway","status":"idea","start":"","end":"","travelers":[]}]},)" +
         R"({"slug":"bo","name":"Bo","forwardAddr":"bo@in.example","trips":0,"warnings":0,"pending":1.0,)" +
         R"("nextTrip":null,"unknown":{"x":1}}]})";
}

using testing::decodeFailurePath;

TEST(WorkspaceResponse, DecodesAndRoundTripsFieldByField) {
  const auto ws = decodeJson<WorkspaceResponse>(workspaceJson());
  EXPECT_EQ(ws.pending, 3);
  ASSERT_EQ(ws.principals.size(), 2u);
  const PrincipalRack& ann = ws.principals[0];
  EXPECT_EQ(ann.id(), "ann");
  EXPECT_EQ(ann.trips, 2);
  ASSERT_TRUE(ann.nextTrip);
  EXPECT_EQ(ann.nextTrip->travelers, (std::vector<std::string>{"Ann", "Bo"}));
  ASSERT_TRUE(ann.upcoming);
  EXPECT_EQ(ann.upcoming->at(1).name, "Oslo");
  const PrincipalRack& bo = ws.principals[1];
  // 1.0 is accepted as the integer 1, while 1.5 and 1e300 are rejected for pending in
  // BrokenRepliesFailWhole.
  EXPECT_EQ(bo.pending, 1) << "an integral double reads as an integer";
  EXPECT_FALSE(bo.nextTrip);
  EXPECT_FALSE(bo.upcoming);

  const std::string written = encodeJson(ws);
  const json::value tree = parseJson(written);
  const json::object& boOut = tree.at("principals").at(1).as_object();
  EXPECT_FALSE(boOut.contains("nextTrip")) << "absent optionals are left out, never written as null";
  EXPECT_FALSE(boOut.contains("upcoming"));
  // An empty travelers array is still written as [], unlike an absent optional.
  EXPECT_TRUE(tree.at("principals").at(0).at("upcoming").at(1).at("travelers").as_array().empty());

  const auto back = decodeJson<WorkspaceResponse>(written);
  EXPECT_EQ(back.pending, ws.pending);
  ASSERT_EQ(back.principals.size(), ws.principals.size());
  for (std::size_t i = 0; i < ws.principals.size(); ++i) {
    const PrincipalRack& a = ws.principals[i];
    const PrincipalRack& b = back.principals[i];
    EXPECT_EQ(a, b) << i;
    // Equal racks must hash equally, or the two could not be used together as keys.
    EXPECT_EQ(hashOf(a), hashOf(b)) << i;
    // Field by field as well, so a field left out of the equality would still be caught here.
    EXPECT_EQ(a.slug, b.slug);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.forwardAddr, b.forwardAddr);
    EXPECT_EQ(a.trips, b.trips);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.pending, b.pending);
    EXPECT_EQ(a.nextTrip, b.nextTrip);
    EXPECT_EQ(a.upcoming, b.upcoming);
  }
  EXPECT_EQ(encodeJson(back), written) << "a second round writes the same bytes";
}

TEST(WorkspaceResponse, BrokenRepliesFailWhole) {
  struct Case {
    std::string json;
    const char* path;
  };
  const std::string rack = R"({"slug":"s","name":"n","forwardAddr":"f","trips":0,"warnings":0,"pending":0)";
  // The failure path shows that pending is checked even when principals is valid, that null, an
  // object or a non-integral or out-of-range number is not accepted in place of an array or
  // integer, and that errors deep in a rack, its next trip, or a traveler list are reported with
  // their full index path.
  const Case cases[] = {
      {R"({"principals":[]})", "pending"},
      {R"({"principals":null,"pending":0})", "principals"},
      {R"({"principals":{},"pending":0})", "principals"},
      {R"({"principals":[],"pending":"3"})", "pending"},
      {R"({"principals":[],"pending":1.5})", "pending"},
      {R"({"principals":[],"pending":1e300})", "pending"},
      {R"({"principals":[)" + rack + "}," + rack + R"(,"trips":null}],"pending":0})", "principals[1].trips"},
      {R"({"principals":[)" + rack + R"(,"nextTrip":{"id":"t"}}],"pending":0})", "principals[0].nextTrip.name"},
      {R"({"principals":[)" + rack + R"(,"upcoming":[)" + kHead + R"(,{}]}],"pending":0})",
       "principals[0].upcoming[1].id"},
      {R"({"principals":[)" + rack + R"(,"upcoming":[{"id":"t","name":"n","destination":"d","status":"s",)" +
           R"("start":"a","end":"b","travelers":["x",null]}]}],"pending":0})",
       "principals[0].upcoming[0].travelers[1]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeFailurePath([&] { decodeJson<WorkspaceResponse>(c.json); }), c.path) << c.json;

  // An empty principals list with pending 0 is the smallest valid reply.
  const auto empty = decodeJson<WorkspaceResponse>(R"({"principals":[],"pending":0})");
  EXPECT_TRUE(empty.principals.empty());
  EXPECT_EQ(empty.pending, 0);
}

TEST(PrincipalRack, UpcomingTrips) {
  const auto head = decodeJson<BoardTripHead>(kHead);
  BoardTripHead other = head;
  other.id = "t9";
  PrincipalRack rack;
  // A non-empty upcoming list is returned as it stands. Otherwise the next trip alone is returned
  // if set, and otherwise the result is empty.
  EXPECT_TRUE(rack.upcomingTrips().empty());
  rack.nextTrip = head;
  EXPECT_EQ(rack.upcomingTrips(), std::vector<BoardTripHead>{head});
  rack.upcoming = std::vector<BoardTripHead>{};
  EXPECT_EQ(rack.upcomingTrips(), std::vector<BoardTripHead>{head}) << "an empty list falls back to the next trip";
  rack.upcoming = std::vector<BoardTripHead>{other};
  EXPECT_EQ(rack.upcomingTrips(), std::vector<BoardTripHead>{other}) << "the next trip is never added";
  rack.nextTrip.reset();
  rack.upcoming = std::vector<BoardTripHead>{};
  EXPECT_TRUE(rack.upcomingTrips().empty());
}

TEST(BoardSegment, Identity) {
  BoardSegment s{"flight", "ok",    "TAP",   "Lisbon to New York", "TP 201",
                 "08:15",  "11:00", {"Ann"}, {"ABC123", "DEF456"}};
  // The id joins kind, title, start and the comma-joined confirmations with "|". Status, provider,
  // sub, end and travelers take no part in it.
  EXPECT_EQ(s.id(), "flight|Lisbon to New York|08:15|ABC123,DEF456");
  BoardSegment same = s;
  same.status = "cancelled";
  same.provider = "";
  same.sub = "";
  same.end = "";
  same.travelers = {};
  EXPECT_EQ(same.id(), s.id());
  EXPECT_NE(same, s) << "equality covers every field, not only the identity";
  s.confirmations = {};
  // With no confirmations, the id ends in a bare "|".
  EXPECT_EQ(s.id(), "flight|Lisbon to New York|08:15|");
}

TEST(PrincipalBoard, DecodesStrictlyAndRoundTrips) {
  const std::string segment =
      R"({"kind":"hotel","status":"ok","provider":"P","title":"T","sub":"S","start":"a","end":"b",)"
      R"("travelers":[],"confirmations":["C1"]})";
  // The unknown "extra" key on a trip is ignored rather than failing the board.
  const std::string trip = R"({"id":"t1","name":"N","destination":"D","status":"s","start":"a","end":"b",)"
                           R"("travelers":["Ann"],"extra":true,"segments":[)" +
                           segment + "]}";
  const std::string board = R"({"slug":"ann","name":"Ann","homeMetro":"LIS","generatedAt":"2026-05-01T00:00:00Z",)"
                            R"("warnings":["Passport expires"],"trips":[)" +
                            trip + R"(],"aroundTown":[)" + segment + R"(],"cancelled":[]})";
  const auto b = decodeJson<PrincipalBoard>(board);
  ASSERT_EQ(b.trips.size(), 1u);
  EXPECT_EQ(b.trips[0].segments.at(0).confirmations.at(0), "C1");
  EXPECT_EQ(b.warnings.at(0), "Passport expires");
  EXPECT_TRUE(b.cancelled.empty());
  EXPECT_EQ(parseJson(encodeJson(b)).at("cancelled").as_array().size(), 0u) << "empty arrays are written";
  const auto back = decodeJson<PrincipalBoard>(encodeJson(b));
  EXPECT_EQ(back.trips, b.trips);
  EXPECT_EQ(back.aroundTown, b.aroundTown);

  const std::string noTravelers =
      R"({"id":"t1","name":"N","destination":"D","status":"s","start":"a","end":"b","segments":[]})";
  // A BoardTrip without travelers fails, because travelers has no default here.
  EXPECT_EQ(decodeFailurePath([&] { decodeJson<BoardTrip>(noTravelers); }), "travelers");
  std::string badBoard = board;
  // 14 is the length of "cancelled":[], so only that empty array is replaced by one holding a bad
  // segment.
  badBoard.replace(badBoard.find(R"("cancelled":[])"), 14, R"("cancelled":[{"kind":"x"}])");
  EXPECT_EQ(decodeFailurePath([&] { decodeJson<PrincipalBoard>(badBoard); }), "cancelled[0].status");
  // With only slug given, name is the first missing field reported.
  EXPECT_EQ(decodeFailurePath([&] { decodeJson<PrincipalBoard>(R"({"slug":"a"})"); }), "name");
}

}  // namespace
}  // namespace wendlow
