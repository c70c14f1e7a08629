/*
 * Tests two decision functions through injected fakes. DroveShotGate::check takes a Probes bundle
 * of callbacks. Machine builds that bundle from plain fields, so each case flips one answer and
 * compares both the allowed flag and the exact refusal sentence. LoginRowPresentation::present
 * maps a startup-item state, a sentence, a note and a once flag to the switch, problem, text and
 * button. It calls its raw-value callback only for a trouble state not already seen once, and the
 * test passes a callback that fails the test if it is called anywhere else.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Wendlow/System/DroveShotGate.h"
#include "Wendlow/System/MacLoginRow.h"

namespace wendlow {
namespace {

// A machine where every probe answers "go": each case changes one answer.
struct Machine {
  // readFile and exists both look up this map, so adding or overwriting a key is how a case
  // creates a file, and a missing key reads as an absent file. The lock holds the run name and a
  // process id that alive lists. The TCP table holds only a header row.
  std::map<std::string, std::string> files{
      {"/h/.drove-shot/runs/r1/request.json", R"({"job":"j","manifest":{"jobs":{"j":{"offscreen":false}}}})"},
      {"/h/.drove-shot/gui.lock", "r1 4242\n"},
      {"/proc/net/tcp", "  sl  local_address rem_address   st\n"},
  };
  // The environment probe ignores the variable name and returns this for any variable the gate
  // asks about; reset() makes it read as unset.
  std::optional<std::string> run = "r1";
  bool sandboxed = false, toolThere = true;
  // Exit status of the presence tool. An empty optional stands for a run that gave no status, and
  // it is paired with the fixed message the lambda returns.
  std::optional<int> toolStatus = 0;
  std::set<long> alive{4242};
  // Seconds since the last input, read only on the sandboxed path. The default of 300 is well
  // above the 30s limit named in the refusal sentence.
  std::optional<double> idle = 300;
  // Every lambda captures this, so the Machine must outlive the returned Probes. The loop below
  // uses them within the same iteration.
  DroveShotGate::Probes probes() {
    DroveShotGate::Probes p;
    p.home = "/h";
    p.environment = [this](const char*) { return run; };
    p.readFile = [this](const std::string& f) -> std::optional<std::string> {
      auto it = files.find(f);
      return it == files.end() ? std::nullopt : std::optional(it->second);
    };
    p.exists = [this](const std::string& f) { return files.count(f) > 0; };
    p.isSandboxed = [this] { return sandboxed; };
    p.machineID = [] { return std::optional<std::string>("abc"); };
    p.captureMachines = [] { return std::optional<std::string>("# capture machine\nabc\n"); };
    p.processExists = [this](long pid) { return alive.count(pid) > 0; };
    p.isExecutable = [this](const std::string&) { return toolThere; };
    p.runPresenceTool = [this](const std::string&) { return std::pair{toolStatus, std::string("no such file")}; };
    p.idleSeconds = [this] { return idle; };
    // A fixed clock of 1000 seconds. The preflight cases below are ages against it: 880 gives 120s
    // and 879 gives 121s.
    p.now = [] { return 1000.0; };
    return p;
  }
};

// Each row starts from a fresh Machine, so no change leaks into the next row. The first row makes
// no change and shows that the default machine is allowed.
TEST(DroveShotGate, EveryRefusalHasItsSentence) {
  struct Case {
    std::function<void(Machine&)> change;
    std::string reason;  // empty: allowed
  } cases[] = {
      {[](Machine&) {}, ""},
      {[](Machine& m) { m.run.reset(); }, "not started by the Drove Shot Service (run: drove-shot <product> <job>)"},
      {[](Machine& m) { m.run = ".r1"; }, "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.run = "r..1"; }, "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      // A name of 1 MB: the check is a scan, not a matcher that recurses per character.
      {[](Machine& m) { m.run = std::string(1 << 20, 'r') + "?"; },
       "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.files["/h/.drove-shot/gui.lock"] = "r1 +4242"; }, ""},
      {[](Machine& m) { m.files["/h/.drove-shot/gui.lock"] = "r1 42x"; },
       "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.files["/h/.drove-shot/gui.lock"] = "r1 " + std::string(11, '4'); },
       "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.files["/h/.drove-shot/runs/r1/result.json"] = "{}"; },
       "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.files["/h/.drove-shot/gui.lock"] = "r1 1"; },
       "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.alive.clear(); }, "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"},
      {[](Machine& m) { m.toolThere = false; }, "hands-off-check is not installed, so presence cannot be read"},
      {[](Machine& m) { m.toolStatus.reset(); }, "hands-off-check failed (no such file)"},
      {[](Machine& m) { m.toolStatus = 1; }, "someone is at this computer (hands-off-check exit 1)"},
      {[](Machine& m) { m.files["/proc/net/tcp"] += "   0: 0100007F:170C 0100007F:D2F0 01 0:0 0\n"; },
       DroveShotGate::screenSharingSentence},
      {[](Machine& m) { m.files["/proc/net/tcp"] += "   0: 00000000:170C 00000000:0000 0A 0:0 0\n"; }, ""},
      {[](Machine& m) {
         m.toolStatus = 1;  // an offscreen job needs nobody's absence
         m.files["/h/.drove-shot/runs/r1/request.json"] = R"({"job":"j","manifest":{"jobs":{"j":{"offscreen":true}}}})";
       },
       ""},
      {[](Machine& m) {
         // This gives the same refusal as exit 1 alone. Only a JSON true marks a job offscreen, so
         // the number 1 does not waive the presence check.
         m.toolStatus = 1;
         m.files["/h/.drove-shot/runs/r1/request.json"] = R"({"job":"j","manifest":{"jobs":{"j":{"offscreen":1}}}})";
       },
       "someone is at this computer (hands-off-check exit 1)"},
      {[](Machine& m) {
         // When sandboxed, presence comes from the runner's preflight time and the idle timer. 880
         // is exactly 120s before now and is still accepted.
         m.sandboxed = true;
         m.files["/h/.drove-shot/runs/r1/request.json"] = R"({"preflight_unix": 880})";
       },
       ""},
      {[](Machine& m) {
         m.sandboxed = true;
         m.files["/h/.drove-shot/runs/r1/request.json"] = R"({"preflight_unix": 879})";
       },
       "the runner's presence check is 121s old (limit 120s), so a manual hold cannot be ruled out"},
      {[](Machine& m) {
         // A preflight 5s ahead of now still passes its age check, so the idle read decides. 12.7s
         // is shown cut to 12, which is under 30s.
         m.sandboxed = true;
         m.idle = 12.7;
         m.files["/h/.drove-shot/runs/r1/request.json"] = R"({"preflight_unix": 1005})";
       },
       "someone is at this computer (input 12s ago, under 30s; sandboxed idle read)"},
      {[](Machine& m) {
         // With a fresh preflight, the unreadable idle timer is the only reason left to refuse.
         m.sandboxed = true;
         m.idle.reset();
         m.files["/h/.drove-shot/runs/r1/request.json"] = R"({"preflight_unix": 1000})";
       },
       "the idle timer could not be read, so presence cannot be read"},
  };
  // i labels each failure with the row's index, since rows carry no names.
  int i = 0;
  for (const auto& c : cases) {
    Machine m;
    c.change(m);
    auto verdict = DroveShotGate::check(m.probes());
    EXPECT_EQ(verdict.allowed, c.reason.empty()) << i;
    EXPECT_EQ(verdict.reason, c.reason) << i;
    ++i;
  }
  // One second further ahead than the 1005 case above is refused, and the sentence shows the
  // negative age.
  EXPECT_EQ(DroveShotGate::presenceCheckRefusal(R"({"preflight_unix": 1006})", 1000),
            "the runner's presence check is -6s old (limit 120s), so a manual hold cannot be ruled out");
  // Text that is not JSON counts as a marker that carries no presence check.
  EXPECT_EQ(DroveShotGate::presenceCheckRefusal("not json", 1000),
            "the run marker carries no runner presence check, so a manual hold cannot be ruled out");
  // With both inputs absent, the answer is true.
  EXPECT_TRUE(DroveShotGate::screenSharingWatched(std::nullopt, std::nullopt));
}

TEST(LoginRowPresentation, WhatEachStateShows) {
  using S = StartupItems::State;
  // Stands in for the raw-value callback in rows that must not consult it; any call records a
  // failure.
  auto never = []() -> std::optional<int> {
    ADD_FAILURE() << "asked again";
    return std::nullopt;
  };
  struct Case {
    S state;
    std::optional<std::string> note;
    bool once;
    std::optional<int> raw;
    bool on, enabled, problem;
    std::string text, button;
  } cases[] = {
      {S::on, std::nullopt, false, {}, true, true, false, LoginRowPresentation::hint, ""},
      {S::off,
       "Wendlow will no longer open at login.",
       false,
       {},
       false,
       true,
       false,
       "Wendlow will no longer open at login.",
       ""},
      {S::needsApproval, "kept", false, {}, true, true, true, "sentence", "Open Login Items"},
      {S::dangling, std::nullopt, true, {}, false, true, true, "sentence", "Repair"},
      {S::trouble, std::nullopt, true, {}, false, true, true, "sentence", "Open Login Items"},
      {S::trouble, std::nullopt, false, 3, false, true, false, LoginRowPresentation::hint, ""},  // first launch
      {S::trouble, std::nullopt, false, 7, false, true, true, "sentence", "Open Login Items"},
      {S::unavailable, std::nullopt, false, {}, false, false, false, LoginRowPresentation::hint, ""},
  };
  for (const auto& c : cases) {
    // Only a trouble state not already reported once may ask for the raw value; every other row
    // gets never.
    bool asks = c.state == S::trouble && !c.once;
    auto raw = c.raw;
    auto p = LoginRowPresentation::present(
        c.state, "sentence", c.note, c.once,
        asks ? std::function<std::optional<int>()>([raw] { return raw; }) : std::function<std::optional<int>()>(never));
    EXPECT_EQ(p.switchOn, c.on) << StartupItems::rawValue(c.state);
    EXPECT_EQ(p.switchEnabled, c.enabled) << StartupItems::rawValue(c.state);
    EXPECT_EQ(p.problem, c.problem) << StartupItems::rawValue(c.state);
    EXPECT_EQ(p.text, c.text) << StartupItems::rawValue(c.state);
    EXPECT_EQ(p.button, c.button) << StartupItems::rawValue(c.state);
  }
}

}  // namespace
}  // namespace wendlow
