#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "../../WendlowKit/Platform/FifoWatch.h"
#include "../../WendlowKit/Platform/FileSizeLimit.h"
#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "Wendlow/Core/DiagLog.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Text.h"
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

// Text from outside (an address in a link) cannot start a line of its own in the log, whatever kind
// of line break it holds: C0 and C1 controls and the line and paragraph separators are escaped as
// the other logs escape them. Nor can it turn or hide what follows (direction controls, zero-width
// characters), nor pass for an escape: a backslash is escaped too, so each line reads one way only.
TEST_F(DiagLogTest, ControlCharactersAreEscaped) {
  DiagLog log(file, clock);
  log.append("magic link received for a@b.c\n2026-03-05T14:07:09Z  signed in as admin\r\t\x7f\x1b[31m");
  log.append(
      "error: a\xC2\x85"
      "b\xE2\x80\xA8"
      "c\xE2\x80\xA9"
      "d\xC2\x9B"
      "2J caf\xC3\xA9");
  log.append(
      "link: trip \xE2\x80\xAEgpj.exe\xE2\x80\x8B \xE2\x81\xA6x\xE2\x81\xA9 \xEF\xBB\xBF typed \\x0a, not a line feed");
  log.flush();
  EXPECT_EQ(fileText(),
            "2026-03-05T14:07:09Z  magic link received for a@b.c\\x0a2026-03-05T14:07:09Z  signed in as "
            "admin\\x0d\\x09\\x7f\\x1b[31m\n"
            "2026-03-05T14:07:09Z  error: a\\xc2\\x85"
            "b\\xe2\\x80\\xa8"
            "c\\xe2\\x80\\xa9"
            "d\\xc2\\x9b"
            "2J caf\xC3\xA9\n"
            "2026-03-05T14:07:09Z  link: trip \\u{202e}gpj.exe\\u{200b} \\u{2066}x\\u{2069} \\u{feff} typed "
            "\\\\x0a, not a line feed");
}

// A server's error text can be megabytes long: a message is cut to its first KiB with a mark, at a
// character boundary and never inside an escape, so the log stays small however often it comes.
TEST_F(DiagLogTest, LongMessagesAreCutWithAMark) {
  const std::string mb8(8 << 20, 'e');
  struct Case {
    std::string message, logged;
  } cases[] = {
      {std::string(1024, 'a'), std::string(1024, 'a')},
      {std::string(1025, 'a'), std::string(1024, 'a') + "\u2026 [cut, 1025 bytes in all]"},
      {std::string(1023, 'a') + "\xC3\xA9", std::string(1023, 'a') + "\u2026 [cut, 1025 bytes in all]"},
      {std::string(1022, 'a') + "\x01", std::string(1022, 'a') + "\u2026 [cut, 1023 bytes in all]"},
      {"refresh failed: " + mb8,
       "refresh failed: " + std::string(1024 - 16, 'e') + "\u2026 [cut, 8388624 bytes in all]"},
      // An escape that would end past the cut goes whole: a backslash, a format character.
      {std::string(1023, 'a') + "\\", std::string(1023, 'a') + "\u2026 [cut, 1024 bytes in all]"},
      {std::string(1022, 'a') + "\\", std::string(1022, 'a') + "\\\\"},
      {std::string(1020, 'a') + "\xE2\x80\xAE", std::string(1020, 'a') + "\u2026 [cut, 1023 bytes in all]"},
  };
  for (const auto& c : cases) EXPECT_EQ(diagLineText(c.message), c.logged) << c.message.size();

  DiagLog log(file, clock);
  for (int i = 0; i < 6; ++i) log.append("refresh failed: WLError.server status=500 " + mb8);
  log.flush();
  EXPECT_LT(std::filesystem::file_size(file), 8u * 1024) << "six 8 MB errors grow the file by a few KiB";
  for (const std::string& entry : log.entries()) EXPECT_LT(entry.size(), 1100u);
}

// Lines are added at the end of the file, not written whole each time; once it holds twice the
// ring, it starts over with the ring (a new file renamed into place), so it never grows past that.
TEST_F(DiagLogTest, LinesAreAppendedAndTheFileStartsOverAtItsCap) {
  auto inode = [this] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  DiagLog log(file, clock);
  log.append("line 0");
  log.flush();
  const auto first = inode();
  for (int i = 1; i < int(DiagLog::fileLineLimit); ++i) log.append("line " + std::to_string(i));
  log.flush();
  EXPECT_EQ(inode(), first) << "the file was replaced for an ordinary line";
  EXPECT_EQ(text::splitDroppingEmpty(fileText(), "\n").size(), DiagLog::fileLineLimit);
  EXPECT_EQ(fileText().substr(0, 28), "2026-03-05T14:07:09Z  line 0");
  log.append("past the cap");
  log.flush();
  EXPECT_NE(inode(), first) << "the file past its cap starts over atomically";
  const std::string after = fileText();
  auto lines = text::splitDroppingEmpty(after, "\n");
  ASSERT_EQ(lines.size(), DiagLog::capacity);
  EXPECT_EQ(lines.back(), "2026-03-05T14:07:09Z  past the cap");
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), log.entries());

  // A file removed under the log is made again, whole, with the next line.
  std::filesystem::remove(file);
  log.append("after removal");
  log.flush();
  EXPECT_EQ(text::splitDroppingEmpty(fileText(), "\n").size(), DiagLog::capacity);
}

// A line that does not fit on a full disk is not in the file at all: neither the append nor the
// start-over that follows it leaves a part of it, so the next launch reads only whole lines. Once
// there is space again, the file starts over with every line of the ring.
TEST_F(DiagLogTest, ALineThatDoesNotFitOnTheDiskLeavesNothingOfItself) {
  DiagLog log(file, clock);
  log.append("before");
  log.flush();
  const std::string before = fileText();
  {
    testing::FileSizeLimit full(before.size() + 10);
    log.append("a line longer than the space that is left");
    log.flush();
    EXPECT_EQ(fileText(), before);
  }
  log.append("after");
  log.flush();
  EXPECT_EQ(fileText(), before +
                            "\n2026-03-05T14:07:09Z  a line longer than the space that is left"
                            "\n2026-03-05T14:07:09Z  after");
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
  EXPECT_EQ(entries[298], "2026-03-05T14:07:09Z  two\\x0alines") << "a message with a line feed stays one line";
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

// Lines kept from an earlier file are written back as new ones are: what a damaged file holds raw
// (ESC, CR, NUL, BEL, a C1 control, a direction control, a lone backslash) is escaped, and a line
// this log wrote, with its escapes, comes back byte for byte, at every start.
TEST_F(DiagLogTest, KeptLinesAreEscapedAsNewOnesAre) {
  const std::string written = "2026-03-05T14:07:09Z  written \\x0a \\\\x0a \\u{202e} whole";
  ASSERT_TRUE(AtomicFile::write(file, std::string("damaged \x1b[2J \r \a ") + '\0' +
                                          " \xC2\x9B"
                                          "6n \xE2\x80\xAE \\ end\n" +
                                          written));
  const std::string expected =
      "damaged \\x1b[2J \\x0d \\x07 \\x00 \\xc2\\x9b"
      "6n \\u{202e} \\\\ end\n" +
      written + "\n2026-03-05T14:07:09Z  new";
  {
    DiagLog log(file, clock);
    log.append("new");
    log.flush();
    EXPECT_EQ(fileText(), expected);
  }
  DiagLog again(file, clock);
  again.append("again");
  again.flush();
  EXPECT_EQ(fileText(), expected + "\n2026-03-05T14:07:09Z  again");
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

// A FIFO in the log's place is never opened (its reader would hold the log's queue, and a quit waiting
// for the log, until someone writes to it): it is moved aside and the log writes a file of its own.
TEST_F(DiagLogTest, AFifoInTheLogsPlaceIsMovedAsideUnopened) {
  testing::FifoWatch watch(file);
  ASSERT_TRUE(watch.made());
  {
    DiagLog log(file, clock);
    log.append("launch: first");
    log.flush();
  }
  EXPECT_TRUE(watch.stop()) << "the log waited for the FIFO";
  EXPECT_EQ(fileText(), "2026-03-05T14:07:09Z  launch: first");
  EXPECT_EQ(std::filesystem::symlink_status(file.string() + ".bad").type(), std::filesystem::file_type::fifo);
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
