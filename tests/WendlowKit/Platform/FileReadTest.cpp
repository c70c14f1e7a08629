#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "FailingReadsMount.h"
#include "FifoWatch.h"
#include "ScratchFolders.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

using testing::ScratchFolders;
namespace fs = std::filesystem;
using Status = AtomicFile::ReadStatus;

std::string errorText(int error) { return std::generic_category().message(error); }

TEST(AtomicFile, ReadsTheWholeFileOrSaysWhyNot) {
  ScratchFolders home;
  fs::path root = home.root();
  std::string big(300 * 1024, 'x');
  big[123457] = '\0';  // bytes, not text
  ASSERT_TRUE(AtomicFile::write(root / "big", big));
  ASSERT_TRUE(AtomicFile::write(root / "empty", ""));
  fs::create_directories(root / "folder");
  fs::create_symlink(root / "big", root / "link");

  struct Case {
    fs::path path;
    Status status;
    std::string bytesOrWhy;
  } cases[] = {
      {root / "big", Status::ok, big},
      {root / "link", Status::ok, big},
      {root / "empty", Status::ok, ""},
      {root / "missing", Status::missing, ""},
      {root / "folder", Status::unreadable, errorText(EISDIR)},
      // A regular file whose read answers EIO (the process's memory, read from its unmapped address 0).
      {"/proc/self/mem", Status::unreadable, errorText(EIO)},
  };
  for (const auto& c : cases) {
    auto read = AtomicFile::readFile(c.path);
    EXPECT_EQ(read.status, c.status) << c.path;
    if (c.status == Status::ok) {
      EXPECT_TRUE(read.bytes == c.bytesOrWhy) << c.path << ": " << read.bytes.size() << " bytes";
    } else {
      EXPECT_TRUE(read.bytes.empty()) << c.path;
    }
    if (c.status == Status::unreadable) {
      EXPECT_EQ(read.why, c.bytesOrWhy) << c.path;
    }
  }
  // A file whose size says nothing (as /proc's) is read to its end.
  auto status = AtomicFile::readFile("/proc/self/status");
  EXPECT_EQ(status.status, Status::ok);
  EXPECT_NE(status.bytes.find("\nPid:\t"), std::string::npos);
  // Something that is no file is never opened for reading, nor waited for.
  testing::FifoWatch watch(root / "fifo");
  ASSERT_TRUE(watch.made());
  auto fifo = AtomicFile::readFile(root / "fifo");
  EXPECT_TRUE(watch.stop()) << "the read waited for the FIFO";
  EXPECT_EQ(fifo.status, Status::notAFile);
  EXPECT_EQ(fifo.why, "not a file");
}

// What a read in a process of its own came to: "status|size|why", or how the process ended when
// it did not answer (held past the limit, or ended by a signal such as SIGBUS).
std::string readInAProcessOfItsOwn(const std::function<AtomicFile::ReadResult()>& read) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(out[0]);
    auto result = read();
    std::string line =
        std::to_string(static_cast<int>(result.status)) + "|" + std::to_string(result.bytes.size()) + "|" + result.why;
    ssize_t written = ::write(out[1], line.data(), line.size());
    ::_exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
  }
  ::close(out[1]);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(out[0]);
      return "held for 30 s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string line;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return line;
}

std::string expected(Status status, std::size_t size, const std::string& why) {
  return std::to_string(static_cast<int>(status)) + "|" + std::to_string(size) + "|" + why;
}

// The launch snapshot on a disk whose reads of it fail, and one cut to its first page while it is
// read: each read ends with an error that says why, never held in the kernel nor ended by a signal.
// The folder's other files still read.
TEST(AtomicFile, ADiskThatErrsOrAFileCutWhileReadIsAnErrorNeverAHangOrASignal) {
  ScratchFolders home;
  const fs::path support = home.root() / "data" / "Wendlow";
  const std::string snapshot(40000, 's');
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  struct Case {
    const char* mode;
    std::string result;
  } cases[] = {
      {"eio", expected(Status::unreadable, 0, errorText(EIO))},
      {"shrink", expected(Status::unreadable, 0,
                          "it was cut from 40000 to " + std::to_string(page) + " bytes while it was read")},
  };
  for (const auto& c : cases) {
    const fs::path backing = home.root() / (std::string("backing-") + c.mode);
    fs::create_directories(backing);
    ASSERT_TRUE(AtomicFile::write(backing / LaunchCache::fileName, snapshot));
    ASSERT_TRUE(AtomicFile::write(backing / "rows.tsv", "row\n"));
    testing::FailingReadsMount mount(c.mode, LaunchCache::fileName, backing, support);
    if (!mount.mounted()) GTEST_SKIP() << "FUSE cannot be used here";
    EXPECT_EQ(readInAProcessOfItsOwn([] { return LaunchCache::read(); }), c.result) << c.mode;
    EXPECT_EQ(AtomicFile::read(support / "rows.tsv"), "row\n") << c.mode;
    EXPECT_FALSE(LaunchSnapshot::load("acct-1")) << c.mode;
  }
}

}  // namespace
}  // namespace wendlow
