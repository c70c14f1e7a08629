#pragma once
// Opens web addresses in the user's browser (and other addresses in the app the desktop assigns),
// by spawning `xdg-open` with an argument vector, never through a shell. Only allow-listed schemes
// pass: "https" always; a feature that needs another scheme names it at the call.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wendlow {

class UrlOpener {
 public:
  /// Opens `url` when its scheme is "https" or one of `extraSchemes` (lower case). False when refused
  /// or when the opener could not be started.
  static bool open(std::string_view url, std::initializer_list<std::string_view> extraSchemes = {});

  /// The scheme of `url` in lower case when the text is an address that may be handed to the opener:
  /// "scheme:" followed by at least one character, no white space or control characters, not
  /// starting with "-". Empty otherwise.
  static std::string checkedScheme(std::string_view url);

  /// True when there is something to hand addresses to: `xdg-open` on the PATH (package xdg-utils),
  /// or a test launcher.
  static bool launcherAvailable();

  /// Replaces the process that receives accepted addresses (tests); an empty function restores xdg-open.
  static void setLauncherForTesting(std::function<bool(const std::string&)> launcher);
};

}  // namespace wendlow
