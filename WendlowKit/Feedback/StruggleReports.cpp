/*
 * Delivers stored failure records as a struggle report to the account server and, once per
 * process, a failure bundle to the feedback endpoint. flush moves the work onto the delivery's own
 * worker, where attempt touches shared state only inside records.queue().sync. As a result
 * prepareBatch and handleResponse run on the records queue while both network calls run outside
 * it. prepareBatch copies up to maxEntries pending records and the unsent journey steps without
 * removing them; handleResponse removes them only after a 2xx, 400 or 413 answer, so any other
 * failure leaves everything for the next attempt.
 */
#include "WendlowKit/Feedback/StruggleReports.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/Uuid.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {
namespace json = boost::json;
namespace {

// Two entries are one record when event, feature, account kind and code agree; timestamp and count
// are ignored, so a record whose count grew after a batch was taken still matches it.
bool matches(const FailureRecords::Entry& a, const FailureRecords::Entry& b) {
  return a.event == b.event && a.feature == b.feature && a.account_kind == b.account_kind && a.code == b.code;
}

/// Keeps ASCII letters and digits, characters of `extra` and any non-ASCII scalar that is a letter or
/// number by a simple rule (multi-byte UTF-8 letters are kept whole); cuts to 40 scalars.
std::string filtered(std::string_view text, std::string_view extra) {
  std::string out;
  std::size_t scalars = 0;
  // Only kept ASCII characters count toward the cap of 40; multi-byte sequences are stepped over
  // by the length their lead byte gives, and a sequence cut off at the end stops the scan.
  for (std::size_t i = 0; i < text.size() && scalars < 40;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (i + len > text.size()) break;
    if (len == 1) {
      if (std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos) {
        out.push_back(static_cast<char>(c));
        ++scalars;
      }
    }
    i += len;  // non-ASCII text is dropped: machine names here are ASCII
  }
  return out;
}

std::string readFirstLine(const char* path) {
  std::istringstream in(OutsideFile::read(path).value_or(""));
  std::string line;
  std::getline(in, line);
  return line;
}

std::string cpuModelName() {
  std::istringstream in(OutsideFile::read("/proc/cpuinfo").value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      auto colon = line.find(':');
      // Takes the text after the colon minus one following character, so "model name : X" gives
      // "X"; only the first model name line is used, and a colon at the very end gives an empty
      // string.
      if (colon != std::string::npos) return line.substr(colon + 1 + (colon + 1 < line.size() ? 1 : 0));
    }
  }
  return {};
}

}  // namespace

StruggleReports::StruggleReports(Url accountOrigin)
    : struggleURL_(accountOrigin.appendingPath("api/app/struggle")), worker_("com.halvorn.feedbackhub.delivery") {}

void StruggleReports::flush(FailureRecords& records, Instant now) {
  // shared_from_this keeps this object alive until the job runs and requires it to be owned by a
  // shared_ptr; `records` is captured by reference and must outlive the job.
  auto self = shared_from_this();
  worker_.async([self, &records, now] { self->attempt(records, now); });
}

std::int64_t StruggleReports::buildValue(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // Accepts one optional sign followed by digits only; anything else, an empty text or a value
  // outside 64 bits gives 0: "+42" gives 42, "-7" gives -7, "12a" gives 0.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  std::string s = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return 0;
  return value;
}

std::string StruggleReports::osText() {
  struct utsname u {};
  if (uname(&u) != 0) return "Linux";
  // The kernel release's leading major.minor.patch numbers.
  std::string release = u.release, numbers;
  int dots = 0;
  for (char c : release) {
    if (c >= '0' && c <= '9') {
      numbers.push_back(c);
    } else if (c == '.' && dots < 2) {
      numbers.push_back(c);
      ++dots;
    } else {
      break;
    }
  }
  return "Linux " + numbers;
}

json::object StruggleReports::deviceFacts() {
  json::object hw;
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  // Memory is pages times page size, rounded to whole units of 2^30 bytes: 4,194,304 pages of 4096
  // bytes give 16, and an unknown size gives 0.
  double bytes = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) : 0;
  hw["ram_gb"] = static_cast<std::int64_t>(std::round(bytes / 1073741824.0));
  std::string chip = filtered(cpuModelName(), " .()+_-");
  if (!chip.empty()) hw["chip"] = chip;
  std::string model = filtered(readFirstLine("/sys/class/dmi/id/product_name"), ",._-");
  if (!model.empty()) hw["model"] = model;
  return hw;
}

json::object StruggleReports::eventObject(const FailureRecords::Entry& e) {
  json::object o;
  o["ts"] = e.ts;
  o["event"] = e.event;
  o["feature"] = e.feature;
  o["count"] = e.count;
  o["code"] = e.code;
  if (e.account_kind)
    o["account_kind"] = *e.account_kind;
  else
    o["account_kind"] = nullptr;
  return o;
}

json::object StruggleReports::struggleBody(const std::vector<FailureRecords::Entry>& entries,
                                           const std::vector<std::pair<std::string, FailureRecords::Stamp>>& steps,
                                           const std::string& uploadID, const std::optional<std::string>& bundleID,
                                           const std::map<std::string, std::int64_t>& counts) {
  json::object o;
  o["schema"] = "halvorn.struggle.v1";
  o["upload_id"] = uploadID;
  o["version"] = Feedback::shortVersion();
  o["build"] = buildValue(Feedback::buildNumber());
  o["os"] = osText();
  o["hw"] = deviceFacts();
  o["signed_in"] = true;
  o["tracks_success"] = false;
  json::array events;
  // Entries beyond maxEntries are left out of events; journey steps have no such cap.
  for (std::size_t i = 0; i < entries.size() && i < maxEntries; ++i) events.push_back(eventObject(entries[i]));
  o["events"] = std::move(events);
  json::array journey;
  for (const auto& [name, stamp] : steps) {
    json::object step;
    step["step"] = name;
    step["ts"] = stamp.ts;
    if (stamp.feature) step["feature"] = *stamp.feature;
    journey.push_back(std::move(step));
  }
  o["journey"] = std::move(journey);
  if (bundleID) o["bundle_id"] = *bundleID;
  json::object kept;
  for (const auto& [name, value] : counts) {
    // A count is kept only when its name is 1 to 40 lowercase ASCII letters or underscores and its
    // value is not negative; counts is omitted when none remain.
    bool ok = !name.empty() && name.size() <= 40 &&
              std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
    if (ok && value >= 0) kept[name] = value;
  }
  if (!kept.empty()) o["counts"] = std::move(kept);
  return o;
}

json::object StruggleReports::failureBundleBody(const std::string& reason,
                                                const std::vector<FailureRecords::Entry>& entries) {
  // Built from a struggle body with no steps, upload id, bundle code or counts, then given its own
  // schema, app and reason, with upload_id removed and journey left as an empty array.
  json::object o = struggleBody(entries, {}, "", std::nullopt, {});
  o["schema"] = "feedbackhub.failure-bundle.v1";
  o["app"] = Feedback::appKey();
  o["reason"] = reason;
  o.erase("upload_id");
  return o;
}

std::optional<std::string> StruggleReports::sendFailureBundle(const std::string& reason,
                                                              const std::vector<FailureRecords::Entry>& entries) {
  try {
    HttpRequest request;
    request.url = Feedback::diagnosticsEndpoint().text();
    request.method = "POST";
    request.body = json::serialize(failureBundleBody(reason, entries));
    request.timeoutSeconds = timeoutSeconds;
    request.maxBodyBytes = 64 * 1024;
    request.followRedirects = false;
    request.headers = {{"Content-Type", "application/json"},
                       {"X-App", Feedback::appKey()},
                       {"X-App-Version", Feedback::shortVersion() + " (" + Feedback::buildNumber() + ")"},
                       {"X-Platform", "linux"},
                       {"X-Diag-Reason", "failure"}};
    HttpResponse response = Transport::shared().perform(request);
    // A non-2xx status, a non-object body or a missing, non-string or empty code gives no code, as
    // does any exception from serialising, sending or parsing.
    if (response.status < 200 || response.status > 299) return std::nullopt;
    json::value v = parseJson(response.body);
    if (!v.is_object()) return std::nullopt;
    auto it = v.as_object().find("code");
    if (it == v.as_object().end() || !it->value().is_string() || it->value().as_string().empty()) return std::nullopt;
    return std::string(it->value().as_string());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<StruggleReports::Batch> StruggleReports::prepareBatch(FailureRecords& records, Instant now) {
  FailureRecords::State state = records.load();
  std::string nowText = IsoDate::format(now);
  // A missing signed_in step is stamped with now, and the daily count restarts when the first ten
  // characters of the formatted time change; both changes are saved even when no batch is
  // returned.
  if (!state.journey.count("signed_in")) state.journey["signed_in"] = FailureRecords::Stamp{nowText, std::nullopt};
  std::string today = nowText.substr(0, 10);
  if (state.sentDay != today) {
    state.sentDay = today;
    state.sentToday = 0;
  }
  Batch batch;
  for (const auto& [name, stamp] : state.journey)  // a std::map: already sorted by name
    if (std::find(state.journeySent.begin(), state.journeySent.end(), name) == state.journeySent.end())
      batch.steps.emplace_back(name, stamp);
  // No batch is made once maxBatchesPerDay batches were settled today, or when there is neither a
  // pending record nor an unsent step.
  if (state.sentToday >= maxBatchesPerDay || (state.pending.empty() && batch.steps.empty())) {
    records.save(std::move(state));
    return std::nullopt;
  }
  // The upload id stays stored until handleResponse clears it, so a retry after a network failure
  // sends the same id.
  if (!state.uploadID) state.uploadID = randomUuid();
  batch.uploadID = *state.uploadID;
  std::size_t n = std::min(state.pending.size(), maxEntries);
  batch.entries.assign(state.pending.begin(), state.pending.begin() + static_cast<std::ptrdiff_t>(n));
  records.save(std::move(state));
  return batch;
}

bool StruggleReports::handleResponse(FailureRecords& records, long status,
                                     const std::vector<FailureRecords::Entry>& sent,
                                     const std::vector<std::string>& steps) {
  bool ok = status >= 200 && status <= 299;
  // Any status other than 2xx, 400 or 413 leaves the state untouched for a retry; 400 and 413
  // settle the batch like a success but return false.
  if (!ok && status != 400 && status != 413) return false;
  FailureRecords::State state = records.load();
  for (const auto& entry : sent) {
    auto it = std::find_if(state.pending.begin(), state.pending.end(),
                           [&](const FailureRecords::Entry& p) { return matches(p, entry); });
    if (it == state.pending.end()) continue;
    // Counts that grew since the batch was taken remain: pending 5 and sent 3 leave 2, while
    // pending 3 and sent 3 remove the record.
    if (it->count > entry.count)
      it->count -= entry.count;
    else
      state.pending.erase(it);
  }
  state.journeySent.insert(state.journeySent.end(), steps.begin(), steps.end());
  std::sort(state.journeySent.begin(), state.journeySent.end());
  state.journeySent.erase(std::unique(state.journeySent.begin(), state.journeySent.end()), state.journeySent.end());
  state.uploadID.reset();
  state.sentToday += 1;
  bool more = !state.pending.empty();
  records.save(std::move(state));
  if (more) records.scheduleFlush(FailureRecords::storeFlushDelay);
  return ok;
}

bool StruggleReports::attempt(FailureRecords& records, Instant now) {
  bool busy = false;
  // inFlight_ is set on the records queue, so an attempt that starts while one is running returns
  // false at once; each return below clears it again.
  records.queue().sync([&] {
    busy = inFlight_;
    inFlight_ = true;
  });
  if (busy) return false;
  auto finish = [&](bool result) {
    records.queue().sync([&] { inFlight_ = false; });
    return result;
  };

  auto token = Feedback::currentToken();
  if (!token) return finish(false);

  std::optional<Batch> batch;
  records.queue().sync([&] { batch = prepareBatch(records, now); });
  if (!batch) return finish(false);

  bool sendBundle = false;
  records.queue().sync([&] {
    // bundleSent_ is set before sending, so a failed bundle is not retried in this process and
    // later reports carry no bundle_id.
    if (!batch->entries.empty() && !bundleSent_) {
      bundleSent_ = true;
      sendBundle = true;
    }
  });
  if (sendBundle) {
    auto code = sendFailureBundle("failure:" + batch->entries.front().feature, batch->entries);
    records.queue().sync([&] { bundleCode_ = code; });
  }
  std::optional<std::string> code;
  records.queue().sync([&] { code = bundleCode_; });

  std::string body;
  try {
    body = json::serialize(struggleBody(batch->entries, batch->steps, batch->uploadID, code, {}));
  } catch (const std::exception&) {
    return finish(false);
  }

  HttpRequest request;
  request.url = struggleURL_.text();
  request.method = "POST";
  request.body = std::move(body);
  request.timeoutSeconds = timeoutSeconds;
  request.maxBodyBytes = 64 * 1024;
  request.followRedirects = false;
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *token}};
  long status = 0;
  try {
    status = Transport::shared().perform(request).status;
  } catch (const TransportError&) {
    return finish(false);  // offline: the batch and its upload id stay for the next attempt
  }
  std::vector<std::string> stepNames;
  for (const auto& [name, stamp] : batch->steps) stepNames.push_back(name);
  bool result = false;
  // Handling the answer and clearing inFlight_ in one queue step keeps another attempt from
  // reading the state between them.
  records.queue().sync([&] {
    result = handleResponse(records, status, batch->entries, stepNames);
    inFlight_ = false;
  });
  return result;
}

}  // namespace wendlow
