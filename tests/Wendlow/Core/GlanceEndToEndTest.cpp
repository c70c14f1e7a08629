// The glance path from the sample account on the fake server to the files a widget reads and the
// plan the server receives: fetch (on the app's network pool), build, glance store, up-next
// snapshot and store, live-activity plan and upload; then the files are read back from disk.

#include <gtest/gtest.h>

#include <fstream>

#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Glance/GlanceAssembly.h"
#include "WendlowKit/Glance/GlanceStore.h"
#include "WendlowKit/Glance/LiveActivityCalls.h"
#include "WendlowKit/Glance/TripActivityPlanner.h"
#include "WendlowKit/Glance/UpNext.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "support/FakeServer.h"
#include "support/SampleAccount.h"

namespace wendlow {
namespace {

// Opening in binary keeps the bytes as written, and the range constructor reads to end of stream,
// so a file that cannot be opened yields an empty string rather than an error.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GlanceEndToEnd, SampleAccountToWidgetFilesAndPlanUpload) {
  testing::ScratchFolders home;
  // trips[i] is paired with account.tripTexts[i] when the routes are set up, so the test relies on
  // both calls building the trips in the same order from the same options.
  const testing::SampleAccountOptions options{.trips = 60, .itemsPerTrip = 12};
  const testing::SampleAccount account = testing::makeSampleAccount(options);
  const std::vector<Trip> trips = testing::makeSampleTrips(options);

  // "Now" is three hours before the first timed anchor item of the first upcoming trip.
  std::optional<Instant> anchorStart;
  // Trip 40 is taken as the first upcoming trip; items without a start or of a kind the planner
  // does not treat as an anchor are skipped, and the earliest remaining start is kept.
  for (const TripItem& item : trips.at(40).items)
    if (item.startEpoch && TripActivityPlanner::isAnchorKind(item.kind)) {
      const Instant s = instantFromEpochMillis(static_cast<std::int64_t>(*item.startEpoch));
      if (!anchorStart || s < *anchorStart) anchorStart = s;
    }
  ASSERT_TRUE(anchorStart);
  const Instant now = *anchorStart - std::chrono::hours(3);
  const TimeZone zone = TimeZone::named("Europe/Lisbon").value();

  test::FakeServer server;
  const std::string base = "/wendlow/api/v1/";
  server.route("GET", base + "me/trips", test::Reply::json(account.tripsText));
  server.route("GET", base + "me/today", test::Reply::json(account.todayText));
  server.route("GET", base + "me/leaveby-prefs", test::Reply::json(R"({"driveMin":30,"cushionMin":90})"));
  for (std::size_t i = 0; i < trips.size(); ++i)
    server.route("GET", base + "me/trip/" + trips[i].uuid, test::Reply::json(account.tripTexts[i]));
  server.route("GET", base + "me/alerts", test::Reply::json(R"({"alerts":[]})"));
  server.route("POST", base + "me/live-activity/plan", test::Reply::json(R"({"ok":true})"));
  WLClient client(server.apiBase(), std::string("sample-token"));

  // Passing startOnNetworkPool runs the fetch's requests on the app's network pool; each request
  // path it uses must have a route above, or the fake server has no answer for it.
  const Glance fetched = GlanceAssembly::fetch(client, std::string("you@example.com"), now, zone, startOnNetworkPool);
  ASSERT_FALSE(fetched.moments.empty());
  EXPECT_LE(fetched.trips.size(), GlanceAssembly::maxTrips);
  // Only trips 40, 41 and 42 may contribute moments, so earlier trips and those from 43 on must be
  // left out of the glance.
  for (const GlanceMoment& m : fetched.moments)
    EXPECT_TRUE(m.tripUuid == trips[40].uuid || m.tripUuid == trips[41].uuid || m.tripUuid == trips[42].uuid)
        << m.tripUuid;
  // Each flight moment must carry a leave-by.
  for (const GlanceMoment& m : fetched.moments)
    if (m.kind == "flight") {
      EXPECT_TRUE(m.leaveBy);
    }

  // The glance goes through save and load, so the snapshot and plan below are built from what came
  // back, not from the fetched copy.
  const GlanceStore glanceStore{std::string(UpNextStore::appGroup)};
  ASSERT_TRUE(glanceStore.save(fetched));
  const auto loaded = glanceStore.load();
  ASSERT_TRUE(loaded);

  UpNextSnapshot snapshot(*loaded, "24", now, 6);
  ASSERT_FALSE(snapshot.moments.empty());
  const UpNextStore upNextStore{std::optional<std::string>(UpNextStore::appGroup)};
  ASSERT_TRUE(upNextStore.save(snapshot));

  // A defaults store given no name holds no live-activity preference, so the planner runs on its
  // defaults.
  DefaultsStore noPreference(std::nullopt);
  auto plan = TripActivityPlanner::plan(*loaded, now, zone, &noPreference);
  ASSERT_TRUE(plan);
  // The plan upload must be the server's last request, since lastRequest() is checked against it
  // below.
  uploadLiveActivityPlan(client, *plan);

  // The files, as a widget would find them.
  const auto folder = home.root() / "data" / "group.com.halvornstudios.wendlow";
  // The group folder is private to its owner (0700) and each file in it is readable and writable
  // only by its owner (0600).
  EXPECT_EQ(testing::modeOf(folder), 0700u);
  for (const char* name : {"glance.json", "upnext.json"}) EXPECT_EQ(testing::modeOf(folder / name), 0600u) << name;
  const auto fromDisk = Glance::decoded(readAll(folder / "glance.json"));
  ASSERT_TRUE(fromDisk);
  EXPECT_EQ(fromDisk->moments, fetched.moments);
  EXPECT_EQ(fromDisk->trips, fetched.trips);
  EXPECT_EQ(fromDisk->account, "you@example.com");
  // The snapshot file must decode to the same snapshot, both read directly and through the store.
  EXPECT_EQ(UpNextSnapshot::decoded(readAll(folder / "upnext.json")), snapshot);
  EXPECT_EQ(upNextStore.load(), snapshot);

  const auto upload = server.lastRequest();
  EXPECT_EQ(upload.path, base + "me/live-activity/plan");
  const json::value body = parseJson(upload.body);
  EXPECT_EQ(body.at("planId"), plan->planId.c_str());
  EXPECT_EQ(body.at("content"), encodeValue(plan->state));
  // startAt is sent as a JSON number and is compared as a double with the plan's start rounded to
  // epoch seconds.
  EXPECT_EQ(body.at("startAt").to_number<double>(), roundedEpochSeconds(plan->startAt));
  // The encoded activity state must fit within the planner's byte limit for content.
  EXPECT_LE(encodeJson(plan->state).size(), TripActivityPlanner::maxContentBytes);
}

}  // namespace
}  // namespace wendlow
