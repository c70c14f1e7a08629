#pragma once
// Proof that a downloaded archive is the published one: its SHA-256 must equal the feed's digest
// and an Ed25519 signature over its bytes must verify against one of the release keys built into
// the app. Both are checked before anything reads inside the archive.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow::UpdateSignature {

/// Lower-case hex of the SHA-256 of `bytes`, 64 characters.
std::string sha256Hex(std::string_view bytes);

/// A SHA-256 digest taken piece by piece (of a download, as it arrives).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  /// Lower-case hex of the digest of everything given so far, 64 characters; ends the digest.
  std::string finishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Strict base64 (standard alphabet, padding required when the length needs it); none on any other character.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

/// True when `signature` (64 bytes) is a valid Ed25519 signature of `message` by `publicKey` (32 raw bytes).
bool verify(std::string_view message, std::string_view signature, std::string_view publicKey);

/// The release keys built into this app (32 raw bytes each), then any key added for tests.
std::vector<std::string> trustedKeys();
/// True when some trusted key verifies the signature.
bool verifyWithTrustedKeys(std::string_view message, std::string_view signature);

/// Tests and local feeds only: trusts one more key for the rest of the process. The updater
/// calls it only while its feed is a loopback test feed.
void addTestKey(std::string publicKey);
void clearTestKeys();

}  // namespace wendlow::UpdateSignature
