/*
 * Checks that every JSON reply in the fixture folder decodes with the record type mapped to its
 * file name, and that the record encodes the same way twice. The folder and the map must match
 * both ways. Asking for a fixture that is not there raises an error that names the file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/Dreams.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Settings/ViewPrefs.h"
#include "support/Fixtures.h"

namespace wendlow {
namespace {

/// Decodes a reply and encodes it again; a second pass must give the same text.
template <class T>
std::string roundTrip(const std::string& text) {
  // Decoding drops fields the record does not keep and encoding sets its own order, so one pass
  // gives a normalized text.
  return encodeJson(decodeJson<T>(text));
}

template <class T>
std::function<void(const std::string&)> check() {
  // The second pass is compared with the first rather than with the raw fixture, which may hold
  // fields or orders the record does not keep.
  return [](const std::string& text) {
    const std::string once = roundTrip<T>(text);
    EXPECT_EQ(roundTrip<T>(once), once);
  };
}

// Every captured reply decodes with the record of its endpoint.
TEST(Fixtures, EveryCapturedReplyDecodesAsItsRecord) {
  const std::map<std::string, std::function<void(const std::string&)>> records = {
      {"me.json", check<Me>()},
      {"me-trips.json", check<TripsResponse>()},
      {"me-trip.json", check<Trip>()},
      {"me-today.json", check<TodayResponse>()},
      {"me-workspace.json", check<WorkspaceResponse>()},
      {"me-view-prefs.json", check<ViewPrefs>()},
      {"today-hub.json", check<TodayHubFeed>()},
      {"todo-badge.json", check<WLTodoBadge>()},
      {"dreams.json", check<DreamsResponse>()},
      {"auth-session.json", check<AuthSession>()},
      {"auth-sso-providers.json", check<SsoProviders>()},
      {"ok.json", check<OkReply>()},
  };
  // Directory order is unspecified; the set sorts the names so files are checked in a fixed order.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::fixtureFolder()))
    files.insert(entry.path().filename().string());
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    auto record = records.find(name);
    // ASSERT stops the test at the first file with no record.
    ASSERT_NE(record, records.end()) << "a fixture without a record to decode it";
    EXPECT_NO_THROW(record->second(test::fixture(name)));
  }
  // Every file has already matched a record, so equal sizes mean every record also has its file.
  EXPECT_EQ(files.size(), records.size()) << "a listed fixture is missing";
}

TEST(Fixtures, AMissingFixtureNamesItsFile) {
  try {
    test::fixture("no-such-reply.json");
    // Reached only if fixture returns instead of throwing.
    FAIL();
  } catch (const std::runtime_error& e) {
    // The error text must contain the requested file name.
    EXPECT_NE(std::string(e.what()).find("no-such-reply.json"), std::string::npos);
  }
}

}  // namespace
}  // namespace wendlow
