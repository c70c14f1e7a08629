/*
 * Converts between program paths and the Exec values of desktop entries. `quoteArgument` applies
 * two layers: Exec quoting with "%" doubled, then the value-level backslash escape. `parseExec`
 * undoes them in reverse order: value escapes first, then quotes, splitting and "%%". `program`
 * picks the command an Exec line runs after an env prefix. `mainGroup` reads the key=value lines
 * of the "[Desktop Entry]" group.
 */
#include "Wendlow/System/DesktopEntry.h"

#include <sstream>

namespace wendlow {
namespace {

// Classifies each lead byte by how many continuation bytes follow it (0 to 3). Bytes 0x80–0xC1 and
// 0xF5–0xFF are refused as leads.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80)
      n = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if ((c & 0xF0) == 0xE0)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // A sequence that would run past the end fails. For example, 0xE0 at index 0 of a 2-byte
    // string needs indices 1 and 2, and 0+2 >= 2.
    if (i + n >= s.size() && n > 0) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Any of these characters in an argument makes `quoteArgument` wrap it in double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::optional<std::string> DesktopEntry::quoteArgument(std::string_view argument) {
  if (argument.empty() || !validUtf8(argument)) return std::nullopt;
  for (char ch : argument) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  // Quoting happens only when needed. "/usr/bin/wendlow" stays bare, while "/opt/a b/x" becomes
  // "\"/opt/a b/x\"".
  bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
  std::string arg;
  if (quote) arg += '"';
  for (char c : argument) {
    // Inside quotes, the four characters that keep a meaning there get a backslash.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
    arg += c;
    // "%" is doubled whether quoted or not, since a single "%" starts a field code.
    if (c == '%') arg += '%';
  }
  if (quote) arg += '"';
  // The value itself is a string of the file format, whose own escape is the backslash.
  std::string value;
  // For example, "/a$b" is quoted as "\"/a\\$b\"" with one backslash, and this loop doubles that
  // backslash for the value layer.
  for (char c : arg) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::optional<std::vector<std::string>> DesktopEntry::parseExec(std::string_view raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      value += raw[i];
      continue;
    }
    // A backslash at the very end of the raw value has nothing to escape, so the whole value is
    // refused.
    if (++i == raw.size()) return std::nullopt;
    switch (raw[i]) {
      case 's':
        value += ' ';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case '\\':
        value += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  std::vector<std::string> args;
  std::string current;
  bool inWord = false, inQuote = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (inQuote) {
      if (c == '"') {
        inQuote = false;
      } else if (c == '\\') {
        // Inside quotes, a backslash takes the next character literally; a backslash as the last
        // character is refused.
        if (++i == value.size()) return std::nullopt;
        current += value[i];
      } else if (c == '%') {
        // "%%" collapses to one "%"; a lone "%" is kept as "%".
        if (i + 1 < value.size() && value[i + 1] == '%') ++i;
        current += '%';
      } else {
        current += c;
      }
      continue;
    }
    // Spaces and tabs split words only outside quotes; runs of them yield no empty arguments.
    if (c == ' ' || c == '\t') {
      if (inWord) args.push_back(std::move(current)), current.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    // A quote can start mid-word and joins the same argument. Because `inWord` is set first, `""`
    // alone yields one empty argument.
    if (c == '"') {
      inQuote = true;
    } else if (c == '%') {
      if (i + 1 < value.size() && value[i + 1] == '%') ++i;
      current += '%';
    } else {
      current += c;
    }
  }
  if (inQuote) return std::nullopt;
  if (inWord) args.push_back(std::move(current));
  return args;
}

std::optional<std::string> DesktopEntry::program(const std::vector<std::string>& arguments) {
  std::size_t i = 0;
  if (!arguments.empty() && (arguments[0] == "env" || arguments[0] == "/usr/bin/env")) {
    // env takes every leading word that holds "=" as an assignment, a path included.
    ++i;
    while (i < arguments.size() && arguments[i].find('=') != std::string::npos) ++i;
  }
  // "env" followed only by assignments, or an empty list, names no program.
  if (i >= arguments.size()) return std::nullopt;
  return arguments[i];
}

std::optional<std::map<std::string, std::string>> DesktopEntry::mainGroup(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  bool inMain = false, found = false;
  std::map<std::string, std::string> keys;
  while (std::getline(in, line)) {
    // Strips the carriage return of CRLF line endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header ends the main group; a repeated "[Desktop Entry]" header resumes
      // it.
      inMain = line == "[Desktop Entry]";
      found = found || inMain;
      continue;
    }
    if (!inMain) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), val = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!val.empty() && val.front() == ' ') val.erase(0, 1);
    // `emplace` keeps the first value of a duplicated key.
    keys.emplace(key, val);
  }
  // A main-group header with no keys still yields an empty map, as opposed to none.
  if (!found) return std::nullopt;
  return keys;
}

}  // namespace wendlow
