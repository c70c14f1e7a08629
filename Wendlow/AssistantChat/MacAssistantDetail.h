#pragma once
// The detail of the "Ask AI" lane: the conversation as a scrolling column of bubbles over the
// composer. The thread, the chips and the sending flag live in the model's conversation, so they
// survive leaving the lane; the composer text is this view's own and starts as given.

#include "WendlowKit/Coding/Json.h"

#include <QPointer>
#include <QWidget>

#include "Wendlow/AssistantChat/AssistChat.h"

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace wendlow {

class AppModel;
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
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildThread();
  void refreshComposer();
  /// Scrolls, eased out over a quarter second, until the bottom of the last message is the bottom of
  /// the view; the end follows the column while it is still being laid out.
  void followConversation();
  int followTarget() const;

  QPointer<AppModel> model_;
  AssistChat chat_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  MacAssistComposer* composer_ = nullptr;
  QVariantAnimation* follow_ = nullptr;
  std::size_t shownCount_ = 0;
  bool bound_ = false;
  bool following_ = false;  // from a new message until the scroll to it has ended
};

}  // namespace wendlow
