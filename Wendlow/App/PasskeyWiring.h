#pragma once
// The passkey authenticator the app signs in with.

#include <memory>

#include "WendlowKit/SignIn/Passkey.h"

namespace wendlow {

/// Security keys. Builds made for the test suite (WENDLOW_TEST_AUTHENTICATOR) also honour
/// WL_TEST_PASSKEY_KEY: the software authenticator of the tests, with the P-256 private key in that
/// PEM file, so that end-to-end runs of the real binary can sign in without a device. Other builds
/// do not contain it.
std::shared_ptr<PasskeyAuthenticator> standardPasskeys();

}  // namespace wendlow
