// The settings window offscreen against a fake app API: tabs, the calendar pane's states and
// ticks, the password card's transitions, and the export into a scratch folder.
#include "../Core/AppModelFixture.h"

#include <sys/stat.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <future>

#include "VUZavoVid/KitTheme.h"
#include "Wendlow/Settings/MacSettingsView.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Window/MacTintedLabel.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "support/FakeServer.h"

namespace wendlow::testing {
namespace {

using test::FakeServer;
using test::Reply;

const std::string kFeeds =
    R"({"feeds":[{"scope":"mine","label":"Mine","kind":"mine","url":"https://f.example/mine.ics","seenBy":[]},)"
    R"({"scope":"p:ana","label":"Planning for <b>Ana</b>","kind":"person","url":"https://f.example/ana.ics"},)"
    R"({"scope":"p:bo","label":"Planning for Bo","kind":"person","url":"https://f.example/bo.ics",)"
    R"("webcalUrl":"webcals://f.example/bo-server.ics"},)"
    R"({"scope":"all","label":"All","kind":"all","url":"https://f.example/all.ics"}]})";

class SettingsWindowTest : public AppModelTest {
 protected:
  FakeServer server;
  std::vector<std::string> opened;
  std::optional<QString> chosenPath;  // none: the save dialog is cancelled
  int dialogs = 0;

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    UrlOpener::setLauncherForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    UrlOpener::setLauncherForTesting({});
    AppModelTest::TearDown();
  }
  SettingsEnvironment environment() {
    SettingsEnvironment e;
    e.usageDefaults = &defaults();
    e.webDomain = "wendlow.example";
    e.chooseSaveFile = [this](QWidget*, const QString& proposed, std::function<void(std::optional<QString>)> done) {
      ++dialogs;
      EXPECT_TRUE(proposed.startsWith("wendlow-export-2026-03-05")) << proposed.toStdString();
      done(chosenPath);
    };
    return e;
  }
  std::unique_ptr<AppModel> signedInModel() {
    auto model = makeModel();
    model->adopt(session("tok-settings", "pat@example.com"), false);
    return model;
  }
};

TEST_F(SettingsWindowTest, TabsAndGeneralPage) {
  UsageCounters counters(defaults());
  counters.bump(UsageCounter::tripOpened, clock.now());
  counters.bump(UsageCounter::todayOpened, clock.now());
  auto model = makeModel();
  MacSettingsView view(*model, environment());
  EXPECT_EQ(view.tab(), "general");
  EXPECT_EQ(view.size(), QSize(500, 480));
  EXPECT_TRUE(view.loginRowSlot());
  auto* trip = view.findChild<QWidget*>("usage:trip_opened");
  ASSERT_TRUE(trip);
  EXPECT_EQ(trip->findChild<QLabel*>("value")->text(), "1");
  EXPECT_EQ(view.findChild<QWidget*>("usage:app_opened")->findChild<QLabel*>("value")->text(), "0");
  EXPECT_FALSE(view.findChild<QWidget*>("usage:today_opened"));
  EXPECT_FALSE(view.findChild<QWidget*>("usage:assistant_asked"));
  auto* signingIn = view.findChild<QWidget*>("signingInRows");
  EXPECT_EQ(signingIn->findChildren<QWidget*>(QRegularExpression("^usage:signin_")).size(), 8);
  EXPECT_TRUE(signingIn->isHidden());

  view.findChild<QRadioButton*>("appearance:Midnight")->click();
  EXPECT_EQ(model->themeSetting(), ThemeSetting::midnight);
  EXPECT_EQ(defaults().string("themeSetting"), "midnight");

  for (const char* tag : {"account", "calendar", "general"}) {
    view.setTab(tag);
    EXPECT_EQ(view.tab(), tag);
  }
  EXPECT_TRUE(view.findChild<QLabel*>("footer")->text().startsWith("Wendlow v"));
}

TEST_F(SettingsWindowTest, CalendarPaneStates) {
  auto model = signedInModel();
  server.route("GET", "/wendlow/api/v1/me/feeds", Reply::json(kFeeds));
  MacCalendarPane pane(*model);
  EXPECT_EQ(pane.stateText(), "Finding your calendars…");
  EXPECT_FALSE(pane.hasWhoseTravelCard());
  EXPECT_TRUE(pane.cardScopes().empty());
  pane.load();
  ASSERT_TRUE(spinUntil([&] { return pane.loaded(); }));
  EXPECT_EQ(pane.stateText(), "");
  EXPECT_TRUE(pane.hasWhoseTravelCard());
  EXPECT_EQ(pane.cardScopes(), std::vector<std::string>{"mine"});
  // Feed labels are plain text.
  auto* anaTick = pane.findChild<QCheckBox*>("tick:p:ana");
  ASSERT_TRUE(anaTick);
  EXPECT_EQ(anaTick->text(), "<b>Ana</b>");

  anaTick->setChecked(true);
  ASSERT_TRUE(spinUntil([&] { return pane.cardScopes().size() == 2; }));
  EXPECT_EQ(pane.findChild<QPushButton*>("pickToggle")->text(), "Everyone");
  pane.findChild<QPushButton*>("pickToggle")->click();
  ASSERT_TRUE(spinUntil([&] { return pane.cardScopes() == std::vector<std::string>{"all"}; }));
  EXPECT_EQ(pane.findChild<QPushButton*>("pickToggle")->text(), "Just me");

  // Subscribing hands the webcal form to the opener, and the server's own link wins.
  pane.setPicked({"p:bo"});
  pane.findChild<QPushButton*>("subscribeCalendar")->click();
  pane.findChild<QPushButton*>("subscribeGoogle")->click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "webcals://f.example/bo-server.ics");
  EXPECT_TRUE(opened[1].starts_with("https://calendar.google.com/")) << opened[1];
  pane.findChild<QPushButton*>("copyLink")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://f.example/bo.ics");
  ASSERT_TRUE(spinUntil([&] { return pane.findChild<QPushButton*>("copyLink")->text() == "Copied"; }));

  // Unticking everything leaves only the "Subscribe" card.
  pane.setPicked({});
  EXPECT_TRUE(pane.cardScopes().empty());

  // An account without trips, and a failed request: the failure reads as a plain sentence.
  server.route("GET", "/wendlow/api/v1/me/feeds", Reply::json(R"({"feeds":[]})"));
  pane.load();
  ASSERT_TRUE(spinUntil([&] { return pane.feeds().empty(); }));
  EXPECT_EQ(pane.stateText(), "Your calendar appears here once you have a trip.");
  server.route("GET", "/wendlow/api/v1/me/feeds", Reply::error(500, "<i>db down</i>"));
  QSignalSpy done(&pane, &MacCalendarPane::loadFinished);
  pane.load();
  ASSERT_TRUE(spinUntil([&] { return done.count() == 1; }));
  EXPECT_EQ(pane.stateText().toStdString(), PlainError::message(WLError::server("<i>db down</i>", 500)));
  EXPECT_EQ(pane.findChild<QLabel*>("calendarState")->textFormat(), Qt::PlainText);
  EXPECT_NE(pane.stateText(), "Your calendar appears here once you have a trip.");
}

// On Linux the pane offers the desktop's calendar app and names no other platform's products: the
// first button hands the feed to "your calendar app", and no text names a phone, a tablet or a
// calendar app of another platform.
TEST_F(SettingsWindowTest, CalendarPaneWordingIsTrueOnLinux) {
  auto model = signedInModel();
  server.route("GET", "/wendlow/api/v1/me/feeds", Reply::json(kFeeds));
  MacCalendarPane pane(*model);
  pane.load();
  ASSERT_TRUE(spinUntil([&] { return pane.loaded(); }));
  pane.setPicked({"mine"});
  auto* subscribe = pane.findChild<QPushButton*>("subscribeCalendar");
  ASSERT_TRUE(subscribe);
  EXPECT_EQ(subscribe->text(), "Subscribe in your calendar app");
  QStringList texts;
  for (auto* label : pane.findChildren<QLabel*>()) texts << label->text();
  for (auto* button : pane.findChildren<QAbstractButton*>()) texts << button->text();
  ASSERT_FALSE(texts.isEmpty());
  const QRegularExpression foreign(
      R"(\b(Apple|iCloud|iPhone|iPad|Mac|macOS|Fantastical|Outlook|On My Mac)\b|\bCalendar asks)");
  for (const QString& text : texts) EXPECT_FALSE(foreign.match(text).hasMatch()) << text.toStdString();
  // Each of the feed's buttons leaves room round its label.
  for (const char* name : {"subscribeCalendar", "subscribeGoogle", "copyLink"}) {
    auto* button = pane.findChild<QPushButton*>(name);
    ASSERT_TRUE(button) << name;
    const QFontMetrics fm(button->font());
    EXPECT_GE(button->sizeHint().width(), fm.horizontalAdvance(button->text()) + 2 * 14) << name;
    EXPECT_GE(button->sizeHint().height(), fm.height() + 2 * 6) << name;
  }
}

// Each subscribe button opens only its own schemes: the calendar app takes webcal, webcals and
// https; Google's page is https only. Anything else from the server is refused, never opened.
TEST_F(SettingsWindowTest, SubscribeButtonsOpenOnlyTheirSchemes) {
  struct Case {
    const char* links;  // extra keys of the feed
    std::optional<std::string> apple, google;
  } cases[] = {
      {R"("webcalUrl":"webcal://f.example/a.ics","googleUrl":"https://calendar.example/add?a")",
       "webcal://f.example/a.ics", "https://calendar.example/add?a"},
      {R"("webcalUrl":"https://f.example/a.ics","googleUrl":"webcal://f.example/a.ics")", "https://f.example/a.ics",
       std::nullopt},
      {R"("webcalUrl":"file:///etc/passwd","googleUrl":"http://calendar.example/add")", std::nullopt, std::nullopt},
      {R"x("webcalUrl":"javascript:alert(1)","googleUrl":"-https://calendar.example/")x", std::nullopt, std::nullopt},
      {R"("webcalUrl":"webcal://f.example/a b.ics","googleUrl":"HTTPS://calendar.example/add")", std::nullopt,
       "HTTPS://calendar.example/add"},
  };
  auto model = signedInModel();
  for (const Case& c : cases) {
    server.route("GET", "/wendlow/api/v1/me/feeds",
                 Reply::json(std::string(R"({"feeds":[{"scope":"mine","label":"Mine","kind":"mine",)") +
                             R"("url":"https://f.example/a.ics",)" + c.links + "}]}"));
    MacCalendarPane pane(*model);
    pane.load();
    ASSERT_TRUE(spinUntil([&] { return pane.loaded(); }));
    for (const auto& [button, expected] :
         {std::pair{"subscribeCalendar", c.apple}, std::pair{"subscribeGoogle", c.google}}) {
      opened.clear();
      pane.findChild<QPushButton*>(button)->click();
      EXPECT_EQ(opened, expected ? std::vector<std::string>{*expected} : std::vector<std::string>{})
          << button << " " << c.links;
    }
  }
}

// A long address is shortened in the middle to fit the card; copying from it copies all of it.
TEST_F(SettingsWindowTest, LongFeedAddressIsShortenedButCopiedWhole) {
  const std::string url = "https://f.example/" + std::string(300, 'x') + "/mine.ics";
  server.route("GET", "/wendlow/api/v1/me/feeds",
               Reply::json(R"({"feeds":[{"scope":"mine","label":"Mine","kind":"mine","url":")" + url + R"("}]})"));
  auto model = signedInModel();
  MacSettingsView view(*model, environment());
  view.show();
  view.setTab("calendar");
  ASSERT_TRUE(view.calendarPane());
  ASSERT_TRUE(spinUntil([&] { return view.calendarPane()->loaded(); }));
  ASSERT_TRUE(spinUntil([&] {
    auto* label = view.calendarPane()->findChild<QLabel*>("feedUrl");
    return label && label->isVisible() && label->text().contains(QChar(0x2026));
  }));
  auto* label = view.calendarPane()->findChild<QLabel*>("feedUrl");
  EXPECT_LE(label->width(), view.width());
  EXPECT_TRUE(label->text().startsWith("https://f.example/"));
  EXPECT_TRUE(label->text().endsWith("/mine.ics"));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(label, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), url);
}

// Cards made after the window turned dark (the calendar pane is made anew on each visit, its cards
// after each load) are drawn dark too.
TEST_F(SettingsWindowTest, LateCardsTakeTheWindowsAppearance) {
  server.route("GET", "/wendlow/api/v1/me/feeds", Reply::json(kFeeds));
  auto model = signedInModel();
  MacSettingsView view(*model, environment());
  vuzavovid::VQEnvironment dark;
  dark.scheme = vuzavovid::VQColorScheme::dark;
  vuzavovid::VQEnvironment::set(&view, dark);
  view.setTab("calendar");
  ASSERT_TRUE(view.calendarPane());
  view.calendarPane()->load();
  ASSERT_TRUE(spinUntil([&] { return view.calendarPane()->loaded(); }));
  const QColor titleInk = AppPalette::accentStrong().resolve(Appearance::dark);
  int titles = 0;
  for (auto* label : view.calendarPane()->findChildren<MicroLabel*>()) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText), titleInk) << label->text().toStdString();
    ++titles;
  }
  EXPECT_EQ(titles, 3);  // "Subscribe", "Whose travel" and the own feed's card
  auto* page = view.calendarPane()->findChild<SettingsPage*>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->viewport()->palette().color(QPalette::Window), AppPalette::bg().resolve(Appearance::dark));
  auto* state = view.calendarPane()->findChild<MacTintedLabel*>("seenBy");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->currentColor(), SettingsColors::inkFaint().resolve(Appearance::dark));
  EXPECT_EQ(state->palette().color(QPalette::WindowText), state->currentColor());

  // The Sign Out button keeps the danger colour of the appearance in force.
  view.setTab("account");
  const auto signOutInk = [&] { return view.signOutButton()->styleSheet().toStdString(); };
  EXPECT_NE(signOutInk().find(SettingsColors::danger().resolve(Appearance::dark).name().toStdString()),
            std::string::npos)
      << signOutInk();
  vuzavovid::VQEnvironment::set(&view, vuzavovid::VQEnvironment{});
  EXPECT_NE(signOutInk().find(SettingsColors::danger().resolve(Appearance::light).name().toStdString()),
            std::string::npos)
      << signOutInk();
}

TEST_F(SettingsWindowTest, PasswordCardTransitions) {
  auto model = signedInModel();
  MacSettingsView view(*model, environment());
  view.setTab("account");
  auto* card = view.passwordSection();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->saveButton()->text(), "Set a password");
  EXPECT_EQ(card->passwordField()->placeholderText(), "Choose a password");
  // A screen reader names the read-only address by the label beside it, and the password field by its prompt.
  auto readName = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  EXPECT_EQ(readName(card->findChild<QLineEdit*>("username")), "Email");
  EXPECT_EQ(readName(card->passwordField()), "Choose a password");

  // Seven characters: nothing is sent. Eight characters with a two-scalar letter and an emoji: enabled.
  card->passwordField()->setText("1234567");
  EXPECT_FALSE(card->saveButton()->isEnabled());
  card->save();
  EXPECT_FALSE(card->busy());
  card->passwordField()->setText(QString::fromUtf8("abcdef\xCC\x81\xF0\x9F\x98\x80z"));
  EXPECT_TRUE(card->saveButton()->isEnabled());

  // "ok": false is a failure; the typed password stays for another try.
  auto answer = server.holdReply("POST", "/wendlow/api/v1/me/password", Reply::json(R"({"ok":false})"));
  card->passwordField()->setText("rejected-pass");
  QSignalSpy finished(card, &MacPasswordSection::saveFinished);
  card->save();
  EXPECT_TRUE(card->busy());
  EXPECT_EQ(card->saveButton()->text(), "Saving…");
  answer();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
  EXPECT_TRUE(card->isError());
  EXPECT_FALSE(card->saved());
  EXPECT_EQ(card->message(), std::string(MacPasswordSection::notSavedMessage));
  EXPECT_EQ(card->passwordField()->text(), "rejected-pass");

  // A server refusal shows its plain sentence.
  server.route("POST", "/wendlow/api/v1/me/password", Reply::error(422, "That password is too common."));
  card->save();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 2; }));
  EXPECT_EQ(card->message(), "That password is too common.");

  // Success: "Saved.", the field is cleared, and the card reads as for an account with a password.
  server.route("POST", "/wendlow/api/v1/me/password", Reply::json(R"({"ok":true})"));
  card->passwordField()->setText("good-password");
  card->save();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 3; }));
  EXPECT_TRUE(card->saved());
  EXPECT_FALSE(card->isError());
  EXPECT_EQ(card->message(), "Saved.");
  EXPECT_TRUE(card->passwordField()->text().isEmpty());
  EXPECT_EQ(card->saveButton()->text(), "Change password");
  EXPECT_EQ(card->passwordField()->placeholderText(), "New password");
  EXPECT_EQ(readName(card->passwordField()), "New password");
  for (const std::string& line : log) EXPECT_EQ(line.find("good-password"), std::string::npos) << line;
}

// The refresh after a first password turns the account's flag on: the card stays, with "Saved." and the
// wording of an account that has a password, whether `me` was there before the save, arrives after it
// (first launch without a snapshot, or just after sign-in: the card is rebuilt with the name), or
// arrives while the save is still on its way.
TEST_F(SettingsWindowTest, FirstPasswordStaysSavedAfterTheRefreshThatFollows) {
  enum class MeArrives { beforeTheSave, afterTheSave, duringTheSave };
  for (MeArrives when : {MeArrives::beforeTheSave, MeArrives::afterTheSave, MeArrives::duringTheSave}) {
    SCOPED_TRACE(int(when));
    auto model = signedInModel();
    Me me;
    me.email = "pat@example.com";
    me.account = "acct-1";
    me.hasPassword = false;
    if (when == MeArrives::beforeTheSave) model->setMe(me);
    MacSettingsView view(*model, environment());
    view.setTab("account");
    QPointer<MacPasswordSection> card = view.passwordSection();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->saveButton()->text(), "Set a password");
    auto answer = server.holdReply("POST", "/wendlow/api/v1/me/password", Reply::json(R"({"ok":true})"));
    QSignalSpy finished(card.data(), &MacPasswordSection::saveFinished);
    card->passwordField()->setText("good-password");
    card->save();
    me.hasPassword = true;
    me.name = "Pat Example";
    me.email = "pat.example@example.com";
    if (when == MeArrives::duringTheSave) {
      model->setMe(me);
      QCoreApplication::processEvents();  // the account tab's queued rebuild
    }
    answer();
    ASSERT_TRUE(spinUntil([&] { return card && card->saved(); }));
    if (when != MeArrives::duringTheSave) {
      model->setMe(me);
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(card);
    EXPECT_EQ(view.passwordSection(), card.data());
    EXPECT_EQ(card->message(), "Saved.");
    MacTintedLabel* shown = card->findChild<SettingsActionRow*>()->messageLabel();
    EXPECT_TRUE(shown->isVisibleTo(card));
    EXPECT_EQ(shown->text(), "Saved.");
    EXPECT_EQ(card->saveButton()->text(), "Change password");
    EXPECT_EQ(card->findChild<QLineEdit*>("username")->text(), "pat.example@example.com");
    EXPECT_TRUE(card->isVisibleTo(&view)) << "the kept card is in the rebuilt tab";
    EXPECT_TRUE(view.findChild<QWidget*>("name")) << "the tab was rebuilt with the name";
  }
}

TEST_F(SettingsWindowTest, ExportWritesPrivateFile) {
  auto model = signedInModel();
  const std::string bytes = R"({"trips":[1,2,3]})";
  auto answer = server.holdReply("GET", "/wendlow/api/v1/me/export", Reply::json(bytes));
  MacExportCard card(*model, environment());
  const std::filesystem::path folder = home.root() / "exports";
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "my-data.json";
  std::ofstream(target) << "old contents";
  chosenPath = QString::fromStdString(target.string());
  QSignalSpy finished(&card, &MacExportCard::exportFinished);

  card.startExport();
  EXPECT_TRUE(card.exportBusy());
  EXPECT_EQ(card.button()->text(), "Preparing your file…");
  EXPECT_FALSE(card.button()->isEnabled());
  answer();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(card.exportMessage(), "Saved to my-data.json.");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Cancelled: no message, enabled again.
  chosenPath.reset();
  card.startExport();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 2; }));
  EXPECT_FALSE(card.exportMessage());
  EXPECT_TRUE(card.button()->isEnabled());

  // A failed request opens no dialog.
  server.route("GET", "/wendlow/api/v1/me/export", Reply::error(500, "no"));
  const int before = dialogs;
  card.startExport();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 3; }));
  EXPECT_EQ(card.exportMessage(), std::string(MacExportCard::failedMessage));
  EXPECT_EQ(dialogs, before);

  // A folder that cannot be written: the same sentence.
  server.route("GET", "/wendlow/api/v1/me/export", Reply::json(bytes));
  chosenPath = QString::fromStdString((folder / "missing" / "x" / "y.json").string());
  std::ofstream(folder / "missing") << "a file in the way";
  card.startExport();
  ASSERT_TRUE(spinUntil([&] { return finished.count() == 4; }));
  EXPECT_EQ(card.exportMessage(), std::string(MacExportCard::failedMessage));
}

// The account tab's action buttons ("Export My Data…", the password's) keep the room round their labels that the
// window's other bordered buttons keep: 14 at the sides, 6 above and below.
TEST_F(SettingsWindowTest, ActionButtonsKeepRoomRoundTheirLabels) {
  auto model = signedInModel();
  MacSettingsView view(*model, environment());
  view.setTab("account");
  view.show();
  QCoreApplication::processEvents();
  for (const char* name : {"exportButton", "savePassword"}) {
    SCOPED_TRACE(name);
    auto* button = view.findChild<QPushButton*>(name);
    ASSERT_TRUE(button);
    const QFontMetrics fm(button->font());
    EXPECT_GE(button->width() - fm.horizontalAdvance(button->text()), 2 * 14);
    EXPECT_GE(button->height() - fm.height(), 2 * 6);
  }
}

TEST_F(SettingsWindowTest, AccountTabFollowsSession) {
  auto model = signedInModel();
  MacSettingsView view(*model, environment());
  view.setTab("account");
  EXPECT_TRUE(view.findChild<QWidget*>("signedInCard"));
  EXPECT_FALSE(view.findChild<QWidget*>("name"));
  EXPECT_TRUE(view.signOutButton()->isEnabled());
  EXPECT_TRUE(view.exportCard()->button()->isEnabled());

  view.signOutButton()->click();
  EXPECT_TRUE(view.confirmSignOut());
  view.answerSignOut(false);  // "Stay Signed In"
  EXPECT_TRUE(model->session());
  view.signOutButton()->click();
  view.answerSignOut(true);
  EXPECT_FALSE(model->session());
  EXPECT_EQ(defaults().boolean("halvorn.account.keyringHandoffDeclined"), true);
  ASSERT_TRUE(spinUntil([&] { return !view.passwordSection(); }));
  EXPECT_FALSE(view.signOutButton()->isEnabled());
  EXPECT_FALSE(view.exportCard()->button()->isEnabled());
}

}  // namespace
}  // namespace wendlow::testing
