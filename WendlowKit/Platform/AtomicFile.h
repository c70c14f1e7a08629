#pragma once
// Whole-file writes that a reader sees either entirely old or entirely new: the bytes go to a
// temporary file beside the target (never in /tmp), are flushed to disk, and the temporary file is
// renamed over the target. Files are created 0600; a missing parent folder is created 0700.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct AtomicFile {
  /// Replaces `path` with `bytes`. False (and the old file untouched) on any failure.
  static bool write(const std::filesystem::path& path, std::string_view bytes);

  /// Adds `bytes` at the end of a log-like file (not atomic: a reader may see part of them). A new
  /// file is created 0600 and a missing parent folder 0700; a symbolic link at `path` is not followed.
  static bool append(const std::filesystem::path& path, std::string_view bytes);

  /// The whole file, or none when it is missing or unreadable.
  static std::optional<std::string> read(const std::filesystem::path& path);

  /// Reads that tell a missing file from one that is there but cannot be read.
  enum class ReadStatus { ok, missing, unreadable };
  struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;  // ok only
  };
  static ReadResult readFile(const std::filesystem::path& path);

  /// For a stored file that cannot be read or parsed: moves it aside to "<path>.bad" (replacing an
  /// older one), so that nothing is lost when a fresh file takes its place, and reports that through
  /// the damage reporter. False when it could not be moved: then the caller must not write the file.
  static bool setAside(const std::filesystem::path& path, std::string_view why);
  /// Where setAside reports (the app's diagnostic log); none reports nowhere.
  static void setDamageReporter(std::function<void(const std::string&)> reporter);

  /// Removes a file; a missing file is no error. False only when an existing file could not be removed.
  static bool remove(const std::filesystem::path& path);

  /// Test hook: called after each chunk written to a temporary file with the bytes written so far.
  /// Lets a test stop a process in the middle of a write. Set it before any write starts.
  static void setProgressHookForTesting(std::function<void(std::size_t)> hook);
};

}  // namespace wendlow
