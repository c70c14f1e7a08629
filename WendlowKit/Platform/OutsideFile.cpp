#include "WendlowKit/Platform/OutsideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wendlow {

std::optional<std::string> OutsideFile::read(const std::filesystem::path& path, Options options) {
  // Non-blocking: the open of a FIFO with no writer (or of some devices) would otherwise wait for ever.
  // For a regular file the flag changes nothing, and nothing else is read.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (options.noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return std::nullopt;
  }
  // Files under /proc and /sys tell no size: the limit holds for what is read.
  std::string out;
  if (info.st_size > 0) out.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), options.limit));
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > options.limit) {
      ::close(fd);
      errno = EFBIG;
      return std::nullopt;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace wendlow
