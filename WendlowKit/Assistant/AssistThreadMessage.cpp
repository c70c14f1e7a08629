/*
 * Builds one thread message. It gets a fresh id from randomUuid, and each by-value argument is
 * moved into its field.
 */
#include "WendlowKit/Assistant/AssistThreadMessage.h"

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

}  // namespace wendlow
