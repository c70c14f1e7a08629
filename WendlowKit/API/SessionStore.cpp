#include "WendlowKit/API/SessionStore.h"

#include <string>

namespace wendlow {

namespace {
const std::string serviceText(SessionStore::service);
const std::string accountText(SessionStore::account);
}  // namespace

SessionStore::Loaded SessionStore::load(Keychain& keychain) {
  Keychain::Read read = keychain.read(serviceText, accountText);
  switch (read.status) {
    case Keychain::Status::unavailable:
      return {Status::unavailable, std::nullopt};
    case Keychain::Status::absent:
      return {Status::absent, std::nullopt};
    case Keychain::Status::found:
      break;
  }
  try {
    return {Status::found, decodeJson<AuthSession>(read.data)};
  } catch (const DecodeError&) {
    return {Status::absent, std::nullopt};
  }
}

bool SessionStore::save(const AuthSession& session, Keychain& keychain) {
  std::string data;
  try {
    data = encodeJson(session);
  } catch (const EncodeError&) {
    return false;
  }
  return keychain.write(serviceText, accountText, data, "Wendlow session");
}

bool SessionStore::clear(Keychain& keychain) { return keychain.remove(serviceText, accountText); }

}  // namespace wendlow
