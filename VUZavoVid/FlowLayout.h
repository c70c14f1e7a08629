#pragma once

#include <QLayout>
#include <QList>

namespace vuzavovid {

/// Lays its items out left to right and starts a new line where the next one would not fit, so a row of
/// short buttons (suggestion chips, tags) never asks for more width than its widest item: a narrow window
/// gets more lines instead of a sideways scroll or a clipped row. Its height follows its width.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
};

}  // namespace vuzavovid
