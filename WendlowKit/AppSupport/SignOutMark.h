#pragma once
// The mark a sign-out leaves on disk while the signed-out account's files (launch snapshot,
// quick-launcher rows) may still be there. It is written, synchronously and flushed to disk, before
// the session goes, and it names the account only by a digest of its id. A sign-out that removes
// every file removes its mark; one that cannot keeps the mark, narrowed to the files still there, each
// with the identity it had then (device, inode, size, modification time), so that a later launch
// removes those very files and never one that another account has written at the same path since.
//
// The mark lies beside the files it names, in the app's support folder; where it cannot be written
// there, in the app's state folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Which file is at a path: it changes when the file is replaced (an atomic write makes a new one). The
/// device and inode numbers are kept as the bits of their unsigned values.
struct FileIdentity {
  std::int64_t device = 0;
  std::int64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;

  /// The identity of what is at `path` (not following a link); none when nothing is there.
  static std::optional<FileIdentity> of(const std::filesystem::path& path);
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  static constexpr auto wire = fields(req(&FileIdentity::device, "device"), req(&FileIdentity::inode, "inode"),
                                      req(&FileIdentity::size, "size"), req(&FileIdentity::modifiedNs, "modifiedNs"));
};

struct SignOutMark {
  struct File {
    std::string path;
    /// The file as the sign-out saw it; none when nothing was there then.
    std::optional<FileIdentity> identity;

    static constexpr auto wire = fields(req(&File::path, "path"), opt(&File::identity, "identity"));
    /// A file without a path is no file of the account's.
    void afterDecode() const;
  };

  /// The signed-out account's key (`accountKey`); empty when the sign-out had no account.
  std::string account;
  /// The sign-out got as far as removing the files: the mark names only those it could not remove.
  /// Until then it names every file of the account, and the session may not be gone yet.
  bool settled = false;
  /// The account is signed in for one run only (its session was not kept by the keyring): what it writes at
  /// its files' paths is its own, and goes unless that account is signed in at a later launch. Each file's
  /// identity is the one it had when that sign-in began (none: nothing was there): a file still the same
  /// was not written by that run.
  bool thisRunOnly = false;
  /// The session of a sign-in for one run only (`sessionKey` of its token); empty for a sign-out's mark.
  std::string session;
  std::vector<File> files;

  static constexpr auto wire = fields(req(&SignOutMark::account, "account"), def(&SignOutMark::settled, "settled"),
                                      def(&SignOutMark::thisRunOnly, "thisRunOnly"),
                                      def(&SignOutMark::session, "session"), req(&SignOutMark::files, "files"));

  static inline std::string fileName = "wl-signed-out.json";
  /// Where the mark of a sign-in for this run only lies, beside a sign-out's (which it never replaces).
  static inline std::string thisRunFileName = "wl-this-run.json";

  /// The mark of `account` signed in for this run only with the session of `token`, over `paths`, each with the
  /// identity it has now, before the sign-in writes any of them.
  static SignOutMark forThisRun(std::string_view account, std::string_view token,
                                const std::vector<std::filesystem::path>& paths);
  /// A digest of a session's token, as `accountKey` digests an account id.
  static std::string sessionKey(std::string_view token) { return accountKey(token); }

  /// A digest of an account id (hex of the first 16 bytes of its SHA-256): the mark never holds the id.
  static std::string accountKey(std::string_view account);
  /// A mark for `paths`, each with its identity now.
  static SignOutMark of(std::string_view account, const std::vector<std::filesystem::path>& paths);
  /// The same account's mark, settled, over `paths` (those of its files still there), each with its identity now.
  SignOutMark settledOver(const std::vector<std::filesystem::path>& paths) const;

  /// The places a mark may lie, in the order they are tried: the support folder, then the state
  /// folder (each made when missing; a folder that cannot be made is left out).
  static std::vector<std::filesystem::path> places(const std::string& name = fileName);
  /// A place that did not take the mark, and why (an errno value).
  struct Refusal {
    std::filesystem::path place;
    int error = 0;
  };
  /// Writes the mark atomically and flushed to disk at the first of its places that takes it (or at
  /// `at` alone when given); where it lies, or none when it could be kept nowhere. `refused`, when given, gets
  /// each place tried that did not take it.
  std::optional<std::filesystem::path> write(std::optional<std::filesystem::path> at = std::nullopt,
                                             std::vector<Refusal>* refused = nullptr) const;
  /// The largest mark read: one names a few paths (under 1 KiB as written); anything bigger is damaged.
  static constexpr std::uintmax_t sizeLimit = 64 * 1024;
  /// Every mark on disk (a sign-out's and a sign-in's for this run only) with where it lies, holding only the files
  /// among `accountFiles`, each once (a path the app would never have put there is dropped, so a mark can lead to the
  /// removal of nothing else). One that cannot be read back, or is larger than `sizeLimit` (never read), is moved aside
  /// (".bad") and reported, and stands as a mark of no known account over all of `accountFiles`.
  static std::vector<std::pair<std::filesystem::path, SignOutMark>> readAll(
      const std::vector<std::filesystem::path>& accountFiles);
};

}  // namespace wendlow
