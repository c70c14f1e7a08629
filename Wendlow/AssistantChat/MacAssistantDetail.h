#pragma once
// The detail of the "Ask AI" lane: the conversation as a scrolling column of bubbles over the
// composer. The thread, the chips and the sending flag live in the model's conversation, so they
// survive leaving the lane; the composer text is this view's own and starts as given, and empty again
// when the lane is entered again with the same view. What a screen reader reads and Tab reaches follows
// the order the lane shows, whatever changed.

#include "WendlowKit/Coding/Json.h"

#include <QPointer>
#include <QWidget>

#include <vector>

#include "Wendlow/AssistantChat/AssistChat.h"
#include "WendlowKit/Assistant/AssistThreadMessage.h"

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace wendlow {

class AppModel;
class MacAssistBubble;
class MacAssistComposer;

/// The hairline between the thread and the composer: one device pixel of `hairline`.
class AssistDivider : public QWidget {
  Q_OBJECT
 public:
  explicit AssistDivider(QWidget* parent = nullptr);
  QColor currentColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MacAssistantDetail : public QWidget {
  Q_OBJECT
 public:
  MacAssistantDetail(AppModel& model, QString composerText, QWidget* parent = nullptr);

  MacAssistComposer* composer() const { return composer_; }
  /// The lane is entered again with this view, kept hidden since it was left (its thread kept in line with the
  /// conversation all along): it shows as a view just made would, the composer empty with the focus and the
  /// thread from its top, bound to the signed-in account.
  void reopen();
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// Page Up and Page Down scroll the thread from wherever in the lane the keyboard is.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// A message as its bubble shows it.
  struct Row {
    AssistThreadMessage message;
    MacAssistBubble* bubble;
  };
  /// Brings the column in line with the thread: a message shown as it is keeps its bubble, a new or changed
  /// one gets a new bubble, and the bubbles of messages gone leave. The focus in a bubble that leaves goes to the
  /// same control of its replacement, or else to the question field.
  void syncThread();
  void refreshComposer();
  /// Scrolls, eased out over a quarter second, until the bottom of the last message is the bottom of
  /// the view; the end follows the column while it is still being laid out. A focused control of the
  /// thread stays in view: the scroll stops where it shows at the view's top.
  void followConversation();
  int followTarget() const;

  QPointer<AppModel> model_;
  AssistChat chat_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  QWidget* empty_ = nullptr;  // the empty state, while the thread is empty
  std::vector<Row> rows_;
  MacAssistComposer* composer_ = nullptr;
  QVariantAnimation* follow_ = nullptr;
  std::size_t shownCount_ = 0;
  bool bound_ = false;
  bool following_ = false;  // from a new message until the scroll to it has ended
};

}  // namespace wendlow
