#pragma once
// What the tests of the keyring's prompts share: the steps of tests/support/keyring.sh that answer, dismiss or look
// for the desktop's prompt (named by WL_KEYRING_HELPERS), and whether the run's keyring is in a state
// (keychain_prompt_check.sh sets both up).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wendlow::test {

// Runs steps of tests/support/keyring.sh (named by WL_KEYRING_HELPERS); their output when they fail.
inline ::testing::AssertionResult keyring(const std::string& steps) {
  const std::string command = "bash -c '. \"$WL_KEYRING_HELPERS\" && " + steps + "' 2>&1";
  std::string said;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return ::testing::AssertionFailure() << "could not run " << steps;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) said.append(buffer, n);
  const int status = ::pclose(p);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << steps << " failed:\n" << said;
}

// Whether the run's keyring is in the state named, with the helpers and a display for the prompter at hand: the
// tests skip otherwise.
inline bool inState(const char* state) {
  const char* helpers = std::getenv("WL_KEYRING_HELPERS");
  const char* now = std::getenv("WL_KEYRING_STATE");
  return helpers && now && std::string(now) == state && std::getenv("DISPLAY");
}

}  // namespace wendlow::test
