/*
 * Runs the sign-in self-check. callbackChecks feeds fixed links to the app's account and Google
 * callback handlers and records each one accepted or refused wrongly. run merges those failures
 * with the person checks, probes the keyring item and turns the outcome into a printed verdict and
 * an exit status.
 */
#include "WendlowKit/Coding/Json.h"

#include "Wendlow/SignIn/SignInSelfTest.h"

#include <QString>

#include "Wendlow/Core/AppSeams.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/HalvornPerson.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow::SignInSelfTest {

std::vector<std::string> callbackChecks() {
  std::vector<std::string> failures;
  const AppSeams& seams = AppSeams::current();
  // A missing handler counts as not taking the link.
  auto takes = [](const std::function<bool(const QString&)>& handler, const char* link) {
    return handler && handler(QString::fromUtf8(link));
  };
  // Each of these links is off by scheme, host or path, so the account handler must refuse it.
  for (const char* other : {"https://wendlow.app/auth?code=abc&state=xyz", "wendlowx://auth?code=abc", "wendlow://open",
                            "wendlow://trip/abc"})
    if (takes(seams.accountCallback, other))
      failures.push_back(std::string("the account sign-in took a link that is not its own: ") + other);
  for (const char* other : {"wendlow://auth?code=abc&state=xyz", "https://accounts.example.com/o/oauth2"})
    if (takes(seams.googleCallback, other))
      failures.push_back(std::string("the Google sign-in took a link that is not its own: ") + other);
  // A well-formed account callback with no sign-in waiting must still be taken, so that it is
  // swallowed rather than passed on.
  if (!takes(seams.accountCallback, "wendlow://auth?code=stale&state=nobody-waits"))
    failures.emplace_back("a stale sign-in callback was not swallowed");
  return failures;
}

int run(std::ostream& out, KeyringItem& item, const Checks& callbacks, const Checks& person) {
  std::vector<std::string> failures = callbacks ? callbacks() : std::vector<std::string>{};
  if (person)
    for (std::string& f : person()) failures.push_back(std::move(f));

  const char* word = nullptr;
  const KeyringItem::Status probed = item.probe();
  switch (probed) {
    case KeyringItem::Status::found:
      word = "reachable (present)";
      break;
    case KeyringItem::Status::notFound:
      word = "reachable (empty)";
      break;
    // When the keyring cannot answer, the status is 3 only if no check failed; with two failures
    // it is 1.
    case KeyringItem::Status::unavailable:
      out << "signin selftest: keyring NOT MEASURED (" << KeyringItem::word(probed)
          << "); callback failures: " << failures.size() << "\n"
          << std::flush;
      return failures.empty() ? 3 : 1;
  }
  // A found item and an empty one both count as reachable, so only check failures give 1 here.
  if (!failures.empty()) {
    out << "signin selftest FAILED (" << failures.size() << "); keyring " << word << "\n";
    for (const std::string& f : failures) out << "  - " << f << "\n";
    out << std::flush;
    return 1;
  }
  out << "signin selftest: all passed (callbacks: own scheme only, stale swallowed; keyring " << word << ")\n"
      << std::flush;
  return 0;
}

std::optional<int> runIfRequested(const Arguments& arguments, std::ostream& out) {
  if (!LaunchGates::hasSwitch(arguments, "--selftest-signin")) return std::nullopt;
  // Runs against the real shared keyring item with the built-in callback and person checks.
  return run(out, WLKeyring::sharedItem(), callbackChecks, HalvornPerson::runSelfTests);
}

}  // namespace wendlow::SignInSelfTest
