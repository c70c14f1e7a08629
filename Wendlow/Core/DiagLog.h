#pragma once
// The diagnostic log: the app's own short story of what happened. `diag` takes one sentence from
// any thread, stamps it, and returns at once; a serial queue ("diaglog") keeps the last 300 lines
// in memory and mirrors them to "diaglog.txt" in the caches folder, which survives restarts.
// Each message opens with a lower-case word naming its area ("refresh: ", "launch: ").
// Never put a token, password, code or other secret in a message.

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
  using Now = std::function<Instant()>;

  /// The process-wide log over <caches>/diaglog.txt (memory only when there is no caches folder).
  static DiagLog& shared();

  explicit DiagLog(std::optional<std::filesystem::path> file, Now now = {});

  /// Appends "<timestamp>  <message>"; the timestamp is taken now, on the caller's thread.
  void append(std::string message);
  /// Waits until every append made so far is in the ring and on disk.
  void flush();
  /// The ring as it stands after the appends made so far.
  std::vector<std::string> entries();

  /// Tests: every message of the shared log is also handed to `observer` on the caller's thread
  /// (an empty function stops that).
  static void observeForTesting(std::function<void(const std::string&)> observer);

 private:
  void loadRing();
  SerialQueue queue_;
  std::optional<std::filesystem::path> file_;
  Now now_;
  bool loaded_ = false;
  std::vector<std::string> ring_;
};

/// Appends one line to the shared diagnostic log.
void diag(std::string_view message);

/// One line describing an error for a log message.
std::string diagDescription(std::exception_ptr error);

/// "v" + short version + " (" + build + ")", each "?" when unknown.
std::string appVersionLabel(std::optional<std::string> shortVersion, std::optional<std::string> build);
/// The running app's label, from its build configuration.
std::string appVersionLabel();

}  // namespace wendlow
