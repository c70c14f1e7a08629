#pragma once
// The app's side of the self-updater's configuration: where the running copy is installed, its
// folders and log, the swap script shipped as a resource, the environment handed to a relaunched
// copy (the one the app started with), the main-thread poster and the way out of the process; then the start-up work
// with its background checks (20 seconds after launch, every six hours, and on the session-bus check request).
//
// Check request: any process of the session may send the D-Bus signal
//   path /vqupdate, interface "vqupdate.wendlow_mac", member "checkForUpdates"
// (the app key with "-" written "_"); it starts a background check when automatic checks are on.
//
// Local feeds for tests and trials: "VQ_UPDATE_FEED_BASE" replaces the feed address only when it
// names a loopback address (http allowed there); only with such a feed does "VQ_UPDATE_TEST_PUBLIC_KEY"
// (base64 of a 32-byte Ed25519 key) add a trusted key. Both are ignored otherwise.

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wendlow::UpdaterSetup {

/// The install prefix this process runs from: the folder above "bin/" of the executable when it
/// holds an app-info file naming that executable; none in a build tree.
std::optional<std::filesystem::path> runningPrefix();

/// The feed address a "VQ_UPDATE_FEED_BASE" value asks for, when it is an http(s) address on a
/// loopback host without user or query; otherwise none.
std::optional<std::string> feedOverride(const char* value);

/// The environment a relaunched copy gets, from `NAME=value` entries: every entry with a plain name
/// (the first of a name counts), less the variables that mark one launch (the updater's own, the login
/// launch's, the desktop's startup tokens).
std::vector<std::pair<std::string, std::string>> relaunchEnvironment(const std::vector<std::string>& entries);

/// The environment this process started with, as `NAME=value` entries (taken at the first call).
std::vector<std::string> startEnvironment();

/// The swap script's text, from the app's resources.
QString swapScriptText();

/// Fills VQUpdate's configuration for this process. Runs once; later calls do nothing.
void configure();

/// The updater step at the end of launch: configure, start, and schedule the background checks.
void start();

/// "Check for Updates…".
void checkForUpdates();

}  // namespace wendlow::UpdaterSetup
