#pragma once
// Small building blocks that give the app's own windows one look: a small upper-case label, a thin rule, a filled
// and an outlined button style, and a page and card for settings-like screens.

#include <QLabel>
#include <QProxyStyle>
#include <QScrollArea>
#include <QWidget>

#include <optional>

#include "Wendlow/Theme/AppPalette.h"

class QAbstractButton;

namespace wendlow {

/// A label for prose and for text that comes from outside: always plain text (never read as markup), wrapped.
QLabel* wrappedLabel(const QString& text, QWidget* parent = nullptr);

/// Upper-cased text in a bold system font with letter spacing of size × 0.16.
class MicroLabel : public QLabel {
  Q_OBJECT
 public:
  MicroLabel(const QString& text, WLDynamicColor color, qreal size, QWidget* parent = nullptr);
  const QString& sourceText() const { return text_; }
  QColor currentColor() const { return color_.resolve(this); }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  QString text_;
  WLDynamicColor color_;
  qreal size_;
};

/// A rule of `hairlineSoft`, 1.5 pt high, as wide as offered.
class Hairline : public QWidget {
  Q_OBJECT
 public:
  explicit Hairline(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {0, 2}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// The filled accent button: bold 12 pt upper-case label with tracking 1.6, at least 44 high, no side padding,
/// corner radius 3. Set on a push button with `apply`.
/// What the two label buttons share: the full-width switch, the size policy and the pointing cursor.
class LabelButtonStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit LabelButtonStyle(bool fullWidth) : fullWidth_(fullWidth) {}
  bool fullWidth() const { return fullWidth_; }
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;

 protected:
  /// Gives `button` the style (owned by the button).
  static void install(QAbstractButton* button, LabelButtonStyle* style);

 private:
  bool fullWidth_;
};

class GoldButtonStyle : public LabelButtonStyle {
  Q_OBJECT
 public:
  explicit GoldButtonStyle(bool fullWidth) : LabelButtonStyle(fullWidth) {}
  /// Gives `button` this style (owned by the button).
  static void apply(QAbstractButton* button, bool fullWidth) { install(button, new GoldButtonStyle(fullWidth)); }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  /// The fill drawn for a pressed or released button.
  static WLDynamicColor fill(bool pressed);
};

/// The outlined button: the same label in `ink` (`accentStrong` while pressed, `inkTertiary` while disabled), padded 13
/// at top and bottom and 14 at the sides unless full width, a `hairline` outline of radius 3 and no fill. A button's
/// icon (at its icon size) is drawn before the label, 8 apart, the two centred together.
class GhostButtonStyle : public LabelButtonStyle {
  Q_OBJECT
 public:
  explicit GhostButtonStyle(bool fullWidth) : LabelButtonStyle(fullWidth) {}
  static void apply(QAbstractButton* button, bool fullWidth) { install(button, new GhostButtonStyle(fullWidth)); }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  static WLDynamicColor labelColor(bool pressed);

 private:
  static QSize glyphSize(const QStyleOption* option);
};

/// A scrolling page: an optional large serif title and the content in a 560-wide column centred on `bg`.
class SettingsPage : public QScrollArea {
  Q_OBJECT
 public:
  SettingsPage(std::optional<QString> title, QWidget* content, QWidget* parent = nullptr);
  QWidget* titleView() const { return title_; }
  QWidget* column() const { return column_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  QWidget* title_ = nullptr;
  QWidget* column_ = nullptr;
};

/// A rounded card that stacks its rows with indented dividers, with an optional title above and line below.
class SettingsCard : public QWidget {
  Q_OBJECT
 public:
  SettingsCard(std::optional<QString> title, std::optional<QString> line, WLDynamicColor ground,
               const QList<QWidget*>& rows, QWidget* parent = nullptr);
  int dividerCount() const { return dividers_; }
  QWidget* cardView() const { return card_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  QWidget* card_ = nullptr;
  QLabel* line_ = nullptr;
  int dividers_ = 0;
};

}  // namespace wendlow
