#include "AppModelFixture.h"

#include <QTest>

#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/AppSupport/SignOutMark.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

using namespace std::chrono;
using testing::AppModelTest;
using testing::Changes;
using testing::session;
using Field = AppModel::Field;

TripSummary trip(std::string id, std::string start, std::string end) {
  TripSummary t;
  t.uuid = std::move(id);
  t.name = "Trip " + t.uuid;
  t.start = std::move(start);
  t.end = std::move(end);
  return t;
}

// Writes the signed-in account's launch snapshot (with one upcoming trip) and its quick-launcher rows.
void writeAccountFiles(AppModel& model) {
  model.apply(TripsResponse{
      {trip("t-" + model.session()->account, "2026-04-01", "2026-04-02")}, {}, {}, {}, {}, {}, std::nullopt});
  model.saveSnapshot();
  AppModel::flushVezuZevurRows();
  LaunchCache::flush();
}

// The last line of the log that says who is signed in.
std::string lastSignedLine(const std::vector<std::string>& log) {
  for (auto line = log.rbegin(); line != log.rend(); ++line)
    if (line->starts_with("signed ")) return *line;
  return {};
}

TEST_F(AppModelTest, FreshModelAndTheSavedTheme) {
  struct Case {
    std::optional<std::string> stored;
    ThemeSetting theme;
  } cases[] = {{std::nullopt, ThemeSetting::system},
               {"daylight", ThemeSetting::daylight},
               {"midnight", ThemeSetting::midnight},
               {"Midnight", ThemeSetting::system},
               {"system", ThemeSetting::system}};
  for (const auto& c : cases) {
    if (c.stored)
      defaults().setString("themeSetting", *c.stored);
    else
      defaults().remove("themeSetting");
    auto model = makeModel();
    EXPECT_EQ(model->themeSetting(), c.theme) << c.stored.value_or("<none>");
    EXPECT_EQ(defaults().string("themeSetting"), c.stored) << "reading writes nothing back";
  }
  auto model = makeModel();
  EXPECT_EQ(model->activeTab(), "travel");
  EXPECT_EQ(model->openToNowUntil(), clock.now() + seconds(8));
  EXPECT_FALSE(model->session());
  EXPECT_TRUE(logged("app launch, signed in: false"));
  EXPECT_FALSE(logged("launch: no snapshot; first frame will be the skeleton")) << "signed out: no snapshot read";
}

TEST_F(AppModelTest, WritesNotifyOnlyOnRealChanges) {
  auto model = makeModel();
  Changes changes(*model);
  model->setTrips({trip("a", "2026-04-01", "2026-04-02")});
  model->setTrips({trip("a", "2026-04-01", "2026-04-02")});
  EXPECT_EQ(changes.of(Field::trips), 1);
  model->setTrips({trip("a", "2026-04-01", "2026-04-03")});
  EXPECT_EQ(changes.of(Field::trips), 2);
  model->setMe(std::nullopt);
  model->setMe(std::nullopt);
  EXPECT_EQ(changes.of(Field::me), 2) << "a field without equality notifies on every write";
  model->setActiveTab("travel");
  EXPECT_EQ(changes.of(Field::activeTab), 0);

  model->setThemeSetting(ThemeSetting::midnight);
  defaults().setString("themeSetting", "tampered");
  model->setThemeSetting(ThemeSetting::midnight);
  EXPECT_EQ(changes.of(Field::themeSetting), 1);
  EXPECT_EQ(defaults().string("themeSetting"), "midnight") << "an equal write still saves";
}

TEST_F(AppModelTest, AdoptStoresTheSessionAndResetsTheAccountKeys) {
  for (const char* key :
       {"wl.account.lastKeyringHeal", "halvorn.account.keyringHandoffDeclined", "wl.account.reauthEmail",
        "wl.account.reauthCid", "wl.account.keyringMismatch", "wl.account.keyringBackoff", "wl.account.cid"})
    defaults().setString(key, "x");
  auto model = makeModel();
  model->adopt(session("tok", "pat@example.com", "acct-1", "cid-7"), false);
  EXPECT_EQ(vault->stored, session("tok", "pat@example.com", "acct-1", "cid-7"));
  EXPECT_TRUE(model->isSignedIn());
  EXPECT_EQ(model->keyringGeneration(), 1);
  EXPECT_TRUE(model->isRefreshing()) << "adopting starts a refresh";
  EXPECT_EQ(defaults().string("wl.account.cid"), "cid-7");
  for (const char* key :
       {"wl.account.lastKeyringHeal", "halvorn.account.keyringHandoffDeclined", "wl.account.reauthEmail",
        "wl.account.reauthCid", "wl.account.keyringMismatch", "wl.account.keyringBackoff"})
    EXPECT_FALSE(defaults().contains(key)) << key;
  EXPECT_EQ(defaults().integer("usage.count.signin_completed"), 1);
  EXPECT_TRUE(logged("signed in as pat@example.com"));

  defaults().setString("wl.account.lastKeyringHeal", "kept");
  model->adopt(session("tok2"), true);
  EXPECT_EQ(defaults().string("wl.account.lastKeyringHeal"), "kept") << "the keyring path leaves its heal stamp";
  EXPECT_EQ(defaults().integer("usage.count.signin_completed"), 1) << "and counts no completed sign-in";
  EXPECT_FALSE(defaults().contains("wl.account.cid"));
  EXPECT_EQ(model->currentPersonID(), std::nullopt);
}

// A sign-in's session is stored before anything is done with it. One the keyring does not keep (the prompt
// dismissed, a new keyring not made, refused, no keyring, no answer, the person stopped waiting) signs in for this run
// only: on record on disk before any file of the account, told once, never signed out on the server, no
// sign-out record left behind; its files go at quit. A save that lands after the wait makes it kept.
TEST_F(AppModelTest, ASessionTheKeyringDoesNotKeepSignsInForThisRunOnly) {
  using Kind = Keychain::Answer::Kind;
  using NotKept = AppModel::NotKept;
  struct Case {
    const char* name;
    std::optional<Kind> answer;  // none: the keyring does not answer in time
    bool stopWaiting;            // the person stops waiting instead
    NotKept why;
    const char* line;
  };
  const std::string thisRun = "sign-in for this run only: ";
  const std::string after = "; the account's files go when the app quits";
  for (const Case& c : {
           Case{"dismissed", Kind::locked, false, NotKept::locked, "the keyring stayed locked"},
           Case{"new keyring not made", Kind::notCreated, false, NotKept::notCreated,
                "the person did not create a keyring"},
           Case{"the keyring left the bus", Kind::noAnswer, false, NotKept::noAnswer, "the keyring did not answer"},
           Case{"refused", Kind::refused, false, NotKept::refused, "the keyring refused the session"},
           Case{"no keyring", Kind::missing, false, NotKept::missing, "there is no Secret Service"},
           Case{"no answer", std::nullopt, false, NotKept::noAnswer, "the keyring did not answer within 30 ms"},
           Case{"stopped", std::nullopt, true, NotKept::stopped, "the person stopped waiting for the keyring"},
       }) {
    for (bool lateKept : {false, true}) {
      if (lateKept && c.answer) continue;  // only a save still open can land later
      SCOPED_TRACE(std::string(c.name) + (lateKept ? ", kept later" : ""));
      log.clear();
      serverSignOuts.clear();
      vault->clears = 0;
      vault->stored.reset();
      vault->saveAnswer = c.answer ? std::optional(SessionVault::Answer{*c.answer}) : std::nullopt;
      auto model = makeModelWith([&](AppServices& s) {
        s.sessionSaveWait = c.stopWaiting ? std::chrono::minutes(10) : std::chrono::milliseconds(30);
      });
      model->adopt(session("tok-unkept", "pat@example.com", "acct-1", "cid-7"), false);
      if (!c.answer) {
        EXPECT_TRUE(model->sessionSaving()) << "the sign-in waits for the keyring";
        EXPECT_FALSE(model->session());
        if (c.stopWaiting) model->stopWaitingForKeyring();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->sessionSaving(); }, 120000));
      }
      ASSERT_TRUE(model->session());
      EXPECT_EQ(model->session()->token, "tok-unkept");
      EXPECT_TRUE(model->signedInForThisRunOnly());
      EXPECT_TRUE(logged("signed in as pat@example.com")) << "it goes on as any sign-in";
      EXPECT_EQ(model->accountNotice(), AppModel::notRememberedSentence(c.why));
      // No refusal: only the refresh it started may have said something by now (it fails at once here, and on a
      // busy machine its answer can be in before this line).
      EXPECT_EQ(model->loadError().value_or("").find("keyring"), std::string::npos) << *model->loadError();
      EXPECT_TRUE(serverSignOuts.empty()) << "the server's session stands";
      EXPECT_EQ(vault->clears, 0) << "no sign-out is recorded for it";
      EXPECT_TRUE(logged(thisRun + c.line + after));
      const auto marks = SignOutMark::readAll({*LaunchCache::url()});
      ASSERT_EQ(marks.size(), 1u) << "on record before the account writes a file";
      EXPECT_TRUE(marks[0].second.thisRunOnly);

      if (lateKept) {
        vault->heldSave({});  // the keyring keeps it after all
        QCoreApplication::processEvents();
        EXPECT_FALSE(model->signedInForThisRunOnly());
        EXPECT_FALSE(model->accountNotice());
        EXPECT_TRUE(SignOutMark::readAll({*LaunchCache::url()}).empty());
        EXPECT_TRUE(logged("keyring: the session was kept after all; this sign-in is remembered"));
        model->quitting();
        EXPECT_EQ(vault->clears, 0) << "a kept session outlives the run";
        continue;
      }
      model->saveSnapshot();
      LaunchCache::flush();
      ASSERT_TRUE(std::filesystem::exists(*LaunchCache::url()));
      model->quitting();
      EXPECT_FALSE(std::filesystem::exists(*LaunchCache::url())) << "its files go when the app quits";
      EXPECT_TRUE(SignOutMark::readAll({*LaunchCache::url()}).empty()) << "and its mark with them";
      EXPECT_FALSE(defaults().contains("wl.account.cid"));
      EXPECT_EQ(vault->clears, c.answer ? 0 : 1) << "a save that may still land is signed out on record";
      EXPECT_TRUE(logged("quit: the sign-in for this run ends; the account's files go"));
      EXPECT_EQ(lastSignedLine(log), "signed out at quit: this sign-in was for this run only")
          << "the log's last word is that the account is signed in";
    }
  }
  // A keyring that keeps it: signed in for good, with no notice.
  vault->saveAnswer = SessionVault::Answer{};
  auto model = makeModel();
  model->adopt(session("tok-kept"), false);
  EXPECT_EQ(vault->stored, session("tok-kept"));
  EXPECT_TRUE(model->isSignedIn());
  EXPECT_FALSE(model->signedInForThisRunOnly());
  EXPECT_FALSE(model->accountNotice());
  EXPECT_TRUE(SignOutMark::readAll({*LaunchCache::url()}).empty());
}

// While the desktop shows a keyring prompt for the save, the sign-in waits for the person past the wait for a
// keyring that shows nothing, and the sign-in window says what it waits for; once the prompt is answered the
// keyring's answer decides, and a keyring that then says nothing is waited for as long as any (the window saying
// that the sign-in is being saved).
TEST_F(AppModelTest, ASaveBehindAKeyringPromptWaitsForThePerson) {
  using Prompt = Keychain::Prompt;
  using Kind = Keychain::Answer::Kind;
  struct Case {
    const char* name;
    Prompt prompt;
    std::optional<Kind> answer;  // none: nothing after the prompt
    bool kept;
  };
  for (const Case& c :
       {Case{"unlocked", Prompt::unlock, Kind::done, true}, Case{"new keyring", Prompt::create, Kind::done, true},
        Case{"dismissed", Prompt::unlock, Kind::locked, false},
        Case{"silent after the prompt", Prompt::unlock, std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    vault->stored.reset();
    vault->prompt = c.prompt;
    auto model = makeModelWith([](AppServices& s) { s.sessionSaveWait = std::chrono::milliseconds(30); });
    model->adopt(session("tok-prompt"), false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->keyringPrompt());
    EXPECT_EQ(model->keyringNotice(), AppModel::keyringPromptSentence(c.prompt, false));
    QTest::qWait(120);  // four times the wait for a silent keyring
    EXPECT_TRUE(model->sessionSaving()) << "no time limit while the person is asked";
    EXPECT_FALSE(model->session());
    vault->heldWatch.gone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->keyringPrompt());
    EXPECT_EQ(model->keyringNotice(), std::string(AppModel::keyringSavingSentence)) << "the save waits on";
    if (c.answer)
      vault->heldSave({*c.answer});
    else
      ASSERT_TRUE(QTest::qWaitFor([&] { return !model->sessionSaving(); }, 120000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->sessionSaving());
    ASSERT_TRUE(model->session());
    EXPECT_EQ(model->signedInForThisRunOnly(), !c.kept);
    EXPECT_EQ(model->accountNotice().has_value(), !c.kept);
    model->quitting();
  }
  vault->prompt.reset();
}

// A launch whose read waits on the desktop's unlock prompt waits for the person (not for the silent
// keyring's time), says so, and lets them stop waiting; a dismissed prompt says the keyring stayed locked.
TEST_F(AppModelTest, ALaunchBehindAnUnlockPromptWaitsForThePerson) {
  vault->stored = session("tok-stored");
  vault->holdLoads = true;
  vault->prompt = Keychain::Prompt::unlock;
  auto model = makeModelWith([](AppServices& s) {
    s.launchSessionWait = std::chrono::milliseconds(1);
    s.sessionSaveWait = std::chrono::milliseconds(30);
  });
  QCoreApplication::processEvents();
  EXPECT_TRUE(model->keyringPrompt());
  EXPECT_EQ(model->keyringNotice(), AppModel::keyringPromptSentence(Keychain::Prompt::unlock, true));
  QTest::qWait(120);
  EXPECT_TRUE(model->sessionReadPending()) << "the form waits for the person";
  model->stopWaitingForKeyring();
  EXPECT_FALSE(model->sessionReadPending());
  EXPECT_TRUE(logged("keyring: the person stopped waiting at launch; the sign-in window takes input meanwhile"));
  // A sign-in made now is stored behind the read, so it waits on the same person.
  vault->prompt.reset();
  vault->saveAnswer.reset();
  model->adopt(session("tok-new"), false);
  EXPECT_TRUE(model->keyringPrompt());
  EXPECT_EQ(model->keyringNotice(), AppModel::keyringPromptSentence(Keychain::Prompt::unlock, false));
  QTest::qWait(120);
  EXPECT_TRUE(model->sessionSaving()) << "no time limit while the person is asked";
  vault->heldWatch.gone();
  vault->heldLoad({std::nullopt, false});  // dismissed
  EXPECT_FALSE(model->keyringPrompt());
  vault->heldSave({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(model->session());
  EXPECT_FALSE(model->signedInForThisRunOnly());
  model->signOut();
  vault->saveAnswer = SessionVault::Answer{};

  // Dismissed with nobody signing in meanwhile: the window says the keyring stayed locked.
  vault->holdLoads = true;
  vault->prompt = Keychain::Prompt::unlock;
  auto again = makeModelWith([](AppServices& s) {
    s.launchSessionWait = std::chrono::milliseconds(1);
    s.sessionSaveWait = std::chrono::milliseconds(30);
  });
  QCoreApplication::processEvents();
  vault->heldWatch.gone();
  vault->heldLoad({std::nullopt, false});
  EXPECT_FALSE(again->keyringPrompt());
  EXPECT_FALSE(again->sessionReadPending());
  EXPECT_EQ(again->keyringNotice(), std::string(AppModel::keyringLockedAtLaunchSentence));
  EXPECT_FALSE(again->session());

  // The keyring gone while its prompt showed (its daemon ended): the window says it did not answer.
  vault->holdLoads = true;
  auto gone = makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
  QCoreApplication::processEvents();
  vault->heldWatch.gone();
  vault->heldLoad({std::nullopt, false, false, true});
  EXPECT_FALSE(gone->sessionReadPending());
  EXPECT_EQ(gone->keyringNotice(), std::string(AppModel::keyringNoAnswerAtLaunchSentence));
  EXPECT_FALSE(gone->session());
  vault->prompt.reset();
}

// An unlock prompt that goes within the launch's wait (dismissed at once, or one that could not show) is told as one
// that goes later: the window says that the keyring stayed locked, or did not answer; nothing is taken for signed
// out. A read that showed no prompt, or one unlocked in time, says nothing of it.
TEST_F(AppModelTest, ALaunchWhosePromptWentWithinItsWaitSaysWhatItEndedIn) {
  using Loaded = SessionVault::Loaded;
  struct Case {
    const char* name;
    std::optional<Keychain::Prompt> prompt;
    Loaded answer;
    std::optional<std::string_view> notice;
    std::optional<std::string> logLine;
  };
  const Case cases[] = {
      {"dismissed", Keychain::Prompt::unlock, Loaded{std::nullopt, false}, AppModel::keyringLockedAtLaunchSentence,
       "keyring: stayed locked at launch (its unlock prompt was dismissed); nothing is taken for signed out, and a "
       "sign-in asks for the unlock again"},
      {"the keyring gone with its prompt", Keychain::Prompt::unlock, Loaded{std::nullopt, false, false, true},
       AppModel::keyringNoAnswerAtLaunchSentence,
       "keyring: did not answer at launch once its unlock prompt showed; nothing is taken for signed out"},
      {"unlocked", Keychain::Prompt::unlock, Loaded{session("tok-stored"), true}, std::nullopt, std::nullopt},
      {"no prompt", std::nullopt, Loaded{std::nullopt, false}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    vault->prompt = c.prompt;
    vault->answers = c.answer.answered;
    vault->answerAfterPrompt = c.answer;
    auto model = makeModel();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // the prompt's end, told afterwards
    EXPECT_FALSE(model->sessionReadPending());
    EXPECT_FALSE(model->keyringPrompt());
    EXPECT_EQ(model->keyringNotice(), c.notice ? std::optional<std::string>(*c.notice) : std::nullopt);
    if (c.logLine) {
      EXPECT_TRUE(logged(*c.logLine));
    }
    EXPECT_EQ(model->session().has_value(), c.answer.session.has_value());
  }
  vault->prompt.reset();
  vault->answers = true;
  vault->answerAfterPrompt.reset();
}

// A launch after a process that ended with a sign-in for one run still on: its files go, unless the keyring
// kept that session after all. A keyring that cannot answer (locked) may hold it: the files wait for a launch
// that hears from it. With no Secret Service at all nothing is kept anywhere: they go, as soon as that is known.
TEST_F(AppModelTest, ALaunchAfterACrashRemovesTheFilesOfASignInForOneRun) {
  enum class Next { answers, keptAfterAll, locked, noKeyring, noKeyringLate };
  struct Case {
    const char* name;
    Next next;
    bool filesStay;
  };
  for (const Case& c : {Case{"not kept", Next::answers, false}, Case{"kept after all", Next::keptAfterAll, true},
                        Case{"locked at the next launch", Next::locked, true},
                        Case{"no Secret Service at the next launch", Next::noKeyring, false},
                        Case{"no Secret Service, told late", Next::noKeyringLate, false}}) {
    SCOPED_TRACE(c.name);
    log.clear();
    vault->stored.reset();
    vault->answers = true;
    vault->missing = false;
    vault->saveAnswer = SessionVault::Answer{Keychain::Answer::Kind::locked};
    {
      auto model = makeModel();
      model->adopt(session("tok-run", "pat@example.com", "acct-9"), false);
      ASSERT_TRUE(model->signedInForThisRunOnly());
      model->saveSnapshot();
      LaunchCache::flush();
      ASSERT_TRUE(std::filesystem::exists(*LaunchCache::url()));
      // The process ends here, without quitting.
    }
    if (c.next == Next::keptAfterAll) vault->stored = session("tok-run", "pat@example.com", "acct-9");
    vault->answers = c.next == Next::answers || c.next == Next::keptAfterAll;
    vault->missing = c.next == Next::noKeyring || c.next == Next::noKeyringLate;
    vault->holdLoads = c.next == Next::noKeyringLate;
    vault->saveAnswer = SessionVault::Answer{};
    auto model = makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
    if (c.next == Next::noKeyringLate) {
      EXPECT_TRUE(std::filesystem::exists(*LaunchCache::url())) << "nothing is known before the read answers";
      vault->holdLoads = false;
      vault->heldLoad({std::nullopt, false, true});
      QCoreApplication::processEvents();
      EXPECT_FALSE(model->keyringNotice()) << "the keyring is not taken for one that does not answer";
    }
    EXPECT_EQ(model->session().has_value(), c.next == Next::keptAfterAll);
    EXPECT_EQ(std::filesystem::exists(*LaunchCache::url()), c.filesStay);
    EXPECT_EQ(SignOutMark::readAll({*LaunchCache::url()}).empty(), c.next != Next::locked)
        << "the mark stays as long as the files wait";
    if (c.next == Next::keptAfterAll) {
      EXPECT_TRUE(logged("launch: a sign-in for one run only was kept by the keyring after all; its files stay"));
      model->signOut();
    }
  }
  vault->answers = true;
  vault->missing = false;
  // What a locked keyring left waiting goes at the next launch that hears from it.
  auto model = makeModel();
  EXPECT_FALSE(std::filesystem::exists(*LaunchCache::url()));
  EXPECT_TRUE(SignOutMark::readAll({*LaunchCache::url()}).empty());
}

// What a sign-in for one run left is finished only with what that run wrote, and never with the files of an
// account the keyring keeps:
// - a launch that cannot hear from the keyring keeps the mark, and a sign-in the keyring keeps in that run finishes
//   it before its own first file, so a later launch never takes that account's files for the earlier run's;
// - a launch signed in as another account removes what that run wrote and keeps the files as they were when it
//   began (the signed-in account's), and says so.
TEST_F(AppModelTest, AMarkOfASignInForOneRunRemovesOnlyWhatThatRunWrote) {
  const auto snapshot = *LaunchCache::url();
  const auto rows = *VezuZevurRows::url();
  auto both = [&] { return std::filesystem::exists(snapshot) && std::filesystem::exists(rows); };
  auto snapshotAccount = [&] {
    auto stored = LaunchSnapshot::decodeWithoutDetails(AtomicFile::readFile(snapshot).bytes);
    return stored ? stored->account : std::string();
  };
  auto makeLaunch = [&](bool keyringAnswers) {
    vault->answers = keyringAnswers;
    return makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
  };
  using Kind = Keychain::Answer::Kind;

  // Run 1: a sign-in for one run writes its files, and the process ends.
  vault->saveAnswer = SessionVault::Answer{Kind::locked};
  {
    auto model = makeLaunch(true);
    model->adopt(session("tok-x", "x@example.com", "acct-x"), false);
    ASSERT_TRUE(model->signedInForThisRunOnly());
    writeAccountFiles(*model);
  }
  // Run 2: the keyring does not answer at launch, so the mark waits; then another account signs in, kept.
  vault->saveAnswer = SessionVault::Answer{};
  {
    auto model = makeLaunch(false);
    EXPECT_FALSE(SignOutMark::readAll({snapshot, rows}).empty()) << "the launch cannot tell: the mark waits";
    EXPECT_TRUE(both());
    model->adopt(session("tok-y", "y@example.com", "acct-y"), false);
    ASSERT_TRUE(model->isSignedIn());
    EXPECT_FALSE(model->signedInForThisRunOnly());
    EXPECT_TRUE(SignOutMark::readAll({snapshot, rows}).empty()) << "finished by the kept sign-in";
    EXPECT_FALSE(std::filesystem::exists(snapshot)) << "the earlier run's files went before the new ones";
    EXPECT_TRUE(logged("sign-in: the files of an earlier sign-in for one run only were removed: " + snapshot.string() +
                       ", " + rows.string()));
    writeAccountFiles(*model);
  }
  // Run 3: the kept account's files stay.
  {
    auto model = makeLaunch(true);
    ASSERT_TRUE(model->isSignedIn());
    EXPECT_TRUE(both());
    EXPECT_EQ(model->trips().size(), 1u) << "the snapshot of the kept account was removed";
    model->quitting();
  }

  // A later run signs in for one run only while the keyring does not answer, as another account; the keyring still
  // keeps "y". That run ends with or without writing files of its own.
  for (bool wrote : {false, true}) {
    SCOPED_TRACE(wrote ? "the run wrote its files" : "the run wrote nothing");
    log.clear();
    vault->saveAnswer = SessionVault::Answer{Kind::locked};
    {
      auto model = makeLaunch(false);
      model->adopt(session("tok-z", "z@example.com", "acct-z"), false);
      ASSERT_TRUE(model->signedInForThisRunOnly());
      EXPECT_EQ(model->accountNotice(), AppModel::notRememberedSentence(AppModel::NotKept::locked))
          << "the files on disk are another account's";
      if (wrote) writeAccountFiles(*model);
    }
    vault->saveAnswer = SessionVault::Answer{};
    auto model = makeLaunch(true);
    ASSERT_EQ(model->session()->account, "acct-y");
    EXPECT_TRUE(SignOutMark::readAll({snapshot, rows}).empty());
    for (const auto& line : log) EXPECT_EQ(line.find("sign-out's files were removed"), std::string::npos) << line;
    if (wrote) {
      EXPECT_FALSE(std::filesystem::exists(snapshot)) << "what that run wrote goes";
      EXPECT_TRUE(logged("launch: the files of an earlier sign-in for one run only were removed: " + snapshot.string() +
                         ", " + rows.string()));
      writeAccountFiles(*model);
    } else {
      EXPECT_TRUE(both()) << "the signed-in account's files were taken for that run's";
      EXPECT_EQ(snapshotAccount(), "acct-y");
      EXPECT_TRUE(
          logged("launch: an earlier sign-in for one run only left nothing to remove; kept as the signed-in "
                 "account's: " +
                 snapshot.string() + ", " + rows.string()));
    }
    model->quitting();
  }
}

// A sign-in for one run of the account whose files were on disk, while the keyring may still hold that account's
// earlier session (its read did not answer): the quit leaves the files and the person id, and says so. The launch
// that hears from the keyring keeps them when that session signs in (no skeleton), and removes them when the
// keyring holds none. The main window never said the person would be asked to sign in again.
TEST_F(AppModelTest, AQuitLeavesTheFilesOfAnEarlierSessionOfTheSameAccount) {
  const auto snapshot = *LaunchCache::url();
  using Kind = Keychain::Answer::Kind;
  for (bool keyringHoldsIt : {true, false}) {
    SCOPED_TRACE(keyringHoldsIt ? "the keyring holds the earlier session" : "the keyring holds none");
    log.clear();
    vault->answers = true;
    vault->saveAnswer = SessionVault::Answer{};
    const AuthSession earlier = session("tok-earlier", "pat@example.com", "acct-1", "cid-7");
    {
      auto model = makeModel();
      model->adopt(earlier, false);
      ASSERT_FALSE(model->signedInForThisRunOnly());
      writeAccountFiles(*model);
    }
    if (!keyringHoldsIt) vault->stored.reset();  // removed meanwhile, elsewhere
    vault->answers = false;                      // locked: its unlock prompt dismissed
    vault->saveAnswer = SessionVault::Answer{Kind::locked};
    {
      auto model = makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
      ASSERT_FALSE(model->session());
      model->adopt(session("tok-again", "pat@example.com", "acct-1", "cid-7"), false);
      ASSERT_TRUE(model->signedInForThisRunOnly());
      EXPECT_EQ(model->accountNotice(), AppModel::notRememberedSentence(AppModel::NotKept::locked, true));
      EXPECT_EQ(model->accountNotice()->find("asked to sign in again"), std::string::npos);
      writeAccountFiles(*model);
      model->quitting();
      EXPECT_TRUE(std::filesystem::exists(snapshot)) << "the quit removed the files of the earlier session";
      EXPECT_EQ(defaults().string("wl.account.cid"), "cid-7");
      EXPECT_FALSE(SignOutMark::readAll({snapshot}).empty()) << "left to the launch that hears from the keyring";
      EXPECT_TRUE(logged(
          "quit: the sign-in for this run ends; the account's files stay for the earlier sign-in the keyring may "
          "hold, until a launch hears from the keyring"));
      EXPECT_EQ(lastSignedLine(log), "signed out at quit: this sign-in was for this run only");
    }
    vault->answers = true;
    vault->saveAnswer = SessionVault::Answer{};
    auto model = makeModel();
    EXPECT_TRUE(SignOutMark::readAll({snapshot}).empty());
    if (keyringHoldsIt) {
      ASSERT_TRUE(model->session());
      EXPECT_EQ(model->session()->token, "tok-earlier");
      EXPECT_EQ(model->trips().size(), 1u) << "signed in on a skeleton";
      EXPECT_EQ(model->currentPersonID(), "cid-7");
      EXPECT_TRUE(logged("launch: the account of an earlier sign-in for one run only is signed in; its files stay"));
      model->signOut();
    } else {
      EXPECT_FALSE(model->session());
      EXPECT_FALSE(std::filesystem::exists(snapshot));
      EXPECT_FALSE(defaults().contains("wl.account.cid"));
    }
  }
}

// A launch whose keyring does not answer (an unlock nobody answers, a stopped daemon) shows the sign-in
// window waiting, then lets it take input after the wait for a save; a sign-in made then stands when the
// launch's read answers at last.
TEST_F(AppModelTest, ALaunchReadThatNeverAnswersLetsTheSignInWindowGoOn) {
  vault->stored = session("tok-stored");
  vault->holdLoads = true;
  auto model = makeModelWith([](AppServices& s) {
    s.launchSessionWait = std::chrono::milliseconds(1);
    s.sessionSaveWait = std::chrono::milliseconds(30);
  });
  EXPECT_TRUE(logged("app launch, signed in: not known yet (the keyring has not answered)"));
  EXPECT_TRUE(model->sessionReadPending());
  model->adopt(session("tok-early"), false);
  EXPECT_FALSE(model->session()) << "no sign-in while the window waits";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !model->sessionReadPending(); }, 120000));
  EXPECT_EQ(model->keyringNotice(), std::string(AppModel::keyringSilentSentence)) << "the notice stays";
  model->adopt(session("tok-new"), false);
  ASSERT_TRUE(model->session());
  EXPECT_FALSE(model->keyringNotice());
  vault->heldLoad({session("tok-stored"), true});
  EXPECT_EQ(model->session()->token, "tok-new") << "the sign-in made meanwhile stands";
  EXPECT_TRUE(logged("keyring: answered after a sign-in began; that sign-in stands"));
}

TEST_F(AppModelTest, SignOutLeavesNothingOfTheAccountBehind) {
  vault->stored = session("tok");
  auto model = makeModel();
  model->apply(TripsResponse{{trip("a", "2026-04-01", "2026-04-02")},
                             {},
                             {OthersGroup{"kim", "Kim", {}}},
                             {},
                             {},
                             {TripHint{}},
                             std::nullopt});
  model->setTodoBadge(3);
  model->setActiveTab("dreams");
  model->saveSnapshot();
  LaunchCache::flush();
  auto rows = *VezuZevurRows::url();
  ASSERT_TRUE(AtomicFile::write(rows, "row\n"));

  model->signOutAndDeclineKeyring();
  LaunchCache::flush();
  EXPECT_FALSE(model->session());
  EXPECT_EQ(vault->clears, 1);
  ASSERT_EQ(serverSignOuts.size(), 1u);
  EXPECT_EQ(serverSignOuts[0].token, "tok") << "the server hears about the session being ended";
  EXPECT_TRUE(model->trips().empty());
  EXPECT_TRUE(model->others().empty());
  EXPECT_TRUE(model->hints().empty());
  EXPECT_EQ(model->todoBadge(), 0);
  EXPECT_FALSE(model->lastTripsResponse());
  EXPECT_FALSE(model->tripsLoaded());
  EXPECT_EQ(model->activeTab(), "dreams");
  EXPECT_EQ(model->keyringGeneration(), 1);
  EXPECT_EQ(defaults().boolean("halvorn.account.keyringHandoffDeclined"), true);
  EXPECT_FALSE(std::filesystem::exists(*LaunchCache::url()));
  EXPECT_FALSE(std::filesystem::exists(rows));
  EXPECT_TRUE(logged("signed out"));
}

TEST_F(AppModelTest, UnauthorizedEndsOnlyTheCurrentSession) {
  struct Case {
    const char* why;
    AuthSession current;
    bool rejectedCurrent;
    bool ends;
    const char* reauthEmail;
  } cases[] = {
      {"stale 401", session("tok"), false, false, nullptr},
      {"current token rejected", session("tok"), true, true, "pat@example.com"},
      {"mock session", session("mock"), false, true, "pat@example.com"},
      {"e-mail without @", session("tok", "pat"), true, true, "unknown"},
  };
  for (const auto& c : cases) {
    vault->stored = c.current;
    rejected->tokens.clear();
    if (c.rejectedCurrent) rejected->tokens.insert(c.current.token);
    defaults().setString("wl.account.cid", "cid-1");
    log.clear();
    auto model = makeModel();
    QSignalSpy keyring(model.get(), &AppModel::keyringSignInRequested);
    model->handleUnauthorized();
    EXPECT_EQ(!model->session(), c.ends) << c.why;
    EXPECT_EQ(keyring.count(), c.ends ? 1 : 0) << c.why;
    if (c.ends) {
      EXPECT_EQ(defaults().string("wl.account.reauthEmail"), c.reauthEmail) << c.why;
      EXPECT_EQ(defaults().string("wl.account.reauthCid"), "cid-1") << c.why;
    } else {
      EXPECT_TRUE(logged("401 from an earlier session; the current one stays")) << c.why;
    }
    model->handleUnauthorized();  // a second 401 of the same burst finds no session, or stays
    EXPECT_EQ(keyring.count(), c.ends ? 1 : 0) << c.why;
  }
}

TEST_F(AppModelTest, TripsAnswerRollsEndedTripsIntoThePast) {
  auto model = makeModel();
  Trip cached;
  cached.uuid = "a";
  model->setTripDetails({{"a", cached}});
  TripsResponse answer;
  answer.trips = {trip("ended", "2026-03-01", "2026-03-04"), trip("now", "2026-03-04", "2026-03-05"),
                  trip("later", "2026-05-01", "2026-05-02"), trip("undated", "", "")};
  answer.past = {trip("old", "2025-01-01", "2025-01-02"), trip("older", "2024-01-01", "2024-01-02")};
  answer.hints = {TripHint{}};
  model->apply(answer);
  std::vector<std::string> upcoming, past;
  for (const auto& t : model->trips()) upcoming.push_back(t.uuid);
  for (const auto& t : model->pastTrips()) past.push_back(t.uuid);
  EXPECT_EQ(upcoming, (std::vector<std::string>{"now", "later", "undated"}));
  EXPECT_EQ(past, (std::vector<std::string>{"ended", "old", "older"}));
  EXPECT_TRUE(model->pastTrips()[0].isPast);
  EXPECT_EQ(model->hints().size(), 1u);
  EXPECT_EQ(model->staleTripDetails(), (AppModel::IdSet{"a"}));
  EXPECT_TRUE(model->tripsLoaded());
  ASSERT_TRUE(model->lastTripsResponse());
  EXPECT_EQ(model->lastTripsResponse()->trips.size(), 4u) << "kept exactly as received";
}

TEST_F(AppModelTest, DetailFreshness) {
  auto model = makeModel();
  model->setTripDetailSavedAt({{"fresh", clock.now() - seconds(600)},
                               {"old", clock.now() - seconds(601)},
                               {"marked", clock.now() - seconds(30)},
                               {"future", clock.now() + seconds(3600)}});
  model->setStaleTripDetails({"marked"});
  EXPECT_FALSE(model->tripDetailNeedsRefresh("fresh"));
  EXPECT_TRUE(model->tripDetailNeedsRefresh("future")) << "saved after now: the clock was set back";
  EXPECT_TRUE(model->tripDetailNeedsRefresh("old"));
  EXPECT_TRUE(model->tripDetailNeedsRefresh("marked"));
  EXPECT_TRUE(model->tripDetailNeedsRefresh("never"));
}

TEST_F(AppModelTest, LaunchAppliesOnlyTheOwnAccountsSnapshot) {
  LaunchSnapshot s;
  s.account = "acct-1";
  s.savedAt = clock.now() + seconds(10);
  s.trips = TripsResponse{};
  s.trips->trips = {trip("ended", "2026-03-01", "2026-03-04"), trip("b", "2026-04-01", "2026-04-02")};
  s.todoBadge = 5;
  Trip detail;
  detail.uuid = "b";
  s.details = std::map<std::string, Trip>{{"b", detail}};
  s.detailsSavedAt = std::map<std::string, Instant>{{"b", clock.now() - seconds(100)}};
  LaunchSnapshot::save(s);
  LaunchCache::flush();

  vault->stored = session("tok", "pat@example.com", "acct-2");
  makeModel();
  EXPECT_TRUE(logged("launch: no snapshot; first frame will be the skeleton"));

  vault->stored = session("tok");
  auto model = makeModel();
  EXPECT_TRUE(logged("launch: snapshot hydrated, 2 upcoming, 1 trip details, -10s old"));
  ASSERT_EQ(model->trips().size(), 1u);
  EXPECT_EQ(model->pastTrips().size(), 1u);
  EXPECT_EQ(model->todoBadge(), 5);
  EXPECT_TRUE(model->staleTripDetails().empty());
  EXPECT_TRUE(model->tripDetails().empty()) << "the cached details come after the first frame";

  QSignalSpy restored(model.get(), &AppModel::cachedDetailsRestored);
  model->restoreCachedDetails();
  ASSERT_TRUE(testing::spinUntil([&] { return restored.count() == 1; }));
  EXPECT_TRUE(logged("launch: 1 cached trip details restored"));
  EXPECT_FALSE(model->tripDetailNeedsRefresh("b")) << "a detail 100 s old needs no refetch at launch";
}

TEST_F(AppModelTest, CachedDetailsNeverReplaceNewerOnesOrReachAnotherAccount) {
  LaunchSnapshot s;
  s.account = "acct-1";
  s.savedAt = clock.now();
  s.trips = TripsResponse{};
  s.trips->trips = {trip("a", "2026-04-01", "2026-04-02"), trip("b", "2026-04-01", "2026-04-02")};
  Trip a, b;
  a.uuid = "a";
  a.name = "cached";
  b.uuid = "b";
  s.details = std::map<std::string, Trip>{{"a", a}, {"b", b}};
  s.detailsSavedAt = std::map<std::string, Instant>{{"a", clock.now()}, {"b", clock.now()}};
  LaunchSnapshot::save(s);
  LaunchCache::flush();

  vault->stored = session("tok");
  auto model = makeModel();
  Trip fresh = a;
  fresh.name = "fetched";
  model->setTripDetails({{"a", fresh}});
  QSignalSpy restored(model.get(), &AppModel::cachedDetailsRestored);
  model->restoreCachedDetails();
  model->restoreCachedDetails();  // once only
  ASSERT_TRUE(testing::spinUntil([&] { return restored.count() == 1; }));
  EXPECT_EQ(model->tripDetails().at("a").name, "fetched");
  EXPECT_EQ(model->tripDetails().count("b"), 1u);

  auto other = makeModel();
  other->signOut();
  other->adopt(session("tok2", "kim@example.com", "acct-2"), false);
  QSignalSpy none(other.get(), &AppModel::cachedDetailsRestored);
  other->restoreCachedDetails();
  QCoreApplication::processEvents();
  EXPECT_EQ(none.count(), 0);
  EXPECT_TRUE(other->tripDetails().empty()) << "the first account's details never reach the second";
  testing::spinUntil([&] { return !other->isRefreshing(); });
}

}  // namespace
}  // namespace wendlow
