#pragma once
// Whole-file writes that a reader sees either entirely old or entirely new: the bytes go to a
// temporary file beside the target (never in /tmp), are flushed to disk, and the temporary file is
// renamed over the target. Files are created 0600; a missing parent folder is created 0700.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct AtomicFile {
  /// Replaces `path` with `bytes`. False (and the old file untouched) on any failure, with errno saying why.
  static bool write(const std::filesystem::path& path, std::string_view bytes);

  /// Adds `bytes` at the end of a log-like file (not atomic: a reader may see part of them while they
  /// are written, but a write cut short, as by a full disk, is taken back: false, and the file is cut
  /// back to where it ended before; a process that dies in the middle may still leave a part). A new
  /// file is created 0600 and a missing parent folder 0700; a symbolic link at `path` is not followed.
  /// With `startOverAt`, a file that has reached that many bytes is emptied first, so a log keeps a bounded size.
  static bool append(const std::filesystem::path& path, std::string_view bytes,
                     std::optional<std::uintmax_t> startOverAt = std::nullopt);

  /// The whole file, or none when it is missing, unreadable or not a regular file. Reads never wait:
  /// a FIFO or a device at the path is not opened for reading.
  static std::optional<std::string> read(const std::filesystem::path& path);

  /// Reads that tell a missing file from one that is there but cannot be read, and from something
  /// there that is no file at all (a FIFO, a socket, a device, a folder; never read, nor waited for).
  /// A file is read with read(2) into memory, never mapped: an I/O error, or a file cut shorter while
  /// it is read, is unreadable (a mapping would hang in the kernel's retries, or die of SIGBUS).
  enum class ReadStatus { ok, missing, unreadable, notAFile };
  struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;  // ok only
    std::string why;    // unreadable and notAFile: what went wrong, in a few words for a log line
  };
  static ReadResult readFile(const std::filesystem::path& path);

  /// For a stored file that was read and cannot be parsed: moves it aside to "<path>.bad" (replacing an
  /// older one), so that nothing is lost when a fresh file takes its place, and reports that through
  /// the damage reporter. False when it could not be moved: then the caller must not write the file.
  static bool setAside(const std::filesystem::path& path, std::string_view why);
  /// For a stored file that is there but could not be read now (EMFILE, EIO, ENOMEM): reports that
  /// it is left as it is; the caller runs on defaults in memory and must not write the file.
  static void reportUnreadable(const std::filesystem::path& path, std::string_view what);
  /// Hands one line about a stored file ("settings: …", "files: …") to the damage reporter.
  static void report(const std::string& line);
  /// Where setAside reports (the app's diagnostic log); none reports nowhere.
  static void setDamageReporter(std::function<void(const std::string&)> reporter);

  /// The temporary files a write leaves behind when the process dies before its rename are named
  /// "." + target name + "." + six letters and digits, beside the target. A name of that shape is no
  /// proof of a temporary: one of the app's own folders may be a link into the home folder or another
  /// program's folder, where a person's ".bashrc.backup" has it. So a sweep takes only the temporaries of
  /// the files the app writes there (isOwnFile), and of those only regular files older than `staleAfter`
  /// (a younger one may belong to a write running in another process). The first read or write in one of
  /// the app's own folders (Folders::own(), or below one) in a process sweeps that folder, and the first
  /// write of a file there sweeps that file's temporaries too. Elsewhere nothing is swept.
  static constexpr std::chrono::minutes staleAfter{10};
  /// Whether `file` is one of the files the app writes under names of its own in its own folders (the
  /// launch snapshot, the sign-out mark, the launcher's rows, the failure records and the feedback
  /// outbox's reports, the diagnostic log, the shared snapshots, the settings, the launch log), at
  /// the place Folders names for it: a sweep takes the temporaries of these files.
  static bool isOwnFile(const std::filesystem::path& file);
  /// Removes the temporaries of `target` older than `olderThan` (zero: all of them, as at sign-out);
  /// the number removed.
  static std::size_t removeTemporaries(const std::filesystem::path& target,
                                       std::chrono::seconds olderThan = std::chrono::seconds(0));

  /// Removes the stale temporaries (older than `staleAfter`) of the files isOwnFile names, in each
  /// of the app's own folders that is there, whether or not this process has read or written there
  /// yet; the number removed.
  static std::size_t removeStaleTemporariesInOwnFolders();

  /// Removes a file; a missing file is no error. False only when an existing file could not be removed.
  static bool remove(const std::filesystem::path& path);
  /// remove(), reaching the file without following a symbolic link on the way: below the app's own
  /// folder, XDG base or home folder that holds it (else below the root) each folder is opened on its
  /// own and a link in the place of one is refused (false, errno ELOOP or ENOTDIR), so that a removal
  /// never lands in a link's target. The app's own folders and the bases are taken as the system gives
  /// them: a link there is where the person keeps those files. A link at the file itself is removed,
  /// not followed.
  static bool removeNotFollowing(const std::filesystem::path& path);
  /// Removes a file and every temporary its writes left beside it, whatever their age, reached as
  /// removeNotFollowing reaches it. True only when none of them is there any more (the folder missing
  /// counts as none; one that cannot be listed, or reached only through a link removeNotFollowing
  /// refuses, does not).
  static bool removeWithTemporaries(const std::filesystem::path& target);
  /// Whether removeNotFollowing refuses the way to `path` (a link, or a file, in the place of a folder
  /// below the app's own folder): no removal of it can succeed while the folders stay as they are.
  static bool refusedOnTheWay(const std::filesystem::path& path);
  /// Whether anything of `target` is still there after a removal that failed: the file (or a link at
  /// its path), or a temporary of its writes beside it (a folder that cannot be listed may hold one).
  static bool leftBehind(const std::filesystem::path& target);

  /// Test hook: called after each chunk written to a temporary file with the bytes written so far.
  /// Lets a test stop a process in the middle of a write. Set it before any write starts.
  static void setProgressHookForTesting(std::function<void(std::size_t)> hook);
};

}  // namespace wendlow
