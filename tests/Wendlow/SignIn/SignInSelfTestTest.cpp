/*
 * Checks SignInSelfTest::run's exit status and printed report for each keyring probe answer and
 * each mix of callback and person failures. An empty or present keyring with no failures passes
 * with 0. An unavailable keyring gives 3, or 1 once any failure is counted. Listed failures give
 * 1, and their lines are printed in the order given. In every case the item must not be read, only
 * probed.
 */
#include "WendlowKit/Coding/Json.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Wendlow/SignIn/SignInSelfTest.h"
#include "WendlowKit/Platform/KeyringItem.h"

namespace wendlow {
namespace {

TEST(SignInSelfTest, VerdictAndStatusForEveryKeyringAnswer) {
  using Status = KeyringItem::Status;
  // Each passing case adds the keyring state and the two closing parentheses to this shared
  // prefix.
  const std::string passed = "signin selftest: all passed (callbacks: own scheme only, stale swallowed; keyring ";
  struct Case {
    const char* what;
    Status keyring;
    std::vector<std::string> callbackFailures, personFailures;
    int status;
    std::string out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"empty", Status::notFound, {}, {}, 0, passed + "reachable (empty))\n"},
           {"present", Status::found, {}, {}, 0, passed + "reachable (present))\n"},
           {"unavailable",
            Status::unavailable,
            {},
            {},
            3,
            "signin selftest: keyring NOT MEASURED (unavailable); callback failures: 0\n"},
           {"unavailable with a failure",
            Status::unavailable,
            {"cb"},
            {"p"},
            1,
            "signin selftest: keyring NOT MEASURED (unavailable); callback failures: 2\n"},
           {"failures in order",
            Status::notFound,
            {"cb one", "cb two"},
            {"person"},
            1,
            "signin selftest FAILED (3); keyring reachable (empty)\n  - cb one\n  - cb two\n  - person\n"},
       }) {
    MemoryKeyringItem item;
    // The found case is made by storing any token in the memory item.
    if (c.keyring == Status::found) item.put(std::string("hvk_x"));
    item.setUnavailable(c.keyring == Status::unavailable);
    std::ostringstream out;
    int status = SignInSelfTest::run(
        out, item, [&] { return c.callbackFailures; }, [&] { return c.personFailures; });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(out.str(), c.out) << c.what;
    EXPECT_EQ(item.reads(), 0) << c.what << ": the probe never reads the secret";
  }
}

TEST(SignInSelfTest, CallbackChecksOfThisBuildPassAndTheGateWaitsForItsSwitch) {
  // The callback checks of this build report no failures.
  EXPECT_TRUE(SignInSelfTest::callbackChecks().empty());
  std::ostringstream out;
  // "--selftest-nav" is not the self-test's switch, so nothing runs and nothing is written.
  EXPECT_FALSE(SignInSelfTest::runIfRequested({"wendlow", "--selftest-nav"}, out));
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace wendlow
