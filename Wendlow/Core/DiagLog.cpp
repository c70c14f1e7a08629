#include "Wendlow/Core/DiagLog.h"

#include <algorithm>

#include <cxxabi.h>
#include <unicode/utf8.h>

#include <cstdint>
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

namespace {

// The text with each byte that does not begin a well-formed UTF-8 sequence written as U+FFFD.
std::string withBadBytesReplaced(std::string_view s) {
  if (text::isValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
  }
  return out;
}

}  // namespace

void DiagLog::loadRing() {
  if (!file_) {
    loaded_ = true;
    return;
  }
  auto read = AtomicFile::readFile(*file_);
  // A file that is there but cannot be read now is not written over: the read is tried again with
  // the next line, and only then does the file take the ring.
  if (read.status == AtomicFile::ReadStatus::unreadable) return;
  loaded_ = true;
  // Lines damaged by a bad byte stay, with the byte replaced, rather than the whole log being lost.
  std::string text = withBadBytesReplaced(read.bytes);
  std::vector<std::string> lines;
  for (std::string_view line : text::splitDroppingEmpty(text, "\n")) lines.emplace_back(line);
  // Lines appended while the file could not be read come after the file's.
  lines.insert(lines.end(), std::make_move_iterator(ring_.begin()), std::make_move_iterator(ring_.end()));
  ring_ = std::move(lines);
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
  std::string entry = IsoDate::format(now_()) + "  " + withBadBytesReplaced(escapedControls(std::move(message)));
  queue_.async([this, entry = std::move(entry)]() mutable {
    if (!loaded_) loadRing();
    ring_.push_back(std::move(entry));
    if (ring_.size() > capacity) ring_.erase(ring_.begin(), ring_.end() - static_cast<std::ptrdiff_t>(capacity));
    if (!file_ || !loaded_) return;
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
