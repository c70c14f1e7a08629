#pragma once
// User defaults: one JSON object per suite in $XDG_CONFIG_HOME/Wendlow/<suite>.json.
// Every change rewrites the file atomically; reads come from memory. Thread-safe. The shared suites write
// behind: a change is in memory at once and on disk moments later, from a writer thread, so that a caller on
// the GUI thread never waits for the disk; every pending write is done before a store reads a file, when a
// shared store is dropped, and when the process exits.
// When the configuration folder cannot be made, the store keeps its values in memory only. A file
// that cannot be read or parsed is moved aside to "<suite>.json.bad" and reported, never overwritten.

#include <boost/json.hpp>

#include <cstdint>
#include <filesystem>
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
  /// Forgets every shared store, so that the next call reads the files again (tests change XDG folders).
  static void resetSharedForTesting();

  /// A store backed by `file` (none: memory only). With `writeBehind`, changes reach the file from the
  /// writer thread; without, before `set` returns.
  explicit DefaultsStore(std::optional<std::filesystem::path> file, bool writeBehind = false);
  ~DefaultsStore();
  DefaultsStore(const DefaultsStore&) = delete;
  DefaultsStore& operator=(const DefaultsStore&) = delete;

  /// Waits until every change made so far by any store is on disk.
  static void flushWrites();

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
  void loadLocked() const;
  void saveLocked() const;

  std::optional<std::filesystem::path> file_;
  bool writeBehind_ = false;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable bool memoryOnly_ = false;
  mutable boost::json::object values_;
};

}  // namespace wendlow
