#include "WendlowKit/API/SessionStore.h"

#include <openssl/sha.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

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

// Record and removal may run on different threads at once (a sign-out on the GUI thread, the keyring's
// answer on its queue): each change of the list is made whole under this lock.
std::mutex pendingMutex;

// The recorded digests; an earlier version kept just one, which reads the same.
std::vector<std::string> pendingDigests(const DefaultsStore& defaults) {
  std::vector<std::string> out;
  std::istringstream words(defaults.string(SessionStore::pendingSignOutKey).value_or(""));
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

void setPendingDigests(DefaultsStore& defaults, const std::vector<std::string>& digests) {
  if (digests.empty()) {
    defaults.remove(SessionStore::pendingSignOutKey);
    return;
  }
  std::string text;
  for (const auto& d : digests) text += (text.empty() ? "" : " ") + d;
  defaults.setString(SessionStore::pendingSignOutKey, text);
}
}  // namespace

SessionStore::Loaded SessionStore::load(Keychain& keychain, const Keychain::PromptWatch& watch) {
  Keychain::Read read = keychain.read(serviceText, accountText, watch);
  switch (read.status) {
    case Keychain::Status::unavailable:
      return {Status::unavailable, std::nullopt, read.noService, read.noAnswer};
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

Keychain::Answer SessionStore::save(const AuthSession& session, Keychain& keychain,
                                    const Keychain::PromptWatch& watch) {
  std::string data;
  try {
    data = encodeJson(session);
  } catch (const EncodeError&) {
    return {Keychain::Answer::Kind::refused};
  }
  return keychain.write(serviceText, accountText, data, "Wendlow session", watch);
}

Keychain::Answer SessionStore::save(const AuthSession& session, DefaultsStore& defaults, Keychain& keychain,
                                    const Keychain::PromptWatch& watch, const std::function<bool()>& signedOutSince) {
  Keychain::Answer answer = save(session, keychain, watch);
  if (!answer) return answer;
  std::lock_guard lock(pendingMutex);
  if (signedOutSince && signedOutSince()) return answer;
  std::vector<std::string> pending = pendingDigests(defaults);
  if (std::erase(pending, tokenDigest(session.token)) > 0) setPendingDigests(defaults, pending);
  return answer;
}

Keychain::Answer SessionStore::clear(Keychain& keychain) { return keychain.remove(serviceText, accountText); }

void SessionStore::markSignedOut(const std::string& token, DefaultsStore& defaults) {
  std::lock_guard lock(pendingMutex);
  std::vector<std::string> pending = pendingDigests(defaults);
  const std::string digest = tokenDigest(token);
  if (std::find(pending.begin(), pending.end(), digest) != pending.end()) return;
  pending.push_back(digest);
  setPendingDigests(defaults, pending);
}

Keychain::Answer SessionStore::signOut(const std::string& token, DefaultsStore& defaults, Keychain& keychain) {
  Keychain::Answer answer = clear(keychain);
  if (!answer) {
    markSignedOut(token, defaults);
    return answer;
  }
  std::lock_guard lock(pendingMutex);
  std::vector<std::string> pending = pendingDigests(defaults);
  std::erase(pending, tokenDigest(token));
  setPendingDigests(defaults, pending);
  return answer;
}

SessionStore::Loaded SessionStore::load(DefaultsStore& defaults, Keychain& keychain,
                                        const Keychain::PromptWatch& watch) {
  Loaded loaded = load(keychain, watch);
  if (loaded.status == Status::unavailable) return loaded;
  std::vector<std::string> pending;
  {
    std::lock_guard lock(pendingMutex);
    pending = pendingDigests(defaults);
  }
  if (pending.empty()) return loaded;
  // Gone, replaced by data that is not a session, or by another sign-in since: the one item holds
  // none of the signed-out sessions. Only the digests read here go: one recorded meanwhile stays.
  auto forget = [&] {
    std::lock_guard lock(pendingMutex);
    std::vector<std::string> now = pendingDigests(defaults);
    std::erase_if(now,
                  [&](const std::string& d) { return std::find(pending.begin(), pending.end(), d) != pending.end(); });
    setPendingDigests(defaults, now);
  };
  if (loaded.status == Status::absent ||
      std::find(pending.begin(), pending.end(), tokenDigest(loaded.session->token)) == pending.end()) {
    forget();
    return loaded;
  }
  // Signed out before: whatever the keyring still holds of it goes now, and is never adopted.
  if (clear(keychain)) forget();
  return {Status::absent, std::nullopt};
}

}  // namespace wendlow
