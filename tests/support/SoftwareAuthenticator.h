#pragma once
// A passkey authenticator in software, for tests only: one P-256 key pair made at construction,
// answering assertions the way a security key does (authenticator data with the relying party's
// hash and the user-present flag, an ECDSA signature over it and the client data's hash).

#include <memory>
#include <string>

#include "WendlowKit/SignIn/Passkey.h"

namespace wendlow::test {

class SoftwareAuthenticator : public PasskeyAuthenticator {
 public:
  SoftwareAuthenticator();
  /// With a P-256 private key from PEM text (the end-to-end tests share one with the fake server).
  explicit SoftwareAuthenticator(const std::string& privateKeyPem);
  ~SoftwareAuthenticator() override;

  PasskeyAssertion getAssertion(const PasskeyRequest& request, std::stop_token stop) override;
  bool available() const override { return true; }

  /// The public key as PEM (SubjectPublicKeyInfo), for the fake account server to verify with.
  std::string publicKeyPem() const;
  static constexpr const char* defaultCredentialId = "software-credential-1";
  std::string credentialId = defaultCredentialId;
  std::string userHandle = "user-0001";
  /// Answer the next assertion with a cancel by the person.
  bool cancelNext = false;
  /// The request of the last assertion asked for.
  PasskeyRequest lastRequest;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};

/// Verifies an assertion signature: ECDSA with SHA-256 over authenticatorData || SHA-256(clientDataJSON).
bool verifyAssertion(const std::string& publicKeyPem, const std::string& authenticatorData,
                     const std::string& clientDataJSON, const std::string& signature);

}  // namespace wendlow::test
