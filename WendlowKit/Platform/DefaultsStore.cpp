#include "WendlowKit/Platform/DefaultsStore.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {
namespace json = boost::json;
namespace {

constexpr std::string_view kDataKey = "$data";

std::string base64Encode(std::string_view bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  int n =
      EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(3 * text.size() / 4 + 1);
  int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (!text.empty() && text.back() == '=') --size;
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// The queue that writes the shared suites' files. A store with changes waits in `pending` once;
// changes made while it waits go out with the same write, so a burst of changes costs one write.
class Writer {
 public:
  static Writer& shared() {
    // Never destroyed: stores may write while the process's statics are being torn down.
    static Writer* writer = [] {
      auto* w = new Writer;
      std::atexit([] { Writer::shared().flush(); });
      return w;
    }();
    return *writer;
  }

  void post(const DefaultsStore* store, std::function<void()> write) {
    std::lock_guard lock(mutex_);
    if (!pending_.insert(store).second) return;
    queue_.async([this, store, write = std::move(write)] {
      {
        std::lock_guard hold(mutex_);
        pending_.erase(store);
      }
      write();
    });
  }

  void flush() {
    queue_.sync([] {});
  }

 private:
  SerialQueue queue_{"settings writer"};
  std::mutex mutex_;
  std::set<const DefaultsStore*> pending_;
};

std::atomic<int> lockWaits{0};

// What stands at `path` instead of a lock file, for the log.
std::string unusableLockKind(const std::string& path, int openError) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  }
  return std::string("a file that cannot be opened (") + std::strerror(openError) + ")";
}

// The text of an errno value, for the log.
std::string reason(int error) { return std::system_category().message(error); }

// Why no file can be made in `dir` now (an errno value), or 0 when one can. The system answers, so
// a read-only mount counts, and so does the superuser, whom permission bits do not bind.
int folderWriteError(const std::filesystem::path& dir) {
  if (!Folders::ensureDirectory(dir)) {
    const int error = errno;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return ENOTDIR;
    return error != 0 ? error : ENOTDIR;
  }
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The causes of unwritten changes that the log has named in this process. Never destroyed: the
// writer still writes at exit, while the process's statics are torn down.
struct LoggedCauses {
  std::mutex mutex;
  std::set<std::string> causes;
};

LoggedCauses& loggedCauses() {
  static auto* logged = new LoggedCauses;
  return *logged;
}

// Says in the log that changes to `file` stay in memory, once per process and `cause`: a folder
// that stays read-only or a disk that stays full would otherwise add a line with every change.
void reportOnce(const std::string& cause, const std::string& line) {
  {
    LoggedCauses& logged = loggedCauses();
    std::lock_guard lock(logged.mutex);
    if (!logged.causes.insert(cause).second) return;
  }
  AtomicFile::report(line);
}
// Why a settings file that was there is set aside: it was read and is not settings, or it is no file.
const char* damageOf(AtomicFile::ReadStatus status) {
  return status == AtomicFile::ReadStatus::notAFile ? "(settings) is not a file" : "(settings) could not be parsed";
}
void reportUnwritten(const std::filesystem::path& file, const std::string& cause, const std::string& why) {
  reportOnce(cause, "settings: changes to " + file.filename().string() + " stay in memory, as " + why);
}

// An exclusive lock on "<file>.lock" for one read-merge-write, released when it goes. A writer
// that holds it far longer than any write takes (a process stopped in a debugger) is waited for
// only so long; the write then goes ahead, as the rename still keeps the file whole. A lock that
// cannot be used (a symbolic link, which is never followed, a folder, a FIFO) is taken for one
// held that long: the same wait, then the write, and a line in the log. It is taken only in a
// folder that can be written; should the lock still not be made for want of a writable folder
// (sysfs refuses a new file even to the superuser), it is not waited for either.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    const std::string path = file.string() + ".lock";
    // Non-blocking, so that opening a FIFO never waits for a writer.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int openError = errno;
    struct stat st {};
    if (fd_ < 0 && folderUnwritable(path, openError)) {
      folderError_ = openError;
      return;
    }
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      const std::string kind = unusableLockKind(path, openError);
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      ++lockWaits;
      std::this_thread::sleep_for(DefaultsStore::lockWait);
      AtomicFile::report("settings: " + file.filename().string() + ".lock is " + kind +
                         ", not a lock file; the write went ahead without the lock after waiting for it");
      return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + DefaultsStore::lockWait;
    for (bool waited = false; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited = true) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) return;
      if (!waited) ++lockWaits;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Why the lock's folder cannot be written (an errno value), or 0: the write cannot go ahead either.
  int folderError() const { return folderError_; }

 private:
  // A read-only file system refuses even an existing lock file; a missing one that cannot be
  // created (no permission, sysfs and the like) tells the same of its folder.
  static bool folderUnwritable(const std::string& path, int openError) {
    if (openError == EROFS) return true;
    struct stat st {};
    return (openError == EACCES || openError == EPERM) && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  }

  int fd_ = -1;
  int folderError_ = 0;
};

struct Shared {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<DefaultsStore>, std::less<>> stores;
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

bool DefaultsStore::isValidSuiteName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::chrono::milliseconds DefaultsStore::lockWait = std::chrono::seconds(5);

int DefaultsStore::lockWaitsForTesting() { return lockWaits; }

DefaultsStore& DefaultsStore::standard() { return *suite("standard"); }

DefaultsStore* DefaultsStore::suite(std::string_view name) {
  if (!isValidSuiteName(name)) return nullptr;
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  auto it = s.stores.find(name);
  if (it != s.stores.end()) return it->second.get();
  std::optional<std::filesystem::path> file;
  if (auto dir = Folders::configuration()) file = *dir / (std::string(name) + ".json");
  auto store = std::make_unique<DefaultsStore>(file, /*writeBehind=*/true);
  DefaultsStore* raw = store.get();
  s.stores.emplace(std::string(name), std::move(store));
  return raw;
}

void DefaultsStore::resetSharedForTesting() {
  {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    s.stores.clear();
  }
  LoggedCauses& logged = loggedCauses();
  std::lock_guard lock(logged.mutex);
  logged.causes.clear();
}

void DefaultsStore::flushWrites() { Writer::shared().flush(); }

DefaultsStore::DefaultsStore(std::optional<std::filesystem::path> file, bool writeBehind)
    : file_(std::move(file)), writeBehind_(writeBehind) {}

DefaultsStore::~DefaultsStore() {
  if (writeBehind_) flushWrites();
}

void DefaultsStore::loadLocked() const {
  if (loaded_) return;
  loaded_ = true;
  if (!file_) return;
  flushWrites();  // a store of the same file may still have a change on its way
  auto read = AtomicFile::readFile(*file_);
  if (read.status == AtomicFile::ReadStatus::missing) return;
  if (read.status == AtomicFile::ReadStatus::unreadable) {
    // A read that failed (no free descriptors, an I/O error) says nothing about the file: run on
    // the defaults in memory and never write over it in this process.
    memoryOnly_ = true;
    AtomicFile::reportUnreadable(*file_, "(settings)");
    return;
  }
  if (read.status == AtomicFile::ReadStatus::ok)
    if (auto object = parseJsonObject(read.bytes)) {
      values_ = std::move(*object);
      return;
    }
  // Read but not settings, or no file at all (a FIFO, never waited for): never taken for empty and
  // overwritten: kept aside as "<name>.bad"; when even that fails, this store keeps its values in
  // memory only and leaves it alone.
  if (!AtomicFile::setAside(*file_, damageOf(read.status))) memoryOnly_ = true;
}

void DefaultsStore::saveLocked() const {
  if (!file_) {
    // A shared suite without a file: its configuration folder could not be made.
    if (writeBehind_)
      reportOnce("no configuration folder",
                 "settings: changes stay in memory, as the configuration folder cannot be made");
    return;
  }
  if (memoryOnly_) return;
  if (writeBehind_) {
    Writer::shared().post(this, [this] { writeChanges(); });
    return;
  }
  if (auto merged = mergeIntoFile(changes_, values_)) {
    values_ = std::move(*merged);
    changes_.clear();
  }
}

void DefaultsStore::writeChanges() const {
  Changes taken;
  json::object whole;
  {
    std::lock_guard lock(mutex_);
    if (changes_.empty() || memoryOnly_) return;
    taken = std::move(changes_);
    changes_.clear();
    whole = values_;
  }
  // The disk work runs without the store's lock, so that a caller changing a value never waits for it.
  auto merged = mergeIntoFile(taken, whole);
  std::lock_guard lock(mutex_);
  if (merged) {
    // The file as written, with what changed meanwhile on top (it goes out with the next write).
    values_ = std::move(*merged);
    for (const auto& [key, value] : changes_) {
      if (value)
        values_[key] = *value;
      else
        values_.erase(key);
    }
    return;
  }
  // Nothing was written: these changes go out with the next write, unless a newer one replaced them.
  for (auto& [key, value] : taken) changes_.try_emplace(key, std::move(value));
}

std::optional<json::object> DefaultsStore::mergeIntoFile(const Changes& changes, const json::object& whole) const {
  // What is not written is kept in memory by the caller and tried again with the next change.
  auto unwritable = [&](int error) {
    reportUnwritten(*file_, "folder " + std::to_string(error), "its folder cannot be written (" + reason(error) + ")");
    return std::nullopt;
  };
  // A folder that cannot be written is not waited for, whatever its lock file is: no one can hold
  // the lock there, and the write could not go ahead.
  if (const int error = folderWriteError(file_->parent_path().empty() ? "." : file_->parent_path()))
    return unwritable(error);
  FileLock lock(*file_);
  if (const int error = lock.folderError()) return unwritable(error);
  json::object merged;
  auto read = AtomicFile::readFile(*file_);
  if (read.status == AtomicFile::ReadStatus::unreadable) {  // left as it is
    reportUnwritten(*file_, "read", "the file could not be read now");
    return std::nullopt;
  }
  if (read.status == AtomicFile::ReadStatus::ok || read.status == AtomicFile::ReadStatus::notAFile) {
    std::optional<json::object> object;
    if (read.status == AtomicFile::ReadStatus::ok) object = parseJsonObject(read.bytes);
    if (object) {
      merged = std::move(*object);
    } else {
      // Damaged (or no file) since this store read it: kept aside, and this store's values take its place.
      if (!AtomicFile::setAside(*file_, damageOf(read.status))) return std::nullopt;
      merged = whole;
    }
  }
  for (const auto& [key, value] : changes) {
    if (value)
      merged[key] = *value;
    else
      merged.erase(key);
  }
  if (!AtomicFile::write(*file_, json::serialize(merged))) {
    const int error = errno;
    reportUnwritten(*file_, "write " + std::to_string(error), "the file could not be written (" + reason(error) + ")");
    return std::nullopt;
  }
  return merged;
}

std::optional<json::value> DefaultsStore::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  loadLocked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->value();
}

bool DefaultsStore::contains(std::string_view key) const { return value(key).has_value(); }

std::optional<std::string> DefaultsStore::string(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

std::optional<std::int64_t> DefaultsStore::integer(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  try {
    return coding::readInt(*v);  // an integral number written "1000.0" is 1000
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<double> DefaultsStore::number(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->to_number<double>();
}

std::optional<std::string> DefaultsStore::data(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_object()) return std::nullopt;
  const json::object& o = v->as_object();
  auto it = o.find(kDataKey);
  if (o.size() != 1 || it == o.end() || !it->value().is_string()) return std::nullopt;
  return base64Decode(it->value().as_string());
}

void DefaultsStore::set(std::string_view key, json::value value) {
  std::lock_guard lock(mutex_);
  loadLocked();
  values_[key] = value;
  changes_.insert_or_assign(std::string(key), std::move(value));
  saveLocked();
}

void DefaultsStore::setString(std::string_view key, std::string_view value) { set(key, json::string(value)); }
void DefaultsStore::setBool(std::string_view key, bool value) { set(key, json::value(value)); }
void DefaultsStore::setInteger(std::string_view key, std::int64_t value) { set(key, json::value(value)); }
void DefaultsStore::setData(std::string_view key, std::string_view bytes) {
  json::object o;
  o[kDataKey] = base64Encode(bytes);
  set(key, std::move(o));
}

void DefaultsStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  loadLocked();
  if (values_.erase(key) == 0) return;
  changes_.insert_or_assign(std::string(key), std::nullopt);
  saveLocked();
}

}  // namespace wendlow
