#pragma once
// Desktop Entry files as the login item uses them: quoting a program path for the Exec key,
// reading an Exec value back into its arguments, and reading the keys of the main group.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow {

struct DesktopEntry {
  /// One Exec argument, quoted when it holds a reserved character, with "%" written as "%%" and the
  /// value-level backslash escape applied. None for text a desktop entry cannot carry (line breaks,
  /// other control characters, invalid UTF-8, empty).
  static std::optional<std::string> quoteArgument(std::string_view argument);
  /// The arguments of an Exec value (value escapes undone, quotes and "%%" resolved); none when the
  /// value is malformed (an unterminated quote, a lone backslash).
  static std::optional<std::vector<std::string>> parseExec(std::string_view value);
  /// The program an Exec line starts: the first argument after an "env" and its NAME=value words
  /// (as env reads them: every leading word holding "=", whatever else it holds).
  static std::optional<std::string> program(const std::vector<std::string>& arguments);
  /// The keys of the "[Desktop Entry]" group; none when the text has no such group.
  static std::optional<std::map<std::string, std::string>> mainGroup(std::string_view text);
};

}  // namespace wendlow
