#include "WendlowKit/AppSupport/SignOutMark.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

namespace json = boost::json;

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return id;
}

std::string SignOutMark::accountKey(std::string_view account) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(account.data()), account.size(), digest);
  std::string out;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

SignOutMark SignOutMark::of(std::string_view account, const std::vector<std::filesystem::path>& paths) {
  SignOutMark mark;
  if (!account.empty()) mark.account = accountKey(account);
  for (const auto& path : paths) mark.files.push_back({path, FileIdentity::of(path)});
  return mark;
}

std::vector<std::filesystem::path> SignOutMark::places() {
  std::vector<std::filesystem::path> out;
  for (const auto& folder : {Folders::applicationSupport(), Folders::state()})
    if (folder) out.push_back(*folder / fileName);
  return out;
}

std::optional<std::filesystem::path> SignOutMark::write(std::optional<std::filesystem::path> at) const {
  const std::string bytes = encode();
  // AtomicFile flushes the file and its folder before it returns: the mark is on disk, not on its way.
  for (const auto& place : at ? std::vector<std::filesystem::path>{*at} : places())
    if (AtomicFile::write(place, bytes)) return place;
  return std::nullopt;
}

std::vector<std::pair<std::filesystem::path, SignOutMark>> SignOutMark::readAll(
    const std::vector<std::filesystem::path>& accountFiles) {
  std::vector<std::pair<std::filesystem::path, SignOutMark>> out;
  for (const auto& place : places()) {
    // Only a file is a mark (a link is not followed; a folder in its place is no mark).
    struct stat st {};
    if (::lstat(place.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto read = AtomicFile::readFile(place);
    if (read.status == AtomicFile::ReadStatus::missing) continue;
    std::optional<SignOutMark> mark;
    if (read.status == AtomicFile::ReadStatus::ok) mark = decode(read.bytes);
    if (mark) {
      std::erase_if(mark->files, [&](const File& file) {
        return std::find(accountFiles.begin(), accountFiles.end(), file.path) == accountFiles.end();
      });
    } else {
      // Whose files it named is not known, so it stands for all of them; set aside, it is not met again.
      if (read.status == AtomicFile::ReadStatus::ok) AtomicFile::setAside(place, "a sign-out mark that cannot be read");
      mark = SignOutMark{};
      for (const auto& path : accountFiles) mark->files.push_back({path, std::nullopt});
    }
    out.emplace_back(place, std::move(*mark));
  }
  return out;
}

std::string SignOutMark::encode() const {
  json::array list;
  for (const auto& file : files) {
    json::object entry{{"path", file.path.string()}};
    if (file.identity) {
      entry["device"] = file.identity->device;
      entry["inode"] = file.identity->inode;
      entry["size"] = file.identity->size;
      entry["modifiedNs"] = file.identity->modifiedNs;
    }
    list.push_back(std::move(entry));
  }
  return json::serialize(json::object{{"account", account}, {"settled", settled}, {"files", std::move(list)}});
}

std::optional<SignOutMark> SignOutMark::decode(std::string_view bytes) {
  json::error_code ec;
  json::value root = json::parse(bytes, ec);
  if (ec || !root.is_object()) return std::nullopt;
  const json::object& o = root.as_object();
  const json::value* account = o.if_contains("account");
  const json::value* files = o.if_contains("files");
  if (!account || !account->is_string() || !files || !files->is_array()) return std::nullopt;
  SignOutMark mark;
  mark.account = std::string(account->as_string());
  if (const json::value* settled = o.if_contains("settled")) {
    if (!settled->is_bool()) return std::nullopt;
    mark.settled = settled->as_bool();
  }
  for (const json::value& v : files->as_array()) {
    const json::object* entry = v.if_object();
    const json::value* path = entry ? entry->if_contains("path") : nullptr;
    if (!path || !path->is_string() || path->as_string().empty()) return std::nullopt;
    File file{std::filesystem::path(std::string(path->as_string())), std::nullopt};
    if (entry->contains("inode")) {
      const json::value *device = entry->if_contains("device"), *inode = entry->if_contains("inode"),
                        *size = entry->if_contains("size"), *modified = entry->if_contains("modifiedNs");
      if (!device || !device->is_number() || !inode->is_number() || !size || !size->is_int64() || !modified ||
          !modified->is_int64())
        return std::nullopt;
      json::error_code numberError;
      FileIdentity id;
      id.device = device->to_number<std::uint64_t>(numberError);
      if (!numberError) id.inode = inode->to_number<std::uint64_t>(numberError);
      if (numberError) return std::nullopt;
      id.size = size->as_int64();
      id.modifiedNs = modified->as_int64();
      file.identity = id;
    }
    mark.files.push_back(std::move(file));
  }
  return mark;
}

}  // namespace wendlow
