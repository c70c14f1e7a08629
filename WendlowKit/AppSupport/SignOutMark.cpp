#include "WendlowKit/AppSupport/SignOutMark.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Update/UpdateSignature.h"

namespace wendlow {

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::int64_t>(st.st_dev);
  id.inode = static_cast<std::int64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return id;
}

void SignOutMark::File::afterDecode() const {
  if (path.empty()) throw DecodeError("a file without a path", "path");
}

std::string SignOutMark::accountKey(std::string_view account) {
  return UpdateSignature::sha256Hex(account).substr(0, 32);
}

SignOutMark SignOutMark::of(std::string_view account, const std::vector<std::filesystem::path>& paths) {
  SignOutMark mark;
  if (!account.empty()) mark.account = accountKey(account);
  for (const auto& path : paths) mark.files.push_back({path.string(), FileIdentity::of(path)});
  return mark;
}

SignOutMark SignOutMark::settledOver(const std::vector<std::filesystem::path>& paths) const {
  SignOutMark mark = of({}, paths);
  mark.account = account;
  mark.settled = true;
  return mark;
}

SignOutMark SignOutMark::forThisRun(std::string_view account, std::string_view token,
                                    const std::vector<std::filesystem::path>& paths) {
  SignOutMark mark = of(account, paths);
  mark.thisRunOnly = true;
  mark.session = sessionKey(token);
  return mark;
}

std::vector<std::filesystem::path> SignOutMark::places(const std::string& name) {
  std::vector<std::filesystem::path> out;
  for (const auto& folder : {Folders::applicationSupport(), Folders::state()})
    if (folder) out.push_back(*folder / name);
  return out;
}

std::optional<std::filesystem::path> SignOutMark::write(std::optional<std::filesystem::path> at,
                                                        std::vector<Refusal>* refused) const {
  const std::string bytes = encodeJson(*this);
  // AtomicFile flushes the file and its folder before it returns: the mark is on disk, not on its way.
  for (const auto& place :
       at ? std::vector<std::filesystem::path>{*at} : places(thisRunOnly ? thisRunFileName : fileName)) {
    if (AtomicFile::write(place, bytes)) return place;
    if (refused) refused->push_back({place, errno});
  }
  return std::nullopt;
}

std::vector<std::pair<std::filesystem::path, SignOutMark>> SignOutMark::readAll(
    const std::vector<std::filesystem::path>& accountFiles) {
  std::vector<std::pair<std::filesystem::path, SignOutMark>> out;
  std::vector<std::filesystem::path> all = places();
  for (auto& place : places(thisRunFileName)) all.push_back(std::move(place));
  for (const auto& place : all) {
    // Only a file is a mark (a link is not followed; a folder in its place is no mark).
    struct stat st {};
    if (::lstat(place.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // One far larger than any mark is not read at all: its size alone says it is damaged.
    const bool tooLarge = static_cast<std::uintmax_t>(st.st_size) > sizeLimit;
    AtomicFile::ReadResult read{AtomicFile::ReadStatus::ok, {}};
    if (!tooLarge) read = AtomicFile::readFile(place);
    if (read.status == AtomicFile::ReadStatus::missing) continue;
    std::optional<SignOutMark> mark;
    if (read.status == AtomicFile::ReadStatus::ok && !tooLarge) mark = decodeJsonOrNone<SignOutMark>(read.bytes);
    if (mark) {
      // Each of the account's files once, whatever the mark says; nothing else.
      std::vector<File> kept;
      for (auto& file : mark->files) {
        const std::filesystem::path path(file.path);
        const bool accountFile = std::find(accountFiles.begin(), accountFiles.end(), path) != accountFiles.end();
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const File& k) { return k.path == file.path; });
        if (accountFile && !seen) kept.push_back(std::move(file));
      }
      mark->files = std::move(kept);
    } else {
      // Whose files it named is not known, so it stands for all of them; set aside, it is not met again.
      if (read.status == AtomicFile::ReadStatus::ok)
        AtomicFile::setAside(
            place, tooLarge ? "a sign-out mark far too large to be one" : "a sign-out mark that cannot be read");
      mark = SignOutMark{};
      for (const auto& path : accountFiles) mark->files.push_back({path.string(), std::nullopt});
    }
    out.emplace_back(place, std::move(*mark));
  }
  return out;
}

}  // namespace wendlow
