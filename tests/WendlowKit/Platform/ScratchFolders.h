/*
 * Gives one test a scratch home: HOME and the XDG variables point into a freshly made temp folder.
 * Each variable changed through set or unset keeps its first prior value in saved_. The destructor
 * restores those values and deletes the folder.
 */
#pragma once
// A scratch home for one test: HOME and the XDG folders point into a fresh folder that is removed
// afterwards; the previous environment is restored.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow::testing {

class ScratchFolders {
 public:
  ScratchFolders() {
    std::random_device rd;
    // Two random draws joined make name clashes between concurrent tests unlikely, though not
    // impossible.
    root_ = std::filesystem::temp_directory_path() / ("wl-scratch-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    set("HOME", root_.string());
    set("XDG_DATA_HOME", (root_ / "data").string());
    set("XDG_CACHE_HOME", (root_ / "cache").string());
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("XDG_STATE_HOME", (root_ / "state").string());
    set("XDG_RUNTIME_DIR", (root_ / "run").string());
    std::filesystem::create_directories(root_ / "run");
    // The XDG base directory spec expects the runtime folder to be owner-only, mode 0700.
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    DefaultsStore::resetSharedForTesting();
  }
  ~ScratchFolders() {
    DefaultsStore::resetSharedForTesting();
    for (auto& [name, old] : saved_) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
  ScratchFolders(const ScratchFolders&) = delete;
  ScratchFolders& operator=(const ScratchFolders&) = delete;

  const std::filesystem::path& root() const { return root_; }

  void set(const std::string& name, const std::string& value) {
    // Only the first change records the old value, so a later set or unset cannot overwrite the
    // pre-test state.
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::unsetenv(name.c_str());
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Masks out special bits, so the runtime folder reads as 0700.
inline unsigned modeOf(const std::filesystem::path& p) {
  return static_cast<unsigned>(std::filesystem::status(p).permissions() & std::filesystem::perms::all);
}

}  // namespace wendlow::testing
