#include "Wendlow/Core/DiagLog.h"

#include <algorithm>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "Wendlow/Core/ErrorText.h"
#include "WendlowBuildConfig.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

DiagLog& DiagLog::shared() {
  static DiagLog* log = [] {
    std::optional<std::filesystem::path> file;
    if (auto caches = Folders::caches()) file = *caches / "diaglog.txt";
    return new DiagLog(file);  // lives for the process; appends still queued at exit are lost
  }();
  return *log;
}

DiagLog::DiagLog(std::optional<std::filesystem::path> file, Now now)
    : queue_("diaglog"), file_(std::move(file)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

void DiagLog::loadRing() {
  loaded_ = true;
  if (!file_) return;
  auto text = AtomicFile::read(*file_);
  if (!text || !text::isValidUtf8(*text)) return;
  for (std::string_view line : text::splitDroppingEmpty(*text, "\n")) ring_.emplace_back(line);
  if (ring_.size() > capacity) ring_.erase(ring_.begin(), ring_.end() - static_cast<std::ptrdiff_t>(capacity));
}

namespace {

// One entry is one line: control characters (an encoded line break in a link, say) are written as
// escapes, so text from outside can never forge a line of its own.
std::string escapedControls(std::string message) {
  auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
  if (std::none_of(message.begin(), message.end(), [&](char c) { return isControl(static_cast<unsigned char>(c)); }))
    return message;
  std::string out;
  for (char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isControl(c)) {
      out.push_back(ch);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

void DiagLog::append(std::string message) {
  std::string entry = IsoDate::format(now_()) + "  " + escapedControls(std::move(message));
  queue_.async([this, entry = std::move(entry)]() mutable {
    if (!loaded_) loadRing();
    ring_.push_back(std::move(entry));
    if (ring_.size() > capacity) ring_.erase(ring_.begin(), ring_.end() - static_cast<std::ptrdiff_t>(capacity));
    if (!file_) return;
    std::string text;
    for (std::size_t i = 0; i < ring_.size(); ++i) {
      if (i) text.push_back('\n');
      text += ring_[i];
    }
    AtomicFile::write(*file_, text);  // a failed write is retried whole by the next append
  });
}

void DiagLog::flush() {
  queue_.sync([] {});
}

std::vector<std::string> DiagLog::entries() {
  std::vector<std::string> out;
  queue_.sync([&] { out = ring_; });
  return out;
}

namespace {
std::mutex observerMutex;
std::function<void(const std::string&)>& observer() {
  static std::function<void(const std::string&)> f;
  return f;
}
}  // namespace

void DiagLog::observeForTesting(std::function<void(const std::string&)> f) {
  std::lock_guard lock(observerMutex);
  observer() = std::move(f);
}

void diag(std::string_view message) {
  {
    std::lock_guard lock(observerMutex);
    if (observer()) observer()(std::string(message));
  }
  DiagLog::shared().append(std::string(message));
}

std::string diagDescription(std::exception_ptr error) { return errorLogLine(error); }

std::string appVersionLabel(std::optional<std::string> shortVersion, std::optional<std::string> build) {
  return "v" + shortVersion.value_or("?") + " (" + build.value_or("?") + ")";
}

std::string appVersionLabel() {
  std::string version = WENDLOW_SHORT_VERSION;
  std::string build = WENDLOW_BUILD_NUMBER;
  return appVersionLabel(version.empty() ? std::nullopt : std::optional(version),
                         build.empty() ? std::nullopt : std::optional(build));
}

}  // namespace wendlow
