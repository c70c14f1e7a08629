/*
 * Runs the assistant lane's requests. submit appends a user message and a pending placeholder,
 * raises sending and starts requestReply. requestReply sends the non-pending history on the
 * network and swaps the placeholder, found again by id, for the reply or a failed error message.
 * runUndo sends one action's undo operations through postUndo, which marks that action undone on
 * success and appends the answer. Both coroutines stamp the generations at the start and touch the
 * conversation afterwards only while stillCurrent holds; submit and runUndo refuse while sending
 * is raised.
 */
#include "Wendlow/AssistantChat/AssistChat.h"

#include <QCoro/QCoroTask>

#include <algorithm>

#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Assistant/AssistSleeper.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

// Read when a request starts, so a change affects only later requests.
const AssistSleeper* testSleeper = nullptr;
std::function<bool(const std::string&)> testOpener;

// Where a request began: the conversation's generation and the model's session generation.
struct Stamp {
  std::uint64_t conversation;
  std::int64_t account;
};

Stamp stampOf(const AppModel& model) { return {model.assistantConversation().generation(), model.accountGeneration()}; }

// An answer may land only in the conversation generation it was asked in. When the session changed
// meanwhile without the conversation being rebound (the lane was closed), the answer still lands for
// the same account; under another account the conversation is emptied, as binding it would.
bool stillCurrent(const QPointer<AppModel>& model, const Stamp& stamp) {
  if (!model) return false;
  AssistConversation& c = model->assistantConversation();
  if (c.generation() != stamp.conversation) return false;
  if (model->accountGeneration() == stamp.account) return true;
  const auto& session = model->session();
  // Same account under a newer session: the answer still lands.
  if (session && c.account() == session->account) return true;
  // Another account or no session: the thread is emptied here and the caller drops the answer.
  c.reset();
  return false;
}

// A linear scan by id; none when the message has left the thread, for example after a reset.
std::optional<std::size_t> indexOf(const AssistConversation& c, const std::string& id) {
  const auto& thread = c.thread();
  for (std::size_t i = 0; i < thread.size(); ++i)
    if (thread[i].id == id) return i;
  return std::nullopt;
}

QCoro::Task<> requestReply(QPointer<AppModel> model, std::string placeholderId, Stamp stamp) {
  AssistConversation& c = model->assistantConversation();
  std::vector<AssistMessageIn> history;
  // The placeholder and any other pending message stay out of the history; earlier failed messages
  // are not pending and go in.
  for (const AssistThreadMessage& m : c.thread())
    if (!m.pending) history.push_back({m.role, m.content});
  // If the placeholder is already gone, nothing is sent and sending is lowered.
  if (!indexOf(c, placeholderId)) {
    c.setSending(false);
    co_return;
  }
  const AssistSleeper* sleeper = testSleeper;
  auto answer = startOnNetwork([client = model->client(), history = std::move(history), sleeper] {
    return client.assist(history, {}, sleeper);
  });
  // The model may be destroyed while waiting; stillCurrent checks the pointer before anything
  // else.
  auto outcome = co_await answer;
  if (!stillCurrent(model, stamp)) co_return;
  AssistConversation& conversation = model->assistantConversation();
  // Looked up again, since the thread may have changed during the wait.
  auto at = indexOf(conversation, placeholderId);
  if (outcome.ok()) {
    AssistTurn& turn = *outcome.value;
    if (at) {
      auto thread = conversation.thread();
      // The new message gets a fresh id; missing cards or actions become empty lists.
      thread[*at] = AssistThreadMessage("assistant", turn.reply, turn.cards.value_or(std::vector<AssistCard>{}),
                                        turn.actions.value_or(std::vector<AssistAction>{}));
      conversation.setThread(std::move(thread));
    }
    // Chips are replaced even when the placeholder is gone; absent chips leave the list empty.
    conversation.setChips(turn.chips.value_or(std::vector<std::string>{}));
  } else if (at) {
    auto thread = conversation.thread();
    // Not pending and marked failed, so the bubble shows it as an error.
    thread[*at] = AssistThreadMessage("assistant", PlainError::message(outcome.error), {}, {}, false, true);
    conversation.setThread(std::move(thread));
  }
  // Lowered only on an answer that is still current; a dropped answer returns earlier.
  conversation.setSending(false);
}

QCoro::Task<> postUndo(QPointer<AppModel> model, std::string messageId, std::size_t actionIndex,
                       std::vector<AssistUndoOp> undo, Stamp stamp) {
  const AssistSleeper* sleeper = testSleeper;
  auto answer = startOnNetwork([client = model->client(), undo = std::move(undo), sleeper] {
    return client.undoAssistAction(undo, {}, sleeper);
  });
  auto outcome = co_await answer;
  if (!stillCurrent(model, stamp)) co_return;
  AssistConversation& conversation = model->assistantConversation();
  auto thread = conversation.thread();
  if (outcome.ok()) {
    // The undo went through: the same action must not restore a second time.
    if (auto at = indexOf(conversation, messageId)) thread[*at].undoneActions.push_back(actionIndex);
    // The reply is appended at the end of the thread, wherever the undone message sits.
    thread.emplace_back("assistant", outcome.value->reply);
  } else {
    // On failure the action is not marked undone, so runUndo accepts it again.
    thread.emplace_back("assistant", PlainError::message(outcome.error), std::vector<AssistCard>{},
                        std::vector<AssistAction>{}, false, true);
  }
  conversation.setThread(std::move(thread));
  conversation.setSending(false);
}

}  // namespace

AssistChat::AssistChat(AppModel& model) : model_(&model) {}

void AssistChat::setSleeperForTesting(const AssistSleeper* sleeper) { testSleeper = sleeper; }
void AssistChat::setWebOpenerForTesting(std::function<bool(const std::string&)> opener) {
  testOpener = std::move(opener);
}

bool AssistChat::submit(const std::string& text) {
  if (!model_) return false;
  std::string question(text::trimWhitespaceAndNewlines(text));
  AssistConversation& c = model_->assistantConversation();
  // Nothing changes on refusal: chips, thread and sending are touched only after this check.
  if (question.empty() || c.sending()) return false;
  const AppServices& services = model_->services();
  // Counted only when both the defaults and the clock services are present.
  if (services.defaults && services.clock)
    UsageCounters(*services.defaults).bump(UsageCounter::assistantAsked, services.clock->now());
  // Old suggestions are cleared while the answer is awaited.
  c.setChips({});
  AssistThreadMessage placeholder("assistant", "", {}, {}, true);
  // The id is taken before the placeholder is moved into the thread.
  std::string placeholderId = placeholder.id;
  auto thread = c.thread();
  thread.emplace_back("user", std::move(question));
  thread.push_back(std::move(placeholder));
  c.setThread(std::move(thread));
  c.setSending(true);
  // Started and not awaited; the stamp is taken now, after the thread and sending changes.
  requestReply(model_, std::move(placeholderId), stampOf(*model_));
  return true;
}

void AssistChat::runUndo(const std::string& messageId, std::size_t actionIndex) {
  if (!model_) return;
  AssistConversation& c = model_->assistantConversation();
  if (c.sending()) return;
  auto at = indexOf(c, messageId);
  if (!at) return;
  const AssistThreadMessage& m = c.thread()[*at];
  // An index past the message's actions is ignored.
  if (actionIndex >= m.actions.size()) return;
  if (std::find(m.undoneActions.begin(), m.undoneActions.end(), actionIndex) != m.undoneActions.end()) return;
  // Copied before setSending, because its changed signal may run slots that replace the thread and
  // leave m dangling.
  std::vector<AssistUndoOp> undo = m.actions[actionIndex].body.undo;
  c.setSending(true);
  postUndo(model_, messageId, actionIndex, std::move(undo), stampOf(*model_));
}

void AssistChat::bindAccount() {
  if (!model_) return;
  const auto& session = model_->session();
  // Signed out binds none, which empties a thread bound to an account.
  model_->assistantConversation().useAccount(session ? std::optional<std::string>(session->account) : std::nullopt);
}

void AssistChat::openTrip(const std::string& tripId) {
  if (model_) model_->setPendingTrip(tripId);
}

bool AssistChat::openLink(const std::string& href) {
  AssistLinks::Target t = AssistLinks::target(href);
  switch (t.kind) {
    case AssistLinks::Target::Kind::trip:
      openTrip(t.value);
      return true;
    case AssistLinks::Target::Kind::web:
      if (testOpener) return testOpener(t.value);
      return UrlOpener::open(t.value, {"http"});
    // Ingest links are logged and not acted on.
    case AssistLinks::Target::Kind::ingest:
      diag("link: photo reading is not part of this app; link ignored");
      return false;
    case AssistLinks::Target::Kind::refused:
      break;
  }
  // Refused links end here; only the scheme is logged, never the whole link.
  diag("link: refused a link with scheme \"" + t.scheme + "\"");
  return false;
}

}  // namespace wendlow
