/*
 * Checks an address's scheme against an allow list, then hands accepted addresses to a test
 * launcher if one is set, or else to xdg-open through Spawn. The launcher is a function-local
 * static guarded by a mutex. open copies it under the lock and calls the copy outside the lock, so
 * the launcher can be replaced while another thread is opening.
 */
#include "WendlowKit/Platform/UrlOpener.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/Spawn.h"

#include <unistd.h>

#include <cstdlib>

#include <mutex>

namespace wendlow {
namespace {

std::mutex& launcherMutex() {
  static std::mutex m;
  return m;
}
std::function<bool(const std::string&)>& launcher() {
  static std::function<bool(const std::string&)> f;
  return f;
}

}  // namespace

std::string UrlOpener::checkedScheme(std::string_view url) {
  auto colon = url.find(':');
  // There must be at least one character before the colon and one after it, so ":x" and "https:"
  // both give empty.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= url.size()) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Position 0 must be a letter, so an address starting with "-" or a digit is refused.
    if (!alpha && !(i > 0 && other)) return {};
    scheme.push_back(text::asciiLower(c));
  }
  // This scans the whole address, not only the scheme: any byte at or below space, or DEL, refuses
  // it.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return {};
  return scheme;
}

bool UrlOpener::open(std::string_view url, std::initializer_list<std::string_view> extraSchemes) {
  std::string scheme = checkedScheme(url);
  if (scheme.empty()) return false;
  bool allowed = scheme == "https";
  for (std::string_view s : extraSchemes) allowed = allowed || scheme == s;
  if (!allowed) return false;
  std::function<bool(const std::string&)> custom;
  {
    std::lock_guard lock(launcherMutex());
    custom = launcher();
  }
  std::string text(url);
  return custom ? custom(text) : Spawn::startReaped({"xdg-open", text});
}

bool UrlOpener::launcherAvailable() {
  {
    std::lock_guard lock(launcherMutex());
    if (launcher()) return true;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    // An empty entry between colons stands for the current directory. The loop ends at the last
    // entry, the one with no colon after it, and an empty PATH checks only "./xdg-open".
    std::string_view dir = dirs.substr(0, dirs.find(':'));
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/xdg-open";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (dir.size() == dirs.size()) return false;
    dirs.remove_prefix(dir.size() + 1);
  }
}

void UrlOpener::setLauncherForTesting(std::function<bool(const std::string&)> f) {
  std::lock_guard lock(launcherMutex());
  launcher() = std::move(f);
}

}  // namespace wendlow
