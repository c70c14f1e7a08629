/*
 * Checks and unpacks a zip update archive through libarchive, which is loaded at run time. Both
 * entry points run survey first: it refuses entries the central directory records as special
 * files, then reads every header and all data without writing, enforcing the entry and size
 * limits, the name rules, link containment and a single top-level folder, and records the entries
 * in archive order. extract then reopens the same bytes and walks that order in step with a second
 * header pass, creating folders, links and files under the destination through descriptors that
 * never follow links.
 */
#include "WendlowKit/Update/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "WendlowKit/Platform/SharedLibrary.h"
#include "WendlowKit/Update/UpdateRules.h"

namespace wendlow::UpdateArchive {
namespace {

// Every libarchive function the updater calls; the library is loaded with the first archive.
// clang-format off
#define WL_ARCHIVE_FUNCTIONS(X) \
  X(archive_read_new) \
  X(archive_read_free) \
  X(archive_read_support_format_zip_seekable) \
  X(archive_read_open_memory) \
  X(archive_read_data) \
  X(archive_read_next_header) \
  X(archive_entry_pathname) \
  X(archive_entry_filetype) \
  X(archive_entry_hardlink) \
  X(archive_entry_perm) \
  X(archive_entry_symlink) \
  X(archive_entry_size_is_set) \
  X(archive_entry_size)
// clang-format on

WL_SHARED_LIBRARY_TABLE(ArchiveFunctions, WL_ARCHIVE_FUNCTIONS)

constexpr std::string_view libraryMissing = "could not load the archive library (libarchive.so.13)";

// A function-local static, so the library is loaded on the first call and the same pointer, null
// when loading failed, comes back on every later call; survey turns null into libraryMissing.
const ArchiveFunctions* archiveLibrary() {
  static LibraryTable<ArchiveFunctions> library("libarchive.so.13");
  return library.get();
}

// impliedFolder marks a folder known only as the parent of some entry's path, never listed as an
// entry of its own.
enum class Kind { file, folder, link, impliedFolder };

struct Entry {
  std::vector<std::string> parts;
  Kind kind = Kind::file;
  std::string target;  // symbolic links
  mode_t mode = 0644;
};

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Returns an empty Reader when libarchive cannot allocate or the bytes do not open as a zip;
// callers report that as "not a zip archive".
Reader openReader(const ArchiveFunctions* lib, std::string_view bytes) {
  Reader a(lib->archive_read_new(), lib->archive_read_free);
  if (!a) return a;
  // The seekable zip reader works from the central directory, so an archive cut short is refused
  // instead of being read up to the cut.
  lib->archive_read_support_format_zip_seekable(a.get());
  if (lib->archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) a.reset();
  return a;
}

// Joins the first count parts with "/": {"W","bin","x"} with count 2 gives "W/bin", the key form
// used by the tree map.
std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

std::optional<std::vector<std::string>> splitName(std::string_view name, bool folder) {
  // Refuses names that are empty, absolute, longer than 4096 bytes or hold a control character,
  // before any part is looked at.
  if (name.empty() || name.front() == '/' || name.size() > 4096 || UpdateRules::hasControl(name)) return std::nullopt;
  // Only a folder entry may end in one "/"; a file named "W/bin/" keeps the slash and fails below
  // on its empty last part.
  if (folder && name.back() == '/') name.remove_suffix(1);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(start, slash - start);
    // Each part must be a real name of at most 255 bytes, so "W//x", "W/./x" and "W/../x" all
    // fail.
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return std::nullopt;
    parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

std::vector<std::string> splitTarget(std::string_view target) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= target.size()) {
    auto slash = target.find('/', start);
    if (slash == std::string_view::npos) slash = target.size();
    parts.emplace_back(target.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

/// Follows a link's target through the tree the archive describes, links included, the way the
/// file system would; false when it leaves the top-level folder the link is in, or loops.
bool staysInside(const std::map<std::string, Entry>& tree, const Entry& link) {
  // The walk starts in the folder holding the link; pending holds the target's parts reversed so
  // that back() is always the next part to follow.
  std::vector<std::string> stack(link.parts.begin(), link.parts.end() - 1);
  std::vector<std::string> pending = splitTarget(link.target);
  std::reverse(pending.begin(), pending.end());
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Climbing stops at the top-level folder: for link "W/bin/l" with target "../../x", the
      // first ".." leaves "W", and the second fails.
      if (stack.size() <= 1) return false;
      stack.pop_back();
      continue;
    }
    stack.push_back(part);
    auto it = tree.find(join(stack, stack.size()));
    // A link met on the way is expanded in place: its name is popped and its own target's parts
    // are pushed, so they are walked from the folder containing it; forty hops also bound loops.
    if (it != tree.end() && it->second.kind == Kind::link) {
      if (++hops > 40) return false;
      const std::string& next = it->second.target;
      if (next.empty() || next.front() == '/') return false;
      stack.pop_back();
      auto more = splitTarget(next);
      for (auto r = more.rbegin(); r != more.rend(); ++r) pending.push_back(*r);
    }
  }
  return true;
}

// Reads width bytes starting at at as a little-endian unsigned number: bytes 0x34 then 0x12 with
// width 2 give 0x1234.
std::uint64_t little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// The zip reader gives every entry that is not a folder or a link as a plain file; the file type
/// an archive made on Unix records is in its central directory ("external attributes", high 16
/// bits). The number (from 1) of the first entry recorded as another type (a FIFO, a device, a
/// socket); 0 when there is none; none when the central directory cannot be walked.
std::optional<std::uint64_t> firstSpecialEntry(std::string_view bytes) {
  constexpr std::size_t endSize = 22;
  if (bytes.size() < endSize) return std::nullopt;
  // The end record carries a comment of at most 65535 bytes, so it starts no earlier than lowest;
  // the scan runs backwards from the last place it could start.
  std::size_t lowest = bytes.size() > endSize + 0xffff ? bytes.size() - endSize - 0xffff : 0;
  std::size_t end = bytes.size() - endSize;
  while (little(bytes, end, 4) != 0x06054b50) {
    if (end == lowest) return std::nullopt;
    --end;
  }
  std::uint64_t count = little(bytes, end + 10, 2), size = little(bytes, end + 12, 4);
  // The central directory ends where the end record starts (or the zip64 end record, when there is one).
  std::uint64_t directoryEnd = end;
  // Any count, size or offset field at its maximum means the real values live in the zip64 end
  // record, found through the locator 20 bytes before the end record.
  if (count == 0xffff || size == 0xffffffff || little(bytes, end + 16, 4) == 0xffffffff) {
    if (end < 20 || little(bytes, end - 20, 4) != 0x07064b50) return std::nullopt;
    std::uint64_t record = little(bytes, end - 20 + 8, 8);
    // The zip64 record must lie before the locator with room for its 56-byte fixed part; otherwise
    // the directory cannot be walked.
    if (record > end - 20 || end - 20 - record < 56 || little(bytes, record, 4) != 0x06064b50) return std::nullopt;
    count = little(bytes, record + 32, 8);
    size = little(bytes, record + 40, 8);
    directoryEnd = record;
  }
  // The directory is taken to end where the end record (or zip64 record) begins, so it starts size
  // bytes earlier and must fit before that point.
  if (size > directoryEnd) return std::nullopt;
  std::uint64_t at = directoryEnd - size;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (directoryEnd - at < 46 || little(bytes, at, 4) != 0x02014b50) return std::nullopt;
    // The high byte of the "version made by" field names the system that wrote the entry; only
    // entries made on Unix have their file type read.
    bool madeOnUnix = static_cast<unsigned char>(bytes[at + 5]) == 3;
    auto type = static_cast<mode_t>((little(bytes, at + 38, 4) >> 16) & S_IFMT);
    // No type recorded, a regular file, a folder or a link passes; the result counts from 1, so a
    // FIFO as the third entry gives 3.
    if (madeOnUnix && type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK) return i + 1;
    // Each header is 46 fixed bytes followed by its name, extra field and comment, whose lengths
    // sit at offsets 28, 30 and 32.
    at += 46 + little(bytes, at + 28, 2) + little(bytes, at + 30, 2) + little(bytes, at + 32, 2);
    if (at > directoryEnd) return std::nullopt;
  }
  return 0;
}

Result fail(Result r, std::string why) {
  r.ok = false;
  r.error = std::move(why);
  return r;
}

/// Reads one entry's data to its end, counting it against the cap; `sink` receives each chunk.
template <class Sink>
bool readData(const ArchiveFunctions* lib, archive* a, Result& r, const Limits& limits, Sink sink, std::string& why) {
  char buffer[64 * 1024];
  while (true) {
    la_ssize_t n = lib->archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      why = "the archive is damaged or cut short";
      return false;
    }
    // r.bytes accumulates across all entries, so the cap limits the total unpacked size, not each
    // file, and the sink never sees bytes past it.
    r.bytes += static_cast<std::uint64_t>(n);
    if (r.bytes > limits.maxTotalBytes) {
      why = "the archive unpacks to more than the size limit";
      return false;
    }
    if (!sink(buffer, static_cast<std::size_t>(n))) {
      why = "cannot write the unpacked files";
      return false;
    }
  }
}

/// Pass one: every entry checked, nothing written. Fills `order` with the entries in archive order.
Result survey(std::string_view bytes, const Limits& limits, std::vector<Entry>& order) {
  Result r;
  const ArchiveFunctions* lib = archiveLibrary();
  if (!lib) return fail(r, std::string(libraryMissing));
  Reader a = openReader(lib, bytes);
  if (!a) return fail(r, "not a zip archive");
  // The central directory is walked before any header is read, since libarchive hands a FIFO or
  // device entry back as a plain file.
  auto special = firstSpecialEntry(bytes);
  if (!special) return fail(r, "the archive is damaged or cut short");
  if (*special) return fail(r, "entry " + std::to_string(*special) + " is neither a file, a folder nor a link");
  std::map<std::string, Entry> tree;
  archive_entry* e = nullptr;
  while (true) {
    int rc = lib->archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return fail(r, "the archive is damaged or cut short");
    if (++r.entries > limits.maxEntries) return fail(r, "the archive holds more entries than the limit");
    const char* rawName = lib->archive_entry_pathname(e);
    if (!rawName) return fail(r, "an entry has an unreadable name");
    std::string_view name(rawName);
    Entry entry;
    mode_t type = lib->archive_entry_filetype(e);
    // Hard links are refused before the type is looked at, whatever type libarchive reports for
    // them.
    if (lib->archive_entry_hardlink(e)) return fail(r, "entry " + std::to_string(r.entries) + " is a hard link");
    if (type == AE_IFREG)
      entry.kind = Kind::file;
    else if (type == AE_IFDIR)
      entry.kind = Kind::folder;
    else if (type == AE_IFLNK)
      entry.kind = Kind::link;
    else
      return fail(r, "entry " + std::to_string(r.entries) + " is neither a file, a folder nor a link");
    auto parts = splitName(name, entry.kind == Kind::folder);
    if (!parts) return fail(r, "entry " + std::to_string(r.entries) + " has an unsafe name");
    entry.parts = std::move(*parts);
    // Modes are reduced to two: any execute bit gives 0755, otherwise 0644, so set-id bits and
    // group or other write never reach the disk.
    entry.mode = (lib->archive_entry_perm(e) & 0111) ? 0755 : 0644;
    // Link targets must be non-empty, relative and free of control characters here; where they
    // lead is checked only once the whole tree is known.
    if (entry.kind == Kind::link) {
      const char* target = lib->archive_entry_symlink(e);
      if (!target || !*target || target[0] == '/' || UpdateRules::hasControl(target))
        return fail(r, "entry " + std::to_string(r.entries) + " is a link that points outside");
      entry.target = target;
    }
    // Every parent must be a folder, never a file or a link.
    for (std::size_t depth = 1; depth < entry.parts.size(); ++depth) {
      // Each ancestor path, "W" then "W/bin" for "W/bin/wendlow", is added as an implied folder
      // when the archive has not listed it yet.
      std::string parent = join(entry.parts, depth);
      auto it = tree.find(parent);
      if (it == tree.end()) {
        Entry implied;
        implied.parts.assign(entry.parts.begin(), entry.parts.begin() + static_cast<long>(depth));
        implied.kind = Kind::impliedFolder;
        tree.emplace(parent, std::move(implied));
      } else if (it->second.kind != Kind::folder && it->second.kind != Kind::impliedFolder) {
        return fail(r, "entry " + std::to_string(r.entries) + " uses a file name as a folder");
      }
    }
    std::string key = join(entry.parts, entry.parts.size());
    if (auto it = tree.find(key); it != tree.end()) {
      // An existing node is accepted only if an earlier child implied it; a second real entry with
      // the same name is a duplicate.
      if (it->second.kind != Kind::impliedFolder)
        return fail(r, "entry " + std::to_string(r.entries) + " is a duplicate");
      // An implied node is a folder, so only a folder entry may claim it: "W/bin/x" followed by a
      // file "W/bin" fails here.
      if (entry.kind != Kind::folder)
        return fail(r, "entry " + std::to_string(r.entries) + " uses a folder name as a file");
      it->second.kind = Kind::folder;
    } else {
      tree.emplace(key, entry);
    }
    std::string why;
    // -1 when the header carries no size, in which case the size comparison below is skipped.
    std::int64_t declared = lib->archive_entry_size_is_set(e) ? lib->archive_entry_size(e) : -1;
    std::uint64_t before = r.bytes;
    // Every entry's data is read and discarded, so damage anywhere and the size cap are caught
    // before extract writes anything.
    if (!readData(
            lib, a.get(), r, limits, [](const char*, std::size_t) { return true; }, why))
      return fail(r, why);
    // For files the bytes actually read must equal the size in the header; folders and links are
    // not compared.
    if (entry.kind == Kind::file && declared >= 0 && r.bytes - before != static_cast<std::uint64_t>(declared))
      return fail(r, "the archive is damaged or cut short");
    order.push_back(std::move(entry));
  }
  // Links are checked after the loop, since a target may name an entry that comes later in the
  // archive.
  for (const auto& [key, entry] : tree) {
    if (entry.kind == Kind::link && !staysInside(tree, entry))
      return fail(r, "a link points outside the archive (" + key + ")");
  }
  // Everything sits in one top-level folder, the installed prefix's.
  auto tops = std::count_if(tree.begin(), tree.end(), [](const auto& node) { return node.second.parts.size() == 1; });
  // Counts nodes with a single part: "W/app-info" plus "README" gives two and fails, and a lone
  // top-level file fails too.
  auto top = std::find_if(tree.begin(), tree.end(), [](const auto& node) { return node.second.parts.size() == 1; });
  if (tops != 1 || (top->second.kind != Kind::folder && top->second.kind != Kind::impliedFolder))
    return fail(r, "the archive does not hold exactly one top-level folder");
  r.ok = true;
  return r;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

/// Opens (creating when missing) the folder chain `parts[0..count)` under `root`, never following links.
int openFolders(int root, const std::vector<std::string>& parts, std::size_t count) {
  // Works on a duplicate so closing each step's descriptor never closes root; a failed openat
  // leaves -1, which ends the loop and is returned.
  int current = ::dup(root);
  for (std::size_t i = 0; i < count && current >= 0; ++i) {
    if (::mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      ::close(current);
      return -1;
    }
    // O_DIRECTORY with O_NOFOLLOW makes a file or a link in the chain fail to open instead of
    // leading elsewhere; an existing name from mkdirat is accepted only through this.
    int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    current = next;
  }
  return current;
}

}  // namespace

Result check(std::string_view bytes, const Limits& limits) {
  std::vector<Entry> order;
  return survey(bytes, limits, order);
}

Result extract(std::string_view bytes, const std::filesystem::path& destination, const Limits& limits) {
  std::vector<Entry> order;
  Result r = survey(bytes, limits, order);
  if (!r.ok) return r;

  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) return fail(r, "cannot open the unpacking folder");
  const ArchiveFunctions* lib = archiveLibrary();  // loaded: the survey above passed
  Reader a = openReader(lib, bytes);
  if (!a) return fail(r, "not a zip archive");
  // written counts the second pass's bytes on their own, so the cap applies afresh; r, the
  // survey's result, is what is returned on success.
  Result written;
  archive_entry* e = nullptr;
  for (const Entry& entry : order) {
    // order was filled in archive order, so each header read here is the entry surveyed at the
    // same position.
    if (lib->archive_read_next_header(a.get(), &e) != ARCHIVE_OK) return fail(r, "the archive is damaged or cut short");
    Fd parent(openFolders(root.fd, entry.parts, entry.parts.size() - 1));
    if (parent.fd < 0) return fail(r, "cannot create the folders of the unpacked files");
    const char* leaf = entry.parts.back().c_str();
    std::string why;
    switch (entry.kind) {
      case Kind::folder:
      case Kind::impliedFolder: {
        if (::mkdirat(parent.fd, leaf, 0755) != 0) {
          struct stat st {};
          // An existing name counts only if fstatat, not following links, shows a folder, so a
          // link or a file already there fails.
          if (errno != EEXIST || ::fstatat(parent.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            return fail(r, "cannot create a folder of the update");
        }
        break;
      }
      case Kind::link:
        if (::symlinkat(entry.target.c_str(), parent.fd, leaf) != 0)
          return fail(r, "cannot create a link of the update");
        break;
      case Kind::file: {
        // O_EXCL refuses a name that already exists and O_NOFOLLOW a link there; the file is
        // created 0600 and gets its mode only after its data is written.
        Fd out(::openat(parent.fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0) return fail(r, "cannot create a file of the update");
        bool ok = readData(
            lib, a.get(), written, limits,
            [&out](const char* data, std::size_t size) {
              while (size > 0) {
                ssize_t n = ::write(out.fd, data, size);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                data += n;
                size -= static_cast<std::size_t>(n);
              }
              return true;
            },
            why);
        if (!ok) return fail(r, why);
        // fsync before the next entry, so each unpacked file's data is on disk before extraction
        // moves on.
        if (::fchmod(out.fd, entry.mode) != 0 || ::fsync(out.fd) != 0)
          return fail(r, "cannot write a file of the update");
        break;
      }
    }
  }
  return r;
}

}  // namespace wendlow::UpdateArchive
