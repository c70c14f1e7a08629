/*
 * Holds the process-wide feedback settings in one function-local struct guarded by one mutex:
 * keys, version strings, server origin, token source, sleep hook and defaults store. Each getter
 * and setter takes that lock, and the getters return copies. The token source and the sleeper are
 * copied under the lock and called after it is released, so a callback that calls back into these
 * functions does not deadlock. The origin falls back from a set value to an environment loopback
 * override and then to defaultOrigin, and each endpoint appends its path to it.
 */
#include "WendlowKit/Feedback/Feedback.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {
namespace {
struct Shared {
  std::mutex mutex;
  std::string appKey, hubKey;
  std::string shortVersion, buildNumber, appName;
  std::optional<Url> origin;
  Feedback::TokenSource token;
  std::function<void(double)> sleeper;
  DefaultsStore* defaults = nullptr;
};
// Created on first use and never destroyed before exit.
Shared& shared() {
  static Shared s;
  return s;
}
}  // namespace

std::string Feedback::appKey() {
  std::lock_guard lock(shared().mutex);
  return shared().appKey;
}
std::string Feedback::hubKey() {
  std::lock_guard lock(shared().mutex);
  return shared().hubKey;
}
void Feedback::setAppKey(std::string_view key) {
  std::lock_guard lock(shared().mutex);
  shared().appKey = key;
}
void Feedback::setHubKey(std::string_view key) {
  std::lock_guard lock(shared().mutex);
  shared().hubKey = key;
}

bool Feedback::isValidHubKey(std::string_view key) {
  // Exactly 40 lowercase hex digits; an uppercase "A" or a 41st character is refused.
  if (key.size() != 40) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::string> Feedback::readHubKeyFile(const std::filesystem::path& file) {
  auto text = OutsideFile::read(file);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line;
  std::size_t lines = 0;
  // Reads at most 63 lines: on the 64th, `++lines < 64` fails before the line is parsed.
  while (std::getline(in, line) && ++lines < 64) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (text::trimWhitespace(std::string_view(line).substr(0, eq)) != "hub_key") continue;
    std::string value(text::trimWhitespace(std::string_view(line).substr(eq + 1)));
    // The first "hub_key" line decides the result: an invalid value there gives none, and later
    // lines are not tried.
    if (isValidHubKey(value)) return value;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string Feedback::shortVersion() {
  std::lock_guard lock(shared().mutex);
  return shared().shortVersion;
}
std::string Feedback::buildNumber() {
  std::lock_guard lock(shared().mutex);
  return shared().buildNumber;
}
std::string Feedback::appName() {
  std::lock_guard lock(shared().mutex);
  // An empty name reads as "this app".
  return shared().appName.empty() ? "this app" : shared().appName;
}
void Feedback::setVersions(std::string_view shortVersion, std::string_view buildNumber, std::string_view appName) {
  std::lock_guard lock(shared().mutex);
  shared().shortVersion = shortVersion;
  shared().buildNumber = buildNumber;
  shared().appName = appName;
}
// Joins the two parts, e.g. "2.1" and "345" give "2.1 (345)".
std::string Feedback::versionLabel() { return shortVersion() + " (" + buildNumber() + ")"; }

Url Feedback::origin() {
  {
    std::lock_guard lock(shared().mutex);
    // A set origin wins. Otherwise WL_FEEDBACK_ORIGIN is used when loopbackOverride accepts it,
    // and defaultOrigin is parsed on each call.
    if (shared().origin) return *shared().origin;
  }
  if (auto o = ServiceOrigins::loopbackOverride(std::getenv("WL_FEEDBACK_ORIGIN"))) return *o;
  return *Url::parse(defaultOrigin);
}
void Feedback::setOrigin(std::optional<Url> origin) {
  std::lock_guard lock(shared().mutex);
  shared().origin = std::move(origin);
}
Url Feedback::reportEndpoint() { return origin().appendingPath("report"); }
Url Feedback::screenshotEndpoint() { return origin().appendingPath("screenshot"); }
Url Feedback::rewardsEndpoint() { return origin().appendingPath("rewards"); }
Url Feedback::diagnosticsEndpoint() { return origin().appendingPath("diagnostics"); }

void Feedback::setTokenSource(TokenSource source) {
  std::lock_guard lock(shared().mutex);
  shared().token = std::move(source);
}
std::optional<std::string> Feedback::currentToken() {
  TokenSource source;
  {
    std::lock_guard lock(shared().mutex);
    source = shared().token;
  }
  // Called outside the lock. Surrounding whitespace and newlines are trimmed, and a token that is
  // absent or blank gives none.
  if (!source) return std::nullopt;
  auto token = source();
  if (!token) return std::nullopt;
  std::string trimmed(text::trimWhitespaceAndNewlines(*token));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void Feedback::setSleeper(std::function<void(double)> sleeper) {
  std::lock_guard lock(shared().mutex);
  shared().sleeper = std::move(sleeper);
}
void Feedback::sleep(double seconds) {
  std::function<void(double)> sleeper;
  {
    std::lock_guard lock(shared().mutex);
    sleeper = shared().sleeper;
  }
  // With no sleeper installed, the calling thread blocks for `seconds`.
  if (sleeper) return sleeper(seconds);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

DefaultsStore& Feedback::defaults() {
  std::lock_guard lock(shared().mutex);
  // The reference outlives the lock, and a store given to setDefaults is not owned here, so it
  // must outlive every use. Passing null returns to the standard store.
  return shared().defaults ? *shared().defaults : DefaultsStore::standard();
}
void Feedback::setDefaults(DefaultsStore* store) {
  std::lock_guard lock(shared().mutex);
  shared().defaults = store;
}

}  // namespace wendlow
