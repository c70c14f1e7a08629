#pragma once
// One message of the assistant thread as the app keeps it in memory (never written or logged).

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
  /// Actions whose undo already went through: they stay shown but can't run again.
  std::vector<std::size_t> undoneActions;
};

}  // namespace wendlow
