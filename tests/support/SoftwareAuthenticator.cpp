/*
 * Makes passkey assertions with an EC key held in a private Key struct, which is either generated
 * fresh on P-256 or read from PEM text. getAssertion builds the client data JSON from the
 * base64url challenge and the origin, and authenticator data from the relying party id's hash. It
 * signs their concatenation with the client data's hash. verifyAssertion checks that same layout
 * against a PEM public key, and cancelNext makes exactly one call throw before it resets.
 */
#include "support/SoftwareAuthenticator.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <boost/json.hpp>

#include <stdexcept>

#include "WendlowKit/SignIn/HalvornSignIn.h"

namespace wendlow::test {

namespace {

// Returns the 32 raw digest bytes, not hex, so they can be concatenated straight into the signed
// data.
std::string sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

// Owns the key and frees it in its destructor, which also runs when a constructor throws after
// key_ has been made.
struct SoftwareAuthenticator::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

SoftwareAuthenticator::SoftwareAuthenticator() : key_(std::make_unique<Key>()) {
  key_->pkey = EVP_EC_gen("P-256");
  if (!key_->pkey) throw std::runtime_error("software authenticator: no key");
}

SoftwareAuthenticator::SoftwareAuthenticator(const std::string& privateKeyPem) : key_(std::make_unique<Key>()) {
  BIO* bio = BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
  key_->pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // Rejects a PEM key that loads but is not EC, for example RSA, so signatures stay ECDSA as
  // verifyAssertion expects.
  if (!key_->pkey || !EVP_PKEY_is_a(key_->pkey, "EC")) throw std::runtime_error("software authenticator: no EC key");
}

SoftwareAuthenticator::~SoftwareAuthenticator() = default;

std::string SoftwareAuthenticator::publicKeyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key_->pkey);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return pem;
}

// The request is recorded before the cancel check, so a test sees it even on a cancelled call.
PasskeyAssertion SoftwareAuthenticator::getAssertion(const PasskeyRequest& request, std::stop_token) {
  lastRequest = request;
  if (cancelNext) {
    cancelNext = false;
    throw PasskeyCancelled{};
  }
  PasskeyAssertion a;
  a.credentialId = credentialId;
  a.userHandle = userHandle;
  a.clientDataJSON =
      boost::json::serialize(boost::json::object{{"type", "webauthn.get"},
                                                 {"challenge", HalvornSignIn::base64Url(request.challenge)},
                                                 {"origin", request.origin}});
  // 32 hash bytes, then one flag byte and a four-byte big-endian counter: 37 bytes in all.
  a.authenticatorData =
      sha256(request.rpId) + std::string("\x05\x00\x00\x00\x01", 5);  // user present + verified, count 1
  std::string signed_ = a.authenticatorData + sha256(a.clientDataJSON);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t length = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_->pkey);
  // The first call, with no output buffer, only reports the largest signature length. The second
  // resize trims to the DER signature's actual length, which varies.
  EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(signed_.data()), signed_.size());
  a.signature.resize(length);
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(a.signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(signed_.data()), signed_.size());
  a.signature.resize(length);
  EVP_MD_CTX_free(ctx);
  return a;
}

// Returns false, rather than throwing, when the PEM does not load or the signature does not match.
bool verifyAssertion(const std::string& publicKeyPem, const std::string& authenticatorData,
                     const std::string& clientDataJSON, const std::string& signature) {
  BIO* bio = BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return false;
  std::string signed_ = authenticatorData + sha256(clientDataJSON);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(signed_.data()), signed_.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace wendlow::test
