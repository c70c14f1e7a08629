/*
 * Shows the prompts of a security-key sign-in as Qt dialogs on the GUI thread, for an
 * authenticator that runs on another thread. chooseKey and askPin go through ask, which queues a
 * dialog builder onto gui_'s thread and blocks the caller on a std::promise; the dialog's finished
 * handler fulfils it once. touchStarted and touchEnded only queue work and return, sharing the
 * touch dialog on screen through touch_. Each dialog deletes itself on close and is rejected when
 * the app is about to quit.
 */
#include "Wendlow/SignIn/SecurityKeyDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <openssl/crypto.h>

#include "Wendlow/SignIn/LibFido2Seam.h"

namespace wendlow {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps key names reported by devices from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// A dialog over the active window, gone once closed, and closed (unanswered) when the app quits.
QDialog* newDialog(const char* name, const QString& title) {
  auto* dialog = new QDialog(QApplication::activeWindow());
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumWidth(340);
  // The reject emits finished, which answers any waiting promise with none, so a blocked
  // authenticator thread returns instead of hanging.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QDialog::reject);
  return dialog;
}

// The PIN leaves the field as a wiped copy; the field and the intermediate copies are cleared.
SecretText takePin(QLineEdit* field) {
  QString typed = field->text();
  field->clear();
  QByteArray utf8 = typed.toUtf8();
  // The std::string copy is made before the UTF-8 buffer is wiped.
  std::string pin(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
  // size() counts QChars, so the byte length is size times sizeof(QChar); a four-digit PIN wipes 8
  // bytes.
  OPENSSL_cleanse(typed.data(), static_cast<std::size_t>(typed.size()) * sizeof(QChar));
  return SecretText(std::move(pin));
}

}  // namespace

// gui_ takes the thread of the constructor, which is why the object must be made on the GUI
// thread.
SecurityKeyDialogs::SecurityKeyDialogs() : gui_(std::make_unique<QObject>()) {}

// The last owner may be a sign-in job ending on its own thread: the GUI side then goes on that thread.
SecurityKeyDialogs::~SecurityKeyDialogs() {
  // Off the GUI thread, gui_ is handed to deleteLater so that it dies on its own thread; only on
  // the GUI thread is a touch dialog still shown closed here.
  if (QThread::currentThread() != gui_->thread()) {
    gui_.release()->deleteLater();
    return;
  }
  if (*touch_) (*touch_)->close();
}

template <class T>
std::optional<T> SecurityKeyDialogs::ask(std::function<void(std::shared_ptr<std::promise<std::optional<T>>>)> show) {
  // The builder is queued to this same thread, so blocking here would never let it run.
  if (QThread::currentThread() == gui_->thread()) return std::nullopt;  // would wait for itself
  auto promise = std::make_shared<std::promise<std::optional<T>>>();
  std::future<std::optional<T>> answer = promise->get_future();
  QMetaObject::invokeMethod(
      gui_.get(), [show = std::move(show), promise]() mutable { show(std::move(promise)); }, Qt::QueuedConnection);
  try {
    // get throws future_error when the promise is destroyed without a value, for example when the
    // queued builder or the dialog holding it goes away unanswered.
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // dropped unanswered
  }
}

std::optional<std::size_t> SecurityKeyDialogs::chooseKey(const std::vector<std::string>& names) {
  return ask<std::size_t>([names](std::shared_ptr<std::promise<std::optional<std::size_t>>> promise) {
    QDialog* dialog = newDialog("securityKeyChoose", "Choose a Security Key");
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(plainLabel("Several security keys are plugged in. Which one holds your passkey?", dialog));
    auto* list = new QComboBox(dialog);
    list->setObjectName("securityKeyList");
    for (const std::string& name : names) list->addItem(qs(name));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("Use This Key");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The promise is reset after its one set_value, so a second finished does nothing instead of
    // throwing.
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, list](int result) mutable {
      if (!promise) return;  // answered already
      // An empty list gives index -1 and therefore none even on accept; with names {"A", "B"},
      // choosing B answers 1.
      promise->set_value(result == QDialog::Accepted && list->currentIndex() >= 0
                             ? std::optional<std::size_t>(static_cast<std::size_t>(list->currentIndex()))
                             : std::nullopt);
      promise.reset();
    });
    dialog->open();
  });
}

std::optional<SecretText> SecurityKeyDialogs::askPin(const std::string& keyName) {
  // The answer crosses threads as a SecretText inside the promise; nothing else keeps the PIN.
  return ask<SecretText>([keyName](std::shared_ptr<std::promise<std::optional<SecretText>>> promise) {
    QDialog* dialog = newDialog("securityKeyPin", "Security Key PIN");
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(plainLabel(QString("Enter the PIN of your security key (%1).").arg(qs(keyName)), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName("securityKeyPinField");
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(63);  // the longest PIN a key takes
    field->setPlaceholderText("PIN");
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText("Continue");
    ok->setObjectName("securityKeyPinContinue");
    // Continue stays disabled until the field has text; the next connection keeps it in step.
    ok->setEnabled(false);
    layout->addWidget(buttons);
    QObject::connect(field, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, field](int result) mutable {
      if (!promise) return;  // answered already
      // An empty field counts as a cancel even when the dialog was accepted.
      if (result == QDialog::Accepted && !field->text().isEmpty()) {
        promise->set_value(takePin(field));
      } else {
        // The typed text is cleared on cancel too, so it does not stay in the widget.
        field->clear();
        promise->set_value(std::nullopt);
      }
      promise.reset();
    });
    dialog->open();
    // Focus is set after open so that typing goes straight into the PIN field.
    field->setFocus();
  });
}

void SecurityKeyDialogs::touchStarted(const std::string& keyName, std::function<void()> cancel) {
  QMetaObject::invokeMethod(
      gui_.get(),
      [touch = touch_, keyName, cancel = std::move(cancel)] {
        // A touch dialog left from an earlier request is closed first; the QPointer is null once
        // that dialog has been deleted.
        if (*touch) (*touch)->close();
        QDialog* dialog = newDialog("securityKeyTouch", "Security Key");
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(plainLabel(QString("Touch your security key (%1) to sign in.").arg(qs(keyName)), dialog));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        buttons->button(QDialogButtonBox::Cancel)->setObjectName("securityKeyTouchCancel");
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // Cancel, Escape and closing the dialog all stop the key; touchEnded closes it quietly.
        QObject::connect(dialog, &QDialog::rejected, dialog, [cancel] { cancel(); });
        *touch = dialog;
        dialog->show();
      },
      Qt::QueuedConnection);
}

void SecurityKeyDialogs::touchEnded() {
  QMetaObject::invokeMethod(
      gui_.get(),
      [touch = touch_] {
        if (!*touch) return;
        QDialog* dialog = *touch;
        *touch = nullptr;
        // Closing a visible QDialog goes through reject, so the handler is disconnected first;
        // otherwise ending the wait normally would also cancel the key.
        QObject::disconnect(dialog, &QDialog::rejected, nullptr, nullptr);
        dialog->close();
      },
      Qt::QueuedConnection);
}

std::shared_ptr<PasskeyAuthenticator> securityKeyAuthenticator() {
  // The dialogs take the calling thread as their GUI thread, so this must run there.
  return std::make_shared<SecurityKeyAuthenticator>(libFido2Seam(), std::make_shared<SecurityKeyDialogs>());
}

}  // namespace wendlow
