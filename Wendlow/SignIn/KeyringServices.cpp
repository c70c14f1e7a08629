/*
 * Wires the app's keyring sign-in and speech account to the concrete services of this build.
 * WLKeyringSignIn keeps one WLKeyring environment and forwards each call to the matching WLKeyring
 * function with it. standardKeyringEnv fills that environment from the process-wide shared item,
 * defaults, clock, service origins and diagnostic log. makeSpeechAccount instead builds its
 * handoff environment inside a lambda, once per handoff.
 */
#include "Wendlow/SignIn/KeyringServices.h"

#include "Wendlow/Core/DiagLog.h"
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

void WLKeyringSignIn::saveHeldBack() { WLKeyring::saveHeldBack(*env_.item, env_.log); }

// Unlike saveHeldBack, this checks the item first, so an environment without an item makes it do
// nothing.
void WLKeyringSignIn::dropHeldBack() {
  if (env_.item) env_.item->takeHeldBack();
}

// The item, defaults and clock fields point at shared singletons rather than owning them, and the
// log forwards every line to diag.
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
  // The environment is rebuilt on each handoff call, so the item, origin, device label and clock
  // are read at that moment rather than when the account is made.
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

}  // namespace wendlow
