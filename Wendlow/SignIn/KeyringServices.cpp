#include "Wendlow/SignIn/KeyringServices.h"

#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/SignIn/OneShot.h"
#include "Wendlow/SignIn/WLSpeechAccount.h"
#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/KeyringItem.h"

namespace wendlow {

std::variant<KeyringSignIn::Result, KeyringSignIn::Attempt> WLKeyringSignIn::prepare(
    std::optional<std::string> rememberedEmail, std::optional<std::string> rememberedCid) {
  return WLKeyring::prepare(env_, rememberedEmail, rememberedCid);
}

KeyringSignIn::Result WLKeyringSignIn::handOff(const Attempt& attempt, std::stop_token stop) {
  return WLKeyring::handOff(env_, attempt, stop);
}

void WLKeyringSignIn::remember(const Result& result) { WLKeyring::remember(env_, result); }

WLKeyring::Env standardKeyringEnv() {
  WLKeyring::Env env;
  env.item = &WLKeyring::sharedItem();
  env.defaults = &DefaultsStore::standard();
  env.clock = &SystemClock::shared();
  env.accountOrigin = ServiceOrigins::account();
  env.apiBase = ServiceOrigins::apiBase();
  env.webOrigin = ServiceOrigins::api().text();
  env.log = [](const std::string& line) { diag(line); };
  return env;
}

std::shared_ptr<KeyringSignIn> makeKeyringSignIn() { return std::make_shared<WLKeyringSignIn>(standardKeyringEnv()); }

std::shared_ptr<SpeechAccount> makeSpeechAccount() {
  auto handoff = [](const AuthSession& session, const std::optional<std::string>& cid) {
    SpeechHandoff::Env env;
    env.item = &WLKeyring::sharedItem();
    env.accountOrigin = ServiceOrigins::account();
    env.deviceLabel = SpeechHandoff::deviceLabel();
    env.clock = &SystemClock::shared();
    return SpeechHandoff::handoff(env, session, cid);
  };
  return std::make_shared<WLSpeechAccount>(handoff, SystemClock::shared(), DefaultsStore::standard(),
                                           [](const std::string& line) { diag(line); });
}

QCoro::Task<KeyringSignIn::Result> raceKeyringHandOff(std::shared_ptr<KeyringSignIn> keyring,
                                                      KeyringSignIn::Attempt attempt,
                                                      std::chrono::milliseconds deadline) {
  std::stop_source stop;
  auto job = startOnNetwork([keyring, attempt, token = stop.get_token()] { return keyring->handOff(attempt, token); });
  auto race = finishesWithin(job, deadline);
  const bool inTime = co_await race;
  if (inTime) {
    auto outcome = job.result();
    if (outcome.ok()) co_return std::move(*outcome.value);
  } else {
    stop.request_stop();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
    diag("keyring: gave up after " + std::to_string(seconds) + " seconds");
  }
  co_return KeyringSignIn::Result{KeyringSignIn::Outcome::failed, std::nullopt, attempt.fp, {}, {}};
}

}  // namespace wendlow
