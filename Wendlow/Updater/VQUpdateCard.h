#pragma once
// The update card (a version is ready: "Later" / "Update Now", and the switch to update silently
// from now on), the just-updated toast in the bottom-right corner, and the card's primary button,
// whose fill is darkened until white text on it is readable. Every text from the feed is plain text.

#include <QColor>
#include <QDialog>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace wendlow {

/// The filled capsule button of the card.
struct VQUpdatePrimaryButtonStyle {
  /// `fill` darkened 4 % at a time (at most 40 steps) until white text reaches 4.6:1.
  static QColor contrastingFill(const QColor& fill);
  static void apply(QPushButton* button, const QColor& fill);
};

struct VQUpdateCardContent {
  QString appName;
  QString version;
  std::optional<QString> notes;     // plain text; none shows the standard sentence
  std::optional<QString> notesURL;  // "See what's new"
  bool critical = false;            // no "Later"
  bool silentFromNowOn = false;     // the switch's first value
  QColor accent;
};

/// The card's window: Escape and Ctrl+W run `onDismiss` once, then behave as usual. It has no frame of
/// the window manager's (no title bar buttons, no edges to resize by) and a fixed size, 380 wide and as
/// high as its content, or as the screen has room for, the notes scrolling; dragging its background moves it. Built on
/// a host window, it takes that window's palette, as it changes.
class VQUpdateCardPanel : public QDialog {
  Q_OBJECT
 public:
  VQUpdateCardPanel(const VQUpdateCardContent& content, QWidget* parent);
  std::function<void()> onDismiss;
  std::function<void()> onLater;
  std::function<void()> onUpdateNow;
  /// Every change of the switch.
  std::function<void(bool)> onSilentChanged;

  /// The quieter ink of the body and the switch: white at 68 % on a dark window colour, black at 66 %
  /// on a light one.
  static QColor secondaryInk(const QPalette& palette);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  static constexpr int cardWidth = 380;
  void fitContent();
  bool runDismiss();
  QWidget* body_ = nullptr;
  QScrollArea* notes_ = nullptr;
  QWidget* silent_ = nullptr;
};

/// The toast: "<app> updated to <version>", an optional "See what's new" and a close button.
class VQUpdateToastView : public QWidget {
  Q_OBJECT
 public:
  VQUpdateToastView(const QString& appName, const QString& version, const std::optional<QString>& notesURL);
  std::function<void(bool)> onHover;
  std::function<void()> onClose;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* dot_ = nullptr;
  QWidget* close_ = nullptr;
};

}  // namespace wendlow
