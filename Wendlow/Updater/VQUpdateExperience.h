#pragma once
// The self-updater's face: adoption wires the card, the toast and the in-use rule into the
// updater's hooks; sampling tells whether the person is using the app; the deferral rule holds an
// automatic install while they are; a newer build already on disk relaunches quietly or asks.
// Everything runs on the GUI thread except shouldDefer(), which the update queue calls and which
// touches the shared sample only under `snapshotLock`.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class QMenuBar;

namespace wendlow {

class VQUpdateCardPanel;
class VQUpdateToastView;

struct VQUpdateExperience {
  static constexpr const char* cardShownVersionKey = "vq.update.cardShownVersion";

  static QString appName;
  static std::optional<QString> notesURL;
  static QColor accent;
  static std::function<bool()> isPresenting;
  static bool installsAppMenu;
  /// The menu bar whose first menu receives the Software Update items (insertAppKitMenu).
  static QPointer<QMenuBar> appMenuBar;

  static std::mutex snapshotLock;
  static bool inUse;  // under snapshotLock
  /// Idle seconds and display held, replacing the live readings (self-check only); under snapshotLock.
  static std::optional<std::pair<double, bool>> useOverride;

  static bool adopted();
  static void adopt(std::optional<QString> appName, std::optional<QString> notesURL, std::optional<QColor> accent,
                    std::function<bool()> isPresenting, bool installsAppMenu);
  static QString defaultAppName();

  static void refreshInUse(bool becameActive);
  static bool shouldDefer();
  /// Whether something keeps the display awake (a call, a video); unreadable counts as held.
  static bool displayHeldAwake();
  /// Seconds since the last input on the X11 display; none when it cannot be read.
  static std::optional<double> idleSeconds();
  static void newerBuildInstalled(const std::string& text);

  static void showCard(const QString& version, bool preview, bool force);
  static void dismissCard();
  static void updateNowFromCard(bool preview, bool force);
  static void showToast(const QString& appName, const QString& version, const std::optional<QString>& notesURL);
  static void closeToast();
  static void armToastTimer();
  static void insertAppKitMenu();

  /// "--selftest-update-experience": the failure texts, empty when every case passed.
  static QStringList runSelfTest();
  /// Prints the self-check's lines and returns the exit status (0 passed, 1 a case failed).
  static int runSelfTestGate(std::ostream& out);

  static VQUpdateCardPanel* cardPanel();
  static VQUpdateToastView* toastPanel();
  /// Test hooks: the live idle and display readings; empty restores the real ones.
  static void setReadingsForTesting(std::function<std::optional<double>()> idle, std::function<bool()> held);
};

}  // namespace wendlow
