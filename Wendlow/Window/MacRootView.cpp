#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Window/MacRootView.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacSignInView.h"

namespace wendlow {

MacRootView::MacRootView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("rootView");
  setAutoFillBackground(true);
  tintRole(this, QPalette::Window, AppPalette::bg());
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  signedIn_ = model_.session().has_value();
  showContent();
  model_.onChange(AppModel::Field::session, this, [this] {
    bool signedIn = model_.session().has_value();
    if (signedIn == signedIn_) return;
    signedIn_ = signedIn;
    showContent();
  });
  // Activation while signed out tries the keyring again; activation never refreshes.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && !model_.session()) model_.tryKeyringSignIn();
  });
}

void MacRootView::showContent() {
  const bool swapped = content_ != nullptr;
  if (content_) {
    layout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  if (signedIn_) {
    main_ = new MacMainView(model_, this);
    content_ = main_.data();
  } else {
    main_ = nullptr;
    content_ = new MacSignInView(model_, this);
  }
  layout_->addWidget(content_);
  content_->show();
  // A sign-in hands the keyboard (which was on the sign-in window, now gone) to the split view, once the model has
  // told what goes with the sign-in (a notice whose OK takes it).
  if (swapped && main_)
    QTimer::singleShot(0, main_, [main = main_] {
      if (main) main->takeKeyboard();
    });
  Q_EMIT contentChanged();
}

void MacRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (launched_) return;
  launched_ = true;
  launchTask();
}

QCoro::Task<> MacRootView::launchTask() {
  QPointer<MacRootView> self = this;
  if (model_.session() && model_.trips().empty()) co_await model_.refresh();
  if (!self) co_return;
  co_await model_.tryKeyringSignIn();
}

}  // namespace wendlow
