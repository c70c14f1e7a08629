/*
 * Renders two settings views offscreen into PNG files for the capture mode. runIfRequested looks
 * for the switch and the folder after it, then asks DroveShotGate for permission. It then calls
 * renderShots, which builds each view afresh for the light and the dark appearance. render sizes,
 * lays out, grabs and writes each view, returning one line of text per file. Any line starting
 * with FAILED turns the exit status to 1.
 */
#include "Wendlow/System/MacWindowShot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "Wendlow/System/MacLoginRow.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacShortcutsSheet.h"

namespace wendlow {

QWidget* MacWindowShot::makeLoginScene(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* pad = new QVBoxLayout(page);
  pad->setContentsMargins(20, 20, 20, 20);
  auto* card = new QFrame(page);
  card->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(card);
  auto* title = new QLabel(QStringLiteral("Shortcut and startup"), card);
  title->setTextFormat(Qt::PlainText);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* line =
      new QLabel(QStringLiteral("Works from any app. Chosen to stay clear of the desktop's own shortcuts."), card);
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  column->addWidget(title);
  column->addWidget(line);
  auto* keyRow = new QHBoxLayout;
  auto* keyLabel = new QLabel(QStringLiteral("Summon Wendlow"), card);
  keyLabel->setTextFormat(Qt::PlainText);
  auto* keyValue = new QLabel(hotKeyRowText(), card);
  keyValue->setTextFormat(Qt::PlainText);
  keyValue->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  keyRow->addWidget(keyLabel);
  keyRow->addStretch(1);
  keyRow->addWidget(keyValue);
  column->addLayout(keyRow);
  column->addWidget(new MacLoginRow(card));
  pad->addWidget(card);
  pad->addStretch(1);
  return page;
}

QString MacWindowShot::render(QWidget* view, int width, std::optional<int> height, bool dark, const QString& path) {
  const QString name = QFileInfo(path).fileName();
  applyAppearance(view, dark ? ThemeSetting::midnight : ThemeSetting::daylight);
  // With this attribute, show() performs layout and polish without a window appearing on screen.
  view->setAttribute(Qt::WA_DontShowOnScreen);
  // The view is first given the real width with a placeholder height, so heightForWidth is
  // answered for that width before the final size is fixed.
  view->resize(width, 10);
  // With no explicit height, the view gets heightForWidth when the layout gives a positive value,
  // otherwise the size hint's height, and never less than 60. Example: width 420, heightForWidth 0
  // and hint height 300 give 300.
  int h = height
              ? *height
              : std::max(60, view->heightForWidth(width) > 0 ? view->heightForWidth(width) : view->sizeHint().height());
  view->setFixedSize(width, h);
  view->show();
  // Posted layout requests are flushed and the layout is activated, so the grab sees the final
  // geometry rather than the geometry before show.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (view->layout()) view->layout()->activate();
  const QImage image = view->grab().toImage();
  view->hide();
  // A failure line names only the file, for example "FAILED shortcuts-dark.png: no bitmap".
  if (image.isNull()) return "FAILED " + name + ": no bitmap";
  QImageWriter writer(path, "png");
  if (!writer.write(image)) return "FAILED " + name + ": " + writer.errorString();
  // The byte count is read back from disk after the write.
  return QStringLiteral("wrote %1 (%2x%3, %4 bytes)")
      .arg(path)
      .arg(image.width())
      .arg(image.height())
      .arg(QFileInfo(path).size());
}

QStringList MacWindowShot::renderShots(const QString& dir) {
  QDir().mkpath(dir);
  QStringList lines;
  for (bool dark : {false, true}) {
    const QString word = dark ? QStringLiteral("dark") : QStringLiteral("light");
    {
      // Each view lives in its own block, so it is destroyed before the next one is built. The
      // login scene has no parent, so the unique_ptr is its only owner.
      MacShortcutsSheet sheet;
      lines << render(&sheet, 420, std::nullopt, dark, dir + "/shortcuts-" + word + ".png");
    }
    {
      std::unique_ptr<QWidget> scene(makeLoginScene());
      // The login card is fixed at 500×210, while the sheet above takes its own height at width
      // 420.
      lines << render(scene.get(), 500, 210, dark, dir + "/settings-login-" + word + ".png");
    }
  }
  return lines;
}

std::optional<int> MacWindowShot::runIfRequested(const std::vector<std::string>& args, std::ostream& out,
                                                 std::ostream& err, const DroveShotGate::Probes& probes) {
  auto it = std::find(args.begin(), args.end(), "--window-shot");
  // A missing switch, or a switch with nothing after it, is not a capture run. Returning nullopt
  // lets the launch continue normally.
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  auto verdict = DroveShotGate::check(probes);
  if (!verdict.allowed) {
    err << "capture refused: " << verdict.reason << "\n" << std::flush;
    // A refusal writes no files and exits with 9, which keeps it apart from 1 (a file failed) and
    // 0.
    return 9;
  }
  bool failed = false;
  for (const QString& line : renderShots(QString::fromStdString(*(it + 1)))) {
    out << line.toStdString() << "\n";
    // The flag is cumulative, so one failed file out of four still makes the exit status 1.
    failed = failed || line.startsWith("FAILED");
  }
  out << std::flush;
  return failed ? 1 : 0;
}

}  // namespace wendlow
