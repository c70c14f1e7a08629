#pragma once
// User defaults: one JSON object per suite in $XDG_CONFIG_HOME/Wendlow/<suite>.json.
// Every change rewrites the file atomically; reads come from memory. Thread-safe, and safe between
// processes (the app and a command-line run of it may change one suite at once): a write takes an
// exclusive lock on the sibling "<suite>.json.lock", reads the file as it is then, puts in only the
// keys this store changed since its last write, and renames the result over the file, so neither
// process loses the other's keys and a reader never sees half a file. After a write the store also
// holds the other process's keys. The shared suites write
// behind: a change is in memory at once and on disk moments later, from a writer thread, so that a caller on
// the GUI thread never waits for the disk; every pending write is done before a store reads a file, when a
// shared store is dropped, and when the process exits.
// When the configuration folder cannot be made, the store keeps its values in memory only (and the
// log says so once). When it cannot be written (read-only, whatever the state of the lock file), a
// write neither takes nor waits for the lock and returns at once. A change that cannot be written (that folder, a full
// disk) stays in memory and goes out with a later write once one can; the log says so once per process and cause (the
// folder, the file, with the system's reason), not once per change. A file that cannot be read or parsed is moved aside
// to "<suite>.json.bad" and reported, never overwritten.

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

class DefaultsStore {
 public:
  /// The app's standard defaults (suite "standard"), made once.
  static DefaultsStore& standard();
  /// A named suite, shared per name; none when the name could not be a plain file name.
  static DefaultsStore* suite(std::string_view name);
  /// True for names made of letters, digits, '.', '_' and '-' that are not "." or "..".
  static bool isValidSuiteName(std::string_view name);
  /// Forgets every shared store, so that the next call reads the files again (tests change XDG folders),
  /// and which failed writes were logged, as a new process would.
  static void resetSharedForTesting();

  /// A store backed by `file` (none: memory only). With `writeBehind`, changes reach the file from the
  /// writer thread; without, before `set` returns.
  explicit DefaultsStore(std::optional<std::filesystem::path> file, bool writeBehind = false);
  ~DefaultsStore();
  DefaultsStore(const DefaultsStore&) = delete;
  DefaultsStore& operator=(const DefaultsStore&) = delete;

  /// Waits until every change made so far by any store is on disk.
  static void flushWrites();
  /// How long a write waits for the lock of its file (held by another writer, or not a usable lock
  /// file at all) before it goes ahead without it; never when the folder cannot be written. Tests
  /// shorten it.
  static std::chrono::milliseconds lockWait;
  /// How many times a write in this process has waited for a lock (tests check that one did not).
  static int lockWaitsForTesting();

  std::optional<boost::json::value> value(std::string_view key) const;
  bool contains(std::string_view key) const;
  /// Typed reads: none when the key is missing or holds another kind of value.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  /// A data blob (bytes kept apart from text values).
  std::optional<std::string> data(std::string_view key) const;

  void set(std::string_view key, boost::json::value value);
  void setString(std::string_view key, std::string_view value);
  void setBool(std::string_view key, bool value);
  void setInteger(std::string_view key, std::int64_t value);
  void setData(std::string_view key, std::string_view bytes);
  void remove(std::string_view key);

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  /// Keys changed since the last write: a value set, or none for a key removed.
  using Changes = std::map<std::string, std::optional<boost::json::value>, std::less<>>;

  void loadLocked() const;
  void saveLocked() const;
  /// Writes the changes waiting now (the write-behind queue's work).
  void writeChanges() const;
  /// Takes the file's lock, merges `changes` into the file as it is now and writes it; the merged
  /// object, or none when nothing was written. `whole` is written when the file cannot be parsed.
  std::optional<boost::json::object> mergeIntoFile(const Changes& changes, const boost::json::object& whole) const;

  std::optional<std::filesystem::path> file_;
  bool writeBehind_ = false;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable bool memoryOnly_ = false;
  mutable boost::json::object values_;
  mutable Changes changes_;
};

}  // namespace wendlow
