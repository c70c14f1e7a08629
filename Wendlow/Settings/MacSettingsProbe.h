#pragma once
// For end-to-end tests of the real binary: when "WL_SETTINGS_PROBE" names a file, the settings
// window writes there a few times a second what it shows (the tab, where its controls are on
// screen in global coordinates, the password card's state) and saves a picture of itself beside it
// ("<file>.<tab>.<light|dark>.png") whenever that report changes. Without the variable nothing runs.

#include <QObject>
#include <QPointer>
#include <QString>

namespace wendlow {

class MacSettingsView;

class MacSettingsProbe : public QObject {
  Q_OBJECT
 public:
  static void attachIfRequested(MacSettingsView& view);
  static QString report(MacSettingsView& view);

 private:
  MacSettingsProbe(MacSettingsView& view, QString path);
  void write();
  QPointer<MacSettingsView> view_;
  QString path_;
  QString last_;
};

}  // namespace wendlow
