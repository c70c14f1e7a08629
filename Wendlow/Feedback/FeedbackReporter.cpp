/*
 * Drives the feedback offer that a screenshot triggers. FeedbackReporter is a process-wide
 * singleton. start launches the screenshot-folder watcher, whose descriptor a socket notifier
 * pumps on the GUI loop, and the watcher's onScreenshot calls offer. offer checks the hub key, the
 * mute, an open composer and a 2 second throttle, snapshots the host window, and shows the one
 * FeedbackBanner for 8 seconds. The banner's tellUs and dismissed signals lead to acceptOffer or
 * dismissBanner, and both clear the offering state and the snapshot. FeedbackBanner paints a
 * rounded capsule whose shadow room depends on whether the desktop composites, and it reshapes
 * itself when that changes.
 */
#include "Wendlow/Feedback/FeedbackReporter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QToolButton>

#include <cstdlib>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/CompositorWatch.h"
#include "VUZavoVid/Shadow.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Theme/SymbolView.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/FeedbackReport.h"

namespace wendlow {
namespace {

const QColor kGold = QColor::fromRgbF(0.784f, 0.659f, 0.447f);
const QColor kFill = QColor::fromRgbF(0.1f, 0.11f, 0.145f);
const QColor kRewardLine = QColor::fromRgbF(0.659f, 0.675f, 0.722f);

// Matches only a whole argument, exactly.
bool argumentGiven(const QString& name) { return QCoreApplication::arguments().contains(name); }
bool envIsOne(const char* name) {
  const char* v = std::getenv(name);
  // Only the exact value "1" counts; an unset variable or any other value does not.
  return v && std::string_view(v) == "1";
}

}  // namespace

FeedbackBanner::FeedbackBanner(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setProperty("feedbackHubWindow", true);
  setWindowTitle("Wendlow Feedback");
  vuzavovid::vqPresentAsWindow(this);
  auto* row = new QHBoxLayout(this);
  // The room around the painted capsule (see clearRoom()), then 14 and 10 inside it.
  row->setContentsMargins(clearRoom() + QMargins(14, 10, 14, 10));
  row->setSpacing(12);
  // Compositing can start or stop while the banner exists; followCompositor then resizes and
  // reshapes the window.
  connect(&vuzavovid::VQCompositorWatch::shared(), &vuzavovid::VQCompositorWatch::activeChanged, this,
          &FeedbackBanner::followCompositor);
  auto* icon = new SymbolView("camera.viewfinder", 18, {kGold, kGold}, this);
  icon->setObjectName("feedbackBanner.symbol");
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* title = new QLabel("Screenshot taken", this);
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet("color: white; font-size: 13px; font-weight: 600;");
  auto* line = new QLabel("Ideas we build and bugs we confirm earn $10.", this);
  line->setTextFormat(Qt::PlainText);
  line->setStyleSheet(QString("color: %1; font-size: 11px;").arg(kRewardLine.name()));
  texts->addWidget(title);
  texts->addWidget(line);
  row->addLayout(texts, 1);
  auto* tell = new QPushButton("Tell us", this);
  tell->setFocusPolicy(Qt::NoFocus);
  tell->setAccessibleName("Share an idea or report a problem");
  tell->setStyleSheet(QString("QPushButton { background: %1; color: rgb(26,26,31); border-radius: 14px; "
                              "padding: 7px 14px; font-size: 13px; font-weight: 600; }")
                          .arg(kGold.name()));
  connect(tell, &QPushButton::clicked, this, &FeedbackBanner::tellUs);
  row->addWidget(tell);
  auto* close = new QToolButton(this);
  close->setObjectName("feedbackBanner.close");
  close->setFocusPolicy(Qt::NoFocus);
  close->setAccessibleName("Dismiss");
  close->setFixedSize(26, 26);
  close->setStyleSheet("QToolButton { border: none; background: transparent; }");
  QIcon cross;
  for (qreal ratio : {1.0, 2.0})
    cross.addPixmap(vuzavovid::vqSymbolPixmap("xmark", 12, QColor(255, 255, 255, 158), ratio));
  close->setIcon(cross);
  close->setIconSize(QSize(12, 12));
  connect(close, &QToolButton::clicked, this, &FeedbackBanner::dismissed);
  row->addWidget(close);
}

// The 68 added to the width is the shadow room's two 34-point sides, so the capsule is between 280
// and 460 wide, and 108 high less 12 above and 32 below leaves a 64-high capsule.
QRect FeedbackBanner::panelGeometry(const QRect* hostFrame, int hostContentTop, const QRect& screenArea) {
  if (hostFrame) {
    int w = hostFrame->width() - 24;
    // Examples: an 800-wide frame gives w 776, capped at 460, so width is 528. A 200-wide frame
    // gives w 176, raised to 280, so width is 348.
    int width = 68 + (w >= 280 ? std::min(w, 460) : 280);
    int x = hostFrame->center().x() + 1 - width / 2;
    // The visible banner's top sits 6 below the content's top; the panel keeps 12 of margin above it.
    return QRect(x, hostContentTop + 6 - 12, width, 108);
  }
  // Without a host the panel is 528 wide at the screen's top right. On a screen spanning 0 to
  // 1439, x = 1440 - 528 - 12 + 34 = 934, so the capsule runs from 968 to 1428, 12 in from the
  // edge, and its top sits 8 below the area's top.
  return QRect(screenArea.right() + 1 - 528 - 12 + 34, screenArea.top() + 8 - 12, 528, 108);
}

void FeedbackBanner::place(QWidget* host) {
  QRect geometry;
  if (host) {
    QRect frame = host->frameGeometry();
    // The frame includes decorations, while geometry().top() is the client area's top, which
    // places the banner under the title bar; the screen area goes unused with a host.
    geometry = panelGeometry(&frame, host->geometry().top(), {});
  } else {
    QScreen* screen = QGuiApplication::primaryScreen();
    // A fixed 1440 by 900 area stands in when there is no primary screen.
    geometry = panelGeometry(nullptr, 0, screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900));
  }
  // panelGeometry always includes the full shadow room. Removing shadowRoom minus clearRoom
  // therefore takes it all off when nothing composites, and takes nothing off while compositing.
  setGeometry(geometry.marginsRemoved(shadowRoom() - clearRoom()));
}

QMargins FeedbackBanner::clearRoom() const {
  return vuzavovid::VQCompositorWatch::compositing() ? shadowRoom() : QMargins();
}

void FeedbackBanner::followCompositor(bool compositing) {
  // The margins come first so the content lies inside the room the window is about to gain or
  // lose.
  layout()->setContentsMargins(clearRoom() + QMargins(14, 10, 14, 10));
  // The capsule stays where it was; the window grows by the shadow's room or gives it up.
  setGeometry(compositing ? geometry().marginsAdded(shadowRoom()) : geometry().marginsRemoved(shadowRoom()));
  vuzavovid::vqCutWindowToShape(this, capsule());
  // The marked room is updated because clearRoom has just changed.
  vuzavovid::vqMarkShadowRoom(this, clearRoom());
  update();
}

QPainterPath FeedbackBanner::capsule() const {
  // Inset by the current room, with a radius of half the height, so the ends are semicircles; a
  // 64-high capsule has a radius of 32.
  const QRectF r = QRectF(rect()).marginsRemoved(QMarginsF(clearRoom()));
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  return path;
}

void FeedbackBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Before the window is mapped: a notification to the window manager and the compositor, its shadow's room
  // marked as its own.
  vuzavovid::vqPreferWindowType(this, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
  vuzavovid::vqMarkShadowRoom(this, clearRoom());
}

void FeedbackBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each resize recuts the window shape to the capsule, so the shape tracks both place and
  // followCompositor.
  vuzavovid::vqCutWindowToShape(this, capsule());
}

void FeedbackBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = capsule();
  // Only a compositing desktop can show the soft shadow outside the capsule; otherwise the whole
  // window is filled.
  if (vuzavovid::VQCompositorWatch::compositing()) {
    vuzavovid::vqDrawShadow(p, path.boundingRect(), path.boundingRect().height() / 2,
                            {QColor(0, 0, 0, 115), 14, QPointF(0, 5)});
    p.fillPath(path, kFill);
  } else {
    // Nothing composites: the window is the capsule, cut to its round ends, and opaque to its edges.
    p.fillRect(rect(), kFill);
  }
  // A faint 1-pixel white outline is drawn in both modes.
  p.setPen(QPen(QColor(255, 255, 255, 36), 1));
  p.drawPath(path);
}

FeedbackReporter& FeedbackReporter::shared() {
  // A function-local static, so it is built on the first call and initialised once, even across
  // threads.
  static FeedbackReporter* reporter = new FeedbackReporter;  // lives for the process
  return *reporter;
}

FeedbackReporter::FeedbackReporter() {
  dismissTimer_.setSingleShot(true);
  // The reason string is passed along but dismissBanner does not use it.
  connect(&dismissTimer_, &QTimer::timeout, this, [this] { dismissBanner("timed out"); });
  // These hooks give the watcher the app's activation: active while any window of the app is
  // active, and deactivatedAt_ since it last lost activation.
  watcher_.isAppActive = [] { return QApplication::activeWindow() != nullptr; };
  watcher_.deactivatedAt = [this] { return deactivatedAt_; };
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // Becoming active clears the stamp; only the first inactive state after an active one sets
      // it, so moving between inactive states keeps the earliest time.
      if (state == Qt::ApplicationActive)
        deactivatedAt_.reset();
      else if (!deactivatedAt_)
        deactivatedAt_ = now();
    });
  watcher_.onScreenshot = [this] { offer(Trigger::screenshot); };
}

void FeedbackReporter::start() {
  // A second call does nothing, so the notifier and the QA timer are never duplicated.
  if (started_) return;
  started_ = true;
  std::optional<std::filesystem::path> extra;
  // An extra folder is added only when the setting is present and not empty.
  if (auto named = Feedback::defaults().string("feedback.screenshotFolder"); named && !named->empty())
    extra = std::filesystem::path(*named);
  // If the watcher fails to start there is no notifier and no screenshot offers, but the rewards
  // refresh and the QA offer still run.
  if (watcher_.start(FeedbackScreenshotWatcher::screenshotFolders(extra))) {
    notifier_ = new QSocketNotifier(watcher_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { watcher_.processEvents(); });
  }
  // The rewards copy is refreshed on the network pool, off the GUI thread.
  startOnNetworkPool([] { FeedbackRewards::refresh(); });
  // For QA: a simulated screenshot offer 2 seconds after start.
  if (argumentGiven("-FeedbackQAOffer") || envIsOne("FEEDBACK_QA_OFFER"))
    QTimer::singleShot(2000, this, [this] { offer(Trigger::screenshot); });
}

void FeedbackReporter::offer(Trigger) {
  // Without the hub's key nothing could be sent: no offer, as the menu offers nothing.
  if (Feedback::hubKey().empty()) return;
  // Worked out on the first offer that has a key; a value assigned beforehand is kept.
  if (!muted) muted = envIsOne("FEEDBACK_QA_MUTE") || argumentGiven("-FeedbackQAMute");
  if (*muted) return;
  // An open composer already takes the feedback, so no offer is made over it.
  if (FeedbackComposerWindow::current()) return;
  Instant t = now();
  // Offers at 0 s and at 2.0 s: the second is dropped, since the check uses <=, but one at 2.1 s
  // shows. A dropped offer does not move the stamp.
  if (lastOfferedAt_ && std::chrono::duration<double>(t - *lastOfferedAt_).count() <= throttleSeconds) return;
  lastOfferedAt_ = t;
  QWidget* host = FeedbackCapture::hostWindow();
  // Taken now, when the banner appears, not when "Tell us" is clicked.
  snapshot_ = FeedbackCapture::snapshot(host);
  offering_ = true;
  // One banner is built and reused; the QPointer turns null if the banner is deleted, and then a
  // new one is built.
  if (!banner_) {
    banner_ = new FeedbackBanner;
    connect(banner_, &FeedbackBanner::tellUs, this, [this] { acceptOffer(); });
    connect(banner_, &FeedbackBanner::dismissed, this, [this] { dismissBanner("user"); });
  }
  // Placed on every offer, since the host window may have moved or changed.
  banner_->place(host);
  banner_->show();
  // An offer while one is showing replaces the snapshot and restarts the 8 seconds.
  dismissTimer_.start(dismissAfterMs);
}

void FeedbackReporter::dismissBanner(const QString&) {
  // The offering_ guard makes a late timeout or a second click harmless.
  if (!offering_) return;
  dismissTimer_.stop();
  offering_ = false;
  snapshot_.reset();
  if (banner_) banner_->hide();
}

void FeedbackReporter::acceptOffer() {
  if (!offering_) return;
  dismissTimer_.stop();
  offering_ = false;
  if (banner_) banner_->hide();
  // The key is checked again on acceptance; without it the snapshot is dropped and no composer
  // opens.
  if (Feedback::hubKey().empty()) {
    snapshot_.reset();
    return;
  }
  // open takes the snapshot by value, so it gets a copy before snapshot_ is cleared.
  FeedbackComposerWindow::open(FeedbackIntent::idea, snapshot_);
  snapshot_.reset();
}

}  // namespace wendlow
