#pragma once
// Passkeys on FIDO2 security keys. The authenticator here holds the whole procedure (which key,
// client data and its hash, PIN, the touch wait and its cancel, what each device status means to the
// person); the device calls go through a small seam whose production form the app builds over the
// FIDO2 library, and the questions to the person through prompts the app answers with dialogs.
// Everything here blocks on the calling thread: run it off the GUI thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/SignIn/Passkey.h"

namespace wendlow {

/// Device statuses, as the FIDO2 library reports them (CTAP2 status codes, and the library's own
/// negative ones). Only those the authenticator tells apart are named.
namespace Fido2Status {
inline constexpr int ok = 0x00;
inline constexpr int keepaliveCancel = 0x2d;
inline constexpr int noCredentials = 0x2e;
inline constexpr int userActionTimeout = 0x2f;
inline constexpr int notAllowed = 0x30;
inline constexpr int pinInvalid = 0x31;
inline constexpr int pinBlocked = 0x32;
inline constexpr int pinAuthInvalid = 0x33;
inline constexpr int pinAuthBlocked = 0x34;
inline constexpr int pinNotSet = 0x35;
inline constexpr int pinRequired = 0x36;
inline constexpr int pinPolicyViolation = 0x37;
inline constexpr int actionTimeout = 0x3a;
inline constexpr int invalidCredential = 0x22;
inline constexpr int rx = -2;  // nothing came back in time (or the key went away)
inline constexpr int notFound = -10;
inline constexpr int libraryMissing = -1000;  // not the library's own: the library could not be loaded
}  // namespace Fido2Status

/// Text that is wiped from memory when it goes (a PIN). Move-only.
class SecretText {
 public:
  SecretText() = default;
  /// Takes a copy and wipes `text`.
  explicit SecretText(std::string&& text);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe(); }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  void wipe();

 private:
  std::string text_;
};

struct SecurityKeyInfo {
  std::string path;  // the device node
  std::string product;
  std::string manufacturer;
};

/// One assertion request as the device takes it.
struct SecurityKeyAssertRequest {
  std::string rpId;
  std::string clientDataHash;  // SHA-256 of the client data JSON, 32 bytes
  std::vector<std::string> allowCredentials;
  bool userPresence = true;
  /// Ask the key to verify the person itself (no PIN given); left to the key otherwise.
  bool userVerification = false;
};

/// The first assertion of a device's answer, as the library gives it.
struct SecurityKeyAssertReply {
  std::string authenticatorDataCbor;  // a CBOR byte string holding the authenticator data
  std::string signature;
  std::string credentialId;  // may be empty when the request allowed exactly one credential
  std::string userId;
};

class SecurityKeyDevice {
 public:
  virtual ~SecurityKeyDevice() = default;
  virtual bool hasPin() const = 0;
  /// The key verifies the person by itself (fingerprint and the like).
  virtual bool hasBuiltInVerification() const = 0;
  /// Blocks until the key answers, gives up, or is cancelled. `pin` null: none given.
  virtual int getAssertion(const SecurityKeyAssertRequest& request, const SecretText* pin,
                           SecurityKeyAssertReply& reply) = 0;
  /// Stops a getAssertion in progress; called from another thread.
  virtual void cancel() = 0;
};

/// The few calls of the FIDO2 library the authenticator uses.
class SecurityKeySeam {
 public:
  virtual ~SecurityKeySeam() = default;
  /// The security keys plugged in now; a status other than ok when the list cannot be read.
  virtual int devices(std::vector<SecurityKeyInfo>& found) = 0;
  /// Opens one; none with `status` set when it cannot.
  virtual std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int& status) = 0;
};

/// What the authenticator asks the person. chooseKey and askPin block until answered; they are
/// called on the authenticator's thread, so an implementation with windows hands them to its own.
class SecurityKeyPrompts {
 public:
  virtual ~SecurityKeyPrompts() = default;
  /// Several keys are plugged in: the index of the one to use, none when the person cancels.
  virtual std::optional<std::size_t> chooseKey(const std::vector<std::string>& names) = 0;
  /// The key's PIN, none when the person cancels.
  virtual std::optional<SecretText> askPin(const std::string& keyName) = 0;
  /// The key waits for a touch: show so, with a Cancel that calls `cancel` (from any thread, any
  /// number of times, also after the wait ended). Returns at once.
  virtual void touchStarted(const std::string& keyName, std::function<void()> cancel) = 0;
  /// The wait is over, whatever its outcome.
  virtual void touchEnded() = 0;
};

namespace SecurityKeySentence {
inline constexpr std::string_view noLibrary =
    "Wendlow could not load the security-key library (libfido2). Continue with Halvorn in your browser, or use the "
    "emailed code.";
inline constexpr std::string_view noKey = "No security key was found. Insert your security key and try again.";
inline constexpr std::string_view cannotOpen =
    "Wendlow could not use the security key. Take it out, insert it again, and try again.";
inline constexpr std::string_view wrongPin = "That PIN is not right for this security key. Try again.";
inline constexpr std::string_view pinBlocked =
    "This security key is locked after too many wrong PINs. Reset it with its maker's tool, or continue with "
    "Halvorn in your browser.";
inline constexpr std::string_view pinPaused =
    "Too many wrong PINs in a row. Take the security key out, insert it again, and try again.";
inline constexpr std::string_view pinNotSet =
    "Your Halvorn account asks for a security key with a PIN. Set a PIN on this key, or continue with Halvorn in "
    "your browser.";
inline constexpr std::string_view timedOut = "The security key was not touched in time. Try again.";
inline constexpr std::string_view noPasskey =
    "This security key holds no passkey for your Halvorn account. Try another key, or continue with Halvorn in "
    "your browser.";
}  // namespace SecurityKeySentence

/// A passkey authenticator over FIDO2 security keys.
class SecurityKeyAuthenticator : public PasskeyAuthenticator {
 public:
  SecurityKeyAuthenticator(std::shared_ptr<SecurityKeySeam> seam, std::shared_ptr<SecurityKeyPrompts> prompts);
  PasskeyAssertion getAssertion(const PasskeyRequest& request, std::stop_token stop) override;
  /// The library is there; a key may be plugged in later.
  bool available() const override { return seam_ != nullptr; }

  /// {"type":"webauthn.get","challenge":<base64url>,"origin":…}
  static std::string clientDataJSON(const PasskeyRequest& request);
  /// The authenticator data inside the CBOR byte string the library gives; none when it is not
  /// exactly one definite-length byte string.
  static std::optional<std::string> unwrapAuthenticatorData(std::string_view cbor);

 private:
  std::shared_ptr<SecurityKeySeam> seam_;
  std::shared_ptr<SecurityKeyPrompts> prompts_;
};

}  // namespace wendlow
