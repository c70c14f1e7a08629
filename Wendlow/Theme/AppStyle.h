#pragma once
// The application's style: the platform's own, except for
// - the few standard icons that the first window would otherwise read from image files (the overflow buttons of
//   the menu bar and tool bars), which are drawn instead (reading them loads every image-format plugin before the
//   first frame);
// - check boxes, radio buttons and scroll-bar handles, drawn in the colours of the palette they are drawn with so
//   that they stand out from their ground (3:1) in either appearance;
// - pop-up windows (menus, context menus, drop-down lists), which take the palette of the window they open from
//   each time they are shown, as a child widget would;
// - the keyboard focus: the control that the keyboard moved the focus to wears a ring of the live accent, over
//   whatever paints the control (a style sheet, a style of its own), so that every control shows it alike.
// - disabled text, drawn once in the disabled ink (never etched).

#include <QProxyStyle>

namespace wendlow {

class AppStyle final : public QProxyStyle {
  Q_OBJECT
 public:
  using QProxyStyle::QProxyStyle;

  /// Makes this the application's style, once, before the first window is built.
  static void install();

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;

  /// The ring of an unticked check box or radio button (the field's text colour over the field), and the
  /// scroll-bar handle at rest (the window's text colour over the window): the text colour laid
  /// over the ground at this share.
  static constexpr double ringShare = 0.6;
  static constexpr double handleShare = 0.62;

  /// From now on the keyboard focus wears the focus ring (`install` starts it).
  static void followKeyboardFocus();
  /// A widget with this property set to true shows the keyboard focus itself (a list on its current row).
  static constexpr const char* ownFocusProperty = "wendlowOwnFocus";
  /// The focus ring: its width, and how far outside the control it lies where the control's parent has room.
  static constexpr int focusRingWidth = 2, focusRingGap = 2;
  /// Draws the focus ring along the inside of `rect` in the accent of `widget`'s appearance, lined inside with
  /// the page's colour.
  static void drawFocusRing(QPainter& painter, const QRectF& rect, const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace wendlow
