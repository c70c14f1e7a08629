#pragma once
// The app-info file of an installed copy. An install prefix (for example ~/.local/opt/Wendlow) holds
//
//   <prefix>/app-info              this file
//   <prefix>/bin/wendlow           the executable named by "executable"
//   <prefix>/share/…               desktop entry and icons
//
// The file is plain "key=value" lines (keys: id, name, version, build, executable), read as data by
// the app and by the swap script, never sourced or run. Unknown keys are ignored; the first line of
// a key counts. A file with a control character anywhere but the line ends (a carriage return
// included: lines end in "\n" only), with a line that is not a comment and has no "=", or larger
// than 64 KiB is not read at all, by either.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct AppInfo {
  std::string id;
  std::string name;
  std::string version;
  std::string build;       // as written; read as an integer where compared
  std::string executable;  // relative to the prefix, e.g. "bin/wendlow"

  static constexpr std::string_view fileName = "app-info";

  /// Reads the lines of an app-info file; none when it is not text of that form.
  static std::optional<AppInfo> parse(std::string_view text);
  /// Reads `<prefix>/app-info` (never following a link at the file itself); none when missing or unreadable.
  static std::optional<AppInfo> read(const std::filesystem::path& prefix);
  std::string text() const;

  /// The build as an integer; none when it does not read as one.
  std::optional<std::int64_t> buildNumber() const;
  /// An executable path that stays inside the prefix: relative, no "." or ".." parts, plain characters.
  bool hasPlainExecutable() const;
};

}  // namespace wendlow
