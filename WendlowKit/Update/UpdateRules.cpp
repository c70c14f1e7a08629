/*
 * Pure helpers behind the self-updater's decisions: checking and ordering version texts, reading
 * build numbers, shell quoting, reading the copy-wait setting, the install deferral rule and a
 * button fill darkened until white text on it is readable. None of them keeps state.
 * compareVersions and isNewer rest on the local pieces splitter, which reads each dotted piece
 * with readBuild.
 */
#include "WendlowKit/Update/UpdateRules.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace wendlow::UpdateRules {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits on '.', drops empty pieces and reads each one with readBuild, so "1..2" gives [1, 2] and
// "1.x" gives [1, 0].
std::vector<std::int64_t> pieces(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t start = 0;
  // The test is <= so that the piece after the last dot is read; start ends at size + 1, which
  // stops the loop.
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    std::string_view piece = text.substr(start, dot - start);
    if (!piece.empty()) out.push_back(readBuild(piece).value_or(0));
    start = dot + 1;
  }
  return out;
}

}  // namespace

bool isPlainVersion(std::string_view version) {
  int groups = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t begin = i;
    while (i < version.size() && isDigit(version[i])) ++i;
    std::size_t length = i - begin;
    // An empty group refuses "", "1." and ".1"; nine digits at most keeps each group below one
    // billion.
    if (length == 0 || length > 9) return false;
    // Leading zeros are refused, so "1.02" fails while "1.0" passes.
    if (length > 1 && version[begin] == '0') return false;
    if (++groups > 4) return false;
    if (i == version.size()) return true;
    if (version[i] != '.') return false;
    ++i;
  }
}

int compareVersions(std::string_view a, std::string_view b) {
  auto pa = pieces(a), pb = pieces(b);
  std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A missing piece counts 0, so "1.0" and "1" compare equal.
    std::int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool hasControl(std::string_view text, std::string_view allowed) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7f) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::int64_t> readBuild(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || (text.size() == 1 && text[0] == '-')) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isNewer(std::string_view version, std::int64_t build, std::string_view thanVersion, std::int64_t thanBuild) {
  int order = compareVersions(version, thanVersion);
  // The build decides only when the versions tie; a higher version wins even with a lower build.
  return order > 0 || (order == 0 && thanBuild < build);
}

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  // Example: it's becomes 'it'\''s', which closes the quote, writes an escaped quote and reopens.
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

int copyWaitSeconds(const char* value) {
  if (!value || !*value) return 60;
  std::string_view text(value);
  for (char c : text)
    if (!isDigit(c)) return 60;
  // Four digits at most, so atoi cannot overflow; "9999" still falls outside 1..3600 and gives 60.
  if (text.size() > 4) return 60;
  int seconds = std::atoi(value);
  return seconds >= 1 && seconds <= 3600 ? seconds : 60;
}

bool isPlainSuiteName(std::string_view name) {
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool shouldDefer(bool inUse, double idleSeconds, bool displayHeld) {
  if (!inUse) return false;
  if (std::isnan(idleSeconds) || idleSeconds < 0) return true;
  // Example: an idle time of 1200 s defers only while the display is held awake; 4000 s never
  // defers.
  if (idleSeconds < 900) return true;
  return displayHeld && idleSeconds < 3600;
}

bool displayHeldAwake(std::optional<int> inhibitors) { return !inhibitors || *inhibitors > 0; }

double contrastWithWhite(const Rgb& colour) {
  auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  double l = 0.2126 * linear(colour[0]) + 0.7152 * linear(colour[1]) + 0.0722 * linear(colour[2]);
  // The ratio is (1 + 0.05) / (l + 0.05), with white's luminance 1: black gives 21, and a mid grey
  // of 0.5 gives about 3.98.
  return 1.05 / (l + 0.05);
}

Rgb contrastingFill(const Rgb& colour) {
  Rgb current = colour;
  for (int step = 0;; ++step) {
    // The test runs before each darkening, so at most 40 darkenings happen (0.96^40 is about 0.195
    // of the start), and a colour already at 4.6 comes back unchanged.
    if (contrastWithWhite(current) >= 4.6 || step > 39) return current;
    for (double& c : current) c *= 0.96;
  }
}

}  // namespace wendlow::UpdateRules
