#include <gtest/gtest.h>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include "Wendlow/AssistantChat/MacAssistBubble.h"
#include "Wendlow/Window/ShownText.h"

namespace wendlow {
namespace {

// A route's arrow is read as "to"; the rest of a text as it stands.
TEST(SpokenText, ARoutesArrowIsReadAsTo) {
  const std::pair<QString, QString> cases[] = {
      {"SEA → CDG", "SEA to CDG"},
      {"UA 415 EWR→OPO", "UA 415 EWR to OPO"},
      {"New York (JFK) → Lisbon (LIS) · Business", "New York (JFK) to Lisbon (LIS) · Business"},
      {"A  →  B → C", "A to B to C"},
      {"→ Lisbon", "to Lisbon"},
      {"Lisbon →", "Lisbon to"},
      {"Lisbon – Porto", "Lisbon – Porto"},
      {"", ""},
  };
  for (const auto& [shown, spoken] : cases) EXPECT_EQ(spokenText(shown), spoken) << shown.toStdString();
}

// An answer's action shows in capitals, and is read as the server words it.
TEST(SpokenText, AnActionInCapitalsIsReadAsWorded) {
  AssistBubbleActions actions;
  MacAssistBubble bubble(AssistThreadMessage("assistant", "Moved the ferry.", {}, {AssistAction{"Undo move", {}}}),
                         actions);
  auto* undo = bubble.findChild<QPushButton*>("assistant.action");
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->text(), "UNDO MOVE");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(undo)->text(QAccessible::Name), "Undo move");
}

}  // namespace
}  // namespace wendlow
