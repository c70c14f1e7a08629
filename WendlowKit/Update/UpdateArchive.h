#pragma once
// Unpacking an update archive (zip) under the updater's own rules, on top of libarchive.
//
// The whole archive is read once to check every entry before anything is written: everything sits
// in one top-level folder; only regular files, folders and symbolic links whose target stays inside
// that folder are accepted (a FIFO, device or socket entry is refused, whatever the zip reader
// makes of it);
// names are relative, without "." or ".." parts, empty parts or control characters; no name
// appears twice and no name is used both as a file and as a folder; the entry count and the
// unpacked size are capped (counted on the bytes actually produced, not on what headers claim);
// an archive that ends early or fails its checksums is an error. Only then is it unpacked a
// second time into the destination, which must be an empty folder. Files keep at most the
// permission bits 0755 (never setuid, setgid or sticky); nothing is written outside the
// destination and no existing file is followed or replaced.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace wendlow::UpdateArchive {

struct Limits {
  std::uint64_t maxEntries = 20000;
  std::uint64_t maxTotalBytes = 1024ull * 1024 * 1024;
};

struct Result {
  bool ok = false;
  std::string error;  // why it was refused; names the entry, never its contents
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

/// Checks every entry of the zip archive in `bytes` without writing anything.
Result check(std::string_view bytes, const Limits& limits = {});

/// Checks, then unpacks into `destination` (an existing, empty folder). On a failure after the
/// check (a disk error), the caller removes the destination.
Result extract(std::string_view bytes, const std::filesystem::path& destination, const Limits& limits = {});

}  // namespace wendlow::UpdateArchive
