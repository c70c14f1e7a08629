#include "Wendlow/Window/MacSignInView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wendlow {

MacSignInView::MacSignInView(QWidget* parent) : QWidget(parent) {
  setObjectName("signIn");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Sign in to Wendlow to see your trips.", this);
  label->setObjectName("signInText");
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
}

}  // namespace wendlow
