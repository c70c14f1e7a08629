#pragma once
// For end-to-end tests of the real binary: when the environment variable "WL_UI_PROBE" names a file,
// each main window writes there, a few times a second, where its sidebar rows and detail are on
// screen (global coordinates) and saves a picture of itself beside it ("<file>.png") whenever
// that report changes. Without the variable nothing of this runs.

#include <QObject>
#include <QString>

class QMainWindow;

namespace wendlow {

class MacRootView;

class MacUiProbe : public QObject {
  Q_OBJECT
 public:
  /// Starts a probe for `window` when the variable is set.
  static void attachIfRequested(QMainWindow& window, MacRootView& root);
  /// The report of the window as it is now.
  static QString report(QMainWindow& window, MacRootView& root);

 private:
  MacUiProbe(QMainWindow& window, MacRootView& root, QString path);
  void write();
  QMainWindow& window_;
  MacRootView& root_;
  QString path_;
  QString last_;
  int keyringAttemptsBegun_ = 0;
  int keyringAttemptsEnded_ = 0;
};

}  // namespace wendlow
