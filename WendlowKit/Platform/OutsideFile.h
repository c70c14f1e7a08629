#pragma once
// Reads of files the app does not own: the desktop's user-dirs.dirs, files under /etc, /proc and /sys,
// desktop entries, files named by the environment or the packaging. Any of them may be something other
// than a file (a FIFO with no writer, a device): such a thing is never waited for, on its open or on a
// read, and never read. Only a regular file is.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace wendlow {

struct OutsideFile {
  struct Options {
    /// A file larger than this reads as none (errno EFBIG): nothing read here is large.
    std::size_t limit = 1024 * 1024;
    /// A symbolic link at the path itself is not followed (errno ELOOP).
    bool noFollow = false;
  };
  /// The whole file, or none with errno saying why: ENOENT (missing), EACCES and the like (unreadable),
  /// EINVAL (something there that is no regular file: a FIFO, a socket, a device, a folder), EFBIG.
  static std::optional<std::string> read(const std::filesystem::path& path, Options options);
  static std::optional<std::string> read(const std::filesystem::path& path) { return read(path, Options{}); }
};

}  // namespace wendlow
