#include "WendlowKit/API/SessionStore.h"

#include <openssl/sha.h>

#include <string>

namespace wendlow {

namespace {
const std::string serviceText(SessionStore::service);
const std::string accountText(SessionStore::account);

std::string tokenDigest(const std::string& token) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), d);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}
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

bool SessionStore::signOut(const std::string& token, DefaultsStore& defaults, Keychain& keychain) {
  if (clear(keychain)) {
    defaults.remove(pendingSignOutKey);
    return true;
  }
  defaults.setString(pendingSignOutKey, tokenDigest(token));
  return false;
}

SessionStore::Loaded SessionStore::load(DefaultsStore& defaults, Keychain& keychain) {
  Loaded loaded = load(keychain);
  auto pending = defaults.string(pendingSignOutKey);
  if (!pending) return loaded;
  switch (loaded.status) {
    case Status::unavailable:
      return loaded;
    case Status::absent:
      // Gone, or replaced by data that is not a session: nothing of the signed-out session is left to adopt.
      defaults.remove(pendingSignOutKey);
      return loaded;
    case Status::found:
      break;
  }
  if (tokenDigest(loaded.session->token) != *pending) {
    // Another sign-in replaced the item since.
    defaults.remove(pendingSignOutKey);
    return loaded;
  }
  if (clear(keychain)) defaults.remove(pendingSignOutKey);
  return {Status::absent, std::nullopt};
}

}  // namespace wendlow
