#pragma once
// The composer: what the feedback is about (idea, bug or praise), the message, whether the snapshot
// goes along, an optional e-mail address, and Send. On success the form gives way to a thank-you card
// with the report's reference code. Every text from outside is shown as plain text.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "WendlowKit/Feedback/Feedback.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace wendlow {

class FeedbackSeal;
class RoundedPanel;
class SymbolView;

/// The texts that follow the intent.
struct FeedbackIntentTexts {
  QString caption, accessibleName, placeholder, contactPlaceholder, hint, word;
  bool showsReward = true;
  static FeedbackIntentTexts of(FeedbackIntent intent);
};

class FeedbackView : public QWidget {
  Q_OBJECT
 public:
  FeedbackView(FeedbackIntent intent, std::optional<QByteArray> screenshot, QString contact,
               std::function<void()> onClose, QWidget* parent = nullptr);

  FeedbackIntent intent() const { return intent_; }
  void selectIntent(FeedbackIntent intent);
  bool hasMessage() const;
  bool sending() const { return sending_; }
  const std::optional<std::string>& code() const { return code_; }
  std::optional<QString> errorText() const;
  /// The composed report's id; the same for every send of this view.
  const std::string& clientReportID() const { return clientReportID_; }
  /// The follow-up line of the thank-you card for the current intent and contact.
  QString followUpLine() const;

  void send();
  void copyCode();
  void close();

  // Parts, for tests.
  QPlainTextEdit* messageEdit() const { return message_; }
  QLineEdit* contactEdit() const { return contact_; }
  QPushButton* sendButton() const { return sendButton_; }
  QCheckBox* attachBox() const { return attach_; }
  QToolButton* chip(FeedbackIntent intent) const { return chips_[static_cast<int>(intent)]; }
  QLabel* hintLabel() const { return hint_; }
  QLabel* rewardLabel() const { return reward_; }
  QPushButton* codeButton() const { return codeButton_; }
  QLabel* screenshotNoteLabel() const { return screenshotNote_; }
  QLabel* followUpLabel() const { return followUp_; }
  SymbolView* contactSymbol() const { return contactSymbol_; }
  QLabel* creditLabel() const { return credit_; }
  QPushButton* creditLink() const { return creditLink_; }
  bool showsCopied() const { return copied_; }
  /// How far the thank-you seal has come in: 0 hidden, 1 in full.
  qreal sealProgress() const;
  bool showsThankYou() const;
  /// The scroll view that holds the form, under the header and above the footer.
  QScrollArea* formScrollArea() const { return scroll_; }
  QWidget* errorRow() const { return errorRow_; }

 Q_SIGNALS:
  void sent(const QString& code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QToolButton* makeCloseButton(QWidget* parent);
  void refresh();
  void showCopied(bool copied);
  void finish(bool uploadFailed, int resultKind, std::string text, QString contact);

  /// The form's margin left and right, which the scroll bar takes on the right while it shows.
  static constexpr int formMargin = 20;

  FeedbackIntent intent_;
  std::optional<QByteArray> screenshot_;
  std::function<void()> onClose_;
  std::string clientReportID_;
  bool sending_ = false;
  std::optional<std::string> code_;

  QStackedWidget* pages_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  RoundedPanel* messageBox_ = nullptr;
  std::array<QToolButton*, 3> chips_{};
  QPlainTextEdit* message_ = nullptr;
  QLineEdit* contact_ = nullptr;
  QCheckBox* attach_ = nullptr;
  SymbolView* contactSymbol_ = nullptr;
  QWidget* rewardRow_ = nullptr;
  QLabel* reward_ = nullptr;
  QLabel* credit_ = nullptr;
  QPushButton* creditLink_ = nullptr;
  QWidget* errorRow_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* sendButton_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* thanksLine_ = nullptr;
  QPushButton* codeButton_ = nullptr;
  QLabel* followUp_ = nullptr;
  QWidget* screenshotNoteRow_ = nullptr;
  QLabel* screenshotNote_ = nullptr;
  FeedbackSeal* seal_ = nullptr;
  QPushButton* done_ = nullptr;
  bool shownOnce_ = false;
  bool copied_ = false;
  /// Whether Send held the focus when the send under way began, and where the focus went when Send was
  /// disabled for it.
  bool refocusSend_ = false;
  QPointer<QWidget> focusLeftBySend_;
};

}  // namespace wendlow
