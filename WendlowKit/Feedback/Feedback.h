#pragma once
// The feedback hub's shared values: who the app is to the feedback server (app key and hub key, set
// once at launch), its version texts, the feedback server's addresses, the account token hook and the
// kinds of feedback.
//
// The hub key goes into the "x-fb-key" header of the report request only; it is never written to a
// log or a file. It comes from a small configuration file that the packaging writes (see
// `readHubKeyFile`); without one, feedback reports refuse to start.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

enum class FeedbackIntent { idea, bug, praise };

constexpr EnumTable<FeedbackIntent, 3> wireTexts(FeedbackIntent) {
  return {{{{FeedbackIntent::idea, "idea"}, {FeedbackIntent::bug, "bug"}, {FeedbackIntent::praise, "praise"}}},
          "feedback intent"};
}

struct Feedback {
  /// Answers with the account token of the current session, or nothing. Called from a worker
  /// thread; it may block for a short while (the app's hook waits at most a few seconds).
  using TokenSource = std::function<std::optional<std::string>()>;

  static constexpr std::string_view defaultOrigin = "https://feedback.halvornstudios.com";

  static std::string appKey();
  static std::string hubKey();
  static void setAppKey(std::string_view key);
  static void setHubKey(std::string_view key);
  /// True for exactly 40 lower-case hexadecimal digits.
  static bool isValidHubKey(std::string_view key);
  /// Reads a hub key file: lines of "key=value"; the value of "hub_key" when it is a valid hub key.
  /// A missing, unreadable or malformed file gives nothing (and never echoes its contents).
  static std::optional<std::string> readHubKeyFile(const std::filesystem::path& file);

  static std::string shortVersion();
  static std::string buildNumber();
  /// The display name; "this app" when none was set.
  static std::string appName();
  static void setVersions(std::string_view shortVersion, std::string_view buildNumber, std::string_view appName);
  /// shortVersion + " (" + buildNumber + ")".
  static std::string versionLabel();

  /// The feedback server's origin: the compiled-in one, or a loopback override from
  /// WL_FEEDBACK_ORIGIN, or whatever `setOrigin` set last (tests).
  static Url origin();
  static void setOrigin(std::optional<Url> origin);
  static Url reportEndpoint();
  static Url screenshotEndpoint();
  static Url rewardsEndpoint();
  static Url diagnosticsEndpoint();

  static void setTokenSource(TokenSource source);
  /// The hook's answer trimmed of whitespace and newlines; nothing without a hook or for a blank.
  static std::optional<std::string> currentToken();

  /// Sleeps between an upload's two tries. Tests replace it.
  static void setSleeper(std::function<void(double seconds)> sleeper);
  static void sleep(double seconds);

  /// The defaults store the hub writes its marks, rewards cache and contact to (the standard one
  /// unless a test swaps it).
  static DefaultsStore& defaults();
  static void setDefaults(DefaultsStore* store);
};

}  // namespace wendlow
