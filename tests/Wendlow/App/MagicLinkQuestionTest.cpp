#include "WendlowKit/Coding/Json.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "../Core/AppModelFixture.h"
#include "OpenKitCard.h"
#include "VUZavoVid/Dialog.h"
#include "Wendlow/Core/AppServices.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacSignInView.h"
#include "WendlowKit/Coding/Url.h"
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

// The question as the app asks it: answered from its buttons, with the call returning at once.
vuzavovid::VQDialogCard* askedCard(AppServices& services, const std::string& email, std::vector<bool>& answers) {
  services.confirmMagicLink(email, [&answers](bool agreed) { answers.push_back(agreed); });
  VQDialogCard* card = nullptr;
  spinUntil([&] { return (card = testing::openKitCard()) != nullptr; });
  return card;
}

// The text of a title as a person reads it, without the invisible characters that steer its layout.
QString shown(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c.category() != QChar::Other_Format) out += c;
  return out;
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
  VQDialogCard* card = askedCard(services, "pat@example.com", answers);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(answers.empty());
  ASSERT_NE(titleLabel(card), nullptr);
  EXPECT_EQ(shown(card->content().title), "Sign in as pat@example.com?");
  EXPECT_EQ(titleLabel(card)->textFormat(), Qt::PlainText);
  EXPECT_EQ(vuzavovid::VQEnvironment::of(card).scheme, vuzavovid::VQColorScheme::dark);
  // A screen reader announces it as a question that blocks the window, by its title.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card->window());
  EXPECT_EQ(read->role(), QAccessible::AlertMessage);
  EXPECT_TRUE(read->state().modal);
  EXPECT_EQ(read->text(QAccessible::Name), "Sign in as pat@example.com?");
  // Task lists and window switchers name it by the same plain words.
  EXPECT_EQ(card->window()->windowTitle(), "Sign in as pat@example.com?");
  ASSERT_NE(card->window()->windowHandle(), nullptr);
  EXPECT_EQ(card->window()->windowHandle()->title(), "Sign in as pat@example.com?");
  auto* signIn = card->button(VQDialogCard::Slot::confirm);
  ASSERT_NE(signIn, nullptr);
  EXPECT_EQ(signIn->text(), "Sign In");
  signIn->click();
  EXPECT_EQ(answers, (std::vector<bool>{true}));

  card = askedCard(services, "sam@example.com", answers);
  ASSERT_NE(card, nullptr);
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

// A link that starts the app is asked about before any window is shown: the question waits for the main window,
// comes over it in its appearance as the active window, and takes the keyboard back whenever that window is
// activated again (the launch bringing it forward after the question opened).
TEST(MagicLinkQuestion, WaitsForTheMainWindowAndStaysActiveOverIt) {
  AppServices services = AppServices::standard();
  std::vector<bool> answers;
  services.confirmMagicLink("pat@example.com", [&](bool agreed) { answers.push_back(agreed); });
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(testing::openKitCard(), nullptr) << "asked with no window to come over";

  QMainWindow window;
  applyAppearance(&window, ThemeSetting::midnight);
  window.resize(800, 600);
  window.show();
  VQDialogCard* card = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (card = testing::openKitCard()) != nullptr; }));
  QWidget* panel = card->window();
  EXPECT_EQ(panel->parentWidget(), &window);
  EXPECT_EQ(vuzavovid::VQEnvironment::of(card).scheme, vuzavovid::VQColorScheme::dark);
  EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == panel; }));

  window.raise();
  window.activateWindow();
  EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == panel; }))
      << "the window came forward over its question";
  EXPECT_TRUE(answers.empty());
  card->button(VQDialogCard::Slot::cancel)->click();
  EXPECT_EQ(answers, (std::vector<bool>{false}));
}

// The question belongs to its window (transient for it) and keeps its place over it: when the window manager places
// a window shown together with its question somewhere else, and when the person moves or resizes the window later.
TEST(MagicLinkQuestion, StaysCentredOnItsWindowWhereverTheWindowGoes) {
  AppServices services = AppServices::standard();
  std::vector<bool> answers;
  services.confirmMagicLink("pat@example.com", [&](bool agreed) { answers.push_back(agreed); });
  QMainWindow window;
  applyAppearance(&window, ThemeSetting::daylight);
  window.setGeometry(120, 80, 800, 600);
  window.show();
  VQDialogCard* card = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (card = testing::openKitCard()) != nullptr; }));
  QWidget* panel = card->window();
  ASSERT_NE(panel->windowHandle(), nullptr);
  EXPECT_EQ(panel->windowHandle()->transientParent(), window.windowHandle());
  const QRectF visible(window.screen()->availableGeometry());
  auto overWindow = [&] {
    const QRectF frame = vuzavovid::vqDialogPanelFrame(QSizeF(panel->size()), QRectF(window.frameGeometry()), visible);
    return panel->pos() == frame.toAlignedRect().topLeft();
  };
  EXPECT_TRUE(overWindow());
  struct Step {
    const char* name;
    QRect to;
  };
  const Step steps[] = {
      {"placed by the window manager", QRect(280, 40, 800, 600)},
      {"moved", QRect(20, 200, 800, 600)},
      {"resized", QRect(20, 200, 1000, 700)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QPoint before = panel->pos();
    window.setGeometry(step.to);
    EXPECT_TRUE(spinUntil([&] { return window.geometry() == step.to && overWindow(); }))
        << "the question stayed at " << before.x() << "," << before.y();
  }
  card->button(VQDialogCard::Slot::cancel)->click();
  EXPECT_EQ(answers, (std::vector<bool>{false}));
}

// Whatever the address, the question shows it whole: every line of the title within the card, and the card within
// the screen, also for an address of 8 KB (the model refuses those before it asks; the question still holds).
TEST(MagicLinkQuestion, ShowsAnyAddressWholeOnTheScreen) {
  QMainWindow window;
  applyAppearance(&window, ThemeSetting::daylight);
  window.resize(1120, 720);
  window.show();
  AppServices services = AppServices::standard();
  const std::string longLocal = std::string(64, 'w') + "@example.com";
  const std::string eightKilobytes = std::string(8192, 'w') + "@example.com";
  for (const std::string& address : {longLocal, eightKilobytes}) {
    SCOPED_TRACE(address.size());
    std::vector<bool> answers;
    VQDialogCard* card = askedCard(services, address, answers);
    ASSERT_NE(card, nullptr);
    QLabel* title = titleLabel(card);
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->minimumSizeHint().width(), title->width()) << "a line of the title is wider than the card";
    EXPECT_EQ(shown(title->text()), QString::fromStdString("Sign in as " + address + "?"));
    const QRect screen = window.screen()->availableGeometry();
    const QRect panel = card->window()->frameGeometry();
    EXPECT_TRUE(screen.contains(panel)) << "the panel lies outside the screen";
    EXPECT_GT(panel.height(), 100);
    auto* signIn = card->button(VQDialogCard::Slot::confirm);
    EXPECT_TRUE(signIn->isVisible());
    EXPECT_TRUE(card->window()->rect().contains(QRect(signIn->mapTo(card->window(), QPoint()), signIn->size())));
    card->button(VQDialogCard::Slot::cancel)->click();
    EXPECT_EQ(answers, (std::vector<bool>{false}));
  }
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

// The addresses a link may carry and what the question shows: the address whole, in a run of its own that reads
// left to right whatever the sentence around it; or, for an address the question could not show as it is, no
// question at all and the sentence of a refused link on the sign-in form, with nothing sent.
TEST_F(MagicLinkTest, TheQuestionShowsTheAddressAsItIsOrTheLinkIsRefused) {
  struct Case {
    const char* name;
    std::string address;
    bool asked;
    std::string shownAs = {};  // what the question shows, when not the address as it is
  };
  const std::string local63 = "traveler.example.com.account.verification.notices.for.you.today";
  ASSERT_EQ(local63.size(), 63u);
  const std::string domain = "@example.com";
  const Case cases[] = {
      {"plain", "pat@example.com", true},
      {"63-character local part", local63 + "@evil.example", true},
      {"64 letters in a row", std::string(64, 'm') + domain, true},
      {"right-to-left letters", "\u05D3\u05E0\u05D9@example.com", true},
      {"254 bytes", std::string(254 - domain.size(), 'a') + domain, true},
      {"255 bytes", std::string(255 - domain.size(), 'a') + domain, false},
      {"8 KB (a link of at most 8 KB)", std::string(8000, 'a') + domain, false},
      {"right-to-left override", "\u202Emoc.elpmaxe@ecila", false},
      {"left-to-right isolate", "alice@\u2066example.com\u2069", false},
      {"right-to-left mark", "alice\u200F@example.com", false},
      {"zero-width space", "ali\u200Bce@example.com", false},
      {"soft hyphen", "ali\u00ADce@example.com", false},
      {"variation selector", "alice\uFE0F@example.com", false},
      {"line feed", "alice\n@example.com", false},
      {"line separator", "alice\u2028@example.com", false},
      {"70 spaces before another address", "traveler@example.com" + std::string(70, ' ') + "x.evil.example", false},
      {"no-break space", "traveler@example.com\u00A0x.evil.example", false},
      {"ideographic space", "traveler@example.com\u3000x.evil.example", false},
      {"braille blank", "traveler@example.com\u2800x.evil.example", false},
      {"three combining marks on a letter", "traveler@example.com\u0329\u0333\u0329x", false},
      {"Cyrillic letter in a Latin domain", "traveler@ex\u0430mple.com", true, "traveler@xn--exmple-4nf.com"},
      {"Cyrillic domain", "traveler@\u043F\u0440\u0438\u043C\u0435\u0440.example", true},
      {"not UTF-8", "alice\xFF@example.com", false},
  };
  QWidget window;
  applyAppearance(&window, ThemeSetting::daylight);
  auto m = makeModelWith([](AppServices& s) { s.confirmMagicLink = AppServices::standard().confirmMagicLink; });
  auto* view = new MacSignInView(*m, &window);
  window.resize(1120, 720);
  view->resize(window.size());
  QMainWindow main;  // what the question comes over
  main.resize(1120, 720);
  main.show();
  window.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->backToCredentials();
    m->open("wendlow://app/auth/magic?email=" + percentEncodeQuery(c.address) + "&t=one-time-token");
    if (!c.asked) {
      EXPECT_TRUE(spinUntil([&] { return view->error() == std::optional<std::string>(refusal); }));
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(testing::openKitCard(), nullptr);
      continue;
    }
    VQDialogCard* card = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (card = testing::openKitCard()) != nullptr; }));
    const QString title = card->content().title;
    const QString address = QString::fromStdString(c.shownAs.empty() ? c.address : c.shownAs);
    EXPECT_EQ(shown(title), "Sign in as " + address + "?");
    // The address is one left-to-right isolate: it opens after "Sign in as " and closes before the "?".
    EXPECT_TRUE(title.startsWith(QString("Sign in as ") + QChar(0x2066)));
    EXPECT_TRUE(title.endsWith(QString(QChar(0x2069)) + "?"));
    QLabel* label = titleLabel(card);
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "a line of the title is wider than the card";
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    card->button(VQDialogCard::Slot::cancel)->click();
    EXPECT_FALSE(view->error());
  }
  EXPECT_EQ(magicRequests(), 0);
}

// A link that opens the question brings the app forward, so that the question has its window; a link that asks
// nothing (signed in, or an address that is refused) does not.
TEST_F(MagicLinkTest, ALinkThatAsksBringsTheAppForward) {
  holdConfirmations = true;
  auto m = model();
  EXPECT_TRUE(m->openLink(link("pat@example.com")));
  EXPECT_TRUE(m->openLink(link("sam@example.com"))) << "held while the question is up, which stays forward";
  EXPECT_EQ(confirmations, (std::vector<std::string>{"pat@example.com"}));
  heldConfirmations.front()(false);
  ASSERT_EQ(confirmations, (std::vector<std::string>{"pat@example.com", "sam@example.com"}));
  heldConfirmations.back()(false);
  EXPECT_FALSE(m->openLink(link("pat%E2%80%AE@example.com")));
  vault->stored = testing::session("tok");
  auto signedIn = model();
  EXPECT_FALSE(signedIn->openLink(link("pat@example.com")));
  EXPECT_EQ(confirmations.size(), 2u);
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
