#pragma once
// The assistant thread of the signed-in account, in memory only: its messages, the suggestion chips
// for the next question, whether a question or an undo is on its way, and the account it belongs to.
// Binding another account (or none) empties it, so no message of one account shows under another.
// Lives on the GUI thread.

#include <QObject>

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Assistant/AssistTurn.h"

namespace wendlow {

enum class AssistOffer { photoIngest };

/// One message of the thread; `id` is made fresh for every message.
struct AssistThreadMessage {
  AssistThreadMessage(std::string role, std::string content, std::vector<AssistCard> cards = {},
                      std::vector<AssistAction> actions = {}, bool pending = false, bool failed = false,
                      std::optional<AssistOffer> offer = std::nullopt);

  std::string id;
  std::string role;  // "user" or "assistant"
  std::string content;
  std::vector<AssistCard> cards;
  std::vector<AssistAction> actions;
  bool pending = false;
  bool failed = false;
  std::optional<AssistOffer> offer;
};

class AssistConversation : public QObject {
  Q_OBJECT
 public:
  enum class Field { thread, chips, sending, account };
  Q_ENUM(Field)

  static const std::vector<std::string>& defaultChips();

  explicit AssistConversation(QObject* parent = nullptr);

  const std::vector<AssistThreadMessage>& thread() const { return thread_; }
  /// Every assignment notifies, equal or not (messages have no equality).
  void setThread(std::vector<AssistThreadMessage> thread);
  /// Changes one message in place and notifies.
  template <class F>
  void updateMessage(std::size_t index, F&& change) {
    change(thread_.at(index));
    Q_EMIT changed(Field::thread);
  }

  const std::vector<std::string>& chips() const { return chips_; }
  void setChips(std::vector<std::string> chips);
  bool sending() const { return sending_; }
  void setSending(bool sending);
  const std::optional<std::string>& account() const { return account_; }
  void setAccount(std::optional<std::string> account);

  /// Binds the thread to an account; another account than the stored one empties it first.
  void useAccount(std::optional<std::string> account);
  /// Empty thread, the built-in chips, not sending, no account.
  void reset();

 Q_SIGNALS:
  void changed(wendlow::AssistConversation::Field field);

 private:
  std::vector<AssistThreadMessage> thread_;
  std::vector<std::string> chips_;
  bool sending_ = false;
  std::optional<std::string> account_;
};

}  // namespace wendlow
