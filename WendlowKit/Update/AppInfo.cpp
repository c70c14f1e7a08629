/*
 * Reads, writes and checks the app-info file of an installed copy. parse splits on "\n", refuses
 * the whole text at the first control character or non-comment line without "=", and keeps the
 * first value of each known key. read fetches the file with a size cap and hands it to parse, and
 * text writes the five keys back in the same form.
 */
#include "WendlowKit/Update/AppInfo.h"

#include "WendlowKit/Platform/OutsideFile.h"
#include "WendlowKit/Update/UpdateRules.h"

namespace wendlow {

std::optional<AppInfo> AppInfo::parse(std::string_view text) {
  // The same 64 KiB cap that read passes as its limit, so text handed to parse directly is bounded
  // too.
  if (text.size() > 64 * 1024) return std::nullopt;
  AppInfo info;
  bool seen[5] = {};
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Checked on each line after splitting on "\n", so a "\r" before a newline refuses the whole
    // file.
    if (UpdateRules::hasControl(line)) return std::nullopt;
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    const std::string_view keys[] = {"id", "name", "version", "build", "executable"};
    std::string* fields[] = {&info.id, &info.name, &info.version, &info.build, &info.executable};
    for (int i = 0; i < 5; ++i) {
      // seen keeps the first occurrence: "version=1" then "version=2" leaves "1"; unknown keys
      // match nothing and are skipped.
      if (key == keys[i] && !seen[i]) {
        seen[i] = true;
        *fields[i] = std::string(value);
      }
    }
  }
  return info;
}

std::optional<AppInfo> AppInfo::read(const std::filesystem::path& prefix) {
  // A copy's own file, but the copy may be anyone's: a FIFO or a device in its place is never waited for.
  auto text = OutsideFile::read(prefix / fileName, {.limit = 64 * 1024, .noFollow = true});
  if (!text) return std::nullopt;
  return parse(*text);
}

std::string AppInfo::text() const {
  return "id=" + id + "\nname=" + name + "\nversion=" + version + "\nbuild=" + build + "\nexecutable=" + executable +
         "\n";
}

std::optional<std::int64_t> AppInfo::buildNumber() const { return UpdateRules::readBuild(build); }

bool AppInfo::hasPlainExecutable() const {
  if (executable.empty() || executable.front() == '/') return false;
  std::size_t start = 0;
  // The loop runs until start passes the size, so a trailing or doubled "/" yields an empty part
  // and is refused: "bin/" fails, "bin/wendlow" passes.
  while (start <= executable.size()) {
    auto slash = executable.find('/', start);
    if (slash == std::string::npos) slash = executable.size();
    std::string_view part(executable.data() + start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  for (char c : executable) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace wendlow
