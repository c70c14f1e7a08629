#include "WendlowKit/Coding/Json.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "../Core/AppModelFixture.h"
#include "OpenKitCard.h"
#include "VUZavoVid/Dialog.h"
#include "Wendlow/Core/AppServices.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacSignInView.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::Reply;
using testing::spinUntil;
using vuzavovid::VQDialogCard;

constexpr const char* refusal = "That sign-in link expired or was already used. Request a new code.";

// The label that shows the card's title.
QLabel* titleLabel(VQDialogCard* card) {
  for (QLabel* label : card->findChildren<QLabel*>())
    if (label->isVisible() && label->text() == card->content().title) return label;
  return nullptr;
}

// The question is shown over the app's window as the kit's dialog, with the question as its title, and the call
// returns at once: the answer comes later, from the dialog's buttons, with no event loop of the question's own.
// Return does not sign anyone in.
TEST(MagicLinkQuestion, IsAskedWithoutWaitingAndAnsweredByItsButtons) {
  QMainWindow window;
  applyAppearance(&window, ThemeSetting::midnight);
  window.resize(800, 600);
  window.show();
  AppServices services = AppServices::standard();
  std::vector<bool> answers;
  services.confirmMagicLink("pat@example.com", [&](bool agreed) { answers.push_back(agreed); });
  VQDialogCard* card = testing::openKitCard();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(answers.empty());
  ASSERT_NE(titleLabel(card), nullptr);
  EXPECT_EQ(card->content().title, "Sign in as pat@example.com?");
  EXPECT_EQ(titleLabel(card)->textFormat(), Qt::PlainText);
  EXPECT_EQ(vuzavovid::VQEnvironment::of(card).scheme, vuzavovid::VQColorScheme::dark);
  // A screen reader announces it as a question that blocks the window, by its title.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card->window());
  EXPECT_EQ(read->role(), QAccessible::AlertMessage);
  EXPECT_TRUE(read->state().modal);
  EXPECT_EQ(read->text(QAccessible::Name), "Sign in as pat@example.com?");
  auto* signIn = card->button(VQDialogCard::Slot::confirm);
  ASSERT_NE(signIn, nullptr);
  EXPECT_EQ(signIn->text(), "Sign In");
  signIn->click();
  EXPECT_EQ(answers, (std::vector<bool>{true}));

  services.confirmMagicLink("sam@example.com", [&](bool agreed) { answers.push_back(agreed); });
  card = testing::openKitCard();
  ASSERT_NE(card, nullptr);
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

class MagicLinkTest : public testing::AppModelTest {
 protected:
  test::FakeServer server;
  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":false,"google":false})"));
    server.route("POST", "/wendlow/api/v1/auth/code", Reply::json(R"({"ok":true})"));
    server.route("POST", "/wendlow/api/v1/auth/magic", Reply::error(401, "invalid_or_expired"));
  }
  /// A model that asks as the app does which address the sign-in window waits for.
  std::unique_ptr<AppModel> model() {
    return makeModelWith([](AppServices& s) { s.signInAwaitingEmail = AppServices::standard().signInAwaitingEmail; });
  }
  int magicRequests() {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path == "/wendlow/api/v1/auth/magic";
    return n;
  }
  static std::string link(const std::string& email) {
    return "wendlow://app/auth/magic?email=" + email + "&t=one-time-token";
  }
  static void askCodeFor(MacSignInView& view, const QString& typed) {
    view.findChild<QLineEdit*>("signInEmail")->setText(typed);
    view.sendCode();
    ASSERT_TRUE(spinUntil([&] { return view.stage() == MacSignInView::Stage::code && !view.busy(); }));
  }
};

// A link signs in with nothing asked only while a sign-in window waits for a code to exactly its address.
TEST_F(MagicLinkTest, TheQuestionIsLeftOutOnlyForTheAddressAWindowWaitsFor) {
  struct Case {
    const char* name;
    std::optional<QString> codeTo;  // the address typed when a code was asked for; none: no code asked
    bool back;                      // the window went back from the code stage
    const char* linkFor;
    bool asked;
  };
  const Case cases[] = {
      {"no code asked", std::nullopt, false, "pat@example.com", true},
      {"a code to that address", QString("  Pat@Example.com "), false, "pat@example.com", false},
      {"a code to another address", QString("sam@example.com"), false, "pat@example.com", true},
      {"the window went back from its code", QString("pat@example.com"), true, "pat@example.com", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    confirmations.clear();
    confirmAnswer = false;
    const int before = magicRequests();
    auto m = model();
    MacSignInView view(*m);
    view.show();
    if (c.codeTo) askCodeFor(view, *c.codeTo);
    if (c.back) view.backToCredentials();
    m->open(link(c.linkFor));
    if (c.asked) {
      EXPECT_EQ(confirmations, (std::vector<std::string>{c.linkFor}));
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(magicRequests(), before);  // declined: nothing sent
    } else {
      EXPECT_TRUE(confirmations.empty());
      EXPECT_TRUE(spinUntil([&] { return magicRequests() == before + 1; }));
    }
  }
}

// A refused link is told on the sign-in form, each time one is refused.
TEST_F(MagicLinkTest, ARefusedLinkIsToldOnTheSignInForm) {
  auto m = model();
  QWidget window;
  applyAppearance(&window, ThemeSetting::daylight);
  auto* view = new MacSignInView(*m, &window);
  window.resize(1120, 720);
  view->resize(window.size());
  window.show();
  confirmAnswer = true;
  m->open(link("pat@example.com"));
  ASSERT_TRUE(spinUntil([&] { return view->error() == std::optional<std::string>(refusal); }));
  auto* sentence = view->findChild<QLabel*>("signInError");
  ASSERT_TRUE(sentence);
  EXPECT_TRUE(sentence->isVisible());
  EXPECT_EQ(sentence->text(), refusal);
  EXPECT_FALSE(m->session());

  // The person moves on (the sentence goes), and the next refused link is told again.
  view->backToCredentials();
  ASSERT_FALSE(view->error());
  m->open(link("pat@example.com"));
  EXPECT_TRUE(spinUntil([&] { return view->error() == std::optional<std::string>(refusal); }));
  EXPECT_EQ(magicRequests(), 2);
}

}  // namespace
}  // namespace wendlow
