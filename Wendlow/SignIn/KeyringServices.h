#pragma once
// The app's keyring sign-in and speech account services over the shared keyring item, and the
// race of a keyring hand-off against its deadline on the GUI thread.

#include "WendlowKit/Coding/Json.h"  // before Qt, whose keyword macros clash with names in the kit

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

#include "Wendlow/Core/AppServices.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow {

/// The keyring sign-in over a keyring item, defaults, clock and service origins.
class WLKeyringSignIn final : public KeyringSignIn {
 public:
  explicit WLKeyringSignIn(WLKeyring::Env env) : env_(std::move(env)) {}
  std::variant<Result, Attempt> prepare(std::optional<std::string> rememberedEmail,
                                        std::optional<std::string> rememberedCid) override;
  Result handOff(const Attempt& attempt, std::stop_token stop) override;
  void remember(const Result& result) override;
  const WLKeyring::Env& env() const { return env_; }

 private:
  WLKeyring::Env env_;
};

/// The environment of this build: the shared item, the standard defaults, the system clock, the
/// compiled-in service origins (or their loopback test overrides) and the diagnostic log.
WLKeyring::Env standardKeyringEnv();
std::shared_ptr<KeyringSignIn> makeKeyringSignIn();
std::shared_ptr<SpeechAccount> makeSpeechAccount();

/// Runs the hand-off on the network pool and waits for it at most `deadline` on the GUI thread.
/// When the time runs out first, the hand-off is stopped, "keyring: gave up after N seconds" is
/// logged and the result is `failed` for the attempt; whatever the hand-off produces later is dropped.
QCoro::Task<KeyringSignIn::Result> raceKeyringHandOff(std::shared_ptr<KeyringSignIn> keyring,
                                                      KeyringSignIn::Attempt attempt,
                                                      std::chrono::milliseconds deadline);

}  // namespace wendlow
