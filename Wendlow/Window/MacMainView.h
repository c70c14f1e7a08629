#pragma once
// The signed-in main window: the sidebar on the left and, on the right, the chosen trip or the
// current lane's detail. It owns the window's history, chosen row and whether the sidebar shows,
// keeps the Ask AI lane of the signed-in account while other lanes show, loads the Dreams and Today
// data when their lane opens, opens a trip that a link asked for, and
// carries the sidebar and refresh buttons, the banner of the last load error and, at the top of the content, the
// notice about the account the model holds for the person to read once (a sign-in that will not be remembered).

#include "WendlowKit/Coding/Json.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Model/TripList.h"

class QLabel;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace wendlow {

class AppModel;
class MacAssistantDetail;
class MacNavigation;
class MacSidebarList;

class MacMainView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int sidebarMinimum = 240, sidebarIdeal = 280, sidebarMaximum = 380;

  explicit MacMainView(AppModel& model, QWidget* parent = nullptr);
  ~MacMainView() override;

  MacNavigation& navigation() { return *nav_; }
  MacSidebarList& sidebar() { return *sidebar_; }
  const std::optional<std::string>& selection() const { return selection_; }
  /// The detail widget on screen.
  QWidget* detail() const { return detail_; }
  QToolBar* toolbar() const { return toolbar_; }
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* sidebarToggle() const { return sidebarToggle_; }
  QLabel* banner() const { return banner_; }
  /// The account notice's banner (shown while the model holds a notice), its sentence and its "OK".
  QWidget* accountNoticeBanner() const { return accountNotice_; }
  QLabel* accountNoticeText() const { return accountNoticeText_; }
  QPushButton* accountNoticeButton() const { return accountNoticeOK_; }

  /// Gives the window's keyboard to this view, unless a control of it has it: the account notice's OK while it
  /// shows, else the sidebar (a sign-in puts it here as the sign-in window goes).
  void takeKeyboard();
  /// Hides or shows the sidebar column (the toolbar's sidebar button does the same).
  void setSidebarVisible(bool visible);
  bool sidebarVisible() const { return sidebarVisible_; }

  /// Moves the window to a lane and a chosen row; the history records one visit.
  void setPoint(const std::string& lane, const std::optional<std::string>& selection);
  /// The trips the current lane lists.
  std::vector<TripSummary> sidebarTrips() const;
  void openPendingTrip();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void visitCurrent();
  void updateDetail();
  void laneTask();
  void updateBanner();
  void placeBanner();
  void updateAccountNotice();
  /// The Ask AI lane of the signed-in account: the one kept since it was last left, or a new one.
  MacAssistantDetail* askLane();
  /// Deletes the kept Ask AI lane unless it is on screen.
  void dropAskLane();
  std::optional<std::string> signedInAccount() const;

  AppModel& model_;
  MacNavigation* nav_;
  std::optional<std::string> selection_;
  // A link asked for this trip and none of the lists holds it: the detail says so until the person
  // picks something else.
  std::optional<std::string> missingTrip_;
  std::string tripPaneLane_;  // the lane the trip pane on screen was opened in
  bool settingPoint_ = false;
  bool appeared_ = false;
  bool sidebarVisible_ = true;
  std::size_t tripCount_ = 0, pastCount_ = 0;

  QSplitter* split_;
  MacSidebarList* sidebar_;
  QWidget* detailHost_;
  QVBoxLayout* detailLayout_;
  QWidget* detail_ = nullptr;
  QPointer<MacAssistantDetail> askLane_;       // kept, hidden, while another lane shows
  std::optional<std::string> askLaneAccount_;  // the account it was made for
  bool askLaneShown_ = false;                  // it has been on screen: showing it again is entering it again
  std::string detailKey_;
  QToolBar* toolbar_;
  QToolButton* refresh_;
  QToolButton* sidebarToggle_;
  QLabel* banner_;
  QWidget* accountNotice_;
  QLabel* accountNoticeText_;
  QPushButton* accountNoticeOK_;
};

}  // namespace wendlow
