#pragma once
// The login item: the app opening itself when the person logs in, through an autostart entry that
// the login-item gate writes. Reads the state with a sentence for people, turns it on and off,
// refuses to register a copy that does not run from the installed prefix, finds entries that point
// at a program that no longer exists ("dangling"), and runs the `startup` command.

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace wendlow {

class DefaultsStore;

struct StartupItems {
  enum class State { on, off, needsApproval, dangling, trouble, unavailable };
  static std::string rawValue(State s);
  static std::optional<State> fromRawValue(std::string_view text);

  static std::string expectedInstalledAppPath();
  /// The running copy's install prefix, or the running program when it is a loose binary.
  static std::string bundlePath();

  /// Programs named in this user's autostart entries, and a sentence when reading was refused.
  struct Records {
    std::optional<std::vector<std::string>> programs;
    std::optional<std::string> denial;
  };
  static Records readAutostartRecords();
  /// Recorded programs that are this app's: the same file name as the app's program.
  static std::vector<std::string> appRecordPaths(const std::vector<std::string>& programs,
                                                 const std::string& appProgram);
  /// A sentence when the error number is a refusal (EPERM, EACCES); none otherwise (a missing file).
  static std::optional<std::string> classifyReadError(int error, const std::string& label);
  static std::optional<std::string> danglingAppPath();

  static std::pair<State, std::string> appStatus();
  static std::optional<std::string> refuseStagingCopy();
  static std::string setAppEnabled(bool on);
  /// Turns the item off and on again, which points the entry at this copy; only after checking that
  /// turning it on would be accepted. Answers the sentence to show.
  static std::string repair();
  static std::string restartPreview(State app, State agent);
  static void statusReport(std::ostream& out);
  /// Opens the desktop's startup-applications settings (the first of `settingsTools()` that starts;
  /// reaped when it ends); false when none could be started.
  static bool openLoginItemsSettings();
  static std::vector<std::vector<std::string>> settingsTools();
  /// What the person reads when no settings tool could be started.
  static std::string noSettingsSentence();

  static std::pair<std::string, std::string> parseWords(const std::vector<std::string>& arguments);
  static bool arityIsValid(const std::vector<std::string>& arguments);
  static int runCommand(const std::vector<std::string>& arguments, std::ostream& out);
  /// Prints the startup self-check's lines; answers the failure count.
  static int runSelfTest(std::ostream& out);

  static constexpr const char* registeredOnceKey = "startup.appRegisteredOnce";
};

}  // namespace wendlow
