/*
 * Turns one diagnostic or metric payload, given as JSON text, into a digest and posts digests to
 * the API's "diag" path. build parses the text and picks diagnosticSummary or metricSummary by
 * kind, and both filter metadata through knownMeta. MetricReporter::start subscribes to a
 * MetricPayloadSource from a runner job. send then builds one digest per delivered payload on the
 * delivering thread and hands each to the runner, where post makes the blocking request and logs
 * one line.
 */
#include "WendlowKit/Feedback/MetricDigest.h"

#include <algorithm>

#include "WendlowKit/API/Transport.h"

namespace wendlow {
namespace json = boost::json;
namespace {

// Copies the value at `key` into `to` under the name `as`; when `key` is absent the name is left
// out rather than set to null.
void copyIfPresent(const json::object& from, std::string_view key, json::object& to, std::string_view as) {
  if (auto it = from.find(key); it != from.end()) to[as] = it->value();
}

}  // namespace

const std::vector<std::string_view>& MetricDigest::diagnosticFamilies() {
  static const std::vector<std::string_view> v = {"crashDiagnostics", "hangDiagnostics", "appLaunchDiagnostics",
                                                  "cpuExceptionDiagnostics", "diskWriteExceptionDiagnostics"};
  return v;
}

const std::vector<std::string_view>& MetricDigest::metricFamilies() {
  static const std::vector<std::string_view> v = {"applicationLaunchMetrics",
                                                  "applicationResponsivenessMetrics",
                                                  "applicationExitMetrics",
                                                  "animationMetrics",
                                                  "cpuMetrics",
                                                  "memoryMetrics"};
  return v;
}

const std::vector<std::string_view>& MetricDigest::knownMetaKeys() {
  static const std::vector<std::string_view> v = {
      "appVersion",      "appBuildVersion",     "osVersion",    "deviceType",        "platformArchitecture",
      "exceptionType",   "exceptionCode",       "signal",       "terminationReason", "virtualMemoryRegionInfo",
      "hangDuration",    "launchDuration",      "totalCPUTime", "totalSampledTime",  "writesCaused",
      "isTestFlightApp", "lowPowerModeEnabled", "pid"};
  return v;
}

bool MetricDigest::isKnownMetaKey(std::string_view key) {
  const auto& keys = knownMetaKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Keeps only the members whose key is in knownMetaKeys, with their values unchanged; unknown keys
// are dropped, so an empty or all-unknown input gives an empty object.
json::object MetricDigest::knownMeta(const json::object& meta) {
  json::object out;
  for (const auto& member : meta)
    if (isKnownMetaKey(member.key())) out[member.key()] = member.value();
  return out;
}

json::object MetricDigest::diagnosticSummary(const json::object& payload) {
  json::object counts;
  json::array items;
  // A family counts only when it is a non-empty array of objects, so one non-object entry drops
  // the whole family from both counts and items; two crash entries give counts {crashDiagnostics:
  // 2} and two items.
  for (std::string_view family : diagnosticFamilies()) {
    auto it = payload.find(family);
    if (it == payload.end() || !it->value().is_array()) continue;
    const json::array& entries = it->value().as_array();
    if (entries.empty() ||
        !std::all_of(entries.begin(), entries.end(), [](const json::value& v) { return v.is_object(); }))
      continue;
    counts[family] = static_cast<std::int64_t>(entries.size());
    for (const json::value& entry : entries) {
      json::object item;
      item["family"] = family;
      // An entry without an object diagnosticMetaData still yields an item holding only its
      // family.
      if (auto meta = entry.as_object().find("diagnosticMetaData");
          meta != entry.as_object().end() && meta->value().is_object())
        for (const auto& member : knownMeta(meta->value().as_object())) item[member.key()] = member.value();
      items.push_back(std::move(item));
    }
  }
  json::object summary;
  summary["counts"] = std::move(counts);
  summary["items"] = std::move(items);
  copyIfPresent(payload, "timeStampBegin", summary, "from");
  copyIfPresent(payload, "timeStampEnd", summary, "to");
  return summary;
}

json::object MetricDigest::metricSummary(const json::object& payload) {
  json::array families;
  // Only presence is recorded, in metricFamilies order and whatever the value type; the contents
  // are not summarised.
  for (std::string_view family : metricFamilies())
    if (payload.contains(family)) families.push_back(json::string(family));
  json::object summary;
  summary["families"] = std::move(families);
  copyIfPresent(payload, "timeStampBegin", summary, "from");
  copyIfPresent(payload, "timeStampEnd", summary, "to");
  if (auto meta = payload.find("metaData"); meta != payload.end() && meta->value().is_object())
    summary["meta"] = knownMeta(meta->value().as_object());
  return summary;
}

json::object MetricDigest::build(std::string_view payload, std::string_view kind, std::string_view app,
                                 std::string_view version, Instant sentAt) {
  json::object digest;
  digest["schema"] = 1;
  digest["kind"] = "metrickit";
  digest["payloadKind"] = kind;
  digest["app"] = app;
  digest["version"] = version;
  digest["sentAt"] = IsoDate::format(sentAt);
  json::object object;
  try {
    // A parse failure or a non-object top level leaves `object` empty, so the digest is marked
    // unreadable; an empty JSON object is marked the same way.
    json::value v = parseJson(payload);
    if (v.is_object()) object = v.as_object();
  } catch (const std::exception&) {
  }
  if (object.empty()) digest["unreadable"] = true;
  // Any kind other than "diagnostic" is summarised as metrics, even when the payload is
  // unreadable.
  digest["summary"] = kind == "diagnostic" ? diagnosticSummary(object) : metricSummary(object);
  // Raw JSON is embedded only when it is readable and its text is at most maxRawBytes long; a
  // 200,000-byte payload, or any unreadable one, records its size as rawOmittedBytes instead.
  if (payload.size() <= maxRawBytes && !object.empty())
    digest["raw"] = std::move(object);
  else
    digest["rawOmittedBytes"] = static_cast<std::int64_t>(payload.size());
  return digest;
}

MetricReporter::MetricReporter(Url apiBase, std::string version, Log log, Runner runner)
    : apiBase_(std::move(apiBase)), version_(std::move(version)), log_(std::move(log)), runner_(std::move(runner)) {}

void MetricReporter::start(MetricPayloadSource& source) {
  if (started_) return;
  started_ = true;
  // The job captures `source` by reference, so the source must still exist when the runner runs
  // it; past payloads are only counted in the log, never posted.
  runner_([this, &source] {
    source.subscribe([this](std::vector<std::string> payloads) { send(payloads); });
    auto past = source.pastPayloads();
    if (!past.empty()) log_("metrickit: " + std::to_string(past.size()) + " past diagnostic payload(s) on launch");
  });
}

void MetricReporter::send(const std::vector<std::string>& payloads) {
  for (const auto& payload : payloads) {
    json::object digest =
        MetricDigest::build(payload, "diagnostic", "wendlow-mac", version_, std::chrono::system_clock::now());
    runner_([this, digest = std::move(digest)] { post(digest, "diagnostic"); });
  }
}

void MetricReporter::post(const json::object& digest, const std::string& kind) {
  HttpRequest request;
  request.url = apiBase_.appendingPath("diag").text();
  request.method = "POST";
  request.timeoutSeconds = 60;
  request.maxBodyBytes = 64 * 1024;
  request.followRedirects = false;
  request.headers = {{"Content-Type", "application/json"}};
  // A digest that cannot be serialised is logged and dropped, and nothing retries it.
  try {
    request.body = json::serialize(digest);
  } catch (const std::exception& e) {
    log_("metrickit: " + kind + " payload not sent: " + e.what());
    return;
  }
  HttpResponse response;
  try {
    response = Transport::shared().perform(request);
  } catch (const TransportError& e) {
    log_("metrickit: " + kind + " payload not sent: " + e.what());
    return;
  }
  // The log quotes a string code from the response body, or none when it is missing or unparsable,
  // and says sent whatever the HTTP status was.
  std::string code = "none";
  try {
    json::value v = parseJson(response.body);
    if (v.is_object())
      if (auto it = v.as_object().find("code"); it != v.as_object().end() && it->value().is_string())
        code = std::string(it->value().as_string());
  } catch (const std::exception&) {
  }
  log_("metrickit: " + kind + " payload sent (" + std::to_string(response.status) + ", code " + code + ")");
}

}  // namespace wendlow
