#pragma once
// What a kit dialog shows, how it ended, and the keyboard rules that follow from its content.
// Plain values: no window or widget is involved.

#include <QString>

#include <optional>

namespace vuzavovid {

/// A text as a person reads it or hears it: without the invisible format characters (direction isolates, break
/// opportunities) that only steer how it is laid out.
QString vqReadableText(const QString& text);

struct VQDialogContent {
  struct Field {
    QString placeholder;
    QString initial;
  };

  QString title;
  QString message;  ///< empty: no message paragraph
  QString confirm = QStringLiteral("OK");
  std::optional<QString> cancel = QStringLiteral("Cancel");
  bool destructive = false;
  bool cautious = false;
  std::optional<Field> field;
  std::optional<QString> alternate;

  /// The cancel label shown: `cancel` when present (even empty), else "Cancel" for a risky or three-button
  /// dialog, else none.
  std::optional<QString> cancelLabel() const;
  /// Destructive or cautious.
  bool isRisky() const { return destructive || cautious; }
};

class VQDialogResult {
 public:
  enum class Kind { confirmed, alternate, canceled };

  static VQDialogResult confirmed(std::optional<QString> text = std::nullopt) { return {Kind::confirmed, text}; }
  static VQDialogResult alternate(std::optional<QString> text = std::nullopt) { return {Kind::alternate, text}; }
  static VQDialogResult canceled() { return {Kind::canceled, std::nullopt}; }

  Kind kind() const { return kind_; }
  /// The field's text for `confirmed` and `alternate` when the dialog has a field; none otherwise.
  const std::optional<QString>& text() const { return text_; }

  /// Same case, and both texts absent or both present and equal.
  bool operator==(const VQDialogResult& other) const { return kind_ == other.kind_ && text_ == other.text_; }
  bool operator!=(const VQDialogResult& other) const { return !(*this == other); }

 private:
  VQDialogResult(Kind kind, std::optional<QString> text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::optional<QString> text_;
};

struct VQDialogKeys {
  enum class Button { cancel, confirm };
  enum class Focus { cancel, confirm, field };

  bool hasCancel = false;
  Button returnKey = Button::confirm;
  VQDialogResult escape = VQDialogResult::canceled();
  Focus focus = Focus::confirm;
  Button fieldReturn = Button::confirm;

  /// Derives the keys: a risky dialog never confirms on Return, and Escape never confirms a dialog that offers a
  /// way out.
  static VQDialogKeys from(const VQDialogContent& content);

  bool operator==(const VQDialogKeys& o) const {
    return hasCancel == o.hasCancel && returnKey == o.returnKey && escape == o.escape && focus == o.focus &&
           fieldReturn == o.fieldReturn;
  }
};

}  // namespace vuzavovid
