/*
 * Chooses the authenticator: a security key, or in test builds given a non-empty
 * WL_TEST_PASSKEY_KEY, the software authenticator built from that file's whole text.
 */
#include "Wendlow/App/PasskeyWiring.h"

#include "Wendlow/SignIn/SecurityKeyDialogs.h"

#ifdef WENDLOW_TEST_AUTHENTICATOR
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Wendlow/Core/DiagLog.h"
#include "support/SoftwareAuthenticator.h"
#endif

namespace wendlow {

std::shared_ptr<PasskeyAuthenticator> standardPasskeys() {
#ifdef WENDLOW_TEST_AUTHENTICATOR
  if (const char* keyFile = std::getenv("WL_TEST_PASSKEY_KEY"); keyFile && *keyFile) {
    std::ifstream in(keyFile, std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    try {
      // A key the authenticator cannot use throws; its reason is logged and the launch goes on
      // with another authenticator.
      return std::make_shared<test::SoftwareAuthenticator>(pem.str());
    } catch (const std::exception& e) {
      diag(std::string("passkey: the test key could not be read: ") + e.what());
      return standardAuthenticator();
    }
  }
#endif
  return securityKeyAuthenticator();
}

}  // namespace wendlow
