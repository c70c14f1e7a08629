#pragma once
// The card that draws one kit dialog and turns clicks and keys into exactly one result.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "VUZavoVid/CompositorWatch.h"
#include "VUZavoVid/DialogContent.h"
#include "VUZavoVid/KitTheme.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vuzavovid {

class VQDialogCard;

/// One dialog button: a rounded fill, a hairline for plain buttons, and a focus ring 3 pt outside its edge.
/// The widget keeps a 4 pt rim around the visible button for that ring.
class VQDialogButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { plain, primary, danger };
  static constexpr qreal ringRim = 4;

  VQDialogButton(const QString& label, Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  void setLabelSize(qreal size) {
    size_ = size;
    updateGeometry();
  }
  void setMinHeight(qreal height) {
    minHeight_ = height;
    updateGeometry();
  }
  /// Draws the focus ring; follows the keyboard focus unless set explicitly.
  bool showsFocusRing() const { return focusRing_.value_or(hasFocus()); }
  void setFocusRing(std::optional<bool> on) {
    focusRing_ = on;
    update();
  }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QRectF buttonRect() const;
  Kind kind_;
  qreal size_ = 15;
  qreal minHeight_ = 40;
  std::optional<bool> focusRing_;
};

/// A full-bleed dimming fill, the colour of the runner's dim window.
class VQDialogBackdrop : public QWidget {
  Q_OBJECT
 public:
  explicit VQDialogBackdrop(QWidget* parent = nullptr);
  static QColor color();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class VQDialogCard : public QWidget {
  Q_OBJECT
 public:
  enum class Slot { cancel, alternate, confirm, field };
  using ResultHandler = std::function<void(const VQDialogResult&)>;

  /// The clear margin a host leaves around the card for its shadow.
  static constexpr qreal margin = 52;
  /// The card's widest width.
  static constexpr qreal maxWidth = 440;
  /// The corner radius of the card's rounded rectangle.
  static constexpr qreal cornerRadius = 16;

  VQDialogCard(VQDialogContent content, ResultHandler onResult, QWidget* parent = nullptr);

  /// Room around the card inside this widget, where the shadow falls; `backdrop` fills it when given.
  void setOuterMargin(qreal margin, std::optional<QColor> backdrop = std::nullopt);
  /// Makes the card the whole of a window: `margin` of clear room around it for its shadow while the desktop
  /// composites; while nothing does, no room and no shadow, the card opaque to the window's edges (the window is
  /// cut to its corners). The card's width is fixed at the widest card plus the room.
  void setWindowMargin(qreal margin);
  /// The room and corners of the card as its window keeps them.
  VQWindowShape windowShape() const { return {windowMargin_.value_or(0), cornerRadius, false}; }
  /// The room around the card right now.
  qreal outerMargin() const { return outer_; }

  const VQDialogContent& content() const { return content_; }
  const VQDialogKeys& keys() const { return keys_; }
  bool fired() const { return fired_; }
  QString text() const;

  /// The widget of a slot, or null when the dialog has none.
  QWidget* slotWidget(Slot slot) const;
  VQDialogButton* button(Slot slot) const;
  QLineEdit* field() const { return field_; }
  bool hasHiddenEscapeButton() const;

  /// Moves the keyboard focus to the slot the keys name (done once when the card is first shown).
  void focusInitialSlot();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void applyEnvironment();
  void applyMargin();
  void deliver(const VQDialogResult& result);
  void deliverButton(VQDialogKeys::Button button);
  std::optional<QString> payload() const;
  QRectF cardRect() const;

  VQDialogContent content_;
  VQDialogKeys keys_;
  ResultHandler onResult_;
  bool fired_ = false;
  bool focusedOnce_ = false;
  qreal outer_ = 0;
  std::optional<QColor> backdrop_;
  std::optional<qreal> windowMargin_;

  QWidget* column_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* brandRow_ = nullptr;
  QWidget* mark_ = nullptr;
  QLabel* brand_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* message_ = nullptr;
  QWidget* fieldFrame_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* staticField_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  VQDialogButton* cancel_ = nullptr;
  VQDialogButton* alternate_ = nullptr;
  VQDialogButton* confirm_ = nullptr;
  QVBoxLayout* outerLayout_ = nullptr;
};

}  // namespace vuzavovid
