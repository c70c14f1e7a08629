#pragma once
// Process-wide state that tests touch (the rejected-token set, the shared failure records and
// defaults, test hooks) is put back to a fresh process's state before every test, so that each test
// passes alone, in any order and under --gtest_repeat. Each test runner installs it once.

#include <gtest/gtest.h>

namespace wendlow::test {

void resetProcessState();

class CleanState final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { resetProcessState(); }
};

inline void installCleanState() { ::testing::UnitTest::GetInstance()->listeners().Append(new CleanState); }

}  // namespace wendlow::test
