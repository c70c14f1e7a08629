#pragma once
// The failure records: a small, bounded, on-disk list of steps that failed for the person using the
// app (a refused sign-in, a failed refresh) and a few journey milestones, kept in
// <application support>/FeedbackHub/records.json until a delivery takes them to the account server.
//
// All state lives on one serial queue ("com.halvorn.feedbackhub.records"); producers submit records
// and never wait. Deliveries go through the `Delivery` interface and are debounced: at most one is
// scheduled at a time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {

class FailureRecords {
 public:
  struct Entry {
    std::string ts;
    std::string event;
    std::string feature;
    std::optional<std::string> account_kind;
    std::int64_t count = 1;
    std::string code;
    static constexpr auto wire =
        fields(req(&Entry::ts, "ts"), req(&Entry::event, "event"), req(&Entry::feature, "feature"),
               opt(&Entry::account_kind, "account_kind"), req(&Entry::count, "count"), req(&Entry::code, "code"));
    WL_EQUALITY(Entry)
  };

  struct Stamp {
    std::string ts;
    std::optional<std::string> feature;
    static constexpr auto wire = fields(req(&Stamp::ts, "ts"), opt(&Stamp::feature, "feature"));
    WL_EQUALITY(Stamp)
  };

  struct State {
    std::vector<Entry> pending;
    std::map<std::string, Stamp> journey;
    std::vector<std::string> journeySent;
    std::optional<std::string> uploadID;
    std::string sentDay;
    std::int64_t sentToday = 0;
    static constexpr auto wire = fields(req(&State::pending, "pending"), req(&State::journey, "journey"),
                                        req(&State::journeySent, "journeySent"), opt(&State::uploadID, "uploadID"),
                                        req(&State::sentDay, "sentDay"), req(&State::sentToday, "sentToday"));
    WL_EQUALITY(State)
  };

  /// Takes pending records to the server. Called on the records queue; an implementation that talks
  /// to the network hands its work off the queue and comes back with short synchronous hops.
  class Delivery {
   public:
    virtual ~Delivery() = default;
    virtual void flush(FailureRecords& records, Instant now) = 0;
  };

  /// Runs `work` on the records queue after `seconds`. The default uses the queue's own timer.
  using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

  /// An error as the records name it: a domain and a numeric code.
  struct ErrorIdentity {
    std::string domain;
    std::int64_t code = 0;
  };

  static constexpr std::size_t maxPending = 50;
  static constexpr std::int64_t maxCount = 10000;
  static constexpr double storeFlushDelay = 45;
  static constexpr double openedFlushDelay = 5;

  /// The process-wide store over <application support>/FeedbackHub/records.json.
  static FailureRecords& shared();
  /// Replaces the delivery of the shared store (none: deliveries do nothing until one is installed).
  static void installDelivery(std::shared_ptr<Delivery> delivery);
  /// Forgets the shared records, in memory and on disk (each test starts from a fresh process's state).
  static void resetSharedForTesting();

  explicit FailureRecords(std::optional<std::filesystem::path> file, std::shared_ptr<Delivery> delivery = {},
                          Scheduler scheduler = {});

  SerialQueue& queue() { return queue_; }
  const std::optional<std::filesystem::path>& fileURL() const { return file_; }
  void setDelivery(std::shared_ptr<Delivery> delivery);

  /// Submits `store(entry)` to the queue; returns at once. Any thread.
  void submit(Entry entry);
  /// Stamps "opened" once per installation and schedules a delivery in 5 seconds. Any thread.
  void noteOpened(Instant now = std::chrono::system_clock::now());

  // On the queue only.
  void store(const Entry& entry);
  void scheduleFlush(double seconds);
  State load();
  void save(State state);
  bool flushPending() const { return flushPending_; }

  // Codes: pure.
  static std::string sanitize(std::string_view text);
  static std::string normalizedCode(std::string_view text);
  static std::string code(const std::optional<ErrorIdentity>& error);

  /// The name rule of producers: "^[a-z][a-z0-9_]{0,39}$", anything else becomes "other".
  static std::string checkedName(std::string_view name);
  /// A producer's entry: names checked, code from the text or else from the error, count clamped.
  static Entry makeEntry(std::string_view feature, const std::optional<std::string>& code,
                         const std::optional<ErrorIdentity>& error, std::string_view event,
                         const std::optional<std::string>& accountKind, std::int64_t count, Instant now);

 private:
  SerialQueue queue_;
  std::optional<std::filesystem::path> file_;
  std::shared_ptr<Delivery> delivery_;
  Scheduler scheduler_;
  std::optional<State> cache_;
  bool memoryOnly_ = false;  // the file could not be read nor moved aside: leave it alone
  bool flushPending_ = false;
};

}  // namespace wendlow
