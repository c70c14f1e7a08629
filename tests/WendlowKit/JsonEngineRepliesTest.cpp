// The one-pass decoding engine against the document path on the captured replies, the sample
// account and the launch snapshot, and on mutations of them (JsonEngineCheck.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonEngineCheck.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Settings/ViewPrefs.h"
#include "support/Fixtures.h"
#include "support/SampleAccount.h"

namespace wendlow {
namespace {

using enginecheck::same;
using enginecheck::sameOverMutants;

// Each captured reply is checked unmutated, then with every n-th value mutated, where n is the
// second argument.
TEST(JsonEngine, CapturedRepliesMatchTheDocumentPathUnderMutation) {
  sameOverMutants<TripsResponse>(test::fixture("me-trips.json"), 3);
  sameOverMutants<Trip>(test::fixture("me-trip.json"), 2);
  sameOverMutants<TodayResponse>(test::fixture("me-today.json"), 2);
  sameOverMutants<Me>(test::fixture("me.json"), 1);
  sameOverMutants<WorkspaceResponse>(test::fixture("me-workspace.json"), 2);
  sameOverMutants<ViewPrefs>(test::fixture("me-view-prefs.json"), 1);
  sameOverMutants<TodayHubFeed>(test::fixture("today-hub.json"), 1);
  sameOverMutants<WLTodoBadge>(test::fixture("todo-badge.json"), 1);
  sameOverMutants<AuthSession>(test::fixture("auth-session.json"), 1);
}

// A generated account of 12 trips with 6 items each gives larger texts than the captured replies.
TEST(JsonEngine, SampleAccountAndSnapshotMatchTheDocumentPath) {
  testing::SampleAccountOptions options;
  options.trips = 12;
  options.itemsPerTrip = 6;
  const auto account = testing::makeSampleAccount(options);
  sameOverMutants<TripsResponse>(account.tripsText, 7);
  sameOverMutants<Me>(account.meText, 1);
  sameOverMutants<WorkspaceResponse>(account.workspaceText, 3);
  sameOverMutants<TodayResponse>(account.todayText, 3);
  // Every third trip text is checked, each at stride 5.
  for (std::size_t i = 0; i < account.tripTexts.size(); i += 3) sameOverMutants<Trip>(account.tripTexts[i], 5);

  // Builds a launch snapshot from the decoded sample parts, with details for the first two trips,
  // each stamped with the snapshot's savedAt.
  LaunchSnapshot s;
  s.account = "acct";
  s.savedAt = instantFromEpochSeconds(1'800'000'000);
  s.trips = decodeJson<TripsResponse>(account.tripsText);
  s.me = decodeJson<Me>(account.meText);
  s.today = decodeJson<TodayResponse>(account.todayText);
  s.viewPrefs = decodeJson<ViewPrefs>(test::fixture("me-view-prefs.json"));
  s.hub = decodeJson<TodayHubFeed>(test::fixture("today-hub.json"));
  s.details.emplace();
  s.detailsSavedAt.emplace();
  for (std::size_t i = 0; i < 2; ++i) {
    Trip trip = decodeJson<Trip>(account.tripTexts[i]);
    (*s.detailsSavedAt)[trip.uuid] = s.savedAt;
    (*s.details)[trip.uuid] = std::move(trip);
  }
  const std::string snapshot = encodeJson(s);
  // The encoded snapshot is itself checked on both paths, at stride 11.
  sameOverMutants<LaunchSnapshot>(snapshot, 11);

  // The launch's two halves read the same file by the same rules.
  auto head = LaunchSnapshot::decodeWithoutDetails(snapshot);
  auto details = LaunchSnapshot::decodeDetails(snapshot);
  ASSERT_TRUE(head && details);
  EXPECT_FALSE(head->details);
  // Joining the details half to the head half and encoding gives back the full snapshot text, so
  // the two halves together lose nothing.
  head->details = std::move(details->details);
  head->detailsSavedAt = std::move(details->detailsSavedAt);
  EXPECT_EQ(encodeJson(*head), snapshot);
  // The details entry is an empty object rather than a trip: the head still decodes, but the
  // details half fails.
  const std::string brokenDetails =
      R"({"account":"a","savedAt":"2027-01-15T08:00:00Z","todoBadge":0,"details":{"x":{}}})";
  EXPECT_TRUE(LaunchSnapshot::decodeWithoutDetails(brokenDetails)) << "details are not decoded for the first frame";
  EXPECT_FALSE(LaunchSnapshot::decodeDetails(brokenDetails));
  // A details value that is not valid JSON makes the head decode fail as well.
  EXPECT_FALSE(LaunchSnapshot::decodeWithoutDetails(
      R"({"account":"a","savedAt":"2027-01-15T08:00:00Z","todoBadge":0,"details":{"x":[}})"))
      << "but their text must still be JSON";
}

}  // namespace
}  // namespace wendlow
