/*
 * Builds and sends feedback reports and their snapshots to the feedback server through the shared
 * Transport, and keeps the local pieces around them. A report's JSON body is written to the outbox
 * folder first and then posted with the hub key, plus the account token over https only. The
 * outbox copy is removed and the nudge marks reset only when the server answers with a code. A
 * snapshot is fitted to JPEG limits by the app-installed fitter when there is one, then posted,
 * with at most one further try. One mutex-guarded State, shared by these calls, holds the fitter,
 * the resolved outbox folder and the last remembered contact.
 */
#include "WendlowKit/Feedback/FeedbackReport.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <mutex>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Uuid.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {
namespace json = boost::json;
namespace {

// Cap on any reply body read from the server (256 KiB), passed as maxBodyBytes on the rewards,
// screenshot and report requests.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

// Process-wide state behind one mutex. `outbox` is doubly optional: the outer level says whether
// the folder was resolved yet, the inner one what it resolved to. A missing application support
// folder is therefore cached as nothing rather than looked up again.
struct State {
  std::mutex mutex;
  ImageFitter fitter;
  std::optional<std::optional<std::filesystem::path>> outbox;
  std::string lastContact;
};
State& state() {
  static State s;
  return s;
}

// Any parse error or a non-object top level gives nothing, so callers treat a garbled reply like
// an empty one.
std::optional<json::object> parseObject(std::string_view body) {
  try {
    json::value v = parseJson(body);
    if (v.is_object()) return v.as_object();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Empty for an absent or non-string member, so callers cannot tell a missing field from an empty
// string.
std::string textMember(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_string()) return {};
  return std::string(it->value().as_string());
}

/// The first `n` Unicode scalars of UTF-8 text.
std::string firstScalars(std::string_view s, std::size_t n) {
  // Steps by the lead byte's length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, anything
  // else four. E.g. "héllo" with n=2 takes 'h' (1 byte) and 'é' (2 bytes), ending at i=3. The
  // final min keeps a cut-off last sequence from reaching past the end.
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    i += len;
    ++count;
  }
  return std::string(s.substr(0, std::min(i, s.size())));
}

// Tried in order by savedContact when the caller passes no keys. The first is the key
// rememberContact writes, so a contact the person typed wins over the other keys.
const std::vector<std::string>& defaultContactKeys() {
  static const std::vector<std::string> keys = {"feedback.contact.email", "halvorn.account.email",
                                                "halvornAccountEmail", "account.email", "signedInEmail"};
  return keys;
}

}  // namespace

// Only `network` carries the transport's message; `badStatus` shows just the status code.
std::string FeedbackUploadError::description() const {
  switch (kind) {
    case Kind::badStatus:
      return "HTTP " + std::to_string(status);
    case Kind::network:
      return "network error (" + networkDescription + ")";
    case Kind::missingAppKey:
      return "Feedback.appKey is not set";
    case Kind::missingScreenshotID:
      return "the hub answered without a screenshot id";
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Rewards

const FeedbackRewards& FeedbackRewards::builtIn() {
  // Base 10, max 50, source "builtin"; current() falls back to this copy whenever no cached copy
  // decodes.
  static const FeedbackRewards copy{
      10, 50, "builtin",
      Copy{"Confirmed bugs and ideas we build earn $10 in Halvorn Cash, good toward any Halvorn purchase.",
           "Share an idea we build, or catch a bug we confirm, and $10 in Halvorn Cash lands in your account. A fully "
           "specced idea or a detailed walkthrough earns up to $50.",
           "We triage every report. If this bug is confirmed, $10 or more in Halvorn Cash lands at",
           "We read every idea. If we build it, $10 or more in Halvorn Cash lands at"}};
  return copy;
}

// Keyed by app key, so apps sharing one defaults store keep separate caches.
std::string FeedbackRewards::cacheKey() { return "halvorn.fb.rewards." + Feedback::appKey(); }

FeedbackRewards FeedbackRewards::current() {
  // The cached bytes are decoded on every call. A cache that no longer decodes, e.g. one with a
  // required field missing, gives the built-in copy instead of an error.
  if (auto bytes = Feedback::defaults().data(cacheKey())) {
    try {
      return decodeJson<FeedbackRewards>(*bytes);
    } catch (const std::exception&) {
    }
  }
  return builtIn();
}

void FeedbackRewards::refresh() {
  std::string app = Feedback::appKey();
  if (app.empty()) return;
  HttpRequest request;
  request.url = Feedback::rewardsEndpoint().text() + "?app=" + percentEncodeQuery(app);
  request.timeoutSeconds = 8;
  request.maxBodyBytes = kMaxReplyBytes;
  try {
    HttpResponse response = Transport::shared().perform(request);
    // A non-200 status (other 2xx included) or an empty answer leaves the cache as it was.
    if (response.status != 200 || response.body.empty()) return;
    (void)decodeJson<FeedbackRewards>(response.body);
    Feedback::defaults().setData(cacheKey(), response.body);
  } catch (const std::exception&) {
  }
}

namespace FeedbackReport {

// ---------------------------------------------------------------------------------------------
// Snapshot

void setImageFitter(ImageFitter fitter) {
  std::lock_guard lock(state().mutex);
  state().fitter = std::move(fitter);
}

std::optional<std::string> fitJPEG(std::string_view bytes, std::optional<int> maxPixel,
                                   std::optional<std::int64_t> maxBytes) {
  // The fitter is copied under the lock and run outside it, so a slow fit does not hold the mutex
  // the other calls need.
  ImageFitter fitter;
  {
    std::lock_guard lock(state().mutex);
    fitter = state().fitter;
  }
  if (!fitter) return std::nullopt;
  // Limits clamp to at least 64 pixels and 16,000 bytes. E.g. maxPixel 10 becomes 64, and no
  // limits give the defaults of 1600 pixels and 1,500,000 bytes.
  int pixel = maxPixel ? std::max(*maxPixel, 64) : defaultMaxPixel;
  std::int64_t limit = maxBytes ? std::max<std::int64_t>(*maxBytes, 16'000) : defaultMaxBytes;
  return fitter(bytes, pixel, limit);
}

std::variant<std::string, FeedbackUploadError> postScreenshot(std::string_view bytes, std::string_view contentType) {
  HttpRequest request;
  request.url = Feedback::screenshotEndpoint().text();
  request.method = "POST";
  request.body = std::string(bytes);
  request.timeoutSeconds = 45;
  request.maxBodyBytes = kMaxReplyBytes;
  request.followRedirects = false;
  request.headers = {{"Content-Type", std::string(contentType)},
                     {"X-App", Feedback::appKey()},
                     {"X-Purpose", "debug"},
                     {"X-App-Version", Feedback::versionLabel()}};
  HttpResponse response;
  try {
    response = Transport::shared().perform(request);
  } catch (const TransportError& e) {
    return FeedbackUploadError{FeedbackUploadError::Kind::network, 0, e.what()};
  }
  // Any non-2xx status becomes badStatus, with the status kept so uploadScreenshot can choose
  // whether to try again.
  if (response.status < 200 || response.status > 299)
    return FeedbackUploadError{FeedbackUploadError::Kind::badStatus, response.status, {}};
  auto object = parseObject(response.body);
  std::string id = object ? textMember(*object, "id") : std::string();
  if (id.empty()) return FeedbackUploadError{FeedbackUploadError::Kind::missingScreenshotID, 0, {}};
  // The returned address is built here from the screenshot endpoint plus the percent-encoded id,
  // not taken from the reply.
  return Feedback::screenshotEndpoint().appendingPath(percentEncodeSegment(id)).text();
}

std::variant<std::string, FeedbackUploadError> uploadScreenshot(std::string_view bytes, std::string_view contentType) {
  // Checked before any network work, because postScreenshot does not check the key itself.
  if (Feedback::appKey().empty()) return FeedbackUploadError{FeedbackUploadError::Kind::missingAppKey, 0, {}};
  std::string prepared(bytes);
  std::string type(contentType);
  // When a fitter answers, its output replaces the bytes. The type switches to JPEG only when the
  // bytes changed, so an image the fitter passed through unchanged keeps its own type. With no
  // fitter, the original bytes and type go as they are.
  if (auto fitted = fitJPEG(bytes)) {
    if (*fitted != bytes) type = "image/jpeg";
    prepared = std::move(*fitted);
  }
  auto first = postScreenshot(prepared, type);
  if (std::holds_alternative<std::string>(first)) return first;
  const auto& error = std::get<FeedbackUploadError>(first);
  bool bad = error.kind == FeedbackUploadError::Kind::badStatus;
  // A 413 gets one smaller try (800 pixels, 500,000 bytes) fitted from the original bytes, and
  // that result is final. When no fit comes back, the 413 falls through to the general retry
  // below.
  if (bad && error.status == 413) {
    if (auto smaller = fitJPEG(bytes, 800, 500'000)) return postScreenshot(*smaller, "image/jpeg");
  }
  // Errors other than badStatus (network and a missing id) and the statuses 408, 413, 429 and 5xx
  // get one more try with the same bytes after 0.7 s. Other statuses, e.g. 400 or 401, return the
  // first error.
  bool retry = !bad || error.status == 408 || error.status == 413 || error.status == 429 || error.status >= 500;
  if (!retry) return first;
  Feedback::sleep(0.7);
  return postScreenshot(prepared, type);
}

// ---------------------------------------------------------------------------------------------
// Report

std::string installChannel() { return "unknown"; }  // no store receipt on this platform

// Gives sysname and release, e.g. "Linux 6.1.0", or "Linux" alone when uname fails.
std::string osVersionText() {
  struct utsname u {};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

json::object bundleInfo(const std::optional<std::string>& screenshotFailed, Instant now) {
  json::object o;
  o["app_version"] = Feedback::versionLabel();
  o["ts"] = IsoDate::format(now);
  // Present only after a failed snapshot upload, carrying its reason after "failed: ".
  if (screenshotFailed) o["screenshot_upload"] = "failed: " + *screenshotFailed;
  o["os"] = osVersionText();
  o["thermal"] = 0;  // no thermal state is reported to processes here: nominal
  o["channel"] = installChannel();
  return o;
}

json::object reportBody(FeedbackIntent intent, std::string_view message, std::string_view contact,
                        std::string_view screenshotURL, const std::optional<std::string>& screenshotFailure,
                        std::string_view clientReportID, Instant now) {
  // `version` is the short version alone, while the bundle's app_version is the full label with
  // the build number.
  json::object o;
  o["app_key"] = Feedback::appKey();
  o["version"] = Feedback::shortVersion();
  o["platform"] = "linux";
  o["product"] = Feedback::appName();
  o["intent"] = rawValue(intent);
  o["message"] = message;
  o["contact"] = contact;
  o["screenshot_url"] = screenshotURL;
  o["bundle"] = bundleInfo(screenshotFailure, now);
  o["client_report_id"] = clientReportID;
  return o;
}

FeedbackSendResult postReport(const std::string& body, const std::optional<std::string>& token) {
  Url endpoint = Feedback::reportEndpoint();
  HttpRequest request;
  request.url = endpoint.text();
  request.method = "POST";
  request.body = body;
  request.timeoutSeconds = 60;
  request.maxBodyBytes = kMaxReplyBytes;
  request.followRedirects = false;  // a body and a key never follow a redirect
  // The hub key travels only in this header.
  request.headers = {{"Content-Type", "application/json"}, {"x-fb-key", Feedback::hubKey()}};
  // The account token goes to the feedback server's report address over https only.
  if (token && !token->empty() && endpoint.schemeLower() == "https")
    request.headers.emplace_back("Authorization", "Bearer " + *token);
  HttpResponse response;
  try {
    response = Transport::shared().perform(request);
  } catch (const TransportError&) {
    return FeedbackSendResult::failed();
  }
  auto object = parseObject(response.body);
  // A 403 counts as a refusal only when the reply has a non-empty "refusal" member. The text shown
  // is "message", else "error", trimmed and cut to 300 scalars; a 403 with no usable text is a
  // plain failure.
  if (response.status == 403) {
    if (!object || textMember(*object, "refusal").empty()) return FeedbackSendResult::failed();
    std::string text(text::trimWhitespaceAndNewlines(textMember(*object, "message")));
    if (text.empty()) text = std::string(text::trimWhitespaceAndNewlines(textMember(*object, "error")));
    if (text.empty()) return FeedbackSendResult::failed();
    return FeedbackSendResult::refused(firstScalars(text, 300));
  }
  // Success needs a 2xx status and a string "code". A 2xx without one is a failure, so sendReport
  // keeps the outbox copy.
  if (response.status >= 200 && response.status <= 299 && object) {
    auto it = object->find("code");
    if (it != object->end() && it->value().is_string())
      return FeedbackSendResult::sent(std::string(it->value().as_string()));
  }
  return FeedbackSendResult::failed();
}

FeedbackSendResult sendReport(FeedbackIntent intent, std::string_view message, std::string_view contact,
                              std::string_view screenshotURL, const std::optional<std::string>& screenshotFailure,
                              std::string_view clientReportID) {
  // Both keys are required; without either, nothing is built, written or sent.
  if (Feedback::appKey().empty() || Feedback::hubKey().empty()) return FeedbackSendResult::failed();
  Instant now = std::chrono::system_clock::now();
  std::string body =
      json::serialize(reportBody(intent, message, contact, screenshotURL, screenshotFailure, clientReportID, now));
  // The body is saved before the post, so a report that fails stays in the outbox. A failed write
  // gives no file but does not stop the send.
  auto file = writeToOutbox(body, now);
  // The token hook may block for a few seconds, and it runs here, before the post.
  auto token = Feedback::currentToken();
  FeedbackSendResult result = postReport(body, token);
  // Only a sent report removes its outbox copy and resets the nudge marks; refused and failed
  // reports leave both.
  if (result.kind == FeedbackSendResult::Kind::sent) {
    if (file) AtomicFile::remove(*file);
    noteSubmitted(std::chrono::system_clock::now());
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Outbox

std::optional<std::filesystem::path> outboxFolder() {
  std::lock_guard lock(state().mutex);
  // Resolved once. Later calls return the cached answer, a cached nothing included, until
  // setOutboxFolder overwrites it.
  if (state().outbox) return *state().outbox;
  auto support = Folders::applicationSupport();
  state().outbox = support ? std::optional(*support / "FeedbackOutbox") : std::nullopt;
  return *state().outbox;
}

void setOutboxFolder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(state().mutex);
  state().outbox = std::move(folder);
}

// Keeps the newest outboxMaxFiles (50) .json files and removes the rest, along with any file older
// than outboxMaxAge (30 days). Errors go to ec and are ignored, so an unreadable entry or a failed
// removal is skipped.
void pruneOutbox(const std::filesystem::path& folder, Instant now) {
  std::error_code ec;
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec) || entry.path().extension() != ".json") continue;
    files.emplace_back(entry.last_write_time(ec), entry.path());
  }
  // Newest first, so index 50 and beyond are the extra files.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // `now` may come from an injected clock: measure the age against it, on the file clock.
  auto cutoff = std::filesystem::file_time_type::clock::now() -
                std::chrono::duration_cast<std::filesystem::file_time_type::duration>(std::chrono::system_clock::now() -
                                                                                      now + outboxMaxAge);
  // The cutoff is file-clock now minus (real now − injected now + max age). E.g. an injected now
  // one day ahead of the real clock expires files older than 29 days by the real clock.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (i >= outboxMaxFiles || files[i].first < cutoff) std::filesystem::remove(files[i].second, ec);
}

std::optional<std::filesystem::path> writeToOutbox(std::string_view bytes, Instant now) {
  auto folder = outboxFolder();
  if (!folder) return std::nullopt;
  // The chmod that follows narrows the folder to its owner on every write, even when it already
  // existed with wider rights.
  if (!Folders::ensureDirectory(*folder)) return std::nullopt;
  ::chmod(folder->c_str(), 0700);
  // Each call makes a new random name, so sending the same report again writes a second file
  // rather than replacing the first.
  std::filesystem::path file = *folder / (randomUuid() + ".json");
  if (!AtomicFile::write(file, bytes)) return std::nullopt;
  // Pruning runs after the new file is written, measuring ages against the caller's now.
  pruneOutbox(*folder, now);
  return file;
}

// Stores the submit time as seconds since the epoch (a double) and zeroes the dismissal count,
// under keys prefixed by the app key.
void noteSubmitted(Instant at) {
  std::string prefix = "halvorn.fbnudge." + Feedback::appKey() + ".";
  double seconds = std::chrono::duration<double>(at.time_since_epoch()).count();
  Feedback::defaults().set(prefix + "lastSubmitAt", json::value(seconds));
  Feedback::defaults().set(prefix + "dismissals", json::value(0.0));
}

// ---------------------------------------------------------------------------------------------
// Contact

bool isPlausibleContact(std::string_view t, bool reading) {
  // A loose test: an '@', a '.' and no space. Saved values must also not start with '@' (e.g.
  // "@name.dev" is rejected), which typed input is not held to. Empty text fails the first test,
  // so front() is reached only with at least one character.
  if (t.find('@') == std::string_view::npos || t.find('.') == std::string_view::npos ||
      t.find(' ') != std::string_view::npos)
    return false;
  return !(reading && t.front() == '@');
}

std::optional<std::string> savedContact(const DefaultsStore& store, const std::vector<std::string>& keys) {
  // An empty key list means the default keys. The first key whose trimmed value passes wins, and
  // values that fail are skipped silently.
  for (const auto& key : keys.empty() ? defaultContactKeys() : keys) {
    auto text = store.string(key);
    if (!text) continue;
    std::string trimmed(text::trimWhitespaceAndNewlines(*text));
    if (isPlausibleContact(trimmed, true)) return trimmed;
  }
  return std::nullopt;
}

void rememberContact(std::string_view contact) {
  std::string trimmed(text::trimWhitespaceAndNewlines(contact));
  if (!isPlausibleContact(trimmed, false)) return;
  // Written under the first default key, so savedContact finds it before the others; the in-memory
  // copy is set only after the store write.
  Feedback::defaults().setString("feedback.contact.email", trimmed);
  std::lock_guard lock(state().mutex);
  state().lastContact = trimmed;
}

// Only what rememberContact stored in this process; empty until then.
std::string lastContact() {
  std::lock_guard lock(state().mutex);
  return state().lastContact;
}

}  // namespace FeedbackReport
}  // namespace wendlow
