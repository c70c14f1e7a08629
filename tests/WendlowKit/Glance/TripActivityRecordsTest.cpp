/*
 * Tests the JSON coding of trip activity records: the moment, its alert, the state, and the
 * registration and plan upload bodies built from a plan. Moments normalise their boarding fields
 * when built and again when encoded, but not when decoded. Decoding turns a defective field into
 * its default, and it throws only when the value being decoded is not an object. The `moment`
 * helper fixes every text field, so each case differs only in kind and boarding data. The last
 * test pins the order in which keys are written.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Glance/TripActivityRecords.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;

// Arguments follow the constructor's order. Only kind, board, boardPublished, final and
// entryChecks vary; `published` and `final` sit next to `board` so a case reads as one boarding
// triple.
TripActivityMoment moment(std::string kind, double board, bool published, double final, bool entryChecks = false) {
  return TripActivityMoment("m1", "O", 2, std::move(kind), "AA 100 JFK→LAX", "American", 100, 200, 50, "6:20 PM",
                            "9:00 PM", "America/New_York", "B7", "4", "12A", "ABC123", "JFK", std::nullopt, board,
                            published, final, entryChecks);
}

TEST(TripActivityRecords, MomentNormalisesOnBuildAndWrite) {
  // With board 0, building the moment clears boardPublished and final, even though published was
  // passed as true with a final of 50.
  auto unboarded = moment("flight", 0, true, 50);
  EXPECT_FALSE(unboarded.boardPublished);
  EXPECT_EQ(unboarded.final, 0);
  // The fields are public, so writing them back skips the constructor's normalising. The encoder
  // must apply the same rule again, as the next assertions show.
  unboarded.boardPublished = true;
  unboarded.final = 50;
  auto written = encodeValue(unboarded).as_object();
  EXPECT_EQ(written.at("boardPublished"), false);
  EXPECT_EQ(written.at("final"), 0.0);
  EXPECT_TRUE(written.at("alert").is_null()) << "an absent alert is written as null";

  struct Case {
    double board, final;
    double written;
  };
  // With board 100, a final of 90 comes before boarding and is written as 0. A final of 100 or 130
  // is kept as given.
  for (Case c : {Case{100, 90, 0}, Case{100, 100, 100}, Case{100, 130, 130}}) {
    EXPECT_EQ(encodeValue(moment("flight", c.board, true, c.final)).as_object().at("final"), c.written)
        << c.board << " " << c.final;
  }

  // entryChecks is written only for a flight and only when true. A rail moment with true, or a
  // flight with false, leaves the key out.
  EXPECT_EQ(encodeValue(moment("flight", 0, false, 0, true)).as_object().at("entryChecks"), true);
  EXPECT_FALSE(encodeValue(moment("rail", 0, false, 0, true)).as_object().contains("entryChecks"));
  EXPECT_FALSE(encodeValue(moment("flight", 0, false, 0, false)).as_object().contains("entryChecks"));
  EXPECT_EQ(decodeJson<TripActivityMoment>(encodeJson(moment("flight", 100, true, 130))),
            moment("flight", 100, true, 130));
}

TEST(TripActivityRecords, MomentDecodingAbsorbsDefects) {
  // seq given as the string "3" and start given as "soon" decode to 0 rather than failing. The
  // alert lacks "at", so it is dropped and the moment survives.
  auto m = decodeJson<TripActivityMoment>(
      R"({"id":"x","seq":"3","start":"soon","boardPublished":false,"final":50,"alert":{"badge":"b","line":"l","tone":"t"}})");
  EXPECT_EQ(m.id, "x");
  EXPECT_EQ(m.seq, 0);
  EXPECT_EQ(m.start, 0);
  EXPECT_EQ(m.final, 0) << "final is read only when boarding is published";
  EXPECT_FALSE(m.alert) << "an alert without \"at\" is dropped";
  // Board 0 with published true is kept as read. Normalising happens only on construction and
  // encoding, so a stored record decodes unchanged.
  auto published = decodeJson<TripActivityMoment>(R"({"board":0,"boardPublished":true,"final":50})");
  EXPECT_TRUE(published.boardPublished) << "decoding applies no other normalising";
  EXPECT_EQ(published.final, 50);
  auto alert = decodeJson<TripActivityMoment>(R"({"alert":{"badge":"b","line":"l","tone":"t","at":1}})");
  ASSERT_TRUE(alert.alert);
  EXPECT_EQ(alert.alert->line, "l");
  // Field defects are absorbed, but a top-level array, number or string throws. An alert decoded
  // on its own is strict too: a string "at" throws.
  for (const char* bad : {"[]", "3", R"("m")"}) EXPECT_THROW(decodeJson<TripActivityMoment>(bad), DecodeError) << bad;
  EXPECT_THROW(decodeJson<TripActivityAlert>(R"({"badge":"b","line":"l","tone":"t","at":"1"})"), DecodeError);
}

TEST(TripActivityRecords, StateCodingAndInit) {
  std::vector<TripActivityMoment> six(6, moment("flight", 0, false, 0));
  // Six moments are cut to maxMoments. "Departure" is not an exact match for "departure", so
  // countTo falls back to "boarding".
  TripActivityState built("Rome", "T1", six, 1000, "Departure");
  EXPECT_EQ(built.moments.size(), TripActivityState::maxMoments);
  EXPECT_EQ(built.countTo, "boarding");
  EXPECT_EQ(TripActivityState("R", "T", {}, 0, "departure").countTo, "departure");

  auto empty = decodeJson<TripActivityState>("{}");
  EXPECT_EQ(empty.v, 2);
  EXPECT_EQ(empty.trip, "");
  EXPECT_TRUE(empty.moments.empty());
  EXPECT_EQ(empty.countTo, "boarding");

  json::value sixJson = encodeValue(six);
  // The stored v of 9 reads back as 2. "departing" is not a known countTo, so it becomes
  // "boarding". updated is kept, and decoding does not cut the list.
  json::object withSix{{"v", 9}, {"moments", sixJson}, {"countTo", "departing"}, {"updated", 5}};
  auto decoded = decodeValue<TripActivityState>(withSix);
  EXPECT_EQ(decoded.v, 2);
  EXPECT_EQ(decoded.moments.size(), 6u) << "decoding does not cut the list";
  EXPECT_EQ(decoded.countTo, "boarding");
  EXPECT_EQ(decoded.updated, 5);

  // The list is taken whole or not at all: one non-object element empties it, while the other
  // fields still decode.
  auto mixed = decodeJson<TripActivityState>(R"({"trip":"Rome","moments":[{"id":"a"},3]})");
  EXPECT_TRUE(mixed.moments.empty()) << "one element that is not an object empties the list";
  EXPECT_EQ(mixed.trip, "Rome");
  EXPECT_THROW(decodeJson<TripActivityState>("[]"), DecodeError);

  // v is always written as 2, whatever the field holds, so the round trip compares equal to a
  // freshly built state.
  built.v = 5;
  EXPECT_EQ(encodeValue(built).as_object().at("v"), 2);
  EXPECT_EQ(decodeJson<TripActivityState>(encodeJson(built)), TripActivityState("Rome", "T1", six, 1000, "boarding"));
}

TEST(TripActivityRecords, BodiesFromAPlan) {
  const Instant epoch{};
  TripActivityState planState("Rome", "T1", {moment("flight", 0, false, 0)}, 10, "boarding");
  TripActivityState other("Rome", "T1", {}, 20, "departure");
  // The instants are 10.4 s and 10.5 s after Instant{} and 10.5 s before it. The bodies write them
  // as 10.0, 11.0 and -11.0, so half-seconds round away from zero. Boundaries are written in the
  // given order, not sorted.
  TripActivityPlan plan{"P1",
                        "T1",
                        "Rome",
                        epoch + 10400ms,
                        epoch + 10500ms,
                        epoch - 10500ms,
                        planState,
                        {epoch + 10500ms, epoch + 10400ms}};

  // The registration's content is the separate state argument (updated 20, countTo departure), not
  // the plan's state; tripUuid still comes from the plan.
  TripActivityRegistration reg("A1", "push", "sandbox", plan, other);
  EXPECT_EQ(encodeValue(reg),
            parseJson(R"({"activityId":"A1","pushToken":"push","env":"sandbox","tripUuid":"T1",)"
                      R"("content":{"v":2,"trip":"Rome","tripUuid":"T1","moments":[],"updated":20.0,)"
                      R"("countTo":"departure"},"boundaries":[11.0,10.0],"staleAt":-11.0,"endAt":11.0})"));

  // The upload sends the plan's own state as content, and carries tripUuid and tripName as
  // attributes.
  TripActivityPlanUpload upload(plan);
  json::value sent = encodeValue(upload);
  EXPECT_EQ(sent.at("planId"), "P1");
  EXPECT_EQ(sent.at("startAt"), 10.0);
  EXPECT_EQ(sent.at("attributes"), parseJson(R"({"tripUuid":"T1","tripName":"Rome"})"));
  EXPECT_EQ(sent.at("content"), encodeValue(planState));
  EXPECT_EQ(sent.at("staleAt"), -11.0);

  // Equality and hashing both cover the boundaries list: dropping one boundary makes the copies
  // differ.
  TripActivityPlan same = plan;
  EXPECT_EQ(same, plan);
  EXPECT_EQ(hashOf(same), hashOf(plan));
  same.boundaries.pop_back();
  EXPECT_FALSE(same == plan);
}

// Collects the keys in the object's iteration order, which for json::object is insertion order,
// that is, the order the encoder wrote them.
std::vector<std::string> keysOf(const json::value& v) {
  std::vector<std::string> keys;
  for (const auto& kv : v.as_object()) keys.emplace_back(kv.key());
  return keys;
}

TEST(TripActivityRecords, KeysAreWrittenInDeclarationOrder) {
  // A published flight with entryChecks and an alert writes all 23 keys, so the expected list
  // covers every optional key.
  TripActivityMoment m = moment("flight", 100, true, 130, true);
  m.alert = TripActivityAlert{"b", "l", "t", 0};
  EXPECT_EQ(
      keysOf(encodeValue(m)),
      (std::vector<std::string>{
          "id",       "obj",     "seq",        "kind", "title", "sub",  "start", "end",   "leave", "startLocal",
          "endLocal", "tz",      "gate",       "term", "seat",  "conf", "place", "alert", "board", "boardPublished",
          "final",    "timesAt", "entryChecks"}));
  EXPECT_EQ(keysOf(encodeValue(*m.alert)), (std::vector<std::string>{"badge", "line", "tone", "at"}));
  TripActivityState state("Rome", "T1", {m}, 10, "boarding");
  EXPECT_EQ(keysOf(encodeValue(state)),
            (std::vector<std::string>{"v", "trip", "tripUuid", "moments", "updated", "countTo"}));
  const Instant epoch{};
  TripActivityPlan plan{"P", "T1", "Rome", epoch, epoch, epoch, state, {}};
  // tripUuid is written before content, even though it comes from the plan and content comes from
  // the separate state.
  EXPECT_EQ(keysOf(encodeValue(TripActivityRegistration("A", "p", "e", plan, state))),
            (std::vector<std::string>{"activityId", "pushToken", "env", "tripUuid", "content", "boundaries", "staleAt",
                                      "endAt"}));
  EXPECT_EQ(keysOf(encodeValue(TripActivityPlanUpload(plan))),
            (std::vector<std::string>{"planId", "startAt", "attributes", "content", "boundaries", "staleAt", "endAt"}));
}

}  // namespace
}  // namespace wendlow
