#pragma once
// The settings window's "Open Wendlow when I log in" row: a switch over the login item, with the
// hint, the last change's sentence, or a problem line with "Repair" or "Open Login Items". The row
// reads the state afresh each time it is shown, each time the app becomes active and after every
// change. What it shows for each state is decided by LoginRowPresentation, which needs no widget.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Wendlow/System/StartupItems.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace wendlow {

class DefaultsStore;

struct LoginRowPresentation {
  bool switchOn = false;
  bool switchEnabled = true;
  bool problem = false;  // the second line is the state's sentence in the warning colour
  std::string text;      // the second line
  std::string button;    // "Repair", "Open Login Items" or empty
  StartupItems::State state = StartupItems::State::off;

  static constexpr const char* hint = "Keeps Ctrl+Alt+U ready after a restart.";
  /// `rawStatus` asks the login-item gate again; it is called only for a first-launch `trouble`.
  /// `openFailure`, when "Open Login Items" could start nothing, follows the problem's sentence.
  static LoginRowPresentation present(StartupItems::State state, const std::string& sentence,
                                      const std::optional<std::string>& note, bool registeredOnce,
                                      const std::function<std::optional<int>()>& rawStatus,
                                      const std::optional<std::string>& openFailure = std::nullopt);
};

/// The value of the "Summon Wendlow" row: the key, or why there is none on this desktop.
QString hotKeyRowText();

class MacLoginRow : public QWidget {
  Q_OBJECT
 public:
  explicit MacLoginRow(QWidget* parent = nullptr);

  /// Reads the state again and redraws (the view's `redraw` counter goes up by one).
  void refresh();
  int redraw() const { return redraw_; }
  const std::optional<std::string>& note() const { return note_; }
  const LoginRowPresentation& shown() const { return shown_; }

  void setOpenAtLogin(bool on);
  void repair();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void pressButton();
  /// The second line in the hint's or the problem's colour of the row's appearance.
  void tintLine();
  QCheckBox* toggle_;
  QLabel* line_;
  QPushButton* button_;
  int redraw_ = 0;
  std::optional<std::string> note_;
  std::optional<std::string> openFailure_;
  LoginRowPresentation shown_;
};

}  // namespace wendlow
