#pragma once
// The content of every main window: the sign-in view while nobody is signed in, the split view
// otherwise. It runs the window's launch work (one refresh when signed in with no trips to show,
// then the silent keyring sign-in) and asks for the keyring sign-in again each time the app becomes
// active while signed out.

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QVBoxLayout;

namespace wendlow {

class AppModel;
class MacMainView;

class MacRootView : public QWidget {
  Q_OBJECT
 public:
  explicit MacRootView(AppModel& model, QWidget* parent = nullptr);

  /// The split view while signed in, else none.
  MacMainView* mainView() const { return main_; }
  QWidget* content() const { return content_; }
  AppModel& model() const { return model_; }
  /// The launch work; runs once, when the view first comes on screen.
  QCoro::Task<> launchTask();

 Q_SIGNALS:
  /// The content was swapped (sign-in view for split view or back).
  void contentChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showContent();
  AppModel& model_;
  QVBoxLayout* layout_;
  QPointer<QWidget> content_;
  QPointer<MacMainView> main_;
  bool signedIn_ = false;
  bool launched_ = false;
};

}  // namespace wendlow
