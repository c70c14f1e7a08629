#pragma once
// The sign-in slot of the main window. It holds a plain stand-in until the sign-in window exists.

#include <QWidget>

namespace wendlow {

class MacSignInView : public QWidget {
  Q_OBJECT
 public:
  explicit MacSignInView(QWidget* parent = nullptr);
};

}  // namespace wendlow
