#pragma once
// One composer window at a time, titled "Send Feedback", holding the composer view.

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

#include "WendlowKit/Feedback/Feedback.h"

namespace wendlow {

class FeedbackView;

class FeedbackComposerWindow {
 public:
  /// Brings the open composer forward (keeping its text, intent and snapshot), or builds a new one.
  static void open(FeedbackIntent intent, std::optional<QByteArray> snapshot);
  /// The open composer window, or null.
  static QWidget* current();
  static FeedbackView* currentView();
  /// The contact the composer starts with: the one remembered in this run, else a saved one.
  static QString startingContact();
  /// Where a composer window whose frame is `frame` goes: centred over the host window's frame (centred on the
  /// screen without one), then moved as little as it takes to lie wholly inside `available`.
  static QPoint placement(QSize frame, std::optional<QRect> host, QRect available);
  /// Runs on each new composer window before it shows; the app makes the window follow the appearance
  /// setting with it. None by default.
  static void setWindowSetup(std::function<void(QWidget*)> setup);
};

/// The "Send Feedback…" action: a snapshot of the window feedback is about, then the composer for an
/// idea; without a hub key, a note that feedback is not available.
void openFeedbackFromMenu();

}  // namespace wendlow
