// The self-check focus guard against the application's real activation and focus events (offscreen
// platform: showing a window makes it the focus window and the application active).

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include "VUZavoVid/WindowActivation.h"
#include "Wendlow/System/SelftestFocusGuard.h"

namespace wendlow {
namespace {

// Runs the event loop until `done` holds; false when it did not within two minutes (a limit against a hang only).
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

class FocusGuard : public ::testing::Test {
 protected:
  std::vector<std::string> reports;
  decltype(SelftestFocusGuard::reporter) savedReporter = SelftestFocusGuard::reporter;
  decltype(SelftestFocusGuard::isApplicationActive) savedActive = SelftestFocusGuard::isApplicationActive;
  void SetUp() override {
    SelftestFocusGuard::reporter = [this](const std::string& r) { reports.push_back(r); };
  }
  void TearDown() override {
    SelftestFocusGuard::disarm();
    SelftestFocusGuard::reporter = savedReporter;
    SelftestFocusGuard::isApplicationActive = savedActive;
    ::unsetenv("VQ_SELFTEST_FOCUS_GUARD");
  }
  bool reported(const std::string& part) const {
    return std::any_of(reports.begin(), reports.end(),
                       [&](const std::string& r) { return r.find(part) != std::string::npos; });
  }
};

TEST_F(FocusGuard, ArmsOnlyForADashDashRunWithTheVariableExactlyOne) {
  struct Case {
    const char* value;
    std::vector<std::string> arguments;
    bool armed;
  } cases[] = {
      {"1", {"wendlow", "--selftest-nav"}, true},    {"1", {"wendlow"}, false},
      {"1", {"wendlow", "wendlow://open"}, false},   {"01", {"wendlow", "--selftest-nav"}, false},
      {"yes", {"wendlow", "--selftest-nav"}, false}, {nullptr, {"wendlow", "--selftest-nav"}, false},
  };
  for (const auto& c : cases) {
    if (c.value)
      ::setenv("VQ_SELFTEST_FOCUS_GUARD", c.value, 1);
    else
      ::unsetenv("VQ_SELFTEST_FOCUS_GUARD");
    SelftestFocusGuard::armIfRequested(c.arguments);
    EXPECT_EQ(SelftestFocusGuard::armed, c.armed) << (c.value ? c.value : "unset") << " " << c.arguments.size();
    SelftestFocusGuard::disarm();
  }
}

// A window shown while armed makes the app active: the real event is reported, and the activation
// the app asks for through the kit is refused.
TEST_F(FocusGuard, TheApplicationsOwnActivationIsReported) {
  SelftestFocusGuard::arm("--selftest-nav");
  ASSERT_TRUE(reports.empty());
  QWidget window;
  window.resize(50, 50);
  window.show();
  EXPECT_FALSE(vuzavovid::activateWindow(&window));
  EXPECT_TRUE(reported("--selftest-nav called activate()"));
  window.activateWindow();  // the window system activating it after all
  ASSERT_TRUE(spinUntil([&] { return reported("--selftest-nav made Wendlow the active app"); }));

  // Disarmed, the same events are nobody's business and the kit activates again.
  SelftestFocusGuard::disarm();
  reports.clear();
  window.hide();
  QWidget other;
  other.resize(50, 50);
  other.show();
  EXPECT_TRUE(vuzavovid::activateWindow(&other));
  QApplication::processEvents();
  EXPECT_TRUE(reports.empty());
}

TEST_F(FocusGuard, ArmingWhileAlreadyActiveIsReportedAtOnce) {
  QWidget window;
  window.resize(50, 50);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(spinUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
  SelftestFocusGuard::arm("--window-shot x");
  EXPECT_EQ(reports, (std::vector<std::string>{"--window-shot x was already the active app when the guard armed"}));
}

TEST_F(FocusGuard, AFocusLessToolWindowTakingTheKeyboardIsReportedAnOrdinaryOneIsNot) {
  QWidget ordinary;
  ordinary.resize(50, 50);
  ordinary.show();
  ASSERT_TRUE(spinUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
  SelftestFocusGuard::isApplicationActive = [] { return false; };
  SelftestFocusGuard::arm("--selftest-menu-kit");
  QWidget titled(nullptr, Qt::Window | Qt::WindowTitleHint);
  titled.resize(50, 50);
  titled.show();
  QApplication::processEvents();
  EXPECT_FALSE(reported("focus-less")) << "an ordinary window";
  QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  panel.setAttribute(Qt::WA_ShowWithoutActivating);
  panel.resize(20, 20);
  panel.show();
  panel.windowHandle()->requestActivate();
  EXPECT_TRUE(spinUntil([&] { return reported("made a focus-less tool window the key window"); }));
}

}  // namespace
}  // namespace wendlow
