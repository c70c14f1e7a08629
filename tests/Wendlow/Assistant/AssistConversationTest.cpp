/*
 * Tests AssistConversation, which holds the assistant thread, its suggestion chips, a sending flag
 * and the bound account. The tests drive it only through its setters and read the state back.
 * Notes counts the changed signals for each Field, which shows which setters notify. A table
 * checks binding an account: any change of the bound account, to or from none included, clears the
 * thread and the sending flag and restores the default chips.
 */
#include <gtest/gtest.h>

#include <map>

#include "Wendlow/Assistant/AssistConversation.h"

namespace wendlow {
namespace {

using Field = AssistConversation::Field;

struct Notes {
  explicit Notes(AssistConversation& c) {
    // The conversation is also the context object, so the counting lambda is disconnected when the
    // conversation is destroyed. Each emission adds one to the count for its Field.
    QObject::connect(&c, &AssistConversation::changed, &c, [this](Field f) { ++count[f]; });
  }
  std::map<Field, int> count;
};

TEST(AssistConversation, StartsEmptyWithTheBuiltInChips) {
  AssistConversation c;
  EXPECT_TRUE(c.thread().empty());
  EXPECT_EQ(c.chips(), (std::vector<std::string>{"What's still open to book?", "What's my next trip?",
                                                 "Where have I been most?"}));
  EXPECT_FALSE(c.sending());
  EXPECT_FALSE(c.account());
  AssistThreadMessage a("user", "hi"), b("user", "hi");
  EXPECT_NE(a.id, b.id) << "every message gets its own id";
}

TEST(AssistConversation, BindingAnotherAccountEmptiesTheThread) {
  struct Case {
    const char* what;
    std::optional<std::string> bound;
    std::optional<std::string> next;
    bool emptied;
  };
  for (const Case& c :
       {Case{"none while none is stored", std::nullopt, std::nullopt, false},
        Case{"the same account again", "acct-1", "acct-1", false}, Case{"another account", "acct-1", "acct-2", true},
        Case{"no account after one", "acct-1", std::nullopt, true},
        Case{"a first account", std::nullopt, "acct-1", true}}) {
    AssistConversation conv;
    conv.useAccount(c.bound);
    conv.setThread({AssistThreadMessage("user", "where next?")});
    conv.setChips({"custom"});
    conv.setSending(true);
    // Going from bound to next: a changed account empties the thread, clears sending and restores
    // the default chips. The same value, none twice included, keeps all three.
    conv.useAccount(c.next);
    EXPECT_EQ(conv.thread().empty(), c.emptied) << c.what;
    EXPECT_EQ(conv.sending(), !c.emptied) << c.what;
    EXPECT_EQ(conv.chips() == AssistConversation::defaultChips(), c.emptied) << c.what;
    EXPECT_EQ(conv.account(), c.next) << c.what;
  }
}

TEST(AssistConversation, NotifiesOnlyRealChangesExceptForTheThread) {
  AssistConversation c;
  Notes notes(c);
  c.reset();
  EXPECT_EQ(notes.count, (std::map<Field, int>{{Field::thread, 1}})) << "an initial reset tells only the thread";
  c.setChips(AssistConversation::defaultChips());
  EXPECT_EQ(notes.count[Field::chips], 0);
  c.setChips({"What's my next trip?", "What's still open to book?", "Where have I been most?"});
  EXPECT_EQ(notes.count[Field::chips], 1) << "another order is a change";
  // Unlike setChips, setThread notifies even when it sets the same empty thread again, so the
  // count goes from 1 to 2.
  c.setThread({});
  EXPECT_EQ(notes.count[Field::thread], 2);
  c.setThread({AssistThreadMessage("assistant", "…", {}, {}, true)});
  c.updateMessage(0, [](AssistThreadMessage& m) {
    m.pending = false;
    m.content = "Lisbon";
  });
  EXPECT_EQ(notes.count[Field::thread], 4);
  EXPECT_EQ(c.thread()[0].content, "Lisbon");
}

}  // namespace
}  // namespace wendlow
