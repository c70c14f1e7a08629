#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Wendlow/Core/AppServices.h"

namespace wendlow {
namespace {

QMessageBox* openQuestion() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// The question is shown and the call returns at once: the answer comes later, from the box's
// buttons, with no event loop of the question's own.
TEST(MagicLinkQuestion, IsAskedWithoutWaitingAndAnsweredByItsButtons) {
  AppServices services = AppServices::standard();
  std::vector<bool> answers;
  services.confirmMagicLink("pat@example.com", [&](bool agreed) { answers.push_back(agreed); });
  QMessageBox* box = openQuestion();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(box->text(), "Sign in as pat@example.com?");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  QPushButton* signIn = nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Sign In") signIn = qobject_cast<QPushButton*>(b);
  ASSERT_NE(signIn, nullptr);
  signIn->click();
  EXPECT_EQ(answers, (std::vector<bool>{true}));

  services.confirmMagicLink("sam@example.com", [&](bool agreed) { answers.push_back(agreed); });
  box = openQuestion();
  ASSERT_NE(box, nullptr);
  box->reject();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace wendlow
