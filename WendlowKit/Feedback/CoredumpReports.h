#pragma once
// The diagnostic payloads this platform has: the person's own crash records, kept by systemd-coredump
// in the journal. `coredumpctl --json=short --no-pager list COREDUMP_EXE=<this executable>` lists them
// (run with a fixed argument vector, no shell); records of another program or another user are
// skipped. Each record becomes one payload shaped as the digest reads it: one "crashDiagnostics"
// entry whose "diagnosticMetaData" holds "signal" and "pid", "timeStampBegin" and "timeStampEnd" at
// the crash, and the record itself (exe, core file state, size) for the digest's "raw".
//
// A mark in the defaults (microseconds since 1970) divides them: records up to the mark were there
// at an earlier launch and are only counted; newer ones are delivered once and move the mark. The
// first launch sets the mark to its own start, so crashes from before it are never sent.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Feedback/MetricDigest.h"

namespace wendlow {

class DefaultsStore;

struct CoredumpRecord {
  std::int64_t timeMicros = 0;  // when the process dumped core, since 1970
  std::int64_t pid = 0;
  std::int64_t signal = 0;
  std::string exe;
  std::string corefile;  // "present", "missing", "none", …
  std::int64_t size = 0;
};

class CoredumpPayloadSource : public MetricPayloadSource {
 public:
  /// The journal's JSON list of records; none when it could not be read.
  using Journal = std::function<std::optional<std::string>()>;
  static constexpr std::string_view markKey = "metrickit.coredumpMark";

  /// `journal` defaults to running coredumpctl for `executable`; `now` is the launch's own start.
  CoredumpPayloadSource(std::string executable, uid_t uid, DefaultsStore& defaults, Instant now, Journal journal = {});

  /// The records of `executable` and `uid` in coredumpctl's JSON list, oldest first. Entries that are
  /// not objects, lack a time or belong to another program or user are skipped; none when the text is
  /// not a JSON list.
  static std::optional<std::vector<CoredumpRecord>> parse(std::string_view json, std::string_view executable,
                                                          uid_t uid);
  static std::string payload(const CoredumpRecord& record);
  /// coredumpctl's standard output when it ran and exited with 0 (no records: it exits with 1).
  /// `program` is looked up on PATH. A tool still running at `deadline` (its output closed or not), or
  /// that writes more than a list of one program's records could hold (4 MiB), is ended (with what it
  /// started) and gives none; what a tool that exited started and left running is ended too.
  static std::optional<std::string> runCoredumpctl(const std::string& executable,
                                                   const std::string& program = "coredumpctl",
                                                   std::chrono::milliseconds deadline = std::chrono::seconds(20));

  std::vector<std::string> pastPayloads() override;
  void subscribe(std::function<void(std::vector<std::string>)> deliver) override;

 private:
  void readOnce();
  std::string executable_;
  uid_t uid_;
  DefaultsStore& defaults_;
  Instant now_;
  Journal journal_;
  std::mutex mutex_;
  bool read_ = false;
  std::vector<std::string> past_, fresh_;
};

}  // namespace wendlow
