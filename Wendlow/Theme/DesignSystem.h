#pragma once
// Small building blocks that give the app's own windows one look: a small upper-case label, a thin rule, a filled
// and an outlined button style, and a page and card for settings-like screens.

#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>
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

/// A row or card that paints its own rounded ground, and an optional edge drawn inside the shape, in colours
/// resolved from the window's appearance each time it paints. Rows and cards use this instead of a style sheet:
/// a sheet on a container fixes the palette of every widget under it at the moment the sheet reaches it, so their
/// text keeps the colours of that moment (the desktop's light ones for a row built before its window took an
/// appearance) when the window's appearance is another or changes. A radius below zero draws a capsule.
class RoundedPanel : public QWidget {
  Q_OBJECT
 public:
  using Colour = std::function<QColor(const QWidget*)>;
  RoundedPanel(qreal radius, Colour fill, QWidget* parent = nullptr);
  /// `color` at `share` of its opacity, as the panel's appearance gives it.
  static Colour of(const WLDynamicColor& color, qreal share = 1.0);
  void setFill(Colour fill);
  void setEdge(Colour edge, qreal width = 1);
  /// Runs on a click anywhere on the panel outside its children.
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  qreal radius_;
  Colour fill_;
  Colour edge_;
  qreal edgeWidth_ = 1;
};

/// A link: its text alone in `ink` (underlined while the pointer is over it), at the leading edge of its own
/// rectangle without any inner padding, a pointing hand over it. Used where a person opens an address or
/// takes a quiet action inline with text.
class LinkButton : public QPushButton {
  Q_OBJECT
 public:
  LinkButton(const QString& text, WLDynamicColor ink, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QColor currentColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  WLDynamicColor ink_;
};

/// A bordered push button with room around its label: `padding` inside a rounded outline, drawn by the
/// platform's button otherwise. `prominent` fills it with the accent and writes on it in the ink on the accent.
/// Colours follow the appearance.
void makeBorderedButton(QPushButton* button, bool prominent, QMargins padding = QMargins(14, 6, 14, 6));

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
