#include "WendlowKit/Coding/Json.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <future>

#include "../Core/AppModelFixture.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/SignIn/KeyringServices.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacSignInView.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/WLKeyring.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::claimsToken;
using test::Reply;
using testing::session;
using testing::spinUntil;

// The model's silent sign-in through the real keyring rules and hand-off, over loopback HTTP to the
// fake account server and app API, with a keyring item in memory and the model's fixed clock.
class KeyringAppTest : public testing::AppModelTest {
 protected:
  test::FakeServer server;
  test::FakeAccountServer hub{server};
  MemoryKeyringItem item;
  KeyringItem* sharedItem = &item;  // the item the sign-in reads
  std::chrono::milliseconds deadline = 5s;
  std::chrono::milliseconds lookUpWait = 5s;

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    item.put(hub.behaviour().keyringToken, "Halvorn account");
  }

  std::unique_ptr<AppModel> model() {
    return makeModelWith([this](AppServices& s) {
      WLKeyring::Env env;
      env.item = sharedItem;
      env.defaults = &defaults();
      env.clock = &clock;
      env.accountOrigin = *Url::parse(server.origin());
      env.apiBase = server.apiBase();
      env.webOrigin = "https://wendlow.app";
      env.log = [](const std::string& line) { diag(line); };
      s.keyring = std::make_shared<WLKeyringSignIn>(env);
      s.keyringDeadline = deadline;
      s.keyringLookUpWait = lookUpWait;
    });
  }
  std::size_t requests(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
  bool loggedPrefix(const std::string& prefix) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

TEST_F(KeyringAppTest, AValidKeyringSignsInWithoutAsking) {
  auto m = model();
  QCoro::waitFor(m->tryKeyringSignIn());
  ASSERT_TRUE(m->session());
  EXPECT_EQ(m->session()->token, test::FakeAccountServer::sessionToken);
  EXPECT_EQ(m->session()->cid, "cid_Sample0001");
  EXPECT_EQ(defaults().string("wl.account.cid"), "cid_Sample0001");
  EXPECT_TRUE(logged("keyring: signed in with no sheet"));
  EXPECT_FALSE(m->keyringAttemptInFlight());
  for (const auto& line : log) EXPECT_EQ(line.find("hvk_"), std::string::npos) << "no token in the log: " << line;
}

// A browser sign-in's keyring token that a locked keyring did not take belongs to the account signed in then: a
// sign-out drops it, so the next account's kept session never writes it into the shared item.
TEST_F(KeyringAppTest, ASignOutDropsTheKeyringTokenHeldBackForTheAccountItLeaves) {
  auto m = model();
  const std::string shared = hub.behaviour().keyringToken;
  item.setUnavailable(true);
  WLKeyring::save(item, "hvk_left_behind", [](const std::string&) {});
  item.setUnavailable(false);
  vault->saveAnswer = Keychain::Answer{Keychain::Answer::Kind::locked};  // the person dismissed the unlock
  m->adopt(session("tok-a"), false);
  ASSERT_TRUE(spinUntil([&] { return m->signedInForThisRunOnly(); }));
  m->signOut();
  vault->saveAnswer = Keychain::Answer{};
  m->adopt(session("tok-b", "kim@example.com", "acct-2"), false);
  ASSERT_TRUE(spinUntil([&] { return m->session().has_value() && !m->signedInForThisRunOnly(); }));
  ASSERT_TRUE(networkPool().waitForDone(30000));
  EXPECT_EQ(item.stored(), shared) << "the token held back for the account signed out was saved for the next one";
}

TEST_F(KeyringAppTest, TheDeadlineWinsAndTheLateAnswerIsDropped) {
  // The hand-off's answer is held until the deadline has passed, however slow the machine is.
  deadline = 50ms;
  const test::AccountServerBehaviour& b = hub.behaviour();
  const Reply ssoReply = Reply::json(json::serialize(json::object{
      {"sso_token", claimsToken({{"email", b.email}, {"exp", 4102444800}, {"kind", "sso"}, {"cid", b.cid}})},
      {"email", b.email}}));
  std::function<void()> release = server.holdReply("POST", "/native/web-handoff", ssoReply);
  auto m = model();
  QCoro::waitFor(m->tryKeyringSignIn());
  EXPECT_FALSE(m->session());
  EXPECT_FALSE(m->keyringAttemptInFlight());
  EXPECT_TRUE(loggedPrefix("keyring: gave up after "));
  EXPECT_TRUE(logged("keyring: trying again in ten minutes for this keyring"));
  const std::string fp = WLKeyring::fingerprint(hub.behaviour().keyringToken) + "|";
  EXPECT_TRUE(WLKeyring::isBackedOff(defaults(), WLKeyring::backoffKey, fp, clock.now()));
  // The hand-off was stopped: its success, now that it comes, never reaches the app API or the model.
  release();
  spinUntil([] { return false; }, 300ms);
  EXPECT_EQ(requests("/wendlow/api/v1/auth/halvorn"), 0u);
  EXPECT_FALSE(m->session());
  EXPECT_FALSE(loggedPrefix("keyring: hand-off failed")) << "the stopped hand-off adds no line of its own";

  // Ten minutes of back-off, then the next attempt goes out and signs in (with a deadline that no
  // machine's speed decides).
  m.reset();
  deadline = 5s;
  m = model();
  server.clearRequests();
  server.route("POST", "/native/web-handoff", ssoReply);
  clock.advance(599s);
  QCoro::waitFor(m->tryKeyringSignIn());
  EXPECT_EQ(server.requestCount(), 0u) << "still backing off";
  clock.advance(1s);
  QCoro::waitFor(m->tryKeyringSignIn());
  ASSERT_TRUE(m->session());
  EXPECT_EQ(m->session()->token, test::FakeAccountServer::sessionToken);
}

TEST_F(KeyringAppTest, AnAnswerAfterASignInOrSignOutIsNeitherAdoptedNorRemembered) {
  hub.update([](test::AccountServerBehaviour& b) {
    b.delay = 300ms;
    b.status = 503;  // a failure that would be remembered as a back-off
  });
  auto m = model();
  auto attempt = m->tryKeyringSignIn();
  ASSERT_TRUE(spinUntil([&] { return server.requestCount() > 0; }));
  m->adopt(session("tok-mail", "mail@example.com"), false);
  m->signOut();
  QCoro::waitFor(attempt);
  EXPECT_FALSE(m->session());
  EXPECT_FALSE(defaults().contains(WLKeyring::backoffKey)) << "the late outcome is not remembered";
  EXPECT_FALSE(logged("keyring: trying again in ten minutes for this keyring"));
  EXPECT_FALSE(m->keyringAttemptInFlight());

  hub.update([](test::AccountServerBehaviour& b) {
    b.delay = 300ms;
    b.status.reset();
  });
  attempt = m->tryKeyringSignIn();
  ASSERT_TRUE(spinUntil([&] { return requests("/native/web-handoff") == 2; }));
  m->adopt(session("tok-other", "other@example.com"), false);
  QCoro::waitFor(attempt);
  EXPECT_EQ(m->session()->token, "tok-other") << "a keyring success after another sign-in is dropped";
}

TEST_F(KeyringAppTest, ARefusedKeyringIsRemovedAndNothingElseChanges) {
  hub.update([](test::AccountServerBehaviour& b) { b.refusal = "max_session_age"; });
  auto m = model();
  QCoro::waitFor(m->tryKeyringSignIn());
  EXPECT_FALSE(m->session());
  EXPECT_FALSE(item.stored());
  EXPECT_TRUE(logged("keyring: refused by the hub (max_session_age); removed"));
  for (auto key : {WLKeyring::backoffKey, WLKeyring::mismatchKey, WLKeyring::healKey})
    EXPECT_FALSE(defaults().contains(key)) << key;
}

TEST_F(KeyringAppTest, AfterAnExpiredSessionOnlyThatPersonIsSignedInAgain) {
  vault->stored = session("mock", "pat@example.com", "acct-1");
  defaults().setString("wl.account.cid", "cid_Someone999");
  auto m = model();
  m->handleUnauthorized();
  ASSERT_TRUE(spinUntil([&] { return !m->keyringAttemptInFlight() && requests("/native/web-handoff") == 1; }));
  ASSERT_TRUE(spinUntil([&] {
    return logged(
        "keyring: names a different account than the one signed in here; "
        "keeping the sign-in screen");
  }));
  EXPECT_FALSE(m->session());
  const std::string fp = WLKeyring::fingerprint(hub.behaviour().keyringToken) + "|cid:cid_Someone999";
  EXPECT_EQ(defaults().string(WLKeyring::mismatchKey), fp);
  QCoro::waitFor(m->tryKeyringSignIn());
  EXPECT_EQ(requests("/native/web-handoff"), 1u) << "the same mismatch is not asked about again";
}

// While the silent keyring sign-in's hand-off runs, the sign-in form waits: nothing in it can be typed in or pressed.
// When the attempt fails it is live again with the keyboard in its first field; when it succeeds the model has a
// session.
TEST_F(KeyringAppTest, TheSignInFormWaitsWhileTheKeyringSignInRuns) {
  server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":false,"google":false})"));
  const test::AccountServerBehaviour& b = hub.behaviour();
  const Reply accepted = Reply::json(json::serialize(json::object{
      {"sso_token", claimsToken({{"email", b.email}, {"exp", 4102444800}, {"kind", "sso"}, {"cid", b.cid}})},
      {"email", b.email}}));
  const Reply refused = Reply::json(R"({"reason":"revoked"})", 401);
  for (bool succeeds : {false, true}) {
    SCOPED_TRACE(succeeds ? "the attempt succeeds" : "the attempt is refused");
    item.put(b.keyringToken, "Halvorn account");
    std::function<void()> release = server.holdReply("POST", "/native/web-handoff", succeeds ? accepted : refused);
    const std::size_t before = requests("/native/web-handoff");
    auto m = model();
    QWidget window;
    applyAppearance(&window, ThemeSetting::daylight);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new MacSignInView(*m, &window);
    layout->addWidget(view);
    window.resize(1120, 720);
    window.show();
    auto* email = view->findChild<QLineEdit*>("signInEmail");
    auto* password = view->findChild<QLineEdit*>("signInPassword");
    ASSERT_TRUE(email && password);
    ASSERT_EQ(window.focusWidget(), email);

    m->tryKeyringSignIn();
    ASSERT_TRUE(spinUntil([&] { return requests("/native/web-handoff") == before + 1; }));
    EXPECT_TRUE(view->keyringWait());
    // The field with the keyboard keeps it, and takes no input; the others are disabled.
    EXPECT_TRUE(email->isReadOnly());
    EXPECT_EQ(window.focusWidget(), email);
    EXPECT_FALSE(password->isEnabled());
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
      if (button->isVisibleTo(view) && button->objectName() != "signInBrowserCancel" &&
          button->objectName().startsWith("signIn")) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
      }
    }
    QTest::keyClicks(email, "pat@example.com");
    EXPECT_EQ(email->text(), "");

    release();
    ASSERT_TRUE(spinUntil([&] { return !m->keyringAttemptInFlight(); }));
    if (succeeds) {
      EXPECT_TRUE(m->session());
      continue;
    }
    EXPECT_FALSE(m->session());
    EXPECT_FALSE(view->keyringWait());
    EXPECT_TRUE(email->isEnabled() && !email->isReadOnly());
    EXPECT_TRUE(password->isEnabled());
    EXPECT_EQ(window.focusWidget(), email);
    QTest::keyClicks(email, "pat@example.com");
    EXPECT_EQ(email->text(), "pat@example.com");
  }
}

// The shared item of a keyring that does not answer (its daemon stopped): a read lasts until the test lets it go, as
// it lasts until the bus gives up.
class HungItem final : public KeyringItem {
 public:
  void release() {
    if (!std::exchange(released_, true)) go_.set_value();
  }
  Read read() override {
    ++reads;
    gone_.wait();
    return {Status::unavailable, {}};
  }
  Saved save(std::string_view, std::string_view) override { return Saved::failed; }
  bool removeIfHolds(std::string_view) override { return false; }
  Status probe() override { return Status::unavailable; }
  std::atomic<int> reads{0};

 private:
  bool released_ = false;
  std::promise<void> go_;
  std::shared_future<void> gone_ = go_.get_future().share();
};

// A look-up of the shared item that the keyring does not answer ends the attempt once it has waited as long as a
// hand-off may, without a hand-off and with nothing remembered; while it is still out, a new attempt (the window
// active again) reads no more, and once it has answered the next attempt looks again.
TEST_F(KeyringAppTest, ALookUpTheKeyringDoesNotAnswerIsWaitedForNoLongerThanAHandOff) {
  HungItem hung;
  struct ReleaseAtEnd {
    HungItem& item;
    ~ReleaseAtEnd() { item.release(); }
  } releaseAtEnd{hung};
  sharedItem = &hung;
  lookUpWait = 50ms;  // the read never answers before the test lets it go
  auto m = model();
  m->tryKeyringSignIn();
  ASSERT_TRUE(spinUntil([&] { return !m->keyringAttemptInFlight(); })) << "the attempt waited for the look-up";
  EXPECT_EQ(hung.reads, 1);
  EXPECT_TRUE(loggedPrefix("keyring: the shared item's look-up did not answer within "));
  EXPECT_FALSE(m->keyringHandOffInFlight());
  EXPECT_EQ(requests("/native/web-handoff"), 0u);
  for (auto key : {WLKeyring::backoffKey, WLKeyring::mismatchKey, WLKeyring::healKey})
    EXPECT_FALSE(defaults().contains(key)) << key;

  QCoro::waitFor(m->tryKeyringSignIn());
  EXPECT_EQ(hung.reads, 1) << "a second look-up piled up behind the one still out";

  hung.release();
  ASSERT_TRUE(
      spinUntil([&] { return logged("keyring: the shared item's look-up answered after it was given up on"); }));
  QCoro::waitFor(m->tryKeyringSignIn());
  EXPECT_EQ(hung.reads, 2) << "the next attempt did not look again";
  EXPECT_FALSE(m->keyringAttemptInFlight());
  EXPECT_FALSE(m->session());
}

}  // namespace
}  // namespace wendlow
