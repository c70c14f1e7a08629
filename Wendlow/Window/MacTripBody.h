#pragma once
// The days of a trip's detail, as one widget: it lays the day sections and item cards out from the
// trip's records (the texts once per trip, their lines once per width) and paints only the part in
// view, in the colours of the live palette. The item texts can be selected with the mouse and
// copied; each text is an accessible child of the widget.

#include <QPixmap>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Wendlow/Window/MacDaySection.h"
#include "WendlowKit/Model/Trip.h"

namespace wendlow {

class MacTripBody : public QWidget {
  Q_OBJECT
 public:
  explicit MacTripBody(QWidget* parent = nullptr);
  ~MacTripBody() override;

  /// Shows the buckets of `trip` (none: no sections).
  void setTrip(const Trip* trip);
  const std::vector<MacDaySection*>& sections() const { return sectionPointers_; }
  MacDaySection* section(const std::string& day) const;

  /// Every text in reading order (headers, then each row's texts).
  const std::vector<MacTextBlock*>& texts() const { return texts_; }
  /// True when `text` is a day's header (a screen reader reads it as a heading).
  bool isHeader(const MacTextBlock* text) const;
  /// The selected part of the selected text; empty when nothing is selected.
  QString selectedText() const;
  /// Selects `length` characters of `text` from `start`.
  void select(const MacTextBlock* text, int start, int length);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /// Lays everything out `width` wide (nothing happens when it already is) and returns the height.
  qreal layOut(qreal width) const;
  void fontsChanged();
  int textAt(QPointF point) const;
  void copy(bool toSelectionBuffer) const;

  std::vector<std::unique_ptr<MacDaySection>> sections_;
  std::vector<MacDaySection*> sectionPointers_;
  std::vector<MacTextBlock*> texts_;
  MacDaySection::Fonts fonts_;
  mutable qreal laidOutWidth_ = -1;
  mutable qreal height_ = 0;

  int selected_ = -1;  // the text holding the selection
  int anchor_ = 0, cursor_ = 0;
  bool selecting_ = false;
};

}  // namespace wendlow
