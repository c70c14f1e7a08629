#pragma once
// The diagnostic log: the app's own short story of what happened. `diag` takes one sentence from
// any thread, stamps it, and returns at once; a serial queue ("diaglog") keeps the last 300 lines
// in memory and mirrors them to "diaglog.txt" in the caches folder, which survives restarts.
// Each message opens with a lower-case word naming its area ("refresh: ", "launch: ").
// Never put a token, password, code or other secret in a message.
//
// A message is cut to its first 1 KiB (with a mark saying so) and escaped as in the other logs
// (`escapeLogControls`): a backslash as "\\", control characters, the C1 controls and the line and
// paragraph separators as "\xHH", format characters (bidi controls, zero-width characters) as
// "\u{…}", so an entry is always one line of bounded length that reads one way only. Each line is
// added at the end of the file, whole or not at all; once the file holds twice the ring's lines (or
// 512 KiB), it starts over with the ring, written atomically. Lines kept from an earlier file are
// escaped as new ones are (their own escapes stay as they are).

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {

class DiagLog {
 public:
  static constexpr std::size_t capacity = 300;
  /// The longest message logged as it is; a longer one is cut to this many bytes, then marked.
  static constexpr std::size_t messageLimit = 1024;
  /// The file starts over with the ring once it holds this many lines or bytes.
  static constexpr std::size_t fileLineLimit = 2 * capacity;
  static constexpr std::size_t fileByteLimit = 512 * 1024;
  using Now = std::function<Instant()>;

  /// The process-wide log over <caches>/diaglog.txt (memory only when there is no caches folder).
  static DiagLog& shared();

  explicit DiagLog(std::optional<std::filesystem::path> file, Now now = {});

  /// Appends "<timestamp>  <message>"; the timestamp is taken now, on the caller's thread.
  void append(std::string_view message);
  /// Waits until every append made so far is in the ring and on disk.
  void flush();
  /// The ring as it stands after the appends made so far.
  std::vector<std::string> entries();

  /// Tests: every message of the shared log is also handed to `observer` on the caller's thread
  /// (an empty function stops that).
  static void observeForTesting(std::function<void(const std::string&)> observer);

 private:
  void loadRing();
  void writeRing();
  SerialQueue queue_;
  std::optional<std::filesystem::path> file_;
  Now now_;
  bool loaded_ = false;
  std::vector<std::string> ring_;
  // What the file holds since it last started over; `fileCurrent_` is false until then, and after a
  // start-over that failed: the next line then tries it again.
  bool fileCurrent_ = false;
  std::size_t fileLines_ = 0;
  std::size_t fileBytes_ = 0;
};

/// Appends one line to the shared diagnostic log.
void diag(std::string_view message);

/// `message` as the log writes it: cut to `DiagLog::messageLimit` bytes with a mark, bad UTF-8 bytes
/// as U+FFFD, and escaped as every log line is (`escapeLogControls`): a backslash as "\\", control
/// characters and line breaks as "\xHH", format characters as "\u{…}".
std::string diagLineText(std::string_view message);

/// One line describing an error for a log message.
std::string diagDescription(std::exception_ptr error);

/// "v" + short version + " (" + build + ")", each "?" when unknown.
std::string appVersionLabel(std::optional<std::string> shortVersion, std::optional<std::string> build);
/// The running app's label, from its build configuration.
std::string appVersionLabel();

}  // namespace wendlow
