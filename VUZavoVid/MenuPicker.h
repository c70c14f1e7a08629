#pragma once
// The kit's drop-down picker: a field showing the current choice that opens a searchable list in a popup under
// it; and the field's face.

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

#include "VUZavoVid/Glyphs.h"
#include "VUZavoVid/MenuList.h"
#include "VUZavoVid/PopupPanel.h"

namespace vuzavovid {

/// The look of a picker field: text, optional glyphs, outline, focus halo and disabled state. The widget keeps a
/// 3 pt rim around the field for the halo.
class VQFieldFace : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal haloRim = 3;

  VQFieldFace(QString text, bool placeholder, std::optional<VQGlyph> leading = std::nullopt,
              std::optional<VQGlyph> trailing = std::nullopt, bool open = false, bool focused = false,
              bool disabled = false, QWidget* parent = nullptr);

  void setText(const QString& text, bool placeholder);
  void setState(bool open, bool focused, bool disabled);
  const QString& text() const { return text_; }
  bool isPlaceholder() const { return placeholder_; }
  bool isActive() const { return open_ || focused_; }
  bool isOpen() const { return open_; }
  bool isFaceDisabled() const { return disabled_; }
  /// The colour the text is drawn in.
  QColor textColor() const;
  /// The outline colour and the halo width drawn.
  QColor outlineColor() const;
  qreal haloWidth() const { return isActive() ? 6 : 0; }
  /// The trailing glyph's rotation in degrees (a chevron turns upside down while open).
  qreal trailingRotation() const;
  qreal drawnOpacity() const { return disabled_ ? 0.55 : 1.0; }
  QRectF fieldRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool placeholder_;
  std::optional<VQGlyph> leading_;
  std::optional<VQGlyph> trailing_;
  bool open_;
  bool focused_;
  bool disabled_;
};

class VQMenuPicker : public QWidget {
  Q_OBJECT
 public:
  VQMenuPicker(QString label, std::vector<VQMenuItem> options, QVariant selection, int searchThreshold = 12,
               QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  QVariant selection() const { return selection_; }
  void setSelection(const QVariant& value);
  const std::vector<VQMenuItem>& options() const { return options_; }

  /// The first option whose value is the selection.
  const VQMenuItem* selectedOption() const;
  bool isSelected(const QVariant& value) const { return selection_ == value; }
  VQFieldFace* face() const { return face_; }
  bool isOpen() const { return open_; }
  int popupToken() const { return popup_; }
  bool swallowsNextTap() const { return swallowTap_; }
  /// The accessibility value: the chosen label, or "None".
  QString accessibleValue() const;

  QSize sizeHint() const override { return face_->sizeHint(); }
  QSize minimumSizeHint() const override { return face_->minimumSizeHint(); }

  /// A click or the activation key: flips the popup unless the tap is to be swallowed.
  void toggle();
  void setOpen(bool open);
  /// The popup closed for `reason`.
  void popupClosed(VQPopupClose reason);
  /// The accessibility increment (true) or decrement among the enabled options; never opens the list.
  void adjust(bool increment);

 Q_SIGNALS:
  void selectionChanged(const QVariant& value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void openChanged(bool open);
  void refreshFace();

  QString label_;
  std::vector<VQMenuItem> options_;
  QVariant selection_;
  int searchThreshold_;
  bool open_ = false;
  VQAnchor anchor_;
  int popup_ = 0;
  bool swallowTap_ = false;
  VQFieldFace* face_;
};

}  // namespace vuzavovid
