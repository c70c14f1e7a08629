// The one-pass decoding engine against the document path on the files the app writes for itself and
// on replies with fields that fall back to each other (JsonEngineCheck.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonEngineCheck.h"
#include "WendlowKit/Calendar/GoogleCalendarAccount.h"
#include "WendlowKit/Glance/TripActivityRecords.h"
#include "WendlowKit/Glance/UpNext.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/SearchResults.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/ShareMemory.h"

namespace wendlow {

// Search results are only read: their parts stand for them.
template <>
struct enginecheck::Encoded<SearchResults> {
  // Only these five parts are encoded and compared; the trips list in the reply is not among them.
  static std::string of(const SearchResults& value) {
    return encodeJson(value.upcoming) + encodeJson(value.past) + encodeJson(value.people) + encodeJson(value.screens) +
           encodeJson(value.counts);
  }
};

namespace {

using enginecheck::same;
using enginecheck::sameOverMutants;

// Files the app writes for itself (instants as seconds since 2001 read by a reader of their own)
// and replies whose fields fall back to each other or are normalised after decoding.
TEST(JsonEngine, FileAndReplyRecordsMatchTheDocumentPath) {
  // A full glance moment with facts, flight details, a boarding object and an alert without "at".
  // It is spliced into the glance text below.
  const std::string moment =
      R"({"id":"m","tripUuid":"u","tripName":"n","kind":"flight","title":"T","sub":"s","start":800000100,)"
      R"("end":800003700.5,"startLocal":"09:00","endLocal":"10:00","dayISO":"2026-05-10","tz":"Z","location":"L",)"
      R"("confirmation":"C","facts":[{"label":"Gate","value":"A1"}],"flight":{"airline":"UA","number":"1",)"
      R"("origin":"EWR","dest":"OPO","depTerminal":"B"},"alert":{"badge":"b","line":"l","tone":"urgent"},)"
      R"("leaveBy":800000000,"obj":"o","seq":2,"boarding":{"at":800000050,"published":true,"final":800000080},)"
      R"("entryChecks":true})";
  // A stride of 1 mutates every value of the glance, including each field of the spliced moment.
  sameOverMutants<Glance>(R"({"generatedAt":800000000,"account":"a","trips":[{"uuid":"u","name":"n",)"
                          R"("start":"2026-05-10","end":"2026-05-12","location":"L","travelers":["x"]}],"moments":[)" +
                              moment + R"(],"countTo":"boarding"})",
                          1);
  // The second moment has no end or tz and a negative start, so both paths must agree on absent
  // optionals and on instants before 2001.
  sameOverMutants<UpNextSnapshot>(
      R"({"generatedAt":800000000.5,"hourFormat":"24","moments":[{"id":"m1","tripUuid":"T","tripName":"N",)"
      R"("kind":"flight","title":"t","place":"p","startLocal":"09:00","start":800000100,"end":800003700.25,)"
      R"("dayISO":"2026-05-10","tz":"Europe/Lisbon"},{"id":"m2","tripUuid":"T","tripName":"N","kind":"meal",)"
      R"("title":"t","place":"p","startLocal":"","start":-5,"dayISO":"2026-05-10"}]})",
      1);
  // The alert here carries "at", and start, board and final are written in exponent form.
  sameOverMutants<TripActivityState>(
      R"({"v":2,"trip":"Porto","tripUuid":"u","moments":[{"id":"m","obj":"o","seq":1,"kind":"flight","title":"t",)"
      R"("sub":"s","start":1.7e9,"end":1.7e9,"leave":0,"startLocal":"9:00","endLocal":"","tz":"Z","gate":"A",)"
      R"("term":"1","seat":"2A","conf":"C","place":"P","alert":{"badge":"b","line":"l","tone":"t","at":5},)"
      R"("board":1.7e9,"boardPublished":true,"final":1.7e9,"timesAt":0,"entryChecks":true}],"updated":1.7e9,)"
      R"("countTo":"departure"})",
      1);
  // A map keyed by share ids, with fractional and negative instants.
  sameOverMutants<ShareMemory::Map>(
      R"({"a#1":{"includedConfirmation":true,"at":800000000.5},"b#2":{"includedConfirmation":false,"at":-5}})", 1);
  // Only the unmutated text is compared: an instant of 7.5e9 seconds, far past any date in the
  // other files.
  same<ShareMemory::Map>(R"({"a#1":{"includedConfirmation":true,"at":7.5e9}})");
  // hour 30 is out of range, and "weekly" stands as given; both paths must treat them alike.
  sameOverMutants<DailySummaryPrefs>(
      R"({"enabled":true,"hour":30,"when":"weekly","weather":false,"plans":true,"travel":false,"stay":true})", 1);
  // The list mixes a full entry, an empty id, a numeric label and a bare number, so both paths
  // must drop or keep the same entries.
  sameOverMutants<WLDestinationsResponse>(
      R"({"version":3,"deck":{"totalSlots":5,"fixedSlots":1,"choosableSlots":4},"destinations":[{"id":"trips",)"
      R"("label":"Trips","longLabel":"All trips","href":"/t","group":"g","blurb":"b","sfSymbol":"",)"
      R"("deckEligible":true,"needs":"x"},{"id":""},{"id":"d","label":7},3]})",
      1);
  // The deck holds an empty string between real ids.
  sameOverMutants<WLDeckPref>(R"({"surface":"mac","deck":["a","","b"],"chosen":true,"choosableSlots":3})", 1);
  sameOverMutants<SearchResults>(
      R"({"trips":[{"name":"T","href":"/app/trip/1"}],"upcoming":[{"name":"U","href":"/x","when":"w","mine":true}],)"
      R"("past":[],"people":[{"name":"P","href":"/travelers/p"}],"screens":[{"name":"S","href":"/settings"}],)"
      R"("counts":{"upcoming":1,"past":0,"people":1,"screens":1,"trips":1}})",
      1);
  // driveMin is written as a decimal while the other minutes are integers.
  sameOverMutants<LeaveByPrefs>(R"({"loungeMin":30,"driveMin":20.0,"cushionMin":90})", 1);
  // The second export has only a scope, so every other field must fall back the same way on both
  // paths.
  sameOverMutants<std::vector<GoogleCalendarExport>>(
      R"([{"scope":"trip:abc","status":"stopped","kind":"feed","label":"L"},{"scope":"trip:abc"}])", 1);
}

}  // namespace
}  // namespace wendlow
