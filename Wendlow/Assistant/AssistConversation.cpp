/*
 * Keeps the assistant thread, its suggestion chips, the sending flag and the bound account, and
 * emits changed with the field an assignment touched. setThread notifies on every call; the other
 * setters compare first and stay silent on an equal value. useAccount and reset go through those
 * setters, so listeners get one signal for each field that really changed, plus always one for the
 * thread.
 */
#include "Wendlow/Assistant/AssistConversation.h"

#include "WendlowKit/Coding/Uuid.h"

namespace wendlow {

AssistThreadMessage::AssistThreadMessage(std::string role, std::string content, std::vector<AssistCard> cards,
                                         std::vector<AssistAction> actions, bool pending, bool failed,
                                         std::optional<AssistOffer> offer)
    : id(randomUuid()),
      role(std::move(role)),
      content(std::move(content)),
      cards(std::move(cards)),
      actions(std::move(actions)),
      pending(pending),
      failed(failed),
      offer(offer) {}

const std::vector<std::string>& AssistConversation::defaultChips() {
  static const std::vector<std::string> chips{"What's still open to book?", "What's my next trip?",
                                              "Where have I been most?"};
  return chips;
}

AssistConversation::AssistConversation(QObject* parent) : QObject(parent), chips_(defaultChips()) {}

void AssistConversation::setThread(std::vector<AssistThreadMessage> thread) {
  thread_ = std::move(thread);
  Q_EMIT changed(Field::thread);
}

void AssistConversation::setChips(std::vector<std::string> chips) {
  if (chips == chips_) return;
  chips_ = std::move(chips);
  Q_EMIT changed(Field::chips);
}

void AssistConversation::setSending(bool sending) {
  if (sending == sending_) return;
  sending_ = sending;
  Q_EMIT changed(Field::sending);
}

void AssistConversation::setAccount(std::optional<std::string> account) {
  if (account == account_) return;
  account_ = std::move(account);
  Q_EMIT changed(Field::account);
}

void AssistConversation::useAccount(std::optional<std::string> account) {
  // Compared before reset, which sets the account to none. With "a" stored and "b" given, it
  // resets and then stores "b". With none given over "a", it resets, and setAccount(none) then
  // does nothing.
  if (account != account_) reset();
  setAccount(std::move(account));
}

void AssistConversation::reset() {
  setThread({});
  setChips(defaultChips());
  setSending(false);
  setAccount(std::nullopt);
}

}  // namespace wendlow
