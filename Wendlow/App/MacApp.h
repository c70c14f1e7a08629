#pragma once
// The program: the launch gates, the single-instance hand-off, then the model, the windows and the
// delegate, and the event loop.

#include <QStringList>

#include "Wendlow/Core/LaunchGates.h"

namespace wendlow {

struct WendlowMacApp {
  /// The program entry; returns the process's exit status.
  static int main(int argc, char** argv);
  /// The arguments after the program path that are links ("scheme:…") for the running app.
  static QStringList linkArguments(const Arguments& arguments);
};

}  // namespace wendlow
