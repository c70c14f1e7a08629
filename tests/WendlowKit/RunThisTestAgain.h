#pragma once
// Runs the current test again in a process of its own, for what one process cannot undo (its session bus,
// the keyring session it talks to): `before` (variables, a wrapper) goes in front of this runner, which runs
// just this test. The child run must pass its one test; its output is told only when it does not.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wendlow::testing {

inline void runThisTestAgain(const std::string& before) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string command = before + " /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=" + test->test_suite_name() + "." + test->name();
  char output[] = "/tmp/wendlow-test-again.XXXXXX";
  const int fd = ::mkstemp(output);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const int status = std::system((command + " >" + output + " 2>&1").c_str());
  std::string said;
  if (FILE* f = std::fopen(output, "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) said.append(buffer, n);
    std::fclose(f);
  }
  ::unlink(output);
  EXPECT_EQ(status, 0) << command << "\n" << said;
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << "the test did not run again:\n" << said;
}

}  // namespace wendlow::testing
