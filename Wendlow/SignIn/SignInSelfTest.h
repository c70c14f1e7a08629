#pragma once
// The sign-in self-check ("--selftest-signin"): the sign-in callback checks and the same-person
// checks, then a probe of the shared keyring item that loads attributes only (the token is never
// read). Prints its verdict and gives the exit status: 0 all passed and the keyring answered,
// 1 a check failed, 3 the keyring could not answer while every check passed.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Wendlow/Core/LaunchGates.h"

namespace wendlow {

class KeyringItem;

namespace SignInSelfTest {

using Checks = std::function<std::vector<std::string>()>;

/// The checks of the sign-in callbacks that this build routes (through AppSeams).
std::vector<std::string> callbackChecks();

/// Runs the checks and the probe, prints the verdict to `out` and returns the exit status.
int run(std::ostream& out, KeyringItem& item, const Checks& callbacks, const Checks& person);

/// The launch gate: none without "--selftest-signin"; otherwise the status of `run` over the
/// shared keyring item and the built-in checks.
std::optional<int> runIfRequested(const Arguments& arguments, std::ostream& out);

}  // namespace SignInSelfTest
}  // namespace wendlow
