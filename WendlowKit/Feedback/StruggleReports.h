#pragma once
// Delivery of the failure records: a struggle report to the account server, authorised with the
// person's account token, carrying up to 50 records and the journey milestones not yet delivered;
// once per process, with the first batch that has records, a failure bundle to the feedback server
// whose code the struggle report quotes. At most 12 batches are settled per UTC day; the server's
// answer decides whether a batch is dropped or kept for another try.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Feedback/FailureRecords.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {

class StruggleReports : public FailureRecords::Delivery, public std::enable_shared_from_this<StruggleReports> {
 public:
  struct Batch {
    std::vector<FailureRecords::Entry> entries;
    std::vector<std::pair<std::string, FailureRecords::Stamp>> steps;
    std::string uploadID;
  };

  static constexpr std::size_t maxEntries = 50;
  static constexpr std::int64_t maxBatchesPerDay = 12;
  static constexpr double timeoutSeconds = 20;

  /// `accountOrigin`: where "/api/app/struggle" lives (the account server).
  explicit StruggleReports(Url accountOrigin);

  /// Hands the attempt to the delivery's own worker; returns at once (called on the records queue).
  void flush(FailureRecords& records, Instant now) override;

  /// One delivery attempt; blocks. True only when the struggle report was answered 2xx.
  bool attempt(FailureRecords& records, Instant now);

  // On the records queue.
  static std::optional<Batch> prepareBatch(FailureRecords& records, Instant now);
  static bool handleResponse(FailureRecords& records, long status, const std::vector<FailureRecords::Entry>& sent,
                             const std::vector<std::string>& steps);

  static boost::json::object struggleBody(const std::vector<FailureRecords::Entry>& entries,
                                          const std::vector<std::pair<std::string, FailureRecords::Stamp>>& steps,
                                          const std::string& uploadID, const std::optional<std::string>& bundleID,
                                          const std::map<std::string, std::int64_t>& counts);
  static boost::json::object failureBundleBody(const std::string& reason,
                                               const std::vector<FailureRecords::Entry>& entries);
  static boost::json::object eventObject(const FailureRecords::Entry& entry);
  /// The build number as a decimal 64-bit integer; 0 when it is not one.
  static std::int64_t buildValue(std::string_view text);
  static boost::json::object deviceFacts();
  static std::string osText();

  /// The failure bundle's code, or nothing; never throws.
  static std::optional<std::string> sendFailureBundle(const std::string& reason,
                                                      const std::vector<FailureRecords::Entry>& entries);

  bool bundleSent() const { return bundleSent_; }
  std::optional<std::string> bundleCode() const { return bundleCode_; }

 private:
  Url struggleURL_;
  SerialQueue worker_;
  // Owned by the records queue.
  bool inFlight_ = false;
  bool bundleSent_ = false;
  std::optional<std::string> bundleCode_;
};

}  // namespace wendlow
