#pragma once
// The feedback offer: a screenshot of the app (seen by the folder watcher) slides a small banner in at
// the top of the app's window, "Screenshot taken", with "Tell us" and a close button. "Tell us" opens
// the composer with a picture of the window taken when the banner appeared; otherwise the banner goes
// after 8 seconds. The banner is a frameless tool window that never takes the focus.

#include <QByteArray>
#include <QMargins>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Feedback/FeedbackScreenshotWatcher.h"

class QSocketNotifier;

namespace wendlow {

class FeedbackBanner : public QWidget {
  Q_OBJECT
 public:
  explicit FeedbackBanner(QWidget* parent = nullptr);
  /// Panel geometry (global) for a host window's frame and content top, or for a screen's area, with the clear
  /// room around the capsule for its shadow.
  static QRect panelGeometry(const QRect* hostFrame, int hostContentTop, const QRect& screenArea);
  /// The clear room around the painted capsule for its shadow: 34 at the sides, 12 above and 32 below.
  static QMargins shadowRoom() { return {34, 12, 34, 32}; }
  /// The room the window keeps right now: the shadow's while the desktop composites; while nothing does, none
  /// (the window is the capsule, opaque, cut to its round ends).
  QMargins clearRoom() const;
  void place(QWidget* host);

 Q_SIGNALS:
  void tellUs();
  void dismissed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void followCompositor(bool compositing);
  QPainterPath capsule() const;
};

class FeedbackReporter : public QObject {
  Q_OBJECT
 public:
  enum class Trigger { screenshot, shake };
  static constexpr double throttleSeconds = 2.0;
  static constexpr int dismissAfterMs = 8000;

  static FeedbackReporter& shared();

  /// Starts the watcher on the screenshot folders, the rewards copy refresh and the QA offer; once.
  void start();
  void offer(Trigger trigger);
  void acceptOffer();
  void dismissBanner(const QString& reason);

  bool offering() const { return offering_; }
  const std::optional<QByteArray>& snapshot() const { return snapshot_; }
  FeedbackBanner* banner() const { return banner_; }
  FeedbackScreenshotWatcher& watcher() { return watcher_; }
  QTimer& dismissTimer() { return dismissTimer_; }

  std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };
  /// Muted for the run by FEEDBACK_QA_MUTE=1 or -FeedbackQAMute (worked out on the first offer).
  std::optional<bool> muted;

 private:
  FeedbackReporter();
  bool offering_ = false;
  std::optional<QByteArray> snapshot_;
  std::optional<Instant> lastOfferedAt_;
  std::optional<Instant> deactivatedAt_;  // when the app last lost activation, while it stays inactive
  QTimer dismissTimer_;
  QPointer<FeedbackBanner> banner_;
  FeedbackScreenshotWatcher watcher_;
  QSocketNotifier* notifier_ = nullptr;
  bool started_ = false;
};

}  // namespace wendlow
