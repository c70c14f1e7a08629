#pragma once
// Every change to or question about the login item passes through this gate. Only an installed copy
// of the app may reach the desktop's autostart folder: a copy whose install prefix (the folder that
// holds bin/wendlow) is one of the system prefixes or sits directly in one of the app folders below.
// Build trees, staging folders and copies in temporary folders never write, remove or read the entry,
// so the desktop is never pointed at a program that will later be deleted.
//
// Install roots (HOME is the account's home from the password database):
//   prefixes:     /usr, /usr/local, HOME/.local            (…/bin/wendlow)
//   app folders:  /opt, HOME/Applications, HOME/.local/opt  (…/<folder>/bin/wendlow)
// Paths are compared as written after lexical clean-up (Linux paths are case-sensitive), and a
// copy reached through another spelling is recognised by the device and inode of the folders.

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace wendlow {

struct LoginItemGate {
  struct Item {
    enum class Kind { agent, daemon, loginItem, mainApp };
    Kind kind = Kind::mainApp;
    std::string name;
    static Item mainApp() { return {}; }
    static Item agent(std::string n) { return {Kind::agent, std::move(n)}; }
    static Item loginItem(std::string n) { return {Kind::loginItem, std::move(n)}; }
    std::string text() const;
  };
  /// The status values of the login-item service: 0 not registered, 1 enabled, 2 requires approval
  /// (switched off in the desktop's startup settings), 3 not found (an entry that cannot be read).
  enum Status : int { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

  struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Process-wide state; only the self-check sets the override and the counting mode.
  static std::optional<std::string> pathOverride;
  static bool countingMode;
  static int serviceCalls;
  /// Where the refusal lines go (the process's standard error, which the session journal keeps).
  static std::function<void(const std::string&)> logSink;
  /// Test hooks: the running program and the account home, instead of /proc/self/exe and passwd.
  static std::optional<std::string> runningPathForTesting;
  static std::optional<std::string> accountHomeForTesting;

  static std::string accountHome();
  static std::vector<std::string> prefixRoots(const std::string& home);
  static std::vector<std::string> appFolderRoots(const std::string& home);
  /// The folders of the path that directly hold a "bin" component (candidate install prefixes).
  static std::vector<std::string> installPrefixes(const std::string& path);
  static bool isInstalledPath(const std::string& path, const std::string& home);
  static bool isInstalledByIdentity(const std::string& path, const std::string& home);
  /// The running program, symbolic links resolved.
  static std::string runningPath();
  /// The install prefix of the running program ("…/bin/wendlow" gives "…"), or none for a loose binary.
  static std::optional<std::string> runningPrefix();
  static bool installedCopyCheck();
  static void guarded(const std::string& action, const Item& item);

  /// Why an autostart entry could not start `program`, or none when it can: the entry runs
  /// `env WENDLOW_LOGIN_LAUNCH=1 <program>`, and env reads a path holding "=" as one more variable.
  static std::optional<std::string> entryRefusal(const std::string& program);
  /// The autostart entry of an item (only the main app has one).
  static std::string entryPath(const Item& item);
  static bool registerItem(const Item& item);    // throws Error when the desktop refuses
  static bool unregisterItem(const Item& item);  // throws Error
  static std::optional<int> status(const Item& item);
  static std::optional<std::string> statusLine(const std::vector<Item>& items);

  static int runSelfTest(const std::vector<std::string>& arguments, std::ostream& out);

 private:
  static std::mutex skipLock;
  static std::set<std::string> skippedKeys;
};

}  // namespace wendlow
