#pragma once

// A model under test: scratch folders, an in-memory session vault, a fixed clock and a log catcher.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <set>

#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"

namespace wendlow::testing {

class MemoryVault final : public SessionVault {
 public:
  std::optional<AuthSession> stored;
  int saves = 0, clears = 0;
  bool answers = true;   // false: a keyring that cannot answer (locked), whose load gives none
  bool missing = false;  // with `answers` false: no Secret Service at all
  std::optional<AuthSession> load() override { return answers ? stored : std::nullopt; }
  bool answered() const override { return answers; }
  bool noKeyring() const override { return !answers && missing; }
  /// How saves answer; none: they never do (a keyring that hangs, or one behind a prompt) until the test
  /// answers `heldSave`.
  std::optional<Answer> saveAnswer = Answer{};
  std::function<void(Answer)> heldSave;
  /// A prompt the next reads and saves wait on (told to the caller's watch); the test answers it through
  /// `heldWatch.gone` and then the held call.
  std::optional<Keychain::Prompt> prompt;
  Keychain::PromptWatch heldWatch;
  /// Reads that wait until the test answers `heldLoad` (a keyring that hangs at launch).
  bool holdLoads = false;
  std::function<void(Loaded)> heldLoad;
  /// With `prompt`, reads that are not held tell the watch of it, then of its end, and answer this at once: a
  /// prompt the person answered or dismissed (or one that could not show) within the launch's wait.
  std::optional<Loaded> answerAfterPrompt;
  void loadThen(std::function<void(Loaded)> done, Keychain::PromptWatch watch = {}) override {
    if (!holdLoads && prompt && answerAfterPrompt) {
      if (watch.shown) watch.shown(*prompt);
      if (watch.gone) watch.gone();
      done(*answerAfterPrompt);
      return;
    }
    if (holdLoads) {
      heldWatch = watch;
      if (prompt && watch.shown) watch.shown(*prompt);
      heldLoad = std::move(done);
      return;
    }
    SessionVault::loadThen(std::move(done));
  }
  void save(const AuthSession& s, std::function<void(Answer)> done, Keychain::PromptWatch watch = {}) override {
    ++saves;
    if (prompt) {
      heldWatch = watch;
      if (watch.shown) watch.shown(*prompt);
    }
    if (!saveAnswer || prompt) {
      heldSave = [this, s, done = std::move(done)](Answer answer) {
        if (answer) stored = s;
        done(answer);
      };
      return;
    }
    if (*saveAnswer) stored = s;
    done(*saveAnswer);
  }
  void clear() override {
    stored.reset();
    ++clears;
  }
};

class RejectedSet final : public RejectedTokens {
 public:
  std::set<std::string> tokens;
  bool isRejected(const std::string& t) const override { return tokens.count(t) > 0; }
};

inline AuthSession session(std::string token, std::string email = "pat@example.com", std::string account = "acct-1",
                           std::optional<std::string> cid = std::nullopt) {
  return AuthSession{std::move(token), std::move(email), std::move(account), std::move(cid)};
}

class AppModelTest : public ::testing::Test {
 protected:
  ScratchFolders home;
  std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
  std::shared_ptr<RejectedSet> rejected = std::make_shared<RejectedSet>();
  FixedClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{12}};
  std::vector<std::string> log;
  std::vector<AuthSession> serverSignOuts;
  std::optional<Url> apiBase;
  std::shared_ptr<RejectedTokens> rejectedTokens;  // none: `rejected`
  std::vector<std::string> confirmations;
  bool confirmAnswer = true;
  bool holdConfirmations = false;  // the questions stay open until the test answers them
  std::vector<std::function<void(bool)>> heldConfirmations;
  std::optional<std::string> awaitedEmail;

  void SetUp() override {
    DiagLog::observeForTesting([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override { DiagLog::observeForTesting({}); }

  DefaultsStore& defaults() { return DefaultsStore::standard(); }

  std::unique_ptr<AppModel> makeModel() {
    return makeModelWith([](AppServices&) {});
  }

  /// A model whose services the test adjusts before it is built.
  std::unique_ptr<AppModel> makeModelWith(const std::function<void(AppServices&)>& adjust) {
    AppServices services;
    services.sessions = vault;
    services.rejected = rejectedTokens ? rejectedTokens : rejected;
    services.defaults = &defaults();
    services.clock = &clock;
    services.serverSignOut = [this](const AuthSession& s) { serverSignOuts.push_back(s); };
    // Nothing listens on the discard port: requests fail at once and never leave the machine.
    services.apiBase = apiBase ? *apiBase : *Url::parse("http://127.0.0.1:9/wendlow/api/v1");
    services.confirmMagicLink = [this](const std::string& email, std::function<void(bool)> answer) {
      confirmations.push_back(email);
      if (holdConfirmations)
        heldConfirmations.push_back(std::move(answer));
      else
        answer(confirmAnswer);
    };
    services.signInAwaitingEmail = [this] { return awaitedEmail; };
    adjust(services);
    return std::make_unique<AppModel>(std::move(services));
  }

  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// Makes a file impossible to remove while it stays the very same file: the immutable flag for root
// (whom folder permissions do not stop), a folder that cannot be written for anyone else. Undone when
// it goes.
class Unremovable {
 public:
  explicit Unremovable(std::filesystem::path file) : file_(std::move(file)) {
    if (::geteuid() == 0) {
      held_ = setImmutable(true);
    } else {
      std::filesystem::permissions(file_.parent_path(),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      held_ = true;
    }
  }
  ~Unremovable() { release(); }
  bool held() const { return held_; }
  void release() {
    if (!held_) return;
    held_ = false;
    if (::geteuid() == 0)
      setImmutable(false);
    else
      std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all);
  }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }
  std::filesystem::path file_;
  bool held_ = false;
};

/// Runs the event loop until `done` holds; false when it did not within `limit`. What the step that made it hold
/// posted (a view following the model once a change is told whole) is delivered before it returns, as a pass of
/// the loop that is not cut short by a busy machine does.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::sendPostedEvents();
  return true;
}

/// Counts the change signals of each field.
class Changes {
 public:
  explicit Changes(AppModel& model) {
    QObject::connect(&model, &AppModel::changed, &model, [this](AppModel::Field f) { ++counts[f]; });
  }
  int of(AppModel::Field f) const {
    auto it = counts.find(f);
    return it == counts.end() ? 0 : it->second;
  }
  std::map<AppModel::Field, int> counts;
};

}  // namespace wendlow::testing
