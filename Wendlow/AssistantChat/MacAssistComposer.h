#pragma once
// The question field of the "Ask AI" lane: a row of suggestion chips over a growing plain-text field
// and a round send button. Return sends (unless an input method is composing); Shift+Return adds a
// line. It owns no conversation logic: it hands the text, or a chip's text, to `sendRequested`, and
// the caller empties it.

#include <QTextEdit>
#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
namespace vuzavovid {
class FlowLayout;
}
class QLineEdit;
class QToolButton;

namespace wendlow {

/// The multi-line field: one line reserved, grows a line at a time up to eight, then scrolls. It leaves Page Up
/// and Page Down to its parents.
class MacAssistField : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr int maxLines = 8;
  explicit MacAssistField(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  /// An input method is composing text (preedit shown, not yet committed).
  bool composing() const { return composing_; }

 Q_SIGNALS:
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool composing_ = false;
};

class MacAssistComposer : public QWidget {
  Q_OBJECT
 public:
  /// `singleLineDecoy` builds a one-line field that never grows (the dictation self-check's decoy).
  explicit MacAssistComposer(bool singleLineDecoy = false, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void setChips(const std::vector<std::string>& chips);
  void setSending(bool sending);
  bool sending() const { return sending_; }
  /// The trimmed text is not empty and nothing is being sent.
  bool canSend() const;
  void focusField();

  /// The editable field (a MacAssistField, or a QLineEdit in the decoy).
  QWidget* field() const;
  QToolButton* sendButton() const { return send_; }

 Q_SIGNALS:
  void sendRequested(const QString& text);
  void textChanged(const QString& text);

 private:
  void refresh();
  void trySend();
  /// Gives the focus to the field when `leaving`, or a control inside it, has it.
  void keepFocusOff(QWidget* leaving);

  MacAssistField* multi_ = nullptr;
  QLineEdit* single_ = nullptr;
  QToolButton* send_ = nullptr;
  QWidget* chipRow_ = nullptr;
  vuzavovid::FlowLayout* chipLayout_ = nullptr;
  std::vector<std::string> chips_;
  bool sending_ = false;
};

}  // namespace wendlow
