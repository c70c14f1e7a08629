#pragma once
// SIGTERM (a desktop logout, a service manager stopping the app, `kill`) and SIGINT end the app as
// the Quit command does: through the event loop, so that everything after it runs (the launch
// snapshot, the quick-launcher rows and the logs are flushed). The signal handler only writes the
// signal's number to a pipe; a socket notifier on the GUI thread reads it and asks the event loop
// to quit.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace wendlow {

class QuitSignals : public QObject {
 public:
  /// Installs the handlers for SIGTERM and SIGINT; they stay until this object is destroyed, which
  /// puts the earlier handlers back.
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  /// False when the pipe could not be made (the signals then keep their default action).
  bool installed() const { return notifier_ != nullptr; }

 private:
  void received();
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previousTerm_ {};
  struct sigaction previousInt_ {};
};

}  // namespace wendlow
