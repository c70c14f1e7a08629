#pragma once
// The hooks that the self-updater reads, set by the application delegate at launch. Until the
// updater itself is built, it is the only reader; the updater takes these over unchanged.

#include <functional>
#include <string>

namespace wendlow {

struct UpdaterHooks {
  /// Product id in the update feed; empty keeps the updater off.
  static std::string& appKey();
  /// Asked before every install: true holds the install. Assign through `setMustNotInstallNow`.
  static const std::function<bool()>& mustNotInstallNow();
  /// Assigns the hold check and marks the live-work hook as declared.
  static void setMustNotInstallNow(std::function<bool()> hook);
  static bool liveWorkHookDeclared();
  /// One-button notices and the install question, shown in the app's theme once set.
  static std::function<void(const std::string& title, const std::string& message)>& presentNotice();
  static std::function<bool(const std::string& title, const std::string& message, const std::string& confirm,
                            const std::string& cancel)>&
  presentConfirm();
};

}  // namespace wendlow
