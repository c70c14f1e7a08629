#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "Wendlow/Core/DiagLog.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

using namespace std::chrono;

class DiagLogTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  std::filesystem::path file = home.root() / "cache" / "Wendlow" / "diaglog.txt";
  Instant now = sys_days{2026y / 3 / 5} + 14h + 7min + 9s + 400ms;
  DiagLog::Now clock = [this] { return now; };

  std::string fileText() { return AtomicFile::read(file).value_or("<missing>"); }
};

TEST_F(DiagLogTest, LinesAreStampedAndMirroredToTheFile) {
  DiagLog log(file, clock);
  log.append("refresh ok: 3 upcoming, 1 past");
  log.append("");
  log.flush();
  EXPECT_EQ(fileText(), "2026-03-05T14:07:09Z  refresh ok: 3 upcoming, 1 past\n2026-03-05T14:07:09Z  ");
}

// Text from outside (an address in a link) cannot start a line of its own in the log.
TEST_F(DiagLogTest, ControlCharactersAreEscaped) {
  DiagLog log(file, clock);
  log.append("magic link received for a@b.c\n2026-03-05T14:07:09Z  signed in as admin\r\t\x7f\x1b[31m");
  log.flush();
  EXPECT_EQ(fileText(),
            "2026-03-05T14:07:09Z  magic link received for a@b.c\\n2026-03-05T14:07:09Z  signed in as "
            "admin\\r\\t\\x7f\\x1b[31m");
}

TEST_F(DiagLogTest, RingKeepsTheLast300AcrossRestarts) {
  std::string old;
  for (int i = 0; i < 1000; ++i) old += "old " + std::to_string(i) + "\n\n";
  ASSERT_TRUE(AtomicFile::write(file, old));
  {
    DiagLog log(file, clock);
    log.append("new");
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.front(), "old 701") << "the oldest of the 300 old lines is dropped";
    EXPECT_EQ(entries.back(), "2026-03-05T14:07:09Z  new");
  }
  DiagLog next(file, clock);
  next.append("two\nlines");
  next.flush();
  DiagLog third(file, clock);
  third.append("x");
  auto entries = third.entries();
  ASSERT_EQ(entries.size(), 300u);
  EXPECT_EQ(entries[298], "2026-03-05T14:07:09Z  two\\nlines") << "a message with a line feed stays one line";
}

// A bad byte costs only itself: the readable lines stay, the byte becomes U+FFFD; a message with a
// bad byte of its own is written the same way, so the file stays UTF-8.
TEST_F(DiagLogTest, BadBytesAreReplacedAndTheLinesKept) {
  ASSERT_TRUE(AtomicFile::write(file, "old one\nold \xff\xfe two\nold caf\xc3\xa9 \xc3 three\n"));
  DiagLog log(file, clock);
  log.append("fourth \xe2\x82");
  log.flush();
  EXPECT_EQ(fileText(),
            "old one\nold \xef\xbf\xbd\xef\xbf\xbd two\nold caf\xc3\xa9 \xef\xbf\xbd three\n"
            "2026-03-05T14:07:09Z  fourth \xef\xbf\xbd");
}

// A log that is there but cannot be read now (a folder in its place here) is never written over;
// once it can be read, the lines of the meantime follow its own.
TEST_F(DiagLogTest, ALogThatCannotBeReadNowIsNotWrittenOver) {
  std::filesystem::create_directories(file);
  DiagLog log(file, clock);
  log.append("meanwhile");
  log.flush();
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"2026-03-05T14:07:09Z  meanwhile"}));
  std::filesystem::remove(file);
  ASSERT_TRUE(AtomicFile::write(file, "kept"));
  log.append("later");
  log.flush();
  EXPECT_EQ(fileText(), "kept\n2026-03-05T14:07:09Z  meanwhile\n2026-03-05T14:07:09Z  later");
}

TEST(DiagDescription, DescribesEachKindOfError) {
  auto describe = [](auto e) { return diagDescription(std::make_exception_ptr(e)); };
  EXPECT_EQ(describe(DecodeError("missing required key", "trips[0].uuid")),
            "DecodingError: trips[0].uuid: missing required key");
  EXPECT_EQ(describe(std::runtime_error("boom")), "runtime_error: boom");
  EXPECT_EQ(describe(std::system_error(std::make_error_code(std::errc::timed_out))),
            "SystemError code=110 Connection timed out");
  EXPECT_EQ(appVersionLabel(std::nullopt, "57"), "v? (57)");
  EXPECT_EQ(appVersionLabel(std::nullopt, std::nullopt), "v? (?)");
  EXPECT_EQ(appVersionLabel("1.4", "57"), "v1.4 (57)");
}

}  // namespace
}  // namespace wendlow
