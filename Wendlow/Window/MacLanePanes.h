#pragma once
// The detail panes of the lanes that do not show a trip: the empty pane, the pane of a trip link that
// no list holds, a dream board's saved places, and the "Today" feed grouped by severity, with the row
// of one feed entry.

#include "WendlowKit/Coding/Json.h"

#include <QFrame>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Wendlow/Theme/AppPalette.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Planning/Dreams.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace wendlow {

class AppModel;
class MacCard;

/// The column of the lane panes: the whole width of the pane, up to this many points.
struct MacLaneColumn {
  static constexpr int maximumWidth = 760;
};

class MacEmptyDetail : public QWidget {
  Q_OBJECT
 public:
  explicit MacEmptyDetail(QWidget* parent = nullptr);
};

/// The detail of a trip link whose trip none of the account's lists holds: it says so.
class MacMissingTripDetail : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* sentence = "That trip is not on this account.";
  explicit MacMissingTripDetail(QWidget* parent = nullptr);
  QLabel* sentenceLabel() const { return sentence_; }

 private:
  QLabel* sentence_;
};

/// A board's saved places, a card each. A change of the dreams makes again only the cards whose dream changed; the
/// keyboard stays on a link whose card stays, and goes to the nearest card's link (or the page) when its card left.
class MacDreamsDetail : public QWidget {
  Q_OBJECT
 public:
  MacDreamsDetail(AppModel& model, std::optional<std::string> boardID, QWidget* parent = nullptr);
  const std::optional<std::string>& boardID() const { return boardID_; }
  std::optional<DreamBoard> board() const;
  std::vector<Dream> boardDreams() const;
  /// An absolute http(s) address with a host, or none.
  static std::optional<std::string> linkOf(const Dream& dream);

 private:
  struct Card {
    Dream dream;
    QWidget* card;
  };
  void sync();
  QWidget* makeCard(const Dream& dream);
  AppModel& model_;
  std::optional<std::string> boardID_;
  QVBoxLayout* content_;
  QLabel* title_;
  QLabel* note_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<Card> cards_;
};

class MacTodayRow : public QWidget {
  Q_OBJECT
 public:
  MacTodayRow(AppModel& model, TodayHubEntry entry, QWidget* parent = nullptr);

  /// What a screen reader calls the button of a trip link: its words, the trip it opens and the row's title
  /// ("Open trip: Lisbon, 3 – 9 Mar 2026 — Your flight changed"), so that rows with the same words, for one trip
  /// or several, are told apart; the words and the entry's title while the trip is not in the model's lists.
  static QString tripActionName(const AppModel& model, const TodayHubEntry& entry, const std::string& tripID);
  /// Names the trip button again (the trip lists changed).
  void nameTripButton();

  /// The trip id of a "/me/trip/<id>" link, or none.
  static std::optional<std::string> tripLink(const std::string& href);
  /// The entry's address made absolute on the product's site; none when empty or not a web address.
  static std::optional<std::string> webURL(const std::string& href);
  static const char* symbolName(TodayKind kind);
  static const WLDynamicColor& tintColor(TodaySeverity severity);
  static QColor tint(TodaySeverity severity, const QWidget* widget);
  /// How far a row's divider starts from the card's leading edge.
  static constexpr int dividerIndent = 44;
  const TodayHubEntry& entry() const { return entry_; }

 private:
  AppModel& model_;
  TodayHubEntry entry_;
  QPushButton* tripButton_ = nullptr;
};

/// The "Today" feed: a card for each severity that has entries, a row for each entry. A change of the feed makes
/// again only the rows whose entry changed; the keyboard stays on a control whose row stays, and goes to the nearest
/// row's control (or the page) when its row left.
class MacTodayDetail : public QWidget {
  Q_OBJECT
 public:
  explicit MacTodayDetail(AppModel& model, QWidget* parent = nullptr);
  std::vector<TodayHubEntry> entries(TodaySeverity severity) const;
  /// What a screen reader calls the card of one severity's entries.
  static QString cardName(TodaySeverity severity);
  /// For each entry of a section, in order, whether a divider follows its row: every row's does but that of an
  /// entry whose id is the id of the section's last entry (the last row's, and an earlier one with that id).
  static std::vector<bool> dividersAfter(const std::vector<TodayHubEntry>& section);

 private:
  static constexpr int severities = 3;
  void sync();
  QWidget* makeStatus();
  AppModel& model_;
  QVBoxLayout* content_;
  QWidget* status_ = nullptr;   // "Loading…" and "Try again", while the feed is not there
  QLabel* allClear_ = nullptr;  // while the feed holds no entry
  MacCard* cards_[severities] = {};
  std::vector<MacTodayRow*> rows_[severities];
};

/// A rounded card in the theme's card colour with a hairline outline; a screen reader reads it as a group, named
/// by its accessible name.
class MacCard : public QFrame {
  Q_OBJECT
 public:
  explicit MacCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace wendlow
