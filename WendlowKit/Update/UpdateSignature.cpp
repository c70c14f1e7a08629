/*
 * Hashing, base64 and Ed25519 checks used to accept a downloaded update, built on OpenSSL.
 * sha256Hex digests a whole buffer in one call, while Sha256 digests piece by piece through an EVP
 * context held behind a pointer; both print through the same hex helper. The trusted keys are the
 * built-in base64 release keys, decoded on every call, followed by test keys held in a
 * process-wide list that a mutex guards. verifyWithTrustedKeys tries the keys in that order.
 */
#include "WendlowKit/Update/UpdateSignature.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <mutex>
#include <new>

#include "UpdateReleaseKeys.h"

namespace wendlow::UpdateSignature {
namespace {

// The standard base64 alphabet; a character's index is its six-bit value, and both coders share
// it.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::mutex& keysMutex() {
  static std::mutex m;
  return m;
}
// Process-wide and guarded by keysMutex; addTestKey appends to it and trustedKeys reads it.
std::vector<std::string>& testKeys() {
  static std::vector<std::string> keys;
  return keys;
}

}  // namespace

namespace {

// Writes the high nibble first, in lower case.
std::string hexOf(const unsigned char* digest, std::size_t size) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hexOf(digest, sizeof digest);
}

struct Sha256::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // A failed allocation or init throws bad_alloc, so no Sha256 object exists without a working
  // context.
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()); }

std::string Sha256::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // OpenSSL reports the size, 32 bytes for SHA-256, so the hex has 64 characters.
  EVP_DigestFinal_ex(state_->context.get(), digest, &size);
  return hexOf(digest, size);
}

std::optional<std::string> decodeBase64(std::string_view text) {
  // The length must be a multiple of 4, so unpadded text such as "TQ" is refused.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned value = 0;
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      unsigned v = 0;
      if (c == '=') {
        // Padding only at the very end, in the last one or two places.
        if (i + 4 != text.size() || j < 2) return std::nullopt;
        ++padding;
      } else {
        // Once padding has started, no alphabet character may follow, so "TQ=A" is refused.
        if (padding) return std::nullopt;
        auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        v = static_cast<unsigned>(pos);
      }
      // Each group packs four six-bit values into 24 bits; a padding character adds zero bits.
      value = (value << 6) | v;
    }
    out += static_cast<char>((value >> 16) & 0xff);
    // One '=' drops the last byte and two drop the last two, so a group with two '=' yields one
    // byte.
    if (padding < 2) out += static_cast<char>((value >> 8) & 0xff);
    if (padding < 1) out += static_cast<char>(value & 0xff);
  }
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Works in groups of 3 bytes; a short final group of 1 byte gives two characters plus "==", and
  // one of 2 bytes gives three characters plus "=".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

bool verify(std::string_view message, std::string_view signature, std::string_view publicKey) {
  // Wrong sizes are refused before OpenSSL is reached: Ed25519 uses 32-byte keys and 64-byte
  // signatures.
  if (signature.size() != 64 || publicKey.size() != 32) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  publicKey.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest type is given because Ed25519 signs the message itself, checked in one shot by
  // EVP_DigestVerify.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::vector<std::string> trustedKeys() {
  std::vector<std::string> keys;
  for (std::string_view encoded : kReleaseKeys) {
    // A built-in key that fails to decode or is not 32 bytes is skipped silently.
    if (auto raw = decodeBase64(encoded); raw && raw->size() == 32) keys.push_back(*raw);
  }
  std::lock_guard lock(keysMutex());
  // Test keys follow the release keys and are copied under the mutex, so verification runs on a
  // snapshot.
  keys.insert(keys.end(), testKeys().begin(), testKeys().end());
  return keys;
}

bool verifyWithTrustedKeys(std::string_view message, std::string_view signature) {
  // Returns true at the first key that verifies; an empty key list gives false.
  for (const auto& key : trustedKeys())
    if (verify(message, signature, key)) return true;
  return false;
}

void addTestKey(std::string publicKey) {
  std::lock_guard lock(keysMutex());
  // The size is not checked here; a key that is not 32 bytes is refused by verify and never
  // verifies.
  testKeys().push_back(std::move(publicKey));
}

void clearTestKeys() {
  std::lock_guard lock(keysMutex());
  testKeys().clear();
}

}  // namespace wendlow::UpdateSignature
