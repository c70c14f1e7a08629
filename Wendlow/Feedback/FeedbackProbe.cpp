/*
 * Writes a layout report for end-to-end runs. attachIfRequested creates a probe, owned by the
 * application, only when the variable names a path. Its timer calls write every 250 ms, and write
 * rebuilds the report, skips it when unchanged, and otherwise saves a picture of the composer and
 * replaces the report file. report reads the visible top-level windows, then the composer and its
 * view through FeedbackComposerWindow's statics.
 */
#include "Wendlow/Feedback/FeedbackProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>

#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Feedback/FeedbackView.h"

namespace wendlow {
namespace {
QString where(const QWidget* w) {
  // Each position is the top-left in global coordinates followed by the size. For example, a 460
  // by 560 window at (100, 80) gives "100 80 460 560".
  QPoint p = w->mapToGlobal(QPoint(0, 0));
  return QString("%1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(w->width()).arg(w->height());
}
QString where(const QWidget* w, const QRect& r) {
  QPoint p = w->mapToGlobal(r.topLeft());
  return QString("%1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(r.width()).arg(r.height());
}
}  // namespace

void FeedbackProbe::attachIfRequested() {
  QString path = qEnvironmentVariable("WL_FEEDBACK_PROBE");
  // The constructor parents the probe to the application, which keeps it; an unset or empty
  // variable attaches nothing.
  if (!path.isEmpty()) new FeedbackProbe(path);
}

FeedbackProbe::FeedbackProbe(QString path) : QObject(qApp), path_(std::move(path)) {
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &FeedbackProbe::write);
  timer->start(250);
}

QString FeedbackProbe::report() {
  QStringList lines;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
      QMenuBar* bar = main->menuBar();
      for (QAction* a : bar->actions())
        if (a->text() == "Help") lines << "menubar Help " + where(bar, bar->actionGeometry(a));
    }
    if (auto* menu = qobject_cast<QMenu*>(w)) {
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) lines << "menuitem " + where(menu, menu->actionGeometry(a)) + " " + a->text();
    }
  }
  if (QWidget* composer = FeedbackComposerWindow::current(); composer && composer->isVisible()) {
    FeedbackView* view = FeedbackComposerWindow::currentView();
    lines << "composer " + where(composer) + " " + composer->windowTitle();
    // A view on its thank-you page reports the code and Done instead. The chips are looked up by
    // casting 0 to 2 to FeedbackIntent, so names must follow the enum's order.
    if (view && !view->showsThankYou()) {
      const char* names[] = {"idea", "bug", "praise"};
      for (int i = 0; i < 3; ++i) {
        QToolButton* chip = view->chip(static_cast<FeedbackIntent>(i));
        lines << QString("chip %1 %2 %3").arg(names[i], where(chip)).arg(chip->isChecked() ? 1 : 0);
      }
      lines << "message " + where(view->messageEdit()) + " " +
                   QString::number(view->messageEdit()->toPlainText().size());
      lines << QString("attach %1 %2").arg(view->attachBox()->isVisible() ? 1 : 0).arg(view->attachBox()->isChecked());
      lines << QString("send %1 %2").arg(where(view->sendButton())).arg(view->sendButton()->isEnabled() ? 1 : 0);
      if (auto error = view->errorText()) lines << "error " + *error;
    } else if (view) {
      lines << "thanks " + view->codeButton()->text();
      if (auto* done = view->findChild<QPushButton*>("feedback.done")) lines << "done " + where(done);
    }
  }
  return lines.join('\n') + '\n';
}

void FeedbackProbe::write() {
  QString now = report();
  // An unchanged report writes nothing, so the file and the picture change only when the screen
  // does.
  if (now == last_) return;
  last_ = now;
  if (QWidget* composer = FeedbackComposerWindow::current(); composer && composer->isVisible())
    composer->grab().save(path_ + ".png", "PNG");
  // QSaveFile writes a temporary file and replaces the path on commit, so a reader never sees half
  // a report; a failed open skips this tick.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(now.toUtf8());
  file.commit();
}

}  // namespace wendlow
