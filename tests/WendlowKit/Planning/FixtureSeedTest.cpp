/*
 * Checks FixtureSeed: parsing fixture dates in the accepted forms to UTC instants, decoding them
 * as FixtureDate fields with a descriptive error, and choosing which fixtures.json file to read. A
 * Documents copy is read only when the sources allow it and the file is there. Otherwise the
 * installed resources copy is used, and when neither is available the result is nullopt.
 * currentSources builds the sources from the environment's development switch and the user's
 * Documents folder.
 */
#include "WendlowKit/Planning/FixtureSeed.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../Platform/ScratchFolders.h"

namespace wendlow {
namespace {

using namespace std::chrono;

// Builds a UTC instant from civil fields; the dereference expects the fields to name a real time.
Instant utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *TimeZone::utc().instant(CivilTime{{y, mo, d}, h, mi, s});
}

TEST(FixtureSeed, ParsesTheFiveForms) {
  struct Case {
    const char* text;
    std::optional<Instant> expected;
  };
  // Forms without an offset are read as UTC and an offset is subtracted, so 09:30:15 at +02:00 is
  // 07:30:15 UTC and 09:30:15.5 at -01:30 is 11:00:15.5 UTC. Rejected are an impossible day, hour
  // 24, Z without seconds, a dot without digits, an offset without colon, a space separator,
  // unpadded fields, leading space and empty text.
  const Case cases[] = {
      {"2024-05-01", utc(2024, 5, 1)},
      {"2024-05-01T09:30", utc(2024, 5, 1, 9, 30)},
      {"2024-05-01T09:30:15", utc(2024, 5, 1, 9, 30, 15)},
      {"2024-05-01T09:30:15Z", utc(2024, 5, 1, 9, 30, 15)},
      {"2024-05-01T09:30:15.250Z", utc(2024, 5, 1, 9, 30, 15) + 250ms},
      {"2024-05-01T09:30:15+02:00", utc(2024, 5, 1, 7, 30, 15)},
      {"2024-05-01T09:30:15.5-01:30", utc(2024, 5, 1, 11, 0, 15) + 500ms},
      {"01/05/2024", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-05-01T24:00", std::nullopt},
      {"2024-05-01T09:30Z", std::nullopt},
      {"2024-05-01T09:30:15.Z", std::nullopt},
      {"2024-05-01T09:30:15+0200", std::nullopt},
      {"2024-05-01 09:30", std::nullopt},
      {"2024-5-1", std::nullopt},
      {" 2024-05-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FixtureSeed::parseDate(c.text), c.expected) << c.text;
}

// A minimal record with one required FixtureDate field, so dates are checked through the field
// decoder.
struct Trip {
  FixtureDate start;
  static constexpr auto wire = fields(req(&Trip::start, "start"));
};

TEST(FixtureSeed, DateDecodingNamesTheTextAndTheAcceptedForms) {
  EXPECT_EQ(decodeJson<Trip>(R"({"start":"2024-05-01T09:30"})").start.value, utc(2024, 5, 1, 9, 30));
  // Text that matches no accepted form fails at the field's path with a reason that quotes the
  // text and lists the forms.
  try {
    decodeJson<Trip>(R"({"start":"01/05/2024"})");
    FAIL() << "decoded";
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.path(), "start");
    EXPECT_EQ(e.reason(),
              "Unrecognized fixture date '01/05/2024'. Supported: yyyy-MM-dd, yyyy-MM-dd'T'HH:mm, "
              "yyyy-MM-dd'T'HH:mm:ss, and full ISO8601.");
  }
  // A non-string value fails as a plain type mismatch, not with the unrecognized-date message.
  try {
    decodeJson<Trip>(R"({"start":20240501})");
    FAIL() << "decoded";
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.reason().find("Unrecognized"), std::string::npos) << "a number is a type mismatch: " << e.reason();
  }
  // Encoding keeps the milliseconds, so the instant survives the round trip.
  const Trip back = decodeJson<Trip>(encodeJson(Trip{{utc(2024, 5, 1, 9, 30, 15) + 250ms}}));
  EXPECT_EQ(back.start.value, utc(2024, 5, 1, 9, 30, 15) + 250ms);
  EXPECT_EQ(FixtureSeed::load<Trip>("trips"), std::nullopt);
}

TEST(FixtureSeed, DocumentsFileOnlyWhenTheDevelopmentSwitchAllowsIt) {
  testing::ScratchFolders scratch;
  const std::filesystem::path documents = scratch.root() / "Documents";
  const std::filesystem::path resources = scratch.root() / "share" / "Wendlow";
  auto write = [](const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "fixtures.json") << "{}";
  };

  // Sources name the Documents folder, the installed resources folder and whether Documents may be
  // read.
  FixtureSeed::Sources sources{documents, resources, false};
  EXPECT_EQ(FixtureSeed::fixtureURL(sources), std::nullopt) << "neither file exists";
  write(documents);
  EXPECT_EQ(FixtureSeed::fixtureURL(sources), std::nullopt) << "without the switch the Documents file is not read";
  sources.documentsAllowed = true;
  EXPECT_EQ(FixtureSeed::fixtureURL(sources), documents / "fixtures.json");
  write(resources);
  // When both files exist and Documents is allowed, the Documents file is chosen.
  EXPECT_EQ(FixtureSeed::fixtureURL(sources), documents / "fixtures.json") << "the Documents file wins";
  sources.documentsAllowed = false;
  EXPECT_EQ(FixtureSeed::fixtureURL(sources), resources / "fixtures.json") << "by default the installed data";
  // With documents pointing at a folder that does not exist, the resources file is chosen even
  // though Documents is allowed.
  std::filesystem::create_directories(documents / "fixtures.json.d");
  sources.documents = documents / "missing";
  sources.documentsAllowed = true;
  EXPECT_EQ(FixtureSeed::fixtureURL(sources), resources / "fixtures.json");

  // The switch as this build reads it from the environment, and the Documents folder of the user dirs.
  scratch.unset(std::string(FixtureSeed::developmentSwitch));
  // Without the variable Documents is not allowed; the value 1 allows it only outside release
  // builds, and yes does not allow it.
  EXPECT_FALSE(FixtureSeed::currentSources().documentsAllowed);
  scratch.set(std::string(FixtureSeed::developmentSwitch), "1");
  EXPECT_EQ(FixtureSeed::currentSources().documentsAllowed, !FixtureSeed::releaseBuild);
  scratch.set(std::string(FixtureSeed::developmentSwitch), "yes");
  EXPECT_FALSE(FixtureSeed::currentSources().documentsAllowed);
  // The Documents folder defaults to Documents under the scratch root; an XDG_DOCUMENTS_DIR line
  // in config/user-dirs.dirs overrides it, with $HOME resolving to the scratch root.
  EXPECT_EQ(FixtureSeed::currentSources().documents, scratch.root() / "Documents");
  std::filesystem::create_directories(scratch.root() / "config");
  std::ofstream(scratch.root() / "config" / "user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(FixtureSeed::currentSources().documents, scratch.root() / "Papers");
}

}  // namespace
}  // namespace wendlow
