#pragma once
// What the "Ask AI" lane does, apart from drawing: a question becomes a user message and a pending
// placeholder, the history goes to the assistant and the answer (or a plain error sentence) takes
// the placeholder's place; an undo runs an action's undo operations and appends the answer. The
// thread lives in the model's conversation, so a request that outlives the view still lands there.
//
// An answer is applied only while the conversation is in the generation it was asked in (a sign-out
// or an account change starts a new one) and the model's session is the same; it finds its
// placeholder by id. Nothing of the conversation is logged.

#include "WendlowKit/Coding/Json.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "WendlowKit/Assistant/AssistLinks.h"

namespace wendlow {

class AppModel;
class AssistSleeper;

class AssistChat {
 public:
  explicit AssistChat(AppModel& model);

  /// Sends a question. False (and nothing changes) when the trimmed text is empty or a request is
  /// on its way; true when it went out and the composer should be emptied.
  bool submit(const std::string& text);
  /// Runs the undo of one action of a message, unless a request is on its way or that undo already
  /// went through.
  void runUndo(const std::string& messageId, std::size_t actionIndex = 0);
  /// Binds the conversation to the signed-in account (none signed out).
  void bindAccount();

  /// The one handler of every link in the lane: trips open in the app, web addresses go to the
  /// browser, anything else is refused and logged by its scheme only. True when acted on.
  bool openLink(const std::string& href);
  void openTrip(const std::string& tripId);

  /// The wait between retries of every assistant request (tests; null restores the real one).
  static void setSleeperForTesting(const AssistSleeper* sleeper);
  /// The opener of web addresses (tests; an empty function restores the desktop's).
  static void setWebOpenerForTesting(std::function<bool(const std::string&)> opener);

 private:
  QPointer<AppModel> model_;
};

}  // namespace wendlow
