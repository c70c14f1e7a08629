#pragma once
// The app's keyring sign-in and speech account services over the shared keyring item.

#include "WendlowKit/Coding/Json.h"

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
  void saveHeldBack() override;
  void dropHeldBack() override;
  const WLKeyring::Env& env() const { return env_; }

 private:
  WLKeyring::Env env_;
};

/// The environment of this build: the shared item, the standard defaults, the system clock, the
/// compiled-in service origins (or their loopback test overrides) and the diagnostic log.
WLKeyring::Env standardKeyringEnv();
std::shared_ptr<KeyringSignIn> makeKeyringSignIn();
std::shared_ptr<SpeechAccount> makeSpeechAccount();

}  // namespace wendlow
