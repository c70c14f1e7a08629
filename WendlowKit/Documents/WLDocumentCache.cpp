/*
 * Keeps documents and lists on disk under one root, per account and trip, with paths built from a
 * hashed account key and from names made safe by safeComponent and displayFileName. Writers go
 * through privateChain, which makes each folder below the root a real 0700 folder. Readers use
 * chainIsReal and lstat, so they follow no link and create nothing. root() creates the root from
 * the mutex-guarded override or the caches folder, while rootAddress() only names it, so setAside
 * and removeSetAside never remake it.
 */
#include "WendlowKit/Documents/WLDocumentCache.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <limits>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>

#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {

namespace fs = std::filesystem;

namespace {

// Guards rootOverrideValue; callers copy the value under the lock and do all file work after
// releasing it.
std::mutex overrideMutex;
std::optional<fs::path> rootOverrideValue;

constexpr std::string_view listFileName = "documents.json";

bool isRealDirectory(const fs::path& p) {
  struct stat st {};
  // lstat does not follow a link, so a link to a folder does not count as a folder.
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Makes `dir` a private folder of its own: created 0700 when missing, refused when it is a link
/// or not a folder.
bool ensurePrivateDir(const fs::path& dir) {
  // An existing entry passes only when the lstat check shows a real folder; the chmod then narrows
  // its mode, and its result is not checked.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!isRealDirectory(dir)) return false;
  ::chmod(dir.c_str(), 0700);
  return true;
}

/// root/parts..., each folder below the root made private; none on any failure.
std::optional<fs::path> privateChain(const fs::path& root, std::initializer_list<std::string> parts) {
  fs::path p = root;
  for (const std::string& part : parts) {
    p /= part;
    if (!ensurePrivateDir(p)) return std::nullopt;
  }
  return p;
}

/// Every folder from the root down to `leafParent` exists and none is a link.
bool chainIsReal(const fs::path& root, std::initializer_list<std::string> parts) {
  if (!isRealDirectory(root)) return false;
  fs::path p = root;
  for (const std::string& part : parts) {
    p /= part;
    if (!isRealDirectory(p)) return false;
  }
  return true;
}

/// Reads a regular file without following a link at its name (and without waiting at a FIFO put there).
std::optional<std::string> readNoFollow(const fs::path& file) {
  // No size limit is set, so the whole file is read whatever its length.
  return OutsideFile::read(file, {.limit = std::numeric_limits<std::size_t>::max(), .noFollow = true});
}

[[noreturn]] void fail(const fs::path& p, std::errc code) {
  throw fs::filesystem_error("document cache", p, std::make_error_code(code));
}

bool isForbiddenInName(UChar32 c) {
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case 0x2028:
    case 0x2029:
    case 0x85:
      return true;
    default:
      break;
  }
  // Control and format characters, such as tabs or invisible direction marks, are also replaced.
  const int8_t type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

/// Replaces each scalar for which `replace` holds (and each invalid byte) with "_".
template <class Pred>
std::string replaceScalars(std::string_view s, Pred replace) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(s.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one scalar, or past an ill-formed sequence while setting c negative. A
    // kept scalar's bytes, start to i, are copied unchanged.
    U8_NEXT(s.data(), i, length, c);
    if (c < 0 || replace(c))
      out += '_';
    else
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string_view trimSpacesAndDots(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.remove_suffix(1);
  return s;
}

/// The leading whole characters of `s` that fit in `bytes` bytes, at most `count` of them.
std::string leadingCharacters(std::string_view s, std::size_t count, std::size_t bytes) {
  std::string out;
  std::size_t taken = 0;
  for (std::string_view g : text::graphemes(s)) {
    // Stops at the first piece that would break either limit, so the result is a prefix that never
    // splits a piece.
    if (taken == count || out.size() + g.size() > bytes) break;
    out.append(g);
    ++taken;
  }
  return out;
}

}  // namespace

void WLDocumentCache::setRootOverride(std::optional<fs::path> root) {
  std::lock_guard lock(overrideMutex);
  rootOverrideValue = std::move(root);
}

std::optional<fs::path> WLDocumentCache::root() {
  std::optional<fs::path> override;
  {
    std::lock_guard lock(overrideMutex);
    override = rootOverrideValue;
  }
  if (override) {
    // An override's parent is created as an ordinary folder if it is missing; only the override
    // itself is made private.
    if (!Folders::ensureDirectory(override->parent_path()) || !ensurePrivateDir(*override)) return std::nullopt;
    return override;
  }
  std::optional<fs::path> caches = Folders::caches();
  if (!caches) return std::nullopt;
  fs::path r = *caches / "TripDocuments";
  if (!ensurePrivateDir(r)) return std::nullopt;
  return r;
}

std::string WLDocumentCache::accountFolder(std::string_view account) {
  // Trimming and lower-casing first make texts that differ only in surrounding spaces or letter
  // case share one folder. The first 8 digest bytes give 16 lowercase hex digits.
  const std::string key = text::lower(text::trimWhitespaceAndNewlines(account));
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  std::string out;
  char hex[3];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

std::string WLDocumentCache::safeComponent(std::string_view text) {
  std::string out = replaceScalars(text, [](UChar32 c) {
    // Letters, marks and digits of any script pass, so "Trip 2025/03" becomes "Trip_2025_03" and
    // ".." becomes "__", which can never name a parent folder.
    if (c == '-' || c == '_') return false;
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0;
  });
  return out.empty() ? "_" : out;
}

std::string WLDocumentCache::displayFileName(const WLTripDocument& doc) {
  const std::string ext = doc.fileExtension();
  std::string name = doc.displayName();
  const std::string nameExt = text::lower(WLDocuments::pathExtension(name));
  // A trailing extension that matches the document's, in any letter case, is cut before the
  // extension is added again. "Ticket.PDF" with "pdf" gives "Ticket.pdf", and "photo.jpeg" with
  // "jpg" gives "photo.jpg".
  if (!nameExt.empty() && (nameExt == ext || (nameExt == "jpeg" && ext == "jpg")))
    name.resize(name.size() - nameExt.size() - 1);
  name = replaceScalars(name, isForbiddenInName);
  // Trimming leading full stops keeps the name from being hidden or reading as "." or "..".
  std::string trimmed(trimSpacesAndDots(name));
  if (trimmed.empty()) trimmed = "Document";
  // At most 80 characters, and name, dot and extension within the byte limit.
  return leadingCharacters(trimmed, 80, maxFileNameBytes - 1 - ext.size()) + "." + ext;
}

std::optional<fs::path> WLDocumentCache::tripFolder(std::string_view account, std::string_view trip) {
  auto r = root();
  if (!r) return std::nullopt;
  return *r / accountFolder(account) / safeComponent(trip);
}

std::optional<fs::path> WLDocumentCache::cachedFile(const WLTripDocument& doc, std::string_view account,
                                                    std::string_view trip) {
  auto r = root();
  if (!r) return std::nullopt;
  const std::string a = accountFolder(account), t = safeComponent(trip), d = safeComponent(doc.id);
  // All three folders must already exist as real folders; a read never creates them.
  if (!chainIsReal(*r, {a, t, d})) return std::nullopt;
  fs::path file = *r / a / t / d / displayFileName(doc);
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file;
}

fs::path WLDocumentCache::store(std::string_view bytes, const WLTripDocument& doc, std::string_view account,
                                std::string_view trip) {
  auto r = root();
  if (!r) fail("TripDocuments", std::errc::permission_denied);
  // Unlike the read paths, this creates any missing folder and resets each one to 0700.
  auto folder = privateChain(*r, {accountFolder(account), safeComponent(trip), safeComponent(doc.id)});
  if (!folder) fail(*r, std::errc::not_a_directory);
  fs::path file = *folder / displayFileName(doc);
  if (!AtomicFile::write(file, bytes)) fail(file, std::errc::io_error);
  return file;
}

void WLDocumentCache::saveList(const std::vector<WLTripDocument>& documents, std::string_view account,
                               std::string_view trip) {
  auto r = root();
  if (!r) return;
  auto folder = privateChain(*r, {accountFolder(account), safeComponent(trip)});
  if (!folder) return;
  std::string body;
  try {
    body = encodeJson(documents);
  } catch (const std::exception&) {
    return;
  }
  AtomicFile::write(*folder / listFileName, body);
}

std::optional<std::vector<WLTripDocument>> WLDocumentCache::loadList(std::string_view account, std::string_view trip) {
  auto r = root();
  if (!r) return std::nullopt;
  const std::string a = accountFolder(account), t = safeComponent(trip);
  if (!chainIsReal(*r, {a, t})) return std::nullopt;
  // Read only through real folders, and the file itself is opened without following a link.
  auto body = readNoFollow(*r / a / t / listFileName);
  if (!body) return std::nullopt;
  try {
    // A decode exception, for malformed or partial content, yields none rather than a shorter
    // list.
    return decodeJson<std::vector<WLTripDocument>>(*body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

/// The hidden names of roots moved aside: "." + root name + ".removed-" + 16 hex digits.
std::string asidePrefix(const fs::path& root) { return "." + root.filename().string() + ".removed-"; }

/// The root's address whether or not it exists; none when there is no caches folder.
std::optional<fs::path> rootAddress() {
  {
    // Unlike root(), nothing is created here, so a purge never makes an empty root just to move it
    // away.
    std::lock_guard lock(overrideMutex);
    if (rootOverrideValue) return rootOverrideValue;
  }
  auto caches = Folders::caches();
  if (!caches) return std::nullopt;
  return *caches / "TripDocuments";
}

}  // namespace

void WLDocumentCache::purge() {
  setAside();
  removeSetAside();
}

std::optional<fs::path> WLDocumentCache::setAside() {
  auto r = rootAddress();
  if (!r) return std::nullopt;
  struct stat st {};
  // No entry at the root address means there is nothing to move; a link there counts as present.
  if (::lstat(r->c_str(), &st) != 0) return std::nullopt;
  unsigned char random[8];
  // Eight random bytes give the 16 hex digits; with the default root the hidden name starts
  // ".TripDocuments.removed-".
  if (RAND_bytes(random, sizeof random) == 1) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string name = asidePrefix(*r);
    for (unsigned char b : random) {
      name.push_back(hex[b >> 4]);
      name.push_back(hex[b & 15]);
    }
    const fs::path aside = r->parent_path() / name;
    // RENAME_NOREPLACE: never lands on (and so never empties into) something already there.
    if (::renameat2(AT_FDCWD, r->c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
  }
  // Reached when the random bytes or the rename fail; the root is then deleted in place,
  // synchronously.
  std::error_code ec;
  fs::remove_all(*r, ec);  // remove_all removes a link itself, never what it points to
  return std::nullopt;
}

void WLDocumentCache::removeSetAside() {
  auto r = rootAddress();
  if (!r) return;
  const std::string prefix = asidePrefix(*r);
  std::error_code ec;
  std::vector<fs::path> found;
  // Paths are collected first and removed after the scan, so deletion does not disturb the
  // iteration; a scan error just ends the loop.
  for (fs::directory_iterator it(r->parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (text::startsWith(it->path().filename().string(), prefix)) found.push_back(it->path());
  for (const fs::path& p : found) fs::remove_all(p, ec);  // a link is removed itself, never followed
}

bool WLDocumentCache::shouldPrefetch(std::string_view start, std::string_view end, Instant now, const TimeZone& zone) {
  auto first = TripDates::parseDay(start);
  if (!first) return false;
  // Today is now's calendar day in the given zone.
  const CivilDay today = zone.day(now);
  const CivilDay last = TripDates::parseDay(end).value_or(*first);
  // Today March 1 with a start on March 15 gives 14 and still prefetches; a March 16 start gives
  // 15 and does not. Trips that have started give negative counts.
  if (today.daysUntil(*first) > 14) return false;
  // A trip ending today still prefetches.
  return last >= today;
}

}  // namespace wendlow
