#pragma once
// The kit's list of choices for popups and bottom sheets: rows with group headings, a check mark on the selected
// row, one keyboard- and pointer-driven highlight, and a search field (long lists) or type-ahead (short lists).

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "VUZavoVid/KitTheme.h"
#include "VUZavoVid/MenuRules.h"

class QLineEdit;
class QScrollArea;

namespace vuzavovid {

using VQMenuItem = VQMenuOption<QVariant>;

/// What the list does with its inputs and keys, apart from any drawing.
class VQMenuListModel {
 public:
  struct KeyOutcome {
    bool handled = false;
    std::optional<QVariant> pick;
    bool cancel = false;
  };

  VQMenuListModel(std::vector<VQMenuItem> options, std::optional<QVariant> selection, int searchThreshold = 12);

  const std::vector<VQMenuItem>& options() const { return options_; }
  const std::optional<QVariant>& selection() const { return selection_; }
  bool showsSearch() const { return int(options_.size()) > searchThreshold_; }

  void setPreview(std::optional<QString> query, std::optional<QVariant> highlight);
  QString effectiveQuery() const;
  const std::optional<QString>& previewQuery() const { return previewQuery_; }
  std::vector<VQMenuItem> filtered() const;
  std::vector<VQMenuItem> navigable() const;

  const std::optional<QVariant>& highlighted() const { return highlighted_; }
  /// The highlight drawn: the preview highlight when given.
  std::optional<QVariant> drawnHighlight() const { return previewHighlight_ ? previewHighlight_ : highlighted_; }
  const QString& query() const { return query_; }
  const QString& typeAheadBuffer() const { return typeAhead_; }

  /// On appearing: the selection when shown and enabled, else the first enabled option shown.
  void appear();
  /// Moves the highlight by `step` among the navigable options, clamped, without wrapping.
  void move(int step);
  void home();
  void end();
  /// The highlighted value when it is one of the navigable options.
  std::optional<QVariant> pickable() const;
  /// A new query moves the highlight to the first navigable match.
  void setQuery(const QString& query);
  /// The pointer entered a row: enabled rows take the highlight.
  void hover(const QVariant& value);
  /// A type-ahead key; handled when type-ahead applies (no search field, no modifier but Shift, a letter or
  /// number).
  bool typeAhead(const QString& text, Qt::KeyboardModifiers modifiers, menu_rules::TimePoint now);
  /// Any key press reaching the list.
  KeyOutcome key(int key, const QString& text, Qt::KeyboardModifiers modifiers, menu_rules::TimePoint now);

 private:
  std::vector<VQMenuItem> options_;
  std::optional<QVariant> selection_;
  int searchThreshold_;
  QString query_;
  std::optional<QVariant> highlighted_;
  QString typeAhead_;
  menu_rules::TimePoint typeAheadAt_ = menu_rules::distantPast;
  std::optional<QString> previewQuery_;
  std::optional<QVariant> previewHighlight_;
};

class VQMenuRowsView;

class VQMenuList : public QWidget {
  Q_OBJECT
 public:
  using PickHandler = std::function<void(const QVariant&)>;
  using CancelHandler = std::function<void()>;
  using ClockFn = std::function<menu_rules::TimePoint()>;

  VQMenuList(std::vector<VQMenuItem> options, std::optional<QVariant> selection, QString label, bool sheet,
             int searchThreshold, PickHandler onPick, CancelHandler onCancel,
             std::optional<QString> previewQuery = std::nullopt,
             std::optional<QVariant> previewHighlight = std::nullopt, QWidget* parent = nullptr);

  const VQMenuListModel& model() const { return model_; }
  QLineEdit* searchField() const { return search_; }
  QWidget* rowsView() const;
  QScrollArea* scrollArea() const { return scroll_; }
  bool sheet() const { return sheet_; }
  const QString& label() const { return label_; }
  /// The time source of type-ahead (tests inject one).
  void setClock(ClockFn clock) { clock_ = std::move(clock); }

  /// The rectangle of the row of `value` in the rows view, if shown.
  std::optional<QRect> rowRect(const QVariant& value) const;

  QSize sizeHint() const override;

 Q_SIGNALS:
  void picked(const QVariant& value);
  void canceled();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class VQMenuRowsView;
  void handleOutcome(const VQMenuListModel::KeyOutcome& outcome);
  void highlightChanged();
  void applyEnvironment();

  VQMenuListModel model_;
  QString label_;
  bool sheet_;
  PickHandler onPick_;
  CancelHandler onCancel_;
  ClockFn clock_;
  bool appeared_ = false;

  QWidget* searchFrame_ = nullptr;
  QLineEdit* search_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  VQMenuRowsView* rows_ = nullptr;
};

}  // namespace vuzavovid
