#pragma once
// The left column of the main window: the flat sidebar rows in a list view. Lane rows switch the
// model's lane, the past toggle flips between upcoming and past trips, and trip and board rows set
// the window's selection. The selection is kept by id across refreshes and is never cleared by one.

#include "WendlowKit/Coding/Json.h"

#include <QListView>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Wendlow/Window/MacSidebarModel.h"

namespace wendlow {

class AppModel;

class MacSidebarList : public QWidget {
  Q_OBJECT
 public:
  explicit MacSidebarList(AppModel& model, QWidget* parent = nullptr);

  MacSidebarModel& rows() { return *rows_; }
  QListView* view() { return view_; }

  /// Shows `id` as the chosen row (none: no row), without reporting it back.
  void setSelection(const std::optional<std::string>& id);
  const std::optional<std::string>& selection() const { return selection_; }

  void selectLane(const std::string& lane);
  void togglePast();
  /// Acts on a row as a click does.
  void activateRow(int row);
  /// Rebuilds the rows from the model.
  void rebuild();

  /// Moves the window to a lane and a chosen row in one step (the split view records it as one
  /// visit). By default it sets the model's lane and this list's selection.
  std::function<void(const std::string& lane, const std::optional<std::string>& selection)> setPoint;

 private:
  void syncView();
  AppModel& model_;
  MacSidebarModel* rows_;
  QListView* view_;
  std::optional<std::string> selection_;
  std::string shownLane_;  // the lane the rows were last built for
  bool syncing_ = false;
};

}  // namespace wendlow
