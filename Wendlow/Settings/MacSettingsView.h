#pragma once
// The settings window: General, Account and Calendar tabs above a footer with the app's version.
// One window per app; every text from outside (feed labels, names, addresses, server sentences) is
// shown as plain text.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Wendlow/Theme/AppPalette.h"
#include "WendlowKit/Clock/Instant.h"
#include "WendlowKit/Model/CalendarFeeds.h"

class QCheckBox;
class QVBoxLayout;

namespace wendlow {

class AppModel;
class DefaultsStore;
class TimeZone;
class MacTintedLabel;

/// The colours of the settings window.
namespace SettingsColors {
const WLDynamicColor& cardGround();
const WLDynamicColor& inkMuted();
const WLDynamicColor& inkFaint();
const WLDynamicColor& accentInk();
const WLDynamicColor& warning();
const WLDynamicColor& danger();
}  // namespace SettingsColors

/// Has `widget` and everything in it take the appearance of the window it has just joined: views
/// made before they had a window took the default one.
void takeWindowAppearance(QWidget* widget);

/// Draws `button` as a link: no frame, its label at the leading edge in `ink`, which follows the
/// appearance.
void makeLinkButton(QPushButton* button, const WLDynamicColor& ink);

/// What the window needs besides the model; tests replace the save dialog.
struct SettingsEnvironment {
  /// The counts of the General tab.
  DefaultsStore* usageDefaults = nullptr;
  /// Asks where to save the export, proposing a file name; calls back with the chosen path, or none
  /// when cancelled. Must not block: the default opens a window-modal save dialog.
  std::function<void(QWidget* parent, const QString& proposed, std::function<void(std::optional<QString>)>)>
      chooseSaveFile;
  /// The host name of the product's web site, named in the password card.
  std::string webDomain;
  static SettingsEnvironment standard();
};

/// The Calendar tab: the account's feeds, the ticks of whose travel they carry, and a card per
/// resulting feed with its subscribe buttons.
class MacCalendarPane : public QWidget {
  Q_OBJECT
 public:
  explicit MacCalendarPane(AppModel& model, QWidget* parent = nullptr);

  const std::vector<CalendarFeed>& feeds() const { return feeds_; }
  bool loaded() const { return loaded_; }
  const std::set<std::string>& picked() const { return picked_; }
  const std::optional<std::string>& copied() const { return copied_; }
  /// The sentence of the "Subscribe" card's state line; empty when hidden.
  QString stateText() const;
  bool hasWhoseTravelCard() const;
  /// The scopes of the feed cards, top to bottom.
  std::vector<std::string> cardScopes() const;
  void setPicked(std::set<std::string> picked);
  /// Starts a load of the feeds (also done each time the pane comes on screen).
  void load();

 Q_SIGNALS:
  /// A load finished, whatever its outcome.
  void loadFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QWidget* feedCard(const CalendarFeed& feed);
  AppModel& model_;
  std::vector<CalendarFeed> feeds_;
  bool loaded_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> copied_;
  std::set<std::string> picked_;
  std::int64_t loadSerial_ = 0;
  QVBoxLayout* cards_ = nullptr;
  QLabel* state_ = nullptr;
  QWidget* page_ = nullptr;
};

/// The row of a card's server action: its button, a small spinner while it runs (when asked for),
/// and the sentence that reports the outcome, beside the button or on a line below it.
class SettingsActionRow : public QWidget {
  Q_OBJECT
 public:
  enum class Message { beside, below };
  SettingsActionRow(const QString& name, Message place, bool spinner, QWidget* parent = nullptr);
  QPushButton* button() const { return button_; }
  MacTintedLabel* messageLabel() const { return message_; }
  /// Shows one state: the button's title and whether it takes clicks, the spinner while busy, and
  /// the sentence (none hides it) in the warning colour for a failure, else in the muted one.
  void present(const QString& title, bool enabled, bool busy, const std::optional<std::string>& message,
               bool isError = false);

 private:
  QPushButton* button_ = nullptr;
  QWidget* spinner_ = nullptr;
  MacTintedLabel* message_ = nullptr;
};

/// The password card: set or change the account's own password.
class MacPasswordSection : public QWidget {
  Q_OBJECT
 public:
  MacPasswordSection(AppModel& model, std::string email, bool hasPassword, std::string webDomain,
                     QWidget* parent = nullptr);
  void save();
  /// The account's password flag as last read from the server.
  void setHasPassword(bool hasPassword);
  /// The account's e-mail address as last read (the session's until `me` has loaded).
  void setEmail(const std::string& email);
  bool busy() const { return busy_; }
  bool saved() const { return saved_; }
  bool isError() const { return isError_; }
  const std::optional<std::string>& message() const { return message_; }
  QLineEdit* passwordField() const { return field_; }
  QPushButton* saveButton() const { return action_->button(); }
  QLabel* lineLabel() const { return line_; }

  static constexpr std::string_view notSavedMessage = "Your password was not saved. Try again in a moment.";

 Q_SIGNALS:
  void saveFinished();

 private:
  bool hasPassword() const { return hasPassword_ || saved_; }
  void refresh();
  AppModel& model_;
  std::string email_;
  bool hasPassword_;
  std::string webDomain_;
  bool busy_ = false;
  bool saved_ = false;
  bool isError_ = false;
  std::optional<std::string> message_;
  QLabel* line_ = nullptr;
  QLineEdit* username_ = nullptr;
  QLineEdit* field_ = nullptr;
  SettingsActionRow* action_ = nullptr;
};

/// The data export card: the account's data as one JSON file where the person saves it.
class MacExportCard : public QWidget {
  Q_OBJECT
 public:
  MacExportCard(AppModel& model, const SettingsEnvironment& environment, QWidget* parent = nullptr);
  void startExport();
  bool exportBusy() const { return busy_; }
  const std::optional<std::string>& exportMessage() const { return message_; }
  QPushButton* button() const { return action_->button(); }

  static constexpr std::string_view failedMessage = "The file did not come through. Try again in a moment.";
  /// "wendlow-export-<yyyy-MM-dd>.json" for the day of `now` in `zone`.
  static std::string proposedName(Instant now, const TimeZone& zone);

 Q_SIGNALS:
  void exportFinished();

 private:
  void finish(std::optional<std::string> message);
  void refresh();
  AppModel& model_;
  SettingsEnvironment environment_;
  bool busy_ = false;
  std::optional<std::string> message_;
  SettingsActionRow* action_ = nullptr;
};

/// The settings window.
class MacSettingsView : public QWidget {
  Q_OBJECT
 public:
  MacSettingsView(AppModel& model, SettingsEnvironment environment, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  /// The selected tab's tag: "general", "account" or "calendar".
  QString tab() const;
  void setTab(const QString& tag);
  bool confirmSignOut() const { return confirmSignOut_; }
  /// Where the open-at-login row goes in the General tab's shortcut card.
  QWidget* loginRowSlot() const { return loginRowSlot_; }
  MacCalendarPane* calendarPane() const { return calendar_; }
  MacPasswordSection* passwordSection() const { return password_; }
  MacExportCard* exportCard() const { return export_; }
  QPushButton* signOutButton() const { return signOut_; }

  /// The sign-out confirmation; `confirm` runs the sign-out, else nothing changes.
  void answerSignOut(bool confirm);

 private:
  QWidget* generalPage();
  QWidget* accountPage();
  void rebuildAccount();
  void askSignOut();
  AppModel& model_;
  SettingsEnvironment environment_;
  bool confirmSignOut_ = false;
  std::optional<std::string> accountShown_;
  QTabWidget* tabs_ = nullptr;
  QWidget* account_ = nullptr;
  QWidget* loginRowSlot_ = nullptr;
  QPointer<MacCalendarPane> calendar_;
  QPointer<MacPasswordSection> password_;
  std::string passwordAccount_;  // whose password card password_ is
  QPointer<MacExportCard> export_;
  QPointer<QPushButton> signOut_;
};

}  // namespace wendlow
