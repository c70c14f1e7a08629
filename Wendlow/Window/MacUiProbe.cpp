#include "Wendlow/Window/MacUiProbe.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>

#include "VUZavoVid/DialogCard.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Window/MacLanePanes.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacRootView.h"
#include "Wendlow/Window/MacSidebarList.h"
#include "Wendlow/Window/MacTintedLabel.h"
#include "Wendlow/Window/MacTripDetailView.h"

namespace wendlow {

namespace {
QString rect(const QPoint& topLeft, const QSize& size) {
  return QString("%1 %2 %3 %4").arg(topLeft.x()).arg(topLeft.y()).arg(size.width()).arg(size.height());
}
const char* kindName(SidebarRow::Kind kind) {
  switch (kind) {
    case SidebarRow::Kind::header:
      return "header";
    case SidebarRow::Kind::lane:
      return "lane";
    case SidebarRow::Kind::trip:
      return "trip";
    case SidebarRow::Kind::board:
      return "board";
    case SidebarRow::Kind::hint:
      return "hint";
    case SidebarRow::Kind::pastToggle:
      return "toggle";
  }
  return "row";
}
}  // namespace

void MacUiProbe::attachIfRequested(QMainWindow& window, MacRootView& root) {
  QString path = qEnvironmentVariable("WL_UI_PROBE");
  if (path.isEmpty()) return;
  new MacUiProbe(window, root, path);
}

MacUiProbe::MacUiProbe(QMainWindow& window, MacRootView& root, QString path)
    : QObject(&window), window_(window), root_(root), path_(std::move(path)) {
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &MacUiProbe::write);
  timer->start(250);
  // How many silent keyring sign-ins have begun and ended: one may begin and end between two reports.
  AppModel& model = root.model();
  model.onChange(AppModel::Field::keyringAttemptInFlight, this, [this, &model] {
    ++(model.keyringAttemptInFlight() ? keyringAttemptsBegun_ : keyringAttemptsEnded_);
  });
}

QString MacUiProbe::report(QMainWindow& window, MacRootView& root) {
  QStringList lines;
  lines << "window " + rect(window.mapToGlobal(QPoint(0, 0)), window.size());
  // The sign-in window while the launch still waits to hear from the keyring whether anyone is signed in
  // is not yet the signed-out one.
  const QString contentName = root.content()->objectName();
  lines << "content " +
               (contentName == "signIn" && root.model().sessionReadPending() ? QString("keyringWait") : contentName);
  if (QWidget* focused = QApplication::focusWidget(); focused && !focused->objectName().isEmpty())
    lines << "focus " + focused->objectName();
  // The sign-in window's visible buttons, where a pointer can press them.
  if (QWidget* content = root.content(); content && content->objectName() == "signIn")
    for (QPushButton* b : content->findChildren<QPushButton*>())
      if (b->isVisible() && b->objectName().startsWith("signIn"))
        lines << "button " + b->objectName() + " " + rect(b->mapToGlobal(QPoint(0, 0)), b->size()) +
                     (b->isEnabled() ? "" : " disabled");
  // Its fields: where they are, whether they take input, and how many characters they hold (never the text).
  if (QWidget* content = root.content(); content && content->objectName() == "signIn")
    for (QLineEdit* e : content->findChildren<QLineEdit*>())
      if (e->isVisible() && e->objectName().startsWith("signIn"))
        lines << "field " + e->objectName() + " " + rect(e->mapToGlobal(QPoint(0, 0)), e->size()) +
                     QString(" chars=%1").arg(e->text().size()) +
                     (e->isEnabled() && !e->isReadOnly() ? "" : " disabled");
  // The sentence of its error row.
  if (QWidget* content = root.content(); content && content->objectName() == "signIn")
    if (auto* error = content->findChild<QLabel*>("signInError"); error && error->isVisible())
      lines << "errorText " + error->text();
  // The sentence of its keyring wait row (its "Stop Waiting" is among the buttons above).
  if (QWidget* content = root.content(); content && content->objectName() == "signIn")
    if (auto* wait = content->findChild<QLabel*>("signInKeyringWaitText"); wait && wait->isVisible())
      lines << "waitText " + wait->text();
  // A kit dialog the app shows (a question or a notice): its title and its buttons, where a pointer can press them.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (vuzavovid::VQDialogCard* card : top->findChildren<vuzavovid::VQDialogCard*>())
        if (card->isVisible() && !card->fired()) {
          lines << "dialog " + vuzavovid::vqReadableText(card->content().title);
          for (auto slot : {vuzavovid::VQDialogCard::Slot::cancel, vuzavovid::VQDialogCard::Slot::confirm})
            if (QAbstractButton* b = card->button(slot))
              lines << "dialogButton " + rect(b->mapToGlobal(QPoint(0, 0)), b->size()) + " " + b->text();
        }
  // Its error sentence and browser-wait row, where they lie on the screen.
  if (QWidget* content = root.content(); content && content->objectName() == "signIn")
    for (const char* name : {"signInError", "signInBrowserWait", "signInKeyringWait", "signInKeyringWaitText"})
      if (QWidget* w = content->findChild<QWidget*>(name); w && w->isVisible())
        lines << QString("shown %1 ").arg(name) + rect(w->mapToGlobal(QPoint(0, 0)), w->size());
  if (MacMainView* main = root.mainView()) {
    QListView* view = main->sidebar().view();
    MacSidebarModel& rows = main->sidebar().rows();
    for (int i = 0; i < rows.rowCount(); ++i) {
      QRect r = view->visualRect(rows.index(i));
      if (!r.isValid() || !view->viewport()->rect().intersects(r)) continue;
      const SidebarRow* row = rows.rowAt(i);
      lines << QString("row %1 %2 %3 %4")
                   .arg(kindName(row->kind), QString::fromStdString(row->id.empty() ? "-" : row->id),
                        rect(view->viewport()->mapToGlobal(r.topLeft()), r.size()), QString::fromStdString(row->title));
    }
    if (QWidget* refresh = main->refreshButton(); refresh && refresh->isVisible())
      lines << "button refresh " + rect(refresh->mapToGlobal(QPoint(0, 0)), refresh->size());
    // The account notice at the top of the content: its sentence, where it lies, and its "OK".
    if (QWidget* notice = main->accountNoticeBanner(); notice && notice->isVisible()) {
      lines << "accountNotice " + main->accountNoticeText()->text();
      lines << "shown accountNotice " + rect(notice->mapToGlobal(QPoint(0, 0)), notice->size());
      QWidget* ok = main->accountNoticeButton();
      lines << "button accountNoticeOK " + rect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    }
    if (QWidget* detail = main->detail())
      lines << "detail " + detail->objectName() + " " + rect(detail->mapToGlobal(QPoint(0, 0)), detail->size());
    if (auto* title = main->findChild<QLabel*>("tripDetailTitle")) {
      lines << "tripTitle " + title->text();
      // The ink the title is painted in: it follows the appearance the window is in.
      if (auto* tinted = qobject_cast<MacTintedLabel*>(title)) lines << "tripTitleInk " + tinted->currentColor().name();
    }
    if (QWidget* detail = main->detail()) {
      auto* trip = qobject_cast<MacTripDetailView*>(detail);
      lines << QString("daySections %1").arg(trip ? trip->daySections().size() : 0);
      // A failed load: its sentence and the button that loads again, where a pointer can press it.
      if (trip && trip->errorLabel()->isVisible()) lines << "tripLoadError " + trip->errorLabel()->text();
      if (trip && trip->tryAgainButton()->isVisible())
        lines << "button tripTryAgain " +
                     rect(trip->tryAgainButton()->mapToGlobal(QPoint(0, 0)), trip->tryAgainButton()->size());
      if (trip) lines << QString("tripLoading %1").arg(trip->progressIndicator()->isVisible() ? 1 : 0);
      // A trip link that no list holds: the pane's sentence.
      if (auto* missing = qobject_cast<MacMissingTripDetail*>(detail))
        lines << "tripMissing " + missing->sentenceLabel()->text();
    }
    if (QWidget* detail = main->detail(); detail && detail->objectName() == "assistantDetail") {
      auto shown = [](const QString& name, QWidget* in) {
        QList<QWidget*> all = in->findChildren<QWidget*>(name);
        all.removeIf([](QWidget* w) { return !w->isVisible(); });
        return all;
      };
      lines << QString("assistBubbles %1").arg(shown("assistant.bubble", detail).size());
      for (QWidget* w : shown("assistant.composer", detail))
        lines << "assistComposer " + rect(w->mapToGlobal(QPoint(0, 0)), w->size());
      for (QWidget* w : shown("assistant.card.link", detail))
        lines << "assistCardLink " + rect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
  }
  return lines.join('\n') + '\n';
}

namespace {
// A picture replaces the one before in one step: a script that copies it as the report changes gets a whole one,
// never one cut where the writing had got to.
void savePicture(QWidget& window, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  if (window.grab().save(&file, "PNG")) file.commit();
}
}  // namespace

void MacUiProbe::write() {
  if (!window_.isVisible()) return;
  // What the report tells is pictured as laid out: a row that has just appeared has its whole height.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QString now = report(window_, root_) + QString("keyringAttemptsBegun %1\nkeyringAttemptsEnded %2\n")
                                             .arg(keyringAttemptsBegun_)
                                             .arg(keyringAttemptsEnded_);
  if (now == last_) return;
  last_ = now;
  savePicture(window_, path_ + ".png");
  // A kit dialog up over it has a picture of its own.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top != &window_)
      for (vuzavovid::VQDialogCard* card : top->findChildren<vuzavovid::VQDialogCard*>())
        if (card->isVisible() && !card->fired()) savePicture(*top, path_ + ".dialog.png");
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(now.toUtf8());
  file.commit();
}

}  // namespace wendlow
