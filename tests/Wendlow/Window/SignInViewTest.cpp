#include "WendlowKit/Coding/Json.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "../Core/AppModelFixture.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/SignIn/AccountBrowserSignIn.h"
#include "Wendlow/SignIn/GoogleSignIn.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/SymbolView.h"
#include "Wendlow/Window/MacSignInView.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Feedback/FailureRecords.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "WendlowKit/SignIn/SignInRules.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"
#include "support/LayoutAudit.h"
#include "support/SoftwareAuthenticator.h"

namespace wendlow {
namespace {

using namespace std::chrono;
using test::Reply;
using testing::spinUntil;

class SignInViewTest : public testing::AppModelTest {
 protected:
  static constexpr const char* googleClientId =
      "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
  test::FakeServer server;
  std::vector<std::string> opened;

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":true,"google":true})"));
    server.route("POST", "/wendlow/api/v1/auth/code", Reply::json(R"({"ok":true})"));
    // A build with a Google client id (without one the window never offers Google).
    qputenv("WL_GOOGLE_CLIENT_ID", googleClientId);
    UrlOpener::setLauncherForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    AccountBrowserSignIn::shared().cancelPending();
    GoogleSignIn::shared().cancelPendingAttempt();
    browsers.clear();
    qunsetenv("WL_GOOGLE_ORIGIN");
    qunsetenv("WL_GOOGLE_CLIENT_ID");
    UrlOpener::setLauncherForTesting({});
    AppModelTest::TearDown();
  }

  // The view filling a window of the given size (Daylight unless asked) under a menu bar, as the main window holds it,
  // shown.
  static MacSignInView* showFillingWindow(AppModel& model, QWidget& window, QSize size,
                                          ThemeSetting theme = ThemeSetting::daylight) {
    applyAppearance(&window, theme);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menus = new QMenuBar(&window);
    for (const char* title : {"File", "Edit", "View", "Go", "Window", "Help"}) menus->addMenu(title);
    layout->setMenuBar(menus);
    auto* view = new MacSignInView(model, &window);
    layout->addWidget(view);
    window.resize(size);
    window.show();
    return view;
  }
  // Makes the window the active one, as a person's click on it does, and waits until it is and the view has the
  // ways to sign in it offers.
  static ::testing::AssertionResult activated(QWidget& window, MacSignInView& view) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return ::testing::AssertionFailure() << "the window never became active";
    if (!spinUntil([&] { return view.providers().has_value(); }))
      return ::testing::AssertionFailure() << "the view never got its ways to sign in";
    return ::testing::AssertionSuccess();
  }
  template <class T = QPushButton>
  static T* find(MacSignInView& view, const char* name) {
    T* w = view.findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  std::string errorText(MacSignInView& view) { return find<QLabel>(view, "signInError")->text().toStdString(); }
  /// The height a wrapped label's text takes in its width.
  static int drawnHeight(const QLabel* label) {
    const QRect room = label->contentsRect();
    return label->fontMetrics()
        .boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                      static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text())
        .height();
  }
  /// What of a wrapped label's text its room cuts off: empty when it shows whole.
  static std::string cutOff(const QLabel* label) {
    const QRect room = label->contentsRect();
    const QRect drawn =
        label->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                                          static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
    if (drawn.width() <= room.width() && drawn.height() <= room.height()) return {};
    return "\"" + label->text().left(40).toStdString() + "…\" needs " + std::to_string(drawn.width()) + "×" +
           std::to_string(drawn.height()) + ", has " + std::to_string(room.width()) + "×" +
           std::to_string(room.height());
  }
  // A browser for Google's sign-in: it follows the authorize address through its redirect to the
  // app's loopback listener (on a thread of its own, as the listener answers on this one).
  std::vector<std::future<void>> browsers;
  void googleAgainst(test::FakeAccountServer& hub) {
    qputenv("WL_GOOGLE_ORIGIN", server.origin().c_str());
    qputenv("WL_GOOGLE_CLIENT_ID", hub.behaviour().googleClientId.c_str());
    UrlOpener::setLauncherForTesting([this](const std::string& url) {
      opened.push_back(url);
      browsers.push_back(std::async(std::launch::async, [url] {
        HttpRequest page;
        page.url = url;
        page.timeoutSeconds = 10;
        try {
          Transport::shared().perform(page);
        } catch (const std::exception&) {
        }
      }));
      return true;
    });
  }
  // How many "signin_failed" records are waiting (repeats of one code add to its count).
  static std::int64_t signInFailures() {
    FailureRecords::State records;
    FailureRecords::shared().queue().sync([&] { records = FailureRecords::shared().load(); });
    std::int64_t count = 0;
    for (const auto& e : records.pending)
      if (e.feature == "signin" && e.event == "signin_failed") count += e.count;
    return count;
  }
  int requestsTo(const std::string& path) {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
};

TEST_F(SignInViewTest, CodeSignInRefusedThenAccepted) {
  int verifies = 0;
  server.route("POST", "/wendlow/api/v1/auth/verify", [&](const test::RecordedRequest& r) {
    if (++verifies == 1) return Reply::error(400, "That code has expired.");
    EXPECT_NE(r.body.find("\"email\":\"pat@example.com\""), std::string::npos);  // trimmed
    return Reply::json(R"({"token":"tok","email":"pat@example.com","account":"acct-1"})");
  });
  auto sent = server.holdReply("POST", "/wendlow/api/v1/auth/code", Reply::json(R"({"ok":true})"));
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  ASSERT_TRUE(spinUntil([&] { return view.providers().has_value(); }));
  EXPECT_TRUE(find(view, "signInGoogle")->isVisibleTo(&view));

  auto* email = find<QLineEdit>(view, "signInEmail");
  auto* codeLink = find(view, "signInCodeLink");
  QTest::keyClicks(email, "  pat");
  EXPECT_FALSE(codeLink->isEnabled());
  QTest::keyClicks(email, "@example.com ");
  EXPECT_TRUE(codeLink->isEnabled());
  codeLink->setFocus();
  codeLink->click();
  codeLink->click();  // the second press finds the window busy
  // The link waits with the form: the keyboard goes on with the address's field, not to the next live control.
  EXPECT_EQ(view.focusWidget(), email);
  sent();
  ASSERT_TRUE(spinUntil([&] { return view.stage() == MacSignInView::Stage::code && !view.busy(); }));
  EXPECT_EQ(requestsTo("/wendlow/api/v1/auth/code"), 1);
  EXPECT_EQ(find<QLabel>(view, "signInCodeSentTo")->text(), "We sent a six-digit code to   pat@example.com .");

  auto* code = find<QLineEdit>(view, "signInCode");
  QTest::keyClicks(code, "12a34 5");
  EXPECT_EQ(code->text(), "12345");
  EXPECT_FALSE(find(view, "signInCodeSubmit")->isEnabled());
  QTest::keyClicks(code, "6");  // the sixth digit submits
  ASSERT_TRUE(spinUntil([&] { return view.error().has_value() && !view.busy(); }));
  EXPECT_EQ(errorText(view), SignInRules::spentCode);
  EXPECT_TRUE(view.codeWasConsumedElsewhere());
  EXPECT_TRUE(find(view, "signInResend")->isVisibleTo(&view));
  EXPECT_EQ(code->text(), "");
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::signinCodeRejected), 1);

  QTest::keyClicks(code, "654321");
  ASSERT_TRUE(spinUntil([&] { return model->session().has_value(); }));
  EXPECT_EQ(verifies, 2);
  EXPECT_EQ(model->session()->token, "tok");
  for (const std::string& line : log) EXPECT_EQ(line.find("654321"), std::string::npos) << line;
}

// Return in a field does what the field's action does, whatever the button beside it would: Return in the code
// field sends the code as it stands, also fewer than six digits or none (the button waits for six), and Return in
// the password field signs in also while "Sign in" waits for an at sign or a password.
TEST_F(SignInViewTest, ReturnSendsWhatTheFieldHolds) {
  server.route("POST", "/wendlow/api/v1/auth/verify", Reply::error(400, "That code is invalid."));
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  struct Case {
    const char* name;
    bool codeStage;
    const char* email;
    const char* typed;  // into the password or code field before Return
    const char* path;   // the request Return sends
    const char* sent;   // what its body carries
  } cases[] = {
      {"five digits of a code", true, "pat@example.com", "12345", "/wendlow/api/v1/auth/verify", R"("code":"12345")"},
      {"an empty code field", true, "pat@example.com", "", "/wendlow/api/v1/auth/verify", R"("code":"")"},
      {"an address without an at sign", false, " pat ", "s3cret-pw", "/wendlow/api/v1/auth/password",
       R"("email":"pat")"},
      {"no password yet", false, "pat@example.com", "", "/wendlow/api/v1/auth/password", R"("password":"")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    auto model = makeModel();
    MacSignInView view(*model);
    view.show();
    auto* email = find<QLineEdit>(view, "signInEmail");
    email->setText(c.email);
    QLineEdit* field = find<QLineEdit>(view, "signInPassword");
    if (c.codeStage) {
      view.sendCode();
      ASSERT_TRUE(spinUntil([&] { return view.stage() == MacSignInView::Stage::code && !view.busy(); }));
      field = find<QLineEdit>(view, "signInCode");
      QTest::keyClicks(field, c.typed);
      EXPECT_FALSE(find(view, "signInCodeSubmit")->isEnabled()) << "the button waits for six digits";
    } else {
      QTest::keyClicks(field, c.typed);
      EXPECT_FALSE(find(view, "signInButton")->isEnabled());
    }
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(c.path) == 1 && view.error() && !view.busy(); }))
        << "Return sent nothing";
    for (const auto& r : server.requests()) {
      if (r.path == c.path) {
        EXPECT_NE(r.body.find(c.sent), std::string::npos) << r.body;
      }
    }
  }
}

TEST_F(SignInViewTest, RefusedPasswordShowsTheMismatchSentenceAndKeepsWhatWasTyped) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  auto* email = find<QLineEdit>(view, "signInEmail");
  auto* password = find<QLineEdit>(view, "signInPassword");
  QTest::keyClicks(email, "pat");  // no at sign: the button stays off, Return in the field still sends
  QTest::keyClicks(password, "s3cret-pw");
  EXPECT_FALSE(find(view, "signInButton")->isEnabled());
  QTest::keyClick(password, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return view.error().has_value() && !view.busy(); }));
  EXPECT_EQ(errorText(view), SignInRules::passwordMismatch);
  EXPECT_EQ(password->text(), "s3cret-pw");
  EXPECT_FALSE(find(view, "signInResend")->isVisibleTo(&view));
  for (const std::string& line : log) EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
}

// The mismatch sentence points the person to the code link in the direction it lies on screen, in every layout.
TEST_F(SignInViewTest, TheMismatchSentencePointsToWhereTheCodeLinkIs) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  for (const char* layout : {"A", "B", "C", "D", "E"}) {
    SCOPED_TRACE(std::string("layout ") + layout);
    qputenv("WL_SIGNIN", layout);
    qputenv("WL_MOCK_EMAIL", "pat@example.com");  // layout E: at its password step
    auto model = makeModel();
    QWidget window;
    MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 900));
    qunsetenv("WL_MOCK_EMAIL");
    auto* email = view->findChild<QLineEdit*>("signInEmail");
    if (email->isVisibleTo(view)) email->setText("pat@example.com");
    QLineEdit* password = nullptr;
    for (QLineEdit* e : view->findChildren<QLineEdit*>("signInPassword"))
      if (e->isVisibleTo(view)) password = e;
    ASSERT_TRUE(password);
    password->setText("s3cret-pw");
    view->signInWithPassword();
    ASSERT_TRUE(spinUntil([&] { return view->error().has_value() && !view->busy(); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* sentence = find<QLabel>(*view, "signInError");
    QPushButton* codeLink = nullptr;
    for (QPushButton* b : view->findChildren<QPushButton*>())
      if (b->isVisibleTo(view) && b->text() == "Email me a six-digit code instead") codeLink = b;
    ASSERT_TRUE(codeLink) << "no code link to point to";
    const int linkBottom = codeLink->mapTo(view, QPoint(0, codeLink->height())).y();
    const int sentenceTop = sentence->mapTo(view, QPoint(0, 0)).y();
    const std::string text = sentence->text().toStdString();
    EXPECT_EQ(text, SignInRules::passwordMismatch);
    if (linkBottom <= sentenceTop) {
      EXPECT_NE(text.find("code above"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("code below"), std::string::npos) << text;
    }
  }
  qunsetenv("WL_SIGNIN");
}

TEST_F(SignInViewTest, CreateAccountNeedsAnAddressAndBackClearsTheCodeStage) {
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  find(view, "signInCreate")->click();
  EXPECT_EQ(errorText(view), SignInRules::typeEmailFirst);
  EXPECT_EQ(requestsTo("/wendlow/api/v1/auth/code"), 0);
  QTest::keyClicks(find<QLineEdit>(view, "signInEmail"), "pat@example.com");
  find(view, "signInCreate")->click();
  ASSERT_TRUE(spinUntil([&] { return view.stage() == MacSignInView::Stage::code && !view.busy(); }));
  find(view, "signInBack")->click();
  EXPECT_EQ(view.stage(), MacSignInView::Stage::credentials);
  EXPECT_FALSE(view.error());
  EXPECT_EQ(find<QLineEdit>(view, "signInEmail")->text(), "pat@example.com");
}

TEST_F(SignInViewTest, BrowserWaitCancelsQuietlyAndTheWatchdogEndsOnlyItsOwnAttempt) {
  qputenv("WL_ACCOUNT_ORIGIN", server.origin().c_str());
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  view.setBrowserPatience(milliseconds(400));
  view.startHalvornBrowser();
  ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(view.waitingForBrowser(), "Halvorn");
  EXPECT_TRUE(opened.back().find("/native/authorize?app=wendlow&callback=") != std::string::npos);
  EXPECT_FALSE(find(view, "signInHalvorn")->isEnabled());
  EXPECT_TRUE(find(view, "signInBrowserCancel")->isEnabled());
  view.startHalvornBrowser();  // busy: nothing starts
  EXPECT_EQ(opened.size(), 1u);

  find(view, "signInBrowserCancel")->click();
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
  EXPECT_FALSE(view.waitingForBrowser());
  EXPECT_FALSE(view.error());

  // The first attempt's watchdog runs out while a second attempt waits: the second keeps waiting.
  view.setBrowserPatience(milliseconds(1500));
  view.startHalvornBrowser();
  ASSERT_TRUE(spinUntil([&] { return opened.size() == 2; }));
  spinUntil([] { return false; }, milliseconds(500));
  EXPECT_EQ(view.waitingForBrowser(), "Halvorn");
  EXPECT_FALSE(view.error());
  // Its own watchdog ends it with the sentence, and the window is usable again.
  ASSERT_TRUE(spinUntil([&] { return view.error().has_value(); }, seconds(5)));
  EXPECT_EQ(*view.error(), SignInRules::browserTimedOut("Halvorn"));
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
  EXPECT_FALSE(view.waitingForBrowser());
  qunsetenv("WL_ACCOUNT_ORIGIN");
}

TEST_F(SignInViewTest, ABrowserThatCannotOpenEndsTheAttemptWithItsSentence) {
  UrlOpener::setLauncherForTesting([](const std::string&) { return false; });
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  view.startHalvornBrowser();
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
  EXPECT_EQ(errorText(view), "Could not open your browser.");
  EXPECT_FALSE(view.waitingForBrowser());
}

TEST_F(SignInViewTest, GoogleSignsInThroughTheLoopbackListener) {
  test::FakeAccountServer hub(server);
  googleAgainst(hub);
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  ASSERT_TRUE(spinUntil([&] { return view.providers().has_value(); }));
  find(view, "signInGoogle")->click();
  EXPECT_TRUE(view.busy());
  EXPECT_EQ(view.waitingForBrowser(), "Google");
  EXPECT_TRUE(find<QWidget>(view, "signInBrowserWait")->isVisibleTo(&view));
  ASSERT_TRUE(spinUntil([&] { return model->session().has_value(); }));
  EXPECT_EQ(model->session()->token, test::FakeAccountServer::sessionToken);
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::signinGoogleStarted), 1);
  EXPECT_EQ(requestsTo("/token"), 1);
  EXPECT_FALSE(GoogleSignIn::shared().waiting());
  // Nothing of the code, the verifier or the identity token reaches the log.
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("onetime"), std::string::npos) << line;
    EXPECT_EQ(line.find("TESTSIG"), std::string::npos) << line;
    EXPECT_EQ(line.find("code_verifier"), std::string::npos) << line;
  }
}

TEST_F(SignInViewTest, GoogleFailuresAndCancels) {
  struct Case {
    const char* name;
    std::function<void(test::AccountServerBehaviour&)> change;
    std::optional<std::string> error;  // none: the window shows nothing
    bool recorded;
  } cases[] = {
      {"the person said no", [](auto& b) { b.googleError = "access_denied"; }, std::nullopt, false},
      {"Google refused", [](auto& b) { b.googleError = "server_error"; },
       std::string(GoogleOAuth::noCode) + std::string(SignInRules::googleAlternative), true},
      {"a token reply without an identity token", [](auto& b) { b.googleTokenReply = R"({"access_token":"a"})"; },
       std::string(GoogleOAuth::exchangeFailed) + std::string(SignInRules::googleAlternative), true},
      {"not linked", [](auto& b) { b.googleNotLinked = true; },
       "That Google account isn't linked to a Wendlow account yet. Sign in with your email once, then link it in "
       "Settings.",
       true},
  };
  test::FakeAccountServer hub(server);
  googleAgainst(hub);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hub.update([&](test::AccountServerBehaviour& b) {
      b = test::AccountServerBehaviour{};
      c.change(b);
    });
    std::int64_t recordsBefore = signInFailures();
    auto model = makeModel();
    MacSignInView view(*model);
    view.show();
    view.startGoogle();
    ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
    EXPECT_FALSE(view.waitingForBrowser());
    EXPECT_FALSE(model->session());
    EXPECT_EQ(view.error(), c.error);
    EXPECT_EQ(signInFailures(), recordsBefore + (c.recorded ? 1 : 0));
  }
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::signinNotLinked), 1);
}

TEST_F(SignInViewTest, AGoogleBrowserThatNeverComesBackIsEndedByItsWatchdog) {
  qputenv("WL_GOOGLE_ORIGIN", server.origin().c_str());
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  view.setBrowserPatience(milliseconds(300));
  view.startGoogle();
  EXPECT_TRUE(GoogleSignIn::shared().waiting());
  EXPECT_TRUE(opened.back().find("/o/oauth2/v2/auth?client_id=") != std::string::npos);
  view.startGoogle();  // busy: nothing starts, nothing is counted
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::signinGoogleStarted), 1);
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }, seconds(5)));
  EXPECT_EQ(view.error(), SignInRules::browserTimedOut("Google"));
  EXPECT_FALSE(GoogleSignIn::shared().waiting());

  // Cancel ends the next wait quietly.
  view.startGoogle();
  EXPECT_EQ(view.waitingForBrowser(), "Google");
  EXPECT_FALSE(view.error());
  find(view, "signInBrowserCancel")->click();
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
  EXPECT_FALSE(view.error());
  EXPECT_FALSE(GoogleSignIn::shared().waiting());

  // A window that goes away while the browser is out closes the listener.
  {
    MacSignInView gone(*model);
    gone.show();
    gone.startGoogle();
    EXPECT_TRUE(GoogleSignIn::shared().waiting());
  }
  EXPECT_FALSE(GoogleSignIn::shared().waiting());
  spinUntil([] { return false; }, milliseconds(50));  // the ended wait resumes into nothing
}

TEST_F(SignInViewTest, PasskeyCancelShowsNothingAndNoSecurityKeySaysSo) {
  test::FakeAccountServer hub(server);
  auto software = std::make_shared<test::SoftwareAuthenticator>();
  hub.registerPasskey(software->credentialId, software->publicKeyPem());
  qputenv("WL_ACCOUNT_ORIGIN", server.origin().c_str());
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();

  software->cancelNext = true;
  view.setAuthenticator(software);
  find(view, "signInPasskey")->click();
  EXPECT_TRUE(view.busy());
  EXPECT_FALSE(find(view, "signInHalvorn")->isEnabled());
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
  EXPECT_FALSE(view.error());
  EXPECT_EQ(UsageCounters(defaults()).count(UsageCounter::signinPasskeyStarted), 1);

  view.setAuthenticator(standardAuthenticator());
  find(view, "signInPasskey")->click();
  ASSERT_TRUE(spinUntil([&] { return !view.busy(); }));
  EXPECT_EQ(errorText(view), HalvornPasskey::unavailable);
  qunsetenv("WL_ACCOUNT_ORIGIN");
}

TEST_F(SignInViewTest, LayoutSwitchesAndTheirPictures) {
  struct Case {
    const char* layout;
    const char* shown;   // the container that must be visible
    const char* hidden;  // one that must not be
    bool google;         // whether "Continue with Google" shows (the server offers it)
    bool makerButtons;   // whether the passkey and "Continue with Halvorn" buttons show
  } cases[] = {
      {"", "signInLayoutD", "signInLayoutA", true, true},
      {"A", "signInLayoutA", "signInPasskey", false, false},
      {"B", "signInLayoutB", "signInLayoutD", true, false},
      {"C", "signInLayoutC", "signInLayoutD", true, false},
      {"D", "signInLayoutD", "signInLayoutB", true, true},
      {"E", "signInEmailStep", "signInPasswordStep", true, false},
      {"e", "signInLayoutD", "signInEmailStep", true, true},
  };
  const auto dir = std::filesystem::path(QT_TESTCASE_BUILDDIR) / "artefacts" / "signin";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
      SCOPED_TRACE(std::string(c.layout) + (theme == ThemeSetting::midnight ? " dark" : " light"));
      qputenv("WL_SIGNIN", c.layout);
      auto model = makeModel();
      QWidget window;
      window.resize(1000, 760);
      applyAppearance(&window, theme);
      auto* view = new MacSignInView(*model, &window);
      view->resize(window.size());
      window.show();
      ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
      EXPECT_TRUE(view->findChild<QWidget*>(c.shown)->isVisibleTo(view));
      QWidget* hidden = view->findChild<QWidget*>(c.hidden);
      EXPECT_TRUE(!hidden || !hidden->isVisibleTo(view));
      auto visible = [&](const char* name) {
        for (QWidget* w : view->findChildren<QWidget*>(name))
          if (w->isVisibleTo(view)) return true;
        return false;
      };
      EXPECT_EQ(visible("signInGoogle"), c.google);
      EXPECT_EQ(visible("signInPasskey"), c.makerButtons);
      EXPECT_EQ(visible("signInHalvorn"), c.makerButtons);
      // A screen reader names each field shown by the label over it (layout A, without labels, the same); the
      // e-mail field's placeholder is its description.
      for (auto [field, name] : {std::pair{"signInEmail", "Email"}, std::pair{"signInPassword", "Password"}}) {
        for (QLineEdit* edit : view->findChildren<QLineEdit*>(field)) {
          if (!edit->isVisibleTo(view)) continue;
          QAccessibleInterface* read = QAccessible::queryAccessibleInterface(edit);
          EXPECT_EQ(read->text(QAccessible::Name), name);
          if (std::string_view(field) == "signInEmail") {
            EXPECT_EQ(read->text(QAccessible::Description), edit->placeholderText());
          }
        }
      }
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      std::string name = std::string("layout-") + (*c.layout ? c.layout : "default") +
                         (theme == ThemeSetting::midnight ? "-dark.png" : "-light.png");
      EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
      if (std::string_view(c.layout) == "D") {
        QTest::keyClicks(view->findChild<QLineEdit*>("signInEmail"), "pat@example.com");
        view->findChild<QPushButton*>("signInCodeLink")->click();
        ASSERT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(view->findChild<QLineEdit*>("signInCode"))->text(QAccessible::Name),
            "Six-digit code");
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        std::string code = std::string("code-stage") + (theme == ThemeSetting::midnight ? "-dark.png" : "-light.png");
        EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / code).string())));
      }
    }
  }
  qunsetenv("WL_SIGNIN");
}

TEST_F(SignInViewTest, SideBySideLayoutKeepsItsColumnWidths) {
  qputenv("WL_SIGNIN", "C");
  auto model = makeModel();
  MacSignInView view(*model);
  view.resize(1000, 760);
  view.show();
  ASSERT_TRUE(spinUntil([&] { return view.providers().has_value(); }));
  EXPECT_EQ(find<QWidget>(view, "signInWendlowAccount")->width(), 300);
  EXPECT_EQ(find<QWidget>(view, "signInStudiosAccount")->width(), 300);
  // Return in the e-mail field moves on to the password field and sends nothing.
  auto* email = find<QLineEdit>(view, "signInEmail");
  QTest::keyClicks(email, "pat@example.com");
  QTest::keyClick(email, Qt::Key_Return);
  EXPECT_EQ(view.focusWidget(), find<QLineEdit>(view, "signInPassword"));
  EXPECT_FALSE(find(view, "signInButton")->isEnabled());
  QTest::keyClicks(find<QLineEdit>(view, "signInPassword"), "pw");
  EXPECT_TRUE(find(view, "signInButton")->isEnabled());
  qunsetenv("WL_SIGNIN");
}

TEST_F(SignInViewTest, MockEmailOpensLayoutEAtThePasswordStep) {
  qputenv("WL_SIGNIN", "E");
  qputenv("WL_MOCK_EMAIL", "pat@example.com");
  auto model = makeModel();
  MacSignInView view(*model);
  view.show();
  view.activateWindow();
  EXPECT_TRUE(view.continued());
  EXPECT_TRUE(find<QWidget>(view, "signInPasswordStep")->isVisibleTo(&view));
  EXPECT_EQ(find<QLabel>(view, "signInSigningInAs")->text(), "pat@example.com");
  find(view, "signInOtherEmail")->click();
  EXPECT_FALSE(view.continued());
  EXPECT_EQ(find<QLineEdit>(view, "signInEmail")->text(), "pat@example.com");
  qunsetenv("WL_SIGNIN");
  qunsetenv("WL_MOCK_EMAIL");
}

// The server may offer Google, but a build without a Google client id could only fail with "not set up":
// no layout offers the button then.
TEST_F(SignInViewTest, GoogleIsOfferedOnlyWithAClientId) {
  for (const char* layout : {"D", "E", "B"}) {
    SCOPED_TRACE(layout);
    qputenv("WL_SIGNIN", layout);
    for (bool configured : {true, false}) {
      if (configured)
        qputenv("WL_GOOGLE_CLIENT_ID", googleClientId);
      else
        qunsetenv("WL_GOOGLE_CLIENT_ID");
      auto model = makeModel();
      MacSignInView view(*model);
      view.show();
      ASSERT_TRUE(spinUntil([&] { return view.providers().has_value(); }));
      bool shown = false;
      for (QWidget* w : view.findChildren<QWidget*>("signInGoogle")) shown = shown || w->isVisibleTo(&view);
      EXPECT_EQ(shown, configured);
    }
  }
  qunsetenv("WL_SIGNIN");
}

// The provider buttons carry their glyphs beside the label (the passkey symbol, the "H" and "G" marks), and
// every colour follows the window into the other appearance, also for a view built before the switch.
TEST_F(SignInViewTest, GlyphsAndColoursFollowTheAppearance) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  auto model = makeModel();
  QWidget window;
  applyAppearance(&window, ThemeSetting::daylight);
  auto* view = new MacSignInView(*model, &window);
  window.resize(1120, 720);
  window.show();
  ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
  for (const char* name : {"signInPasskey", "signInHalvorn", "signInGoogle"}) {
    auto* button = find(*view, name);
    EXPECT_FALSE(button->icon().isNull()) << name;
    EXPECT_TRUE(button->text().startsWith(name == std::string("signInPasskey") ? "Sign in" : "Continue")) << name;
  }
  EXPECT_FALSE(vuzavovid::vqMissingSymbols().contains("person.badge.key"));
  QTest::keyClicks(find<QLineEdit>(*view, "signInPassword"), "pw");
  view->signInWithPassword();
  ASSERT_TRUE(spinUntil([&] { return view->error().has_value() && !view->busy(); }));
  auto ink = [&](const char* name) { return find<QLabel>(*view, name)->palette().color(QPalette::WindowText); };
  EXPECT_EQ(ink("signInError"), AppPalette::warningInk().light);
  EXPECT_EQ(view->palette().color(QPalette::Window), AppPalette::bg().light);
  applyAppearance(&window, ThemeSetting::midnight);
  EXPECT_EQ(ink("signInError"), AppPalette::warningInk().dark);
  EXPECT_EQ(view->palette().color(QPalette::Window), AppPalette::bg().dark);
  // The glyph is drawn again in the dark ink: its most opaque pixel has that colour.
  const QImage glyph = find(*view, "signInPasskey")->icon().pixmap(16).toImage();
  QColor strongest(Qt::transparent);
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x)
      if (qAlpha(glyph.pixel(x, y)) > strongest.alpha()) strongest = QColor::fromRgba(glyph.pixel(x, y));
  const QColor expected = AppPalette::accentStrong().dark;
  EXPECT_NEAR(strongest.red(), expected.red(), 3);
  EXPECT_NEAR(strongest.green(), expected.green(), 3);
  EXPECT_NEAR(strongest.blue(), expected.blue(), 3);
}

// What an action makes appear lies wholly in view right after it, with the page's margin of 12 under it. In the
// default window it fills room kept for it, so that no control moves under the pointer; at the minimum size the
// page scrolls to it. Each row keeps 12 above its first line, and the browser wait turns the theme's spinner.
TEST_F(SignInViewTest, RowsThatAppearAreInViewAndMoveNothing) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  server.route("POST", "/wendlow/api/v1/auth/verify", Reply::error(400, "That code has expired."));
  qputenv("WL_ACCOUNT_ORIGIN", server.origin().c_str());
  enum class Act { wrongPassword, browserWait, noAddress, codeRefused };
  struct Case {
    const char* name;
    Act act;
    const char* row;    // the row that appears
    const char* first;  // its first line
    const char* above;  // what it lies under
  };
  const Case cases[] = {
      {"wrong password", Act::wrongPassword, "signInErrorRow", "signInError", "signInLayoutD"},
      {"browser wait", Act::browserWait, "signInBrowserWait", "signInBrowserWaitText", "signInLayoutD"},
      {"create without an address", Act::noAddress, "signInErrorRow", "signInError", "signInLayoutD"},
      {"code refused", Act::codeRefused, "signInErrorRow", "signInError", "signInCodeStage"},
  };
  constexpr int margin = 12;
  for (const Case& c : cases) {
    for (QSize size : {QSize(1120, 720), QSize(880, 560)}) {
      const bool atDefault = size == QSize(1120, 720);
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "×" + std::to_string(size.height()));
      auto model = makeModel();
      QWidget window;
      auto* view = showFillingWindow(*model, window, size);
      ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
      if (c.act != Act::noAddress) {
        QTest::keyClicks(find<QLineEdit>(*view, "signInEmail"), "pat.longname@example.com");
        QTest::keyClicks(find<QLineEdit>(*view, "signInPassword"), "s3cret-pw");
      }
      if (c.act == Act::codeRefused) {
        view->sendCode();
        ASSERT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
      }
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      // Where every control lies in the window before the action.
      auto place = [&](const QWidget* w) {
        const QPoint at = w->mapTo(&window, QPoint(0, 0));
        return std::to_string(w->width()) + "×" + std::to_string(w->height()) + " at " + std::to_string(at.x()) + "," +
               std::to_string(at.y());
      };
      std::map<QWidget*, std::string> controls;
      for (QWidget* w : view->findChildren<QWidget*>())
        if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) && w->isVisible())
          controls[w] = place(w);
      if (c.act == Act::wrongPassword) view->signInWithPassword();
      if (c.act == Act::browserWait) {
        view->setBrowserPatience(seconds(600));
        view->startHalvornBrowser();
      }
      if (c.act == Act::noAddress) find(*view, "signInCreate")->click();
      if (c.act == Act::codeRefused) QTest::keyClicks(find<QLineEdit>(*view, "signInCode"), "123456");
      ASSERT_TRUE(spinUntil([&] {
        return c.act == Act::browserWait ? view->waitingForBrowser().has_value() : view->error() && !view->busy();
      }));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

      QWidget* row = find<QWidget>(*view, c.row);
      const QWidget* first = find<QWidget>(*view, c.first);
      const QWidget* above = find<QWidget>(*view, c.above);
      ASSERT_TRUE(row && first && above);
      EXPECT_EQ(test::describe(test::rowsOutOfView(&window, {row})), "");
      // The page's margin under the row is in view too.
      auto* scroll = find<QScrollArea>(*view, "signInScroll");
      const int rowBottom = row->mapTo(scroll->viewport(), QPoint(0, row->height())).y();
      EXPECT_LE(rowBottom + margin, scroll->viewport()->height());
      if (atDefault) {
        // The default window holds the whole page, and the row took room kept for it: nothing moved.
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        for (const auto& [w, was] : controls) {
          if (!w->isVisible()) continue;
          EXPECT_EQ(place(w), was) << w->objectName().toStdString();
        }
      }
      const int gap = first->mapTo(view, QPoint(0, 0)).y() - (above->mapTo(view, QPoint(0, 0)).y() + above->height());
      EXPECT_GE(gap, 12);
      if (c.act == Act::browserWait) {
        auto* spinner = row->findChild<ActivitySpinner*>();
        ASSERT_TRUE(spinner);
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_TRUE(spinner->spinning());
        EXPECT_EQ(spinner->currentColor(), AppPalette::inkSecondary().light);
        view->cancelBrowserWait();
        ASSERT_TRUE(spinUntil([&] { return !view->busy(); }));
      }
    }
  }
  qunsetenv("WL_ACCOUNT_ORIGIN");
}

// A keyring sign-in that waits in one of its steps until the test lets it go: in its look-up of the shared item,
// which then finds nothing to try, or in the hand-off of what it found, which then fails.
class HeldKeyring final : public KeyringSignIn {
 public:
  enum class Step { lookUp, handOff };
  explicit HeldKeyring(Step held) : held_(held) {}
  void release() { released_.set_value(); }
  std::variant<Result, Attempt> prepare(std::optional<std::string>, std::optional<std::string>) override {
    ++lookUps;
    if (held_ == Step::handOff) return Attempt{};
    go_.wait();
    return Result{};
  }
  Result handOff(const Attempt&, std::stop_token) override {
    go_.wait();
    return Result{WLKeyring::Outcome::failed, std::nullopt, {}, {}, {}};
  }
  void remember(const Result&) override {}
  std::atomic<int> lookUps{0};

 private:
  Step held_;
  std::promise<void> released_;
  std::shared_future<void> go_ = released_.get_future().share();
};

// Lets a held keyring go once, however the test ends (before its model goes, whatever the test found).
struct ReleaseAtEnd {
  HeldKeyring& keyring;
  bool released = false;
  void operator()() {
    if (!std::exchange(released, true)) keyring.release();
  }
  ~ReleaseAtEnd() { (*this)(); }
};

// Services whose keyring sign-in is `keyring`, with no wait of the model's that cuts its held step short (the test
// lets it go).
std::function<void(AppServices&)> heldBy(const std::shared_ptr<HeldKeyring>& keyring) {
  return [keyring](AppServices& s) {
    s.keyring = keyring;
    s.keyringLookUpWait = minutes(10);
    s.keyringDeadline = minutes(10);
  };
}

// "What's a Halvorn account?" stays live while a request of the form runs, and waits, disabled, with the rest of
// the form while the keyring sign-in's hand-off runs: Tab and Space cannot open the site then.
TEST_F(SignInViewTest, TheExplainerLinkWaitsWithTheFormForTheKeyringSignIn) {
  auto keyring = std::make_shared<HeldKeyring>(HeldKeyring::Step::handOff);
  auto model = makeModelWith(heldBy(keyring));
  ReleaseAtEnd release{*keyring};
  QWidget window;
  auto* view = showFillingWindow(*model, window, QSize(1120, 720));
  ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
  QPushButton* explainer = nullptr;
  for (QPushButton* b : view->findChildren<QPushButton*>())
    if (b->text() == "What's a Halvorn account?") explainer = b;
  ASSERT_TRUE(explainer);
  EXPECT_TRUE(explainer->isEnabled());

  std::function<void()> answerCode =
      server.holdReply("POST", "/wendlow/api/v1/auth/code", Reply::json(R"({"ok":true})"));
  find<QLineEdit>(*view, "signInEmail")->setText("pat@example.com");
  view->sendCode();
  ASSERT_TRUE(view->busy());
  EXPECT_TRUE(explainer->isEnabled()) << "while the form's own request runs";
  answerCode();
  ASSERT_TRUE(spinUntil([&] { return !view->busy(); }));
  view->backToCredentials();

  model->tryKeyringSignIn();
  ASSERT_TRUE(spinUntil([&] { return view->keyringWait(); }));
  EXPECT_FALSE(explainer->isEnabled()) << "while the keyring sign-in runs";
  explainer->setFocus();
  QTest::keyClick(explainer, Qt::Key_Space);
  EXPECT_TRUE(opened.empty());

  release();
  ASSERT_TRUE(spinUntil([&] { return !model->keyringAttemptInFlight(); }));
  EXPECT_TRUE(explainer->isEnabled());
  explainer->click();
  EXPECT_EQ(opened.size(), 1u);
}

// A server's refusal of any length is told in a few lines, cut after a whole character and marked "…": the
// form keeps its fields, its button and the sentence in view at the window's default size, and the whole
// sentence stays with the view.
TEST_F(SignInViewTest, ALongRefusalIsToldInAFewLinesAndTheFormStaysInView) {
  std::string refusal;
  // The longest sentence an error reply can bring: the transport reads no more than its first 64 KiB.
  while (refusal.size() < 60'000) refusal += "Sign-in is paused for this address while we check it. ";
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(422, refusal));
  qputenv("WL_ACCOUNT_ORIGIN", server.origin().c_str());
  auto model = makeModel();
  QWidget window;
  auto* view = showFillingWindow(*model, window, QSize(1120, 720));
  ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
  QTest::keyClicks(find<QLineEdit>(*view, "signInEmail"), "pat@example.com");
  QTest::keyClicks(find<QLineEdit>(*view, "signInPassword"), "s3cret-pw");
  view->signInWithPassword();
  ASSERT_TRUE(spinUntil([&] { return view->error() && !view->busy(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  const std::string shown = errorText(*view);
  ASSERT_TRUE(shown.ends_with("\u2026")) << shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 20));
  const std::string prefix = shown.substr(0, shown.size() - 3);
  EXPECT_LE(prefix.size(), text::shownSentenceBytes);
  EXPECT_GT(prefix.size(), text::shownSentenceBytes / 2);
  EXPECT_TRUE(refusal.starts_with(prefix));
  EXPECT_EQ(*view->error(), refusal.substr(0, refusal.find_last_not_of(' ') + 1)) << "the view keeps it whole";
  QList<QWidget*> inView{find<QWidget>(*view, "signInErrorRow"), find<QLineEdit>(*view, "signInEmail"),
                         find<QLineEdit>(*view, "signInPassword")};
  for (QPushButton* b : view->findChildren<QPushButton*>())
    if (b->isVisible() && b->text() == "Sign in") inView << b;
  EXPECT_GE(inView.size(), 4) << "the sign-in button";
  EXPECT_EQ(test::describe(test::rowsOutOfView(&window, inView)), "");
  qunsetenv("WL_ACCOUNT_ORIGIN");
}

// After a sign-out that could keep no note of the files it left, the window says where they are: in view on opening,
// with the e-mail field, and whole, its folder wrapping within the line's width however long it is.
TEST_F(SignInViewTest, FilesLeftByASignOutAreToldInViewAndWhole) {
  const std::string longName(60, 'n');
  for (const std::string& folder :
       {std::string("/home/pat/.local/share/Wendlow"), "/home/pat/" + longName + "/data/" + longName}) {
    for (QSize size : {QSize(1120, 720), QSize(880, 560)}) {
      SCOPED_TRACE(folder + " at " + std::to_string(size.width()) + "×" + std::to_string(size.height()));
      const std::string sentence = "Some of the signed-out account's files are still in " + folder + ".";
      auto model = makeModel();
      model->setSignOutFilesLeft(sentence);
      QWidget window;
      auto* view = showFillingWindow(*model, window, size);
      ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

      auto* line = find<QLabel>(*view, "signInFilesLeft");
      ASSERT_TRUE(line);
      EXPECT_TRUE(line->isVisible());
      EXPECT_EQ(line->textFormat(), Qt::PlainText);
      EXPECT_EQ(line->text().remove(QChar(0x200B)).toStdString(), sentence);
      EXPECT_EQ(line->accessibleName().toStdString(), sentence);
      const QRect room = line->contentsRect();
      const QRect drawn =
          line->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                                           static_cast<int>(line->alignment()) | Qt::TextWordWrap, line->text());
      EXPECT_LE(drawn.width(), room.width()) << "the folder runs out of the line";
      EXPECT_LE(drawn.height(), room.height()) << "the line is cut off";
      EXPECT_EQ(test::describe(test::rowsOutOfView(&window, {line, find<QLineEdit>(*view, "signInEmail")})), "");
    }
  }
}

// The gold "Sign in" of the default layout reads as disabled until an address and a password are typed.
TEST_F(SignInViewTest, DisabledSignInLooksDisabled) {
  auto model = makeModel();
  QWidget window;
  auto* view = showFillingWindow(*model, window, QSize(1120, 720));
  ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
  auto* button = find(*view, "signInButton");
  // The fill just inside the button's leading edge, as the window paints it.
  auto fill = [&] {
    const QImage picture = window.grab().toImage();
    const QPoint at = button->mapTo(&window, QPoint(6, button->height() / 2)) * picture.devicePixelRatio();
    return QColor::fromRgb(picture.pixel(at));
  };
  ASSERT_FALSE(button->isEnabled());
  const QColor disabled = fill();
  QTest::keyClicks(find<QLineEdit>(*view, "signInEmail"), "pat@example.com");
  QTest::keyClicks(find<QLineEdit>(*view, "signInPassword"), "pw");
  ASSERT_TRUE(button->isEnabled());
  const QColor enabled = fill();
  EXPECT_EQ(enabled, AppPalette::accentFill().light);
  // Dimmed towards the page: much nearer to it than the enabled fill is.
  const QColor page = AppPalette::bg().light;
  EXPECT_LT(test::contrastRatio(disabled, page), test::contrastRatio(enabled, page) * 0.75)
      << disabled.name().toStdString() << " vs " << enabled.name().toStdString();
}

// What the fields and the busy window look like, in both appearances: the e-mail and password fields are their
// text on the page with a line under them (no box of their own); while a sign-in runs, the provider buttons'
// labels turn to the quieter ink; the empty code field shows its "000000" also while it has the focus.
TEST_F(SignInViewTest, FieldsAndBusyButtonsLookAsDrawnInBothAppearances) {
  qputenv("WL_ACCOUNT_ORIGIN", server.origin().c_str());
  for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
    const bool dark = theme == ThemeSetting::midnight;
    SCOPED_TRACE(dark ? "Midnight" : "Daylight");
    const QColor page = dark ? AppPalette::bg().dark : AppPalette::bg().light;
    auto model = makeModel();
    QWidget window;
    auto* view = showFillingWindow(*model, window, QSize(1120, 720), theme);
    ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    // The colour of a widget's picture that stands out most from the page, and how many pixels stand out at all.
    auto look = [&](const QWidget* w) {
      const QImage picture = window.grab().toImage();
      const qreal dpr = picture.devicePixelRatio();
      const QRect r = rectOf(w);
      const QRect px(QPoint(int(r.left() * dpr), int(r.top() * dpr)),
                     QSize(int(r.width() * dpr), int(r.height() * dpr)));
      QColor strongest = page;
      int inked = 0;
      for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
          const QColor c = QColor::fromRgb(picture.pixel(x, y));
          const double ratio = test::contrastRatio(c, page);
          if (ratio > test::contrastRatio(strongest, page)) strongest = c;
          if (ratio >= 1.5) ++inked;
        }
      return std::pair{strongest, inked / (dpr * dpr)};
    };
    for (const char* name : {"signInEmail", "signInPassword"}) {
      // Beyond its text, a field shows the page.
      auto* field = find<QLineEdit>(*view, name);
      const QImage picture = window.grab().toImage();
      const QPoint at = field->mapTo(&window, QPoint(field->width() - 4, field->height() / 2));
      EXPECT_EQ(QColor::fromRgb(picture.pixel(at * picture.devicePixelRatio())).name().toStdString(),
                page.name().toStdString())
          << name;
    }

    auto* passkey = find(*view, "signInPasskey");
    const QColor enabled = look(passkey).first;
    view->setBrowserPatience(seconds(600));
    view->startHalvornBrowser();
    ASSERT_TRUE(view->busy());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const QColor busy = look(passkey).first;
    EXPECT_LT(test::contrastRatio(busy, page), test::contrastRatio(enabled, page) * 0.75)
        << busy.name().toStdString() << " while busy, " << enabled.name().toStdString() << " before";
    view->cancelBrowserWait();
    ASSERT_TRUE(spinUntil([&] { return !view->busy(); }));

    QTest::keyClicks(find<QLineEdit>(*view, "signInEmail"), "pat@example.com");
    view->sendCode();
    ASSERT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
    auto* code = find<QLineEdit>(*view, "signInCode");
    window.activateWindow();
    code->setFocus();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(code->hasFocus());
    ASSERT_TRUE(code->text().isEmpty());
    // Six digits' worth of ink more than the field without a placeholder shows.
    const double shown = look(code).second;
    code->setPlaceholderText({});
    const double bare = look(code).second;
    code->setPlaceholderText("000000");
    EXPECT_GT(shown - bare, 100);
  }
  qunsetenv("WL_ACCOUNT_ORIGIN");
}

// ---- Waiting on the keyring

// What the model says while a keyring prompt is open, and while the keyring does not answer.
constexpr const char* unlockToSignIn = "Unlock your keyring in the window your desktop shows to finish signing in.";
constexpr const char* newKeyringToSignIn =
    "Choose a password for your new keyring in the window your desktop shows to finish signing in.";
constexpr const char* unlockAtLaunch =
    "Unlock your keyring in the window your desktop shows, so Wendlow can tell whether you are signed in.";

// The sizes the sign-in window takes: its default and least, and those of the small screens it is cut to (1366 by
// 768 and 1280 by 720 at scale 1.5, 1440 by 900 and 1280 by 720 at scale 2).
const QSize windowSizes[] = {{1120, 720}, {880, 560}, {908, 509}, {852, 480}, {718, 448}, {638, 358}};

// While the launch's read or a sign-in's save waits on the keyring, the form says what it waits for in a row at its
// top, whole and in view whatever the window's size, with a spinner and "Stop Waiting"; that button holds the
// keyboard (a screen reader reads the sentence with it) and stops the wait.
TEST_F(SignInViewTest, TheKeyringWaitSaysWhatItWaitsForInViewWithTheKeyboard) {
  struct Case {
    const char* name;
    bool launch;  // the launch's read (else a sign-in's save)
    bool prompt;
    std::string sentence;
  };
  const Case cases[] = {
      {"a sign-in's save waits for an unlock", false, true, unlockToSignIn},
      {"a sign-in's save waits for a new keyring's password", false, true, newKeyringToSignIn},
      {"the launch waits for an unlock", true, true, unlockAtLaunch},
      {"the launch's keyring does not answer", true, false, std::string(AppModel::keyringSilentSentence)},
  };
  for (const Case& c : cases) {
    for (QSize size : windowSizes) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "×" + std::to_string(size.height()));
      auto model = makeModel();
      auto wait = [&] {
        if (c.launch)
          model->setSessionReadPending(true);
        else
          model->setSessionSaving(true);
        model->setKeyringPrompt(c.prompt);
        model->setKeyringNotice(c.sentence);
      };
      if (c.launch) wait();  // the window opens while the launch waits
      QWidget window;
      MacSignInView* view = showFillingWindow(*model, window, size);
      int stops = 0;
      view->setStopWaitingAction([&] { ++stops; });
      ASSERT_TRUE(spinUntil([&] { return view->providers().has_value(); }));
      auto* password = find<QLineEdit>(*view, "signInPassword");
      if (!c.launch) {
        password->setFocus();
        wait();  // a sign-in's save begins
      }
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

      EXPECT_TRUE(view->keyringRowShown());
      auto* row = find<QWidget>(*view, "signInKeyringWait");
      auto* text = find<QLabel>(*view, "signInKeyringWaitText");
      auto* stop = find(*view, "signInStopWaiting");
      ASSERT_TRUE(row && text && stop);
      EXPECT_EQ(text->text().toStdString(), c.sentence);
      EXPECT_EQ(text->textFormat(), Qt::PlainText);
      EXPECT_EQ(cutOff(text), "");
      EXPECT_LE(text->height(), drawnHeight(text) + 2) << "blank lines under the sentence";
      EXPECT_EQ(test::describe(test::rowsOutOfView(&window, {row})), "");
      EXPECT_TRUE(row->findChild<ActivitySpinner*>() && row->findChild<ActivitySpinner*>()->isVisible());
      EXPECT_FALSE(password->isEnabled()) << "the form waits";
      EXPECT_FALSE(find<QWidget>(*view, "signInError")->isVisible()) << "the sentence shows twice";
      EXPECT_EQ(window.focusWidget(), stop)
          << "the keyboard is on "
          << (window.focusWidget() ? qPrintable(window.focusWidget()->objectName()) : "nothing");
      EXPECT_EQ(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Description).toStdString(), c.sentence);
      QTest::keyClick(stop, Qt::Key_Space);
      EXPECT_EQ(stops, 1) << "Stop Waiting did not stop the wait";
    }
  }
}

// A window the keyboard comes back to (the desktop's keyring prompt, or another program, had it) keeps showing what
// it says of the keyring or of a refusal: the field with the keyboard comes into view only where the window has room
// for it with the sentence, as when the sentence appeared.
TEST_F(SignInViewTest, WhatTheWindowSaysStaysInViewWhenItIsActiveAgain) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  struct Case {
    const char* name;
    bool refusal;  // else the launch's keyring stayed locked
  };
  for (const Case& c : {Case{"the keyring stayed locked at launch", false}, Case{"a refused password", true}}) {
    for (QSize size : windowSizes) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "×" + std::to_string(size.height()));
      auto model = makeModel();
      QWidget window;
      MacSignInView* view = showFillingWindow(*model, window, size);
      ASSERT_TRUE(activated(window, *view));
      auto* email = find<QLineEdit>(*view, "signInEmail");
      auto* password = find<QLineEdit>(*view, "signInPassword");
      if (c.refusal) {
        QTest::keyClicks(email, "pat@example.com");
        QTest::keyClicks(password, "wrong");
        QTest::keyClick(password, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return view->error() && !view->busy(); }));
      } else {
        model->setKeyringNotice(std::string(AppModel::keyringLockedAtLaunchSentence));
      }
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      QWidget* row = find<QWidget>(*view, "signInErrorRow");
      ASSERT_TRUE(row && row->isVisible());
      QWidget* keyboard = window.focusWidget();
      ASSERT_TRUE(keyboard);
      EXPECT_EQ(test::describe(test::rowsOutOfView(&window, {row})), "") << "as it appears";

      QWidget elsewhere;
      elsewhere.resize(200, 100);
      elsewhere.show();
      elsewhere.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(window.focusWidget(), keyboard) << "the keyboard came back elsewhere";
      EXPECT_EQ(test::describe(test::rowsOutOfView(&window, {row})), "") << "once the window is active again";
    }
  }
}

// What a screen reader reads with the control that holds the keyboard follows what the window says: the wait's
// sentence with "Stop Waiting" as it changes, a refusal with the field the keyboard went back to, a later
// refusal in place of the earlier one, and nothing of a refusal once the row is gone. (Qt tells the reader of a
// change of focus or of description; the end-to-end test of the wait reads it over the accessibility bus.)
TEST_F(SignInViewTest, WhatAScreenReaderReadsFollowsTheSentence) {
  auto model = makeModel();
  QWidget window;
  MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 720));
  auto* stop = find(*view, "signInStopWaiting");
  auto* email = find<QLineEdit>(*view, "signInEmail");
  auto* password = find<QLineEdit>(*view, "signInPassword");
  ASSERT_TRUE(stop);
  auto described = [](QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description).toStdString();
  };
  model->setSessionSaving(true);
  model->setKeyringPrompt(true);
  model->setKeyringNotice(std::string(unlockToSignIn));
  QCoreApplication::processEvents();  // the window follows the model once it has told the whole change
  EXPECT_EQ(window.focusWidget(), stop);
  EXPECT_EQ(described(stop), unlockToSignIn);
  model->setKeyringNotice(std::string(newKeyringToSignIn));
  QCoreApplication::processEvents();
  EXPECT_EQ(described(stop), newKeyringToSignIn);
  const std::string refusal = "That sign-in link expired or was already used. Request a new code.";
  model->setKeyringPrompt(false);
  model->setKeyringNotice(std::nullopt);
  model->setSessionSaving(false);
  model->setLoadError(refusal);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.focusWidget(), password);
  EXPECT_EQ(described(password), refusal);
  const std::string again = "Something went wrong while signing you in. Try again.";
  model->setLoadError(std::nullopt);
  model->setLoadError(again);
  QCoreApplication::processEvents();
  EXPECT_EQ(described(password), again);
  // A code sent clears the row: the field reads as itself again, and the e-mail field keeps its placeholder.
  email->setText("pat@example.com");
  view->sendCode();
  ASSERT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
  EXPECT_EQ(described(password), "");
  EXPECT_EQ(described(email), email->placeholderText().toStdString());
}

// A sign-in whose wait on the keyring ends in a refusal gives the keyboard back to the field the person tries again
// in (the password field; the code field in the code stage), never to a link that Return would open, and the
// refusal shows whole and in view; also when it comes from outside the window, with no wait.
TEST_F(SignInViewTest, ARefusalAfterAWaitGivesTheKeyboardBackToTheField) {
  const std::string session = R"({"token":"tok","email":"pat@example.com","account":"acct-1"})";
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::json(session));
  server.route("POST", "/wendlow/api/v1/auth/verify", Reply::json(session));
  const std::string refusal = "That sign-in link expired or was already used. Request a new code.";
  enum class How { password, code, outside };
  struct Case {
    const char* name;
    How how;
    const char* field;  // where the keyboard goes
  } cases[] = {
      {"Return in the password field", How::password, "signInPassword"},
      {"the sixth digit of a code", How::code, "signInCode"},
      {"a refusal from outside the window", How::outside, "signInPassword"},
  };
  for (const Case& c : cases) {
    for (QSize size : {QSize(1120, 720), QSize(638, 358)}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "×" + std::to_string(size.height()));
      vault->saveAnswer.reset();  // the keyring holds each save until the test answers it
      auto model = makeModelWith([](AppServices& s) { s.sessionSaveWait = minutes(10); });
      QWidget window;
      MacSignInView* view = showFillingWindow(*model, window, size);
      ASSERT_TRUE(activated(window, *view));
      auto* email = find<QLineEdit>(*view, "signInEmail");
      auto* password = find<QLineEdit>(*view, "signInPassword");
      QTest::keyClicks(email, "pat@example.com");
      QTest::keyClicks(password, "s3cret-pw");
      if (c.how == How::code) {
        view->sendCode();
        ASSERT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
      }
      if (c.how == How::outside) {
        model->setLoadError(refusal);
      } else {
        if (c.how == How::password) QTest::keyClick(password, Qt::Key_Return);
        if (c.how == How::code) QTest::keyClicks(find<QLineEdit>(*view, "signInCode"), "123456");
        ASSERT_TRUE(spinUntil([&] { return model->sessionSaving(); }));
        model->setKeyringPrompt(true);
        model->setKeyringNotice(std::string(unlockToSignIn));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), find(*view, "signInStopWaiting"))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        // The wait ends, and a refusal follows it (as the model tells one that comes from outside meanwhile).
        model->setKeyringPrompt(false);
        model->setKeyringNotice(std::nullopt);
        model->setSessionSaving(false);
        model->setLoadError(refusal);
        vault->heldSave = nullptr;
      }
      QCoreApplication::processEvents();  // the window follows the model once it has told the whole change
      auto* sentence = find<QLabel>(*view, "signInError");
      EXPECT_EQ(sentence->text().toStdString(), refusal);
      EXPECT_EQ(cutOff(sentence), "") << "as it appears";
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(cutOff(sentence), "");
      EXPECT_EQ(test::describe(test::rowsOutOfView(&window, {find<QWidget>(*view, "signInErrorRow")})), "");
      QWidget* focused = QApplication::focusWidget();
      ASSERT_TRUE(focused);
      EXPECT_EQ(focused->objectName().toStdString(), c.field);
      EXPECT_EQ(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Description).toStdString(), refusal);
      // Return tries again there, and opens nothing.
      const std::string path = c.how == How::code ? "/wendlow/api/v1/auth/verify" : "/wendlow/api/v1/auth/password";
      const int sent = requestsTo(path);
      QTest::keyClick(focused, Qt::Key_Return);
      EXPECT_TRUE(spinUntil([&] { return requestsTo(path) == sent + 1; })) << "Return did not sign in again";
      EXPECT_TRUE(opened.empty()) << opened.front();
      spinUntil([&] { return model->sessionSaving(); });
      if (vault->heldSave) vault->heldSave({});
      spinUntil([&] { return !model->sessionSaving(); });
      vault->heldSave = nullptr;
    }
  }
}

// While a sign-in runs, the keyboard never lands on a control that would undo it or lead away ("Back", the
// explainer link): during the request it stays in the field the person signed in from (which takes no input
// meanwhile; from the "Sign in" button it goes there), and while the session is saved, also while the keyring
// shows nothing yet, it is on "Stop Waiting", read with the sentence that says why the form waits. A screen reader
// hears one move, not a walk through the controls the form disables on the way.
TEST_F(SignInViewTest, WhileASignInRunsTheKeyboardStaysOffWhatWouldUndoIt) {
  const std::string session = R"({"token":"tok","email":"pat@example.com","account":"acct-1"})";
  enum class How { passwordReturn, signInButton, sixthDigit };
  struct Case {
    const char* name;
    How how;
    const char* path;
    const char* during;              // where the keyboard is while the request runs
    std::vector<std::string> moves;  // where it moves from the start of the sign-in on
  } cases[] = {
      {"Return in the password field",
       How::passwordReturn,
       "/wendlow/api/v1/auth/password",
       "signInPassword",
       {"signInStopWaiting"}},
      {"Space on Sign in",
       How::signInButton,
       "/wendlow/api/v1/auth/password",
       "signInPassword",
       {"signInPassword", "signInStopWaiting"}},
      {"the sixth digit of a code",
       How::sixthDigit,
       "/wendlow/api/v1/auth/verify",
       "signInCode",
       {"signInStopWaiting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::function<void()> answer = server.holdReply("POST", c.path, Reply::json(session));
    const int sent = requestsTo(c.path);
    vault->saveAnswer.reset();  // the keyring holds the save, showing nothing
    auto model = makeModelWith([](AppServices& s) { s.sessionSaveWait = minutes(10); });
    std::vector<std::string> moves;  // outlives the window, which moves the keyboard as it closes
    QWidget window;
    MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 720));
    int stops = 0;
    view->setStopWaitingAction([&] { ++stops; });
    ASSERT_TRUE(activated(window, *view));
    auto* email = find<QLineEdit>(*view, "signInEmail");
    auto* password = find<QLineEdit>(*view, "signInPassword");
    QTest::keyClicks(email, "pat@example.com");
    QTest::keyClick(email, Qt::Key_Return);  // on to the password field
    ASSERT_EQ(QApplication::focusWidget(), password);
    QTest::keyClicks(password, "s3cret-pw");
    auto* code = find<QLineEdit>(*view, "signInCode");
    if (c.how == How::sixthDigit) {
      view->sendCode();
      ASSERT_TRUE(spinUntil([&] { return view->stage() == MacSignInView::Stage::code && !view->busy(); }));
      QTest::keyClicks(code, "12345");
    }
    QObject::connect(qApp, &QApplication::focusChanged, view, [&](QWidget*, QWidget* now) {
      moves.push_back(now ? now->objectName().toStdString() : "nothing");
    });
    switch (c.how) {
      case How::passwordReturn:
        QTest::keyClick(password, Qt::Key_Return);
        break;
      case How::signInButton: {
        QWidget* signIn = find(*view, "signInButton");
        signIn->setFocus(Qt::TabFocusReason);
        moves.clear();
        QTest::keyClick(signIn, Qt::Key_Space);
        break;
      }
      case How::sixthDigit:
        QTest::keyClicks(code, "6");
        break;
    }
    ASSERT_TRUE(spinUntil([&] { return view->busy(); }));
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard->objectName().toStdString(), c.during)
        << "while the request runs the keyboard is on "
        << QAccessible::queryAccessibleInterface(keyboard)->text(QAccessible::Name).toStdString();
    // That field takes no input meanwhile, and Return there sends nothing more.
    if (auto* field = qobject_cast<QLineEdit*>(keyboard)) {
      const QString held = field->text();
      QTest::keyClicks(field, "x");
      QTest::keyClick(field, Qt::Key_Return);
      EXPECT_EQ(field->text(), held);
    }

    answer();
    ASSERT_TRUE(spinUntil([&] { return model->sessionSaving() && view->keyringRowShown(); }));
    EXPECT_EQ(requestsTo(c.path), sent + 1) << "Return sent the sign-in again while it ran";
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* stop = find(*view, "signInStopWaiting");
    EXPECT_EQ(QApplication::focusWidget(), stop);
    EXPECT_EQ(find<QLabel>(*view, "signInKeyringWaitText")->text().toStdString(), AppModel::keyringSavingSentence);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Description).toStdString(),
              AppModel::keyringSavingSentence);
    EXPECT_EQ(moves, c.moves);
    // Nothing on the way undoes the sign-in: "Back" waits with the form, the stage stays, the code with it.
    if (c.how == How::sixthDigit) {
      auto* back = find(*view, "signInBack");
      EXPECT_FALSE(back->isEnabled());
      QTest::keyClick(back, Qt::Key_Space);
      EXPECT_EQ(view->stage(), MacSignInView::Stage::code);
      EXPECT_EQ(code->text(), "123456");
    }
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_EQ(stops, 1);
    if (vault->heldSave) vault->heldSave({});
    ASSERT_TRUE(spinUntil([&] { return !model->sessionSaving(); }));
    vault->heldSave = nullptr;
    model->quitting();
  }
}

// A wait that ends in no refusal leaves the keyboard in the field it was in (which takes no input meanwhile: a field
// that could not hold the keyboard would pass it on from control to control as the form waits), also while an
// earlier refusal still shows (the keyring sign-in runs again each time the app becomes active).
TEST_F(SignInViewTest, AWaitWithoutARefusalGivesTheKeyboardBackWhereItWas) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "bad_credentials"));
  auto model = makeModel();
  QWidget window;
  MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 720));
  auto* email = find<QLineEdit>(*view, "signInEmail");
  auto* password = find<QLineEdit>(*view, "signInPassword");
  QTest::keyClicks(email, "pat@example.com");
  QTest::keyClicks(password, "wrong");
  QTest::keyClick(password, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return view->error() && !view->busy(); }));
  EXPECT_EQ(window.focusWidget(), password);
  email->setFocus();
  model->setKeyringHandOffInFlight(true);
  QCoreApplication::processEvents();  // the window follows the model once it has told the whole change
  EXPECT_TRUE(email->isReadOnly()) << "the field takes input while the form waits";
  EXPECT_EQ(window.focusWidget(), email) << "the keyboard left the field as the form began to wait";
  EXPECT_FALSE(password->isEnabled());
  model->setKeyringHandOffInFlight(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.focusWidget(), email);
  EXPECT_EQ(errorText(*view), SignInRules::passwordMismatch);
  // Return in the field that keeps the keyboard while the form waits signs in no more than a disabled one would.
  password->setFocus();
  const int sent = requestsTo("/wendlow/api/v1/auth/password");
  model->setKeyringHandOffInFlight(true);
  QCoreApplication::processEvents();
  QTest::keyClick(password, Qt::Key_Return);
  model->setKeyringHandOffInFlight(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.focusWidget(), password);
  EXPECT_FALSE(view->busy());
  EXPECT_EQ(requestsTo("/wendlow/api/v1/auth/password"), sent) << "Return signed in while the form waited";
}

// What a screen reader reads as the keyboard moves: each control as it takes the keyboard, with its description
// then (Qt tells the reader of the control as it takes the keyboard, after its focus-in event).
class HeardFocus : public QObject {
 public:
  struct Line {
    std::string control, description;
    bool operator==(const Line&) const = default;
  };
  HeardFocus() { qApp->installEventFilter(this); }
  ~HeardFocus() override { qApp->removeEventFilter(this); }
  std::vector<Line> lines;
  /// The lines of one control.
  std::vector<Line> of(const std::string& control) const {
    std::vector<Line> found;
    for (const Line& l : lines)
      if (l.control == control) found.push_back(l);
    return found;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType())
      if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(watched))
        lines.push_back({watched->objectName().toStdString(), read->text(QAccessible::Description).toStdString()});
    return false;
  }
};

std::ostream& operator<<(std::ostream& out, const HeardFocus::Line& line) {
  return out << line.control << " \"" << line.description << "\"";
}

// Keys typed as the window becomes active again land in the form while the keyring sign-in looks for something to
// try, also when it finds nothing (no shared item, or a back-off): only a hand-off that goes out makes the form
// wait.
TEST_F(SignInViewTest, KeysTypedWhileTheKeyringSignInLooksLandInTheForm) {
  auto keyring = std::make_shared<HeldKeyring>(HeldKeyring::Step::lookUp);
  auto model = makeModelWith(heldBy(keyring));
  ReleaseAtEnd release{*keyring};
  QWidget window;
  MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 720));
  ASSERT_TRUE(activated(window, *view));
  auto* email = find<QLineEdit>(*view, "signInEmail");
  auto* password = find<QLineEdit>(*view, "signInPassword");
  ASSERT_EQ(window.focusWidget(), email);

  model->tryKeyringSignIn();  // as the window becomes active
  ASSERT_TRUE(spinUntil([&] { return keyring->lookUps == 1; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // the window has followed the model
  ASSERT_TRUE(model->keyringAttemptInFlight());
  QTest::keyClicks(email, "pat@example.com");
  QTest::keyClick(email, Qt::Key_Return);  // on to the password field
  QTest::keyClicks(window.focusWidget(), "pw");
  EXPECT_EQ(email->text(), "pat@example.com") << "keys typed while the keyring sign-in looked were lost";
  EXPECT_EQ(window.focusWidget(), password);
  EXPECT_EQ(password->text(), "pw");
  EXPECT_FALSE(view->keyringWait());

  release();
  ASSERT_TRUE(spinUntil([&] { return !model->keyringAttemptInFlight(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(window.focusWidget(), password);
  QTest::keyClicks(password, "!");
  EXPECT_EQ(password->text(), "pw!");
}

// A sign-in's save that the keyring answers as an ordinary save is answered is neither seen nor heard: its wait row
// never shows, and "Stop Waiting" never takes the keyboard (where Space would stop the save). A save that goes on
// past that quiet start shows the row, and "Stop Waiting" is read with its sentence as it takes the keyboard.
TEST_F(SignInViewTest, OnlyASaveThatMakesThePersonWaitShowsTheKeyringRow) {
  const std::string session = R"({"token":"tok","email":"pat@example.com","account":"acct-1"})";
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::json(session));
  struct Case {
    const char* name;
    milliseconds quiet;  // how long a save goes on before the window says that it waits
    bool shows;
  } cases[] = {
      {"a save answered within the quiet start", minutes(10), false},
      {"a save that goes on past it", 0ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault->saveAnswer.reset();  // the keyring holds the save until the test answers it
    vault->heldSave = nullptr;
    auto model = makeModelWith([&](AppServices& s) {
      s.saveNoticeDelay = c.quiet;
      s.sessionSaveWait = minutes(10);
    });
    QWidget window;
    MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 720));
    ASSERT_TRUE(activated(window, *view));
    bool rowShown = false;
    QObject::connect(view, &MacSignInView::stateChanged, view, [&] { rowShown = rowShown || view->keyringRowShown(); });
    auto* email = find<QLineEdit>(*view, "signInEmail");
    auto* password = find<QLineEdit>(*view, "signInPassword");
    QTest::keyClicks(email, "pat@example.com");
    QTest::keyClick(email, Qt::Key_Return);  // on to the password field
    ASSERT_EQ(window.focusWidget(), password);
    QTest::keyClicks(password, "s3cret-pw");
    HeardFocus heard;
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return model->sessionSaving(); }));
    if (c.shows) {
      ASSERT_TRUE(spinUntil([&] { return view->keyringRowShown(); }));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(heard.of("signInStopWaiting"),
                std::vector<HeardFocus::Line>({{"signInStopWaiting", std::string(AppModel::keyringSavingSentence)}}));
    } else {
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // the window has followed the model
      EXPECT_EQ(window.focusWidget(), password)
          << "the keyboard left the field while the save ran, for "
          << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "nothing");
    }
    ASSERT_TRUE(vault->heldSave);
    vault->heldSave({});
    ASSERT_TRUE(spinUntil([&] { return model->session().has_value(); }));
    EXPECT_EQ(rowShown, c.shows);
    if (!c.shows) {
      EXPECT_EQ(heard.of("signInStopWaiting"), std::vector<HeardFocus::Line>{});
    }
    EXPECT_FALSE(model->accountNotice()) << "the session was kept";
    vault->heldSave = nullptr;
  }
}

// The desktop's keyring prompt takes the keyboard from the window. The keyring says the prompt is over as its window
// closes, and the window may be active again before that word has had its turn on the app's thread: "Stop Waiting",
// which has the keyboard back then, is read with what follows the prompt, never with the request to answer it (the
// launch's read then waits for the keyring's answer, a sign-in's save for the save).
TEST_F(SignInViewTest, AWindowActiveAgainAfterAKeyringPromptReadsWhatFollowsIt) {
  struct Case {
    const char* name;
    bool launch;  // the launch's read waits on the prompt (else a sign-in's save)
    std::string asked, after;
  } cases[] = {
      {"a sign-in's save", false, unlockToSignIn, std::string(AppModel::keyringSavingSentence)},
      {"the launch's read", true, unlockAtLaunch, std::string(AppModel::keyringReadingSentence)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault->prompt = Keychain::Prompt::unlock;
    vault->holdLoads = c.launch;
    vault->saveAnswer.reset();
    vault->heldSave = nullptr;
    vault->heldLoad = nullptr;
    auto model = makeModelWith([](AppServices& s) {
      s.launchSessionWait = 1ms;
      s.sessionSaveWait = minutes(10);
    });
    QWidget window;
    MacSignInView* view = showFillingWindow(*model, window, QSize(1120, 720));
    ASSERT_TRUE(activated(window, *view));
    if (!c.launch) model->adopt(testing::session("tok"), false);
    auto* stop = find(*view, "signInStopWaiting");
    auto* text = find<QLabel>(*view, "signInKeyringWaitText");
    ASSERT_TRUE(spinUntil([&] { return window.focusWidget() == stop && text->text().toStdString() == c.asked; }));

    QWidget prompt;
    prompt.resize(300, 120);
    prompt.show();
    prompt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    prompt.hide();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_NE(QApplication::activeWindow(), &window);
    HeardFocus heard;
    ASSERT_TRUE(vault->heldWatch.gone);
    // Told on the keyring's thread: its turn on this one comes later.
    std::thread([&] { vault->heldWatch.gone(); }).join();
    QApplication::setActiveWindow(&window);  // the window is active again first
    ASSERT_FALSE(heard.of("signInStopWaiting").empty()) << "the keyboard did not come back to Stop Waiting";
    EXPECT_EQ(heard.of("signInStopWaiting").front(), (HeardFocus::Line{"signInStopWaiting", c.after}));
    EXPECT_EQ(text->text().toStdString(), c.after);

    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // the keyring's word has its turn
    EXPECT_EQ(text->text().toStdString(), c.after);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Description).toStdString(), c.after);
    for (const HeardFocus::Line& line : heard.lines) EXPECT_NE(line.description, c.asked) << line;
    vault->heldWatch = {};
  }
  vault->prompt.reset();
  vault->holdLoads = false;
}

}  // namespace
}  // namespace wendlow
