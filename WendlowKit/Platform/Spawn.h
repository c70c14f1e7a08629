#pragma once
// Starting a program of the desktop that runs on its own (an opener, a settings tool): from an
// argument vector, never through a shell, and reaped when it ends so that it never lingers as a
// zombie of the app.

#include <string>
#include <vector>

namespace wendlow {

struct Spawn {
  /// Starts `argv[0]` (looked up on the PATH) with the app's environment; true when it started. A
  /// background thread waits for it to end. `ownSession` starts it in a session of its own.
  static bool startReaped(const std::vector<std::string>& argv, bool ownSession = false);
};

}  // namespace wendlow
