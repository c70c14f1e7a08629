// The question and undo flows of the "Ask AI" lane against the fake server's assistant route.

#include "../Core/AppModelFixture.h"

#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/AssistChat.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/Assistant/AssistSleeper.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "support/FakeAssist.h"

namespace wendlow {
namespace {

using testing::session;
using testing::spinUntil;

// Records each wait it is asked for and returns true at once, so retries run without delay.
// ScenarioTable compares the recorded waits.
class NoWait final : public AssistSleeper {
 public:
  mutable std::vector<Duration> waits;
  bool sleep(Duration d, std::stop_token) const override {
    waits.push_back(d);
    return true;
  }
};

// The record id 9007199254740993 is above 2^53, so a double cannot hold it exactly. The undo test
// checks that it reaches the server digit for digit.
const char* const turnWithEverything = R"({"reply":"Your next trip is [Lisbon](https://w.example/app/trip/t-1).",
  "ok":true,"chips":["Weather there?"],
  "cards":[{"title":"Lisbon","subtitle":"3 nights","links":[{"label":"Open","href":"/app/me/trip/t-1"}]}],
  "actions":[{"label":"Undo move","body":{"undo":[{"tool":"move","args":{"id":9007199254740993}}]}}]})";

class AssistChatTest : public testing::AppModelTest {
 protected:
  test::FakeServer server;
  test::FakeAssist assist{server};
  NoWait sleeper;
  std::unique_ptr<AppModel> model;

  // apiBase is set before makeModel so that the model talks to this fixture's fake server. The
  // sleeper is installed before the account is bound, and the chat lane starts out bound to
  // acct-1.
  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    model = makeModel();
    model->adopt(session("tok", "pat@example.com", "acct-1"), false);
    AssistChat::setSleeperForTesting(&sleeper);
    AssistChat(*model).bindAccount();
  }
  // The sleeper and web-opener hooks are static on AssistChat, so they are cleared here to keep
  // them from reaching later tests.
  void TearDown() override {
    AssistChat::setSleeperForTesting(nullptr);
    AssistChat::setWebOpenerForTesting({});
    AppModelTest::TearDown();
  }
  AssistConversation& conversation() { return model->assistantConversation(); }
  // Pumps events until the sending flag drops and returns spinUntil's verdict, so callers can
  // assert on it.
  bool settle() {
    return spinUntil([&] { return !conversation().sending(); });
  }
};

TEST_F(AssistChatTest, QuestionGetsItsAnswerInPlaceOfThePlaceholder) {
  // The held turn answers only when the returned callable is invoked, which lets the test see the
  // state in flight first.
  auto answer = assist.thenHeldTurn(turnWithEverything);
  AssistChat chat(*model);
  // The surrounding spaces and newline are trimmed away, as the check on the first message shows.
  ASSERT_TRUE(chat.submit("  What's my next trip?\n"));
  // Right after the question: the question, a pending placeholder, no chips, sending.
  ASSERT_EQ(conversation().thread().size(), 2u);
  EXPECT_EQ(conversation().thread()[0].content, "What's my next trip?");
  EXPECT_TRUE(conversation().thread()[1].pending);
  const std::string placeholderId = conversation().thread()[1].id;
  EXPECT_TRUE(conversation().chips().empty());
  EXPECT_TRUE(conversation().sending());
  EXPECT_FALSE(chat.submit("another")) << "one request at a time";
  answer();

  ASSERT_TRUE(settle());
  const auto& thread = conversation().thread();
  ASSERT_EQ(thread.size(), 2u);
  // The answer is a new message with its own id that takes the placeholder's place, so the thread
  // still holds two messages.
  EXPECT_NE(thread[1].id, placeholderId);
  EXPECT_FALSE(thread[1].pending);
  EXPECT_EQ(thread[1].cards.size(), 1u);
  EXPECT_EQ(thread[1].actions.size(), 1u);
  EXPECT_EQ(conversation().chips(), std::vector<std::string>{"Weather there?"});
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::assistantAsked), 1);
  // The history holds the trimmed question after the date context, and no placeholder.
  auto bodies = assist.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  // The request history holds one user message: the date context, a blank line, then the trimmed
  // question.
  auto messages = parseJson(bodies[0]).at("messages").as_array();
  ASSERT_EQ(messages.size(), 1u);
  std::string content(messages[0].at("content").as_string());
  EXPECT_TRUE(content.starts_with("Context from the app: today is "));
  EXPECT_TRUE(content.ends_with("\n\nWhat's my next trip?"));
}

// Every case builds its own server, assistant route and model, so one case's script cannot leak
// into the next. The expected waits of 1s and then 3s mean two retries. Only 409 and a dropped
// connection are retried; 500, 429, 422, 503 and an undecodable turn fail at once with no waits. A
// reply with "ok":false is still shown as a normal answer.
TEST_F(AssistChatTest, ScenarioTable) {
  struct Case {
    const char* name;
    std::function<void(test::FakeAssist&)> script;
    bool failed;
    std::string content;
    std::vector<AssistSleeper::Duration> waits;
  };
  using namespace std::chrono_literals;
  const std::vector<Case> cases = {
      {"two 409s then an answer",
       [](auto& a) {
         a.thenBusy();
         a.thenBusy();
         a.thenTurn(R"({"reply":"Done.","ok":false})");
       },
       false,
       "Done.",
       {1s, 3s}},
      {"three 409s", [](auto& a) { a.thenBusy(); }, true, "", {1s, 3s}},
      {"connection dropped every time", [](auto& a) { a.thenDrop(); }, true, "", {1s, 3s}},
      {"undecodable turn",
       [](auto& a) { a.thenTurn(R"({"reply":1,"ok":true})"); },
       true,
       std::string(PlainError::unreadable),
       {}},
      {"server error is not retried", [](auto& a) { a.then(test::Reply::error(500, "boom")); }, true, "", {}},
      {"a refusal in prose shows the server's own sentence, trimmed",
       [](auto& a) { a.then(test::Reply::error(429, "  You have used today's 50 questions. Ask again tomorrow.  ")); },
       true,
       "You have used today's 50 questions. Ask again tomorrow.",
       {}},
      {"a refusal that is a bare key shows the plain sentence",
       [](auto& a) { a.then(test::Reply::error(422, "quota_exceeded")); },
       true,
       std::string(PlainError::generic),
       {}},
      {"a server failure never shows the server's words",
       [](auto& a) { a.then(test::Reply::error(503, "Upstream model overloaded.")); },
       true,
       std::string(PlainError::serverTrouble),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeServer s;
    test::FakeAssist a(s);
    c.script(a);
    apiBase = s.apiBase();
    auto m = makeModel();
    m->adopt(session("tok"), false);
    // The sleeper is a fixture member shared by all cases, so its waits are cleared before each
    // one.
    sleeper.waits.clear();
    AssistChat chat(*m);
    chat.bindAccount();
    ASSERT_TRUE(chat.submit("Q"));
    ASSERT_TRUE(spinUntil([&] { return !m->assistantConversation().sending(); }));
    const auto& thread = m->assistantConversation().thread();
    ASSERT_EQ(thread.size(), 2u);
    EXPECT_EQ(thread[1].failed, c.failed);
    // An empty expected content means the case checks only that a failure shows some text, which
    // the next check enforces.
    if (!c.content.empty()) {
      EXPECT_EQ(thread[1].content, c.content);
    }
    if (c.failed) {
      EXPECT_FALSE(thread[1].content.empty());
    }
    EXPECT_TRUE(m->assistantConversation().chips().empty());
    EXPECT_EQ(sleeper.waits, c.waits);
  }
}

// The failed answer's shown text is sent as the assistant turn between the two questions, which
// makes three messages in the second request.
TEST_F(AssistChatTest, FailedAnswerIsPartOfTheNextHistory) {
  assist.then(test::Reply::error(500, "boom"));
  assist.thenTurn(R"({"reply":"Fine now.","ok":true})");
  AssistChat chat(*model);
  ASSERT_TRUE(chat.submit("first"));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(chat.submit("second"));
  ASSERT_TRUE(settle());
  auto messages = parseJson(assist.bodies().at(1)).at("messages").as_array();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1].at("role").as_string(), "assistant");
  EXPECT_EQ(std::string(messages[1].at("content").as_string()), conversation().thread()[1].content);
}

// A question of only whitespace is refused before anything changes: no message, no chip change, no
// counter, no request.
TEST_F(AssistChatTest, BlankQuestionChangesNothing) {
  AssistChat chat(*model);
  EXPECT_FALSE(chat.submit(" \n\t "));
  EXPECT_TRUE(conversation().thread().empty());
  EXPECT_EQ(conversation().chips(), AssistConversation::defaultChips());
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::assistantAsked), 0);
  EXPECT_TRUE(assist.bodies().empty());
}

// Each interrupt must make the stalled answer stale. The test pumps events for 600 ms, well past
// the 150 ms stall, so the answer has arrived and been dropped before the checks run.
TEST_F(AssistChatTest, LateAnswerOfAnOlderGenerationChangesNothing) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::function<void(AppModel&)> interrupt;
  };
  const Case cases[] = {
      {"sign-out mid-request", [](AppModel& m) { m.signOut(); }},
      {"account switch mid-request",
       [](AppModel& m) {
         m.adopt(session("tok2", "kim@example.com", "acct-2"), false);
         AssistChat(m).bindAccount();
       }},
      {"conversation reset mid-request", [](AppModel& m) { m.assistantConversation().reset(); }},
      {"account switch while the lane is closed",
       [](AppModel& m) { m.adopt(session("tok2", "kim@example.com", "acct-2"), false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeServer s;
    test::FakeAssist a(s);
    a.thenStall(150ms, turnWithEverything);
    apiBase = s.apiBase();
    auto m = makeModel();
    m->adopt(session("tok"), false);
    AssistChat chat(*m);
    chat.bindAccount();
    ASSERT_TRUE(chat.submit("Q"));
    // Waits until the server has the request, so the interrupt lands mid-request rather than
    // before the send.
    ASSERT_TRUE(spinUntil([&] { return a.bodies().size() == 1; }));
    c.interrupt(*m);
    // Let the stalled answer arrive and be handled.
    auto until = std::chrono::steady_clock::now() + 600ms;
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(m->assistantConversation().thread().empty());
    EXPECT_EQ(m->assistantConversation().chips(), AssistConversation::defaultChips());
    EXPECT_FALSE(m->assistantConversation().sending());
  }
}

// Adopting a new token for the same account id does not make the request stale, unlike the account
// switch above.
TEST_F(AssistChatTest, SameAccountSignedInAgainStillGetsItsAnswer) {
  using namespace std::chrono_literals;
  assist.thenStall(150ms, R"({"reply":"Here.","ok":true})");
  AssistChat chat(*model);
  ASSERT_TRUE(chat.submit("Q"));
  ASSERT_TRUE(spinUntil([&] { return assist.bodies().size() == 1; }));
  model->adopt(session("tok-new", "pat@example.com", "acct-1"), false);
  ASSERT_TRUE(settle());
  ASSERT_EQ(conversation().thread().size(), 2u);
  EXPECT_EQ(conversation().thread()[1].content, "Here.");
}

// The first turn is answered at once and the undo's turn is held. The undo records action index 0
// as undone, adds its answer as a third message and ignores that answer's chips.
TEST_F(AssistChatTest, UndoAppendsItsAnswerAndDisablesTheAction) {
  assist.thenTurn(turnWithEverything);
  auto answer = assist.thenHeldTurn(R"({"reply":"Put it back.","ok":true,"chips":["ignored"]})");
  AssistChat chat(*model);
  ASSERT_TRUE(chat.submit("move it"));
  ASSERT_TRUE(settle());
  const std::string answerId = conversation().thread()[1].id;
  chat.runUndo(answerId);
  EXPECT_TRUE(conversation().sending());
  answer();
  ASSERT_TRUE(settle());
  const auto& thread = conversation().thread();
  ASSERT_EQ(thread.size(), 3u);
  EXPECT_EQ(thread[2].content, "Put it back.");
  EXPECT_EQ(thread[1].actions.size(), 1u) << "the action stays on its message";
  EXPECT_EQ(thread[1].undoneActions, std::vector<std::size_t>{0});
  EXPECT_EQ(conversation().chips(), std::vector<std::string>{"Weather there?"});
  // The undo carries the record id exactly as the server gave it, and no date context.
  auto body = assist.bodies().at(1);
  EXPECT_NE(body.find(R"("id":9007199254740993)"), std::string::npos) << body;
  // An undo body carries no "messages" history and so no date context.
  EXPECT_EQ(body.find("messages"), std::string::npos);
  // A second tap does nothing.
  chat.runUndo(answerId);
  EXPECT_FALSE(conversation().sending());
  EXPECT_EQ(assist.bodies().size(), 2u);
}

// A failed undo adds a failed message but marks nothing undone, so the same action can be run
// again and succeed.
TEST_F(AssistChatTest, FailedUndoLeavesTheActionUsable) {
  assist.thenTurn(turnWithEverything);
  assist.then(test::Reply::error(500, "boom"));
  assist.thenTurn(R"({"reply":"Done.","ok":true})");
  AssistChat chat(*model);
  ASSERT_TRUE(chat.submit("move it"));
  ASSERT_TRUE(settle());
  const std::string answerId = conversation().thread()[1].id;
  chat.runUndo(answerId);
  ASSERT_TRUE(settle());
  ASSERT_EQ(conversation().thread().size(), 3u);
  EXPECT_TRUE(conversation().thread()[2].failed);
  EXPECT_TRUE(conversation().thread()[1].undoneActions.empty());
  chat.runUndo(answerId);
  ASSERT_TRUE(settle());
  EXPECT_EQ(conversation().thread().size(), 4u);
  EXPECT_EQ(conversation().thread()[3].content, "Done.");
}

TEST_F(AssistChatTest, LinksGoThroughTheAllowList) {
  std::vector<std::string> opened;
  AssistChat::setWebOpenerForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  AssistChat chat(*model);
  EXPECT_TRUE(chat.openLink("wl://trip/t-1"));
  EXPECT_EQ(model->pendingTrip(), "t-1");
  EXPECT_TRUE(chat.openLink("https://w.example/app/me/trip/t-2"));
  EXPECT_EQ(model->pendingTrip(), "t-2");
  EXPECT_TRUE(chat.openLink("https://news.example/a"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://news.example/a"});
  // The log is cleared here so that it holds exactly the two refusal lines.
  log.clear();
  EXPECT_FALSE(chat.openLink("javascript:alert(document.cookie)"));
  EXPECT_FALSE(chat.openLink("file:///etc/passwd"));
  EXPECT_EQ(model->pendingTrip(), "t-2");
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "link: refused a link with scheme \"javascript\"");
  // The refusal log for the file link does not contain the path.
  EXPECT_EQ(log[1].find("passwd"), std::string::npos);
}

}  // namespace
}  // namespace wendlow
