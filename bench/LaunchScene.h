#pragma once
// What the launch benchmarks share: the sample account signed in without a keyring, and scratch
// data, cache and config folders holding its 300-trip launch snapshot (cached details included).

#include "WendlowKit/Coding/Json.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Wendlow/Core/AppServices.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "support/SampleAccount.h"

namespace wendlow::bench {

/// The sample account's session, always there; saves and clears go nowhere.
class OneSession final : public SessionVault {
 public:
  std::optional<AuthSession> load() override { return AuthSession{"tok", "pat@example.com", "acct-sample", {}}; }
  void save(const AuthSession&, std::function<void(Answer)> done, Keychain::PromptWatch) override { done({}); }
  void clear() override {}
};

/// The scratch folders (named after `label` and this process) with the snapshot saved in place,
/// pointed to by XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME; removed when it goes.
struct LaunchScene {
  std::filesystem::path root;

  explicit LaunchScene(const std::string& label) {
    root = std::filesystem::temp_directory_path() / (label + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    auto account = testing::makeSampleAccount();
    LaunchSnapshot s;
    s.account = "acct-sample";
    s.savedAt = std::chrono::system_clock::now();
    s.trips = decodeJson<TripsResponse>(account.tripsText);
    s.today = decodeJson<TodayResponse>(account.todayText);
    s.me = decodeJson<Me>(account.meText);
    s.workspace = decodeJson<WorkspaceResponse>(account.workspaceText);
    s.viewPrefs = ViewPrefs::defaultPrefs;
    s.todoBadge = 3;
    s.details.emplace();
    s.detailsSavedAt.emplace();
    for (const std::string& text : account.tripTexts) {
      auto trip = decodeJson<Trip>(text);
      (*s.detailsSavedAt)[trip.uuid] = s.savedAt;
      (*s.details)[trip.uuid] = std::move(trip);
    }
    LaunchSnapshot::save(std::move(s));
    LaunchCache::flush();
  }
  LaunchScene(const LaunchScene&) = delete;
  LaunchScene& operator=(const LaunchScene&) = delete;
  ~LaunchScene() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace wendlow::bench
