#pragma once
// The application's style: the platform's own, except for the few standard icons that the first
// window would otherwise read from image files (the overflow buttons of the menu bar and tool bars),
// which are drawn instead. Reading them loads every image-format plugin before the first frame.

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
};

}  // namespace wendlow
