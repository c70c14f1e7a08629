/*
 * Keeps a bounded list of failure entries and journey stamps, cached in memory and mirrored to a
 * JSON file, with every change made on the object's serial queue. submit and noteOpened post work
 * to the queue. store and noteOpened load the state (cache first, then file), change a copy, save
 * it back and call scheduleFlush. scheduleFlush keeps at most one delivery timer pending, which
 * later calls the Delivery's flush. load switches to memory-only mode when the file cannot be
 * read, or cannot be decoded and then not moved aside, so such a file is never overwritten.
 */
#include "WendlowKit/Feedback/FailureRecords.h"

#include <algorithm>

#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {
namespace {

// Letters, digits and `_ . : / -`; sanitize drops every other byte.
constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.:/-";

// Reads one or two bytes ahead only while they lie inside `s`, so a sequence cut off at the end is
// not matched and nothing past the end is read. normalizedCode uses this to turn spaced text into
// "unspecified" rather than gluing its words together.
bool hasWhitespaceOrNewline(std::string_view s) {
  // Unicode white space and line breaks: ASCII ones, NEL, NBSP, the Zs range, U+2028/2029, U+3000, U+205F.
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return true;
    if (c == 0xc2 && i + 1 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if (d == 0x85 || d == 0xa0) return true;
    }
    if (c == 0xe1 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9a &&
        static_cast<unsigned char>(s[i + 2]) == 0x80)
      return true;
    if (c == 0xe2 && i + 2 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]), e = static_cast<unsigned char>(s[i + 2]);
      if (d == 0x80 && (e <= 0x8a || e == 0xa8 || e == 0xa9 || e == 0xaf)) return true;
      if (d == 0x81 && e == 0x9f) return true;
    }
    if (c == 0xe3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0x80)
      return true;
  }
  return false;
}

}  // namespace

FailureRecords& FailureRecords::shared() {
  // Built once on the first call, as any function-local static is. Without an application support
  // folder the store has no file and keeps its state in memory only.
  static FailureRecords* records = [] {
    std::optional<std::filesystem::path> file;
    if (auto support = Folders::applicationSupport()) file = *support / "FeedbackHub" / "records.json";
    return new FailureRecords(file);  // lives for the process; its queue is never torn down
  }();
  return *records;
}

void FailureRecords::resetSharedForTesting() {
  FailureRecords& records = shared();
  // Runs on the queue so it cannot interleave with store or load. Clearing memoryOnly_ and the
  // cache makes the next load look at the file afresh.
  records.queue_.sync([&records] {
    records.cache_.reset();
    records.memoryOnly_ = false;
    if (records.file_) AtomicFile::remove(*records.file_);
  });
}

void FailureRecords::installDelivery(std::shared_ptr<Delivery> delivery) { shared().setDelivery(std::move(delivery)); }

FailureRecords::FailureRecords(std::optional<std::filesystem::path> file, std::shared_ptr<Delivery> delivery,
                               Scheduler scheduler)
    : queue_("com.halvorn.feedbackhub.records"),
      file_(std::move(file)),
      delivery_(std::move(delivery)),
      scheduler_(std::move(scheduler)) {
  if (!scheduler_) {
    // The default timer runs `work` on queue_ itself, which is what lets scheduleFlush's callback
    // touch flushPending_ and delivery_ without a lock.
    scheduler_ = [this](double seconds, std::function<void()> work) {
      queue_.asyncAfter(
          std::chrono::duration_cast<SerialQueue::Clock::duration>(std::chrono::duration<double>(seconds)),
          std::move(work));
    };
  }
}

void FailureRecords::setDelivery(std::shared_ptr<Delivery> delivery) {
  // Swapped on the queue, so a flush already running keeps the delivery it started with.
  queue_.async([this, delivery = std::move(delivery)]() mutable { delivery_ = std::move(delivery); });
}

void FailureRecords::submit(Entry entry) {
  queue_.async([this, entry = std::move(entry)] { store(entry); });
}

void FailureRecords::noteOpened(Instant now) {
  std::string ts = IsoDate::format(now);
  queue_.async([this, ts] {
    State state = load();
    // "opened" is written only the first time; the flush below is asked for on every call.
    if (!state.journey.count("opened")) {
      state.journey["opened"] = Stamp{ts, std::nullopt};
      save(std::move(state));
    }
    scheduleFlush(openedFlushDelay);
  });
}

void FailureRecords::store(const Entry& entry) {
  State state = load();
  // Entries with the same event, feature, account kind and code merge. Counts add up to at most
  // maxCount (9,990 + 20 gives 10,000), and the older entry's ts is kept.
  auto match = std::find_if(state.pending.begin(), state.pending.end(), [&](const Entry& e) {
    return e.event == entry.event && e.feature == entry.feature && e.account_kind == entry.account_kind &&
           e.code == entry.code;
  });
  if (match != state.pending.end()) {
    match->count = std::min(maxCount, match->count + entry.count);
  } else {
    state.pending.push_back(entry);
    // A 51st distinct entry erases the oldest, so the newest 50 remain.
    if (state.pending.size() > maxPending)
      state.pending.erase(state.pending.begin(), state.pending.end() - static_cast<std::ptrdiff_t>(maxPending));
  }
  // Stamped from the first stored entry and never replaced while the journey keeps it.
  if (!state.journey.count("first_action")) state.journey["first_action"] = Stamp{entry.ts, entry.feature};
  save(std::move(state));
  // Only the first request made while none is pending starts a timer. A store shortly after
  // noteOpened rides on its 5-second timer, not a new 45-second one.
  scheduleFlush(storeFlushDelay);
}

void FailureRecords::scheduleFlush(double seconds) {
  if (flushPending_) return;
  flushPending_ = true;
  scheduler_(seconds, [this] {
    // Cleared before flush runs, so a store made during the flush can schedule the next one.
    flushPending_ = false;
    if (delivery_) delivery_->flush(*this, std::chrono::system_clock::now());
  });
}

FailureRecords::State FailureRecords::load() {
  // Returns a copy; callers change it and hand it to save, which replaces the cache.
  if (cache_) return *cache_;
  State state;
  if (file_) {
    auto read = AtomicFile::readFile(*file_);
    // A missing file is an ordinary first launch: empty state, and writing stays allowed.
    bool usable = read.status == AtomicFile::ReadStatus::missing;
    if (read.status == AtomicFile::ReadStatus::ok) {
      try {
        state = decodeJson<State>(read.bytes);
        usable = true;
      } catch (const DecodeError&) {
        state = State{};
      }
    }
    // A file that was read and cannot be decoded is kept aside, never overwritten; one that could not
    // be read now is left as it is and not written in this process.
    if (read.status == AtomicFile::ReadStatus::unreadable) {
      memoryOnly_ = true;
      AtomicFile::reportUnreadable(*file_, "(failure records)");
    } else if (!usable && !AtomicFile::setAside(*file_, "(failure records) could not be decoded")) {
      memoryOnly_ = true;
    }
  }
  // Cached even after a failed decode, so the file is read at most once until a reset.
  cache_ = state;
  return state;
}

void FailureRecords::save(State state) {
  cache_ = std::move(state);
  // The cache is already updated, so in memory-only mode, or when encoding fails, changes last
  // only for the process.
  if (!file_ || memoryOnly_) return;
  try {
    AtomicFile::write(*file_, encodeJson(*cache_));
  } catch (const EncodeError&) {
  }
}

std::string FailureRecords::sanitize(std::string_view text) {
  std::string out;
  for (char c : text)
    if (kAllowed.find(c) != std::string_view::npos) out.push_back(c);  // multi-byte scalars never match
  return out;
}

std::string FailureRecords::normalizedCode(std::string_view text) {
  // Any whitespace gives "unspecified". Otherwise disallowed bytes are dropped and the rest is cut
  // to 60 bytes: "net:Timeout!" becomes "net:Timeout", and "é" becomes "none".
  if (hasWhitespaceOrNewline(text)) return "unspecified";
  std::string s = sanitize(text);
  if (s.size() > 60) s.resize(60);
  return s.empty() ? "none" : s;
}

std::string FailureRecords::code(const std::optional<ErrorIdentity>& error) {
  if (!error) return "none";
  // Domain "net" with code -1001 gives "net.-1001"; a space in the domain gives "unspecified".
  return normalizedCode(error->domain + "." + std::to_string(error->code));
}

std::string FailureRecords::checkedName(std::string_view name) {
  // "sign_in" passes; "Sign_in", "_x" or any name of 41 characters becomes "other".
  bool ok = !name.empty() && name.size() <= 40 && name[0] >= 'a' && name[0] <= 'z' &&
            std::all_of(name.begin(), name.end(),
                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
  return ok ? std::string(name) : "other";
}

FailureRecords::Entry FailureRecords::makeEntry(std::string_view feature, const std::optional<std::string>& code,
                                                const std::optional<ErrorIdentity>& error, std::string_view event,
                                                const std::optional<std::string>& accountKind, std::int64_t count,
                                                Instant now) {
  Entry e;
  e.ts = IsoDate::format(now);
  e.event = checkedName(event);
  e.feature = checkedName(feature);
  if (accountKind) e.account_kind = checkedName(*accountKind);
  // Zero or negative counts become 1; anything above 10000 becomes 10000.
  e.count = std::clamp<std::int64_t>(count, 1, maxCount);
  // An explicit code wins even when an error is given too; with neither, the result is "none".
  e.code = code ? normalizedCode(*code) : FailureRecords::code(error);
  return e;
}

}  // namespace wendlow
