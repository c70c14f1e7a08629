#pragma once
// Diagnostic reports of the app (crashes, hangs, slow launches, CPU and disk-write exceptions), turned
// into a compact digest (a short summary plus, when it is small enough, the whole payload) and posted
// to the app API's "diag" address, one log line per outcome.
//
// Payloads come from a `MetricPayloadSource`; on this platform the person's crash records kept by
// systemd-coredump (CoredumpReports.h). Hangs, slow launches and CPU and disk-write exceptions have
// no source here (see the README).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Url.h"

namespace wendlow {

struct MetricDigest {
  static constexpr std::size_t maxRawBytes = 150'000;
  static const std::vector<std::string_view>& diagnosticFamilies();
  static const std::vector<std::string_view>& metricFamilies();
  static const std::vector<std::string_view>& knownMetaKeys();

  static bool isKnownMetaKey(std::string_view key);
  static boost::json::object knownMeta(const boost::json::object& meta);
  static boost::json::object diagnosticSummary(const boost::json::object& payload);
  static boost::json::object metricSummary(const boost::json::object& payload);
  static boost::json::object build(std::string_view payload, std::string_view kind, std::string_view app,
                                   std::string_view version, Instant sentAt);
};

/// Where diagnostic payloads (JSON bytes each) come from.
class MetricPayloadSource {
 public:
  virtual ~MetricPayloadSource() = default;
  /// Payloads delivered before the subscription; only counted.
  virtual std::vector<std::string> pastPayloads() = 0;
  /// New payloads are handed to `deliver` (on any thread).
  virtual void subscribe(std::function<void(std::vector<std::string>)> deliver) = 0;
};

/// No payloads at all.
class EmptyMetricPayloadSource : public MetricPayloadSource {
 public:
  std::vector<std::string> pastPayloads() override { return {}; }
  void subscribe(std::function<void(std::vector<std::string>)>) override {}
};

class MetricReporter {
 public:
  using Log = std::function<void(const std::string&)>;
  /// Runs one post off the caller's thread.
  using Runner = std::function<void(std::function<void()>)>;

  MetricReporter(Url apiBase, std::string version, Log log, Runner runner);

  /// Subscribes once and logs the number of past payloads, when there are any. The source is read
  /// through the runner (it may wait for the system), so it must outlive the job.
  void start(MetricPayloadSource& source);
  bool started() const { return started_; }
  /// One post per payload, each run by the runner.
  void send(const std::vector<std::string>& payloads);
  /// Posts one digest and logs the outcome; blocks.
  void post(const boost::json::object& digest, const std::string& kind);

 private:
  Url apiBase_;
  std::string version_;
  Log log_;
  Runner runner_;
  bool started_ = false;
};

}  // namespace wendlow
