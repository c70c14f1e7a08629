/*
 * Supports end-to-end tests by reporting on the settings window. attachIfRequested reads the
 * environment variable and, when it names a file, creates a probe parented to the view, so the
 * probe lives and dies with it. A 150 ms timer calls write, which builds the report from the
 * view's public accessors and acts only when the text differs from the last report. It then saves
 * a screenshot named by tab and appearance and replaces the report file through QSaveFile.
 */
#include "Wendlow/Settings/MacSettingsProbe.h"

#include <QFile>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>

#include "Wendlow/Settings/MacSettingsView.h"

namespace wendlow {

namespace {

// Empty for a missing or hidden widget; otherwise global x, y, width and height, such as "120 340
// 96 24".
QString rect(QWidget* w) {
  if (!w || !w->isVisible()) return {};
  const QPoint p = w->mapToGlobal(QPoint(0, 0));
  return QString("%1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(w->width()).arg(w->height());
}

}  // namespace

void MacSettingsProbe::attachIfRequested(MacSettingsView& view) {
  const QString path = qEnvironmentVariable("WL_SETTINGS_PROBE");
  if (path.isEmpty()) return;
  // Not stored: the view, as parent, owns and deletes the probe.
  new MacSettingsProbe(view, path);
}

MacSettingsProbe::MacSettingsProbe(MacSettingsView& view, QString path)
    : QObject(&view), view_(&view), path_(std::move(path)) {
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &MacSettingsProbe::write);
  timer->start(150);
}

QString MacSettingsProbe::report(MacSettingsView& view) {
  QStringList lines;
  // Dark when the window colour's lightness, on Qt's 0–255 scale, is below the midpoint.
  const bool dark = view.palette().color(QPalette::Window).lightness() < 128;
  lines << "settings " + rect(&view) << "tab " + view.tab() << QString("appearance ") + (dark ? "dark" : "light");
  QTabBar* bar = view.tabs()->tabBar();
  for (int i = 0; i < bar->count(); ++i) {
    // Tab rectangles are relative to the bar, so each top-left corner is mapped to global
    // coordinates to match rect().
    const QRect r = bar->tabRect(i);
    const QPoint p = bar->mapToGlobal(r.topLeft());
    lines << QString("tabButton %1 %2 %3 %4 %5")
                 .arg(bar->tabText(i))
                 .arg(p.x())
                 .arg(p.y())
                 .arg(r.width())
                 .arg(r.height());
  }
  if (auto* midnight = view.findChild<QWidget*>("appearance:Midnight"); midnight && midnight->isVisible())
    lines << "midnight " + rect(midnight);
  if (auto* pane = view.calendarPane(); pane && pane->isVisible()) {
    // The card count is the pane's resolved feed scopes, which is one per feed card.
    lines << QString("calendar loaded=%1 cards=%2").arg(pane->loaded()).arg(pane->cardScopes().size());
    for (const char* name : {"subscribeCalendar", "subscribeGoogle"})
      if (auto* button = pane->findChild<QWidget*>(name); button && button->isVisible())
        lines << QString(name) + " " + rect(button);
  }
  if (QWidget* signOut = view.signOutButton(); signOut && signOut->isVisible()) lines << "signOut " + rect(signOut);
  if (auto* password = view.passwordSection(); password && password->isVisible()) {
    // Both controls are reported with rect(), which gives an empty string for either while it is
    // hidden.
    lines << "passwordField " + rect(password->passwordField()) << "passwordButton " + rect(password->saveButton());
    lines << QString("passwordState busy=%1 saved=%2 error=%3 field=%4")
                 .arg(password->busy())
                 .arg(password->saved())
                 .arg(password->isError())
                 .arg(password->passwordField()->text().isEmpty() ? "empty" : "filled");
    if (password->message()) lines << "passwordMessage " + QString::fromStdString(*password->message());
  }
  return lines.join('\n') + '\n';
}

void MacSettingsProbe::write() {
  // Nothing is reported while the view is gone or hidden, and last_ keeps the previous text.
  if (!view_ || !view_->isVisible()) return;
  const QString text = report(*view_);
  // An unchanged report writes neither the picture nor the file, so the 150 ms timer costs little
  // while nothing moves.
  if (text == last_) return;
  last_ = text;
  const bool dark = view_->palette().color(QPalette::Window).lightness() < 128;
  // The picture is saved before the report, so a reader that sees a new report finds the matching
  // picture already there.
  view_->grab().save(path_ + "." + view_->tab() + (dark ? ".dark" : ".light") + ".png");
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader never
  // sees a half-written report.
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(text.toUtf8());
  out.commit();
}

}  // namespace wendlow
