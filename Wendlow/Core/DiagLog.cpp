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
#include "WendlowKit/Platform/LogText.h"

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

constexpr std::string_view kEllipsis = "\u2026";

// The cut of `text` at or before `limit` bytes that splits no UTF-8 sequence.
std::size_t utf8Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// `text` escaped (`kept`: a line read back, whose escapes stay), with bad UTF-8 bytes as U+FFFD. When
// `text` or what it escapes to is longer than `allowance`, it is cut to the first
// `DiagLog::messageLimit` bytes, never inside a character or an escape, and marked. Escaping only
// makes the text longer, so nothing past the first `allowance` bytes can be kept: a text of any
// size costs about as much as 1 KiB.
std::string escapedAndCut(std::string_view text, std::size_t allowance, bool kept) {
  std::string head = withBadBytesReplaced(text.substr(0, utf8Cut(text, allowance)));
  std::string line = kept ? escapeKeptLogLine(head) : escapeLogControls(head);
  if (line.size() <= allowance && text.size() <= allowance) return line;
  line.resize(logTextCut(line, DiagLog::messageLimit));
  line += kEllipsis;
  line += " [cut, " + std::to_string(text.size()) + " bytes in all]";
  return line;
}

// A line of the file read back: as this log wrote it, and otherwise (a damaged file) escaped as a new
// line is, and cut with a mark when it is longer than any this log writes (a timestamp, two blanks,
// a message cut with its mark).
std::string keptLineText(std::string_view line) { return escapedAndCut(line, DiagLog::messageLimit + 64, true); }

}  // namespace

std::string diagLineText(std::string_view message) { return escapedAndCut(message, DiagLog::messageLimit, false); }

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
  // Something that is no file (a FIFO, never opened: it would hold the log's queue, and the quit that
  // waits for it) is moved aside, and the log starts a file of its own.
  if (read.status == AtomicFile::ReadStatus::notAFile) AtomicFile::setAside(*file_, "(diagnostic log) is not a file");
  // A damaged line stays, made what this log writes (a bad byte as U+FFFD, a raw control escaped, a
  // line too long cut), rather than the whole log being lost or written back raw.
  std::vector<std::string> lines;
  for (std::string_view line : text::splitDroppingEmpty(read.bytes, "\n")) lines.push_back(keptLineText(line));
  read.bytes = {};
  if (lines.size() > capacity) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(capacity));
  // Lines appended while the file could not be read come after the file's.
  lines.insert(lines.end(), std::make_move_iterator(ring_.begin()), std::make_move_iterator(ring_.end()));
  ring_ = std::move(lines);
  if (ring_.size() > capacity) ring_.erase(ring_.begin(), ring_.end() - static_cast<std::ptrdiff_t>(capacity));
}

// Starts the file over with the ring, atomically.
void DiagLog::writeRing() {
  std::string text;
  for (std::size_t i = 0; i < ring_.size(); ++i) {
    if (i) text.push_back('\n');
    text += ring_[i];
  }
  fileCurrent_ = AtomicFile::write(*file_, text);  // a failed write is tried again by the next append
  fileLines_ = ring_.size();
  fileBytes_ = text.size();
}

void DiagLog::append(std::string_view message) {
  std::string entry = IsoDate::format(now_()) + "  " + diagLineText(message);
  queue_.async([this, entry = std::move(entry)]() mutable {
    if (!loaded_) loadRing();
    ring_.push_back(entry);
    if (ring_.size() > capacity) ring_.erase(ring_.begin(), ring_.end() - static_cast<std::ptrdiff_t>(capacity));
    if (!file_ || !loaded_) return;
    // The first line of a process, a file past its cap and a file whose last append failed start over;
    // any other line is added at the end, after a line feed.
    if (!fileCurrent_ || fileLines_ >= fileLineLimit || fileBytes_ + entry.size() + 1 > fileByteLimit) {
      writeRing();
      return;
    }
    std::string bytes = fileLines_ ? "\n" + entry : entry;
    // Added only to the file that is there: one that went away, or an append that failed, makes the
    // file start over with the ring now.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*file_, ec) || !AtomicFile::append(*file_, bytes)) {
      writeRing();
      return;
    }
    ++fileLines_;
    fileBytes_ += bytes.size();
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
  DiagLog::shared().append(message);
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
