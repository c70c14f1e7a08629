/*
 * Implements passkey sign-in over FIDO2 security keys. getAssertion lists keys through the seam,
 * lets the person pick one through the prompts when there are several, opens it, and builds the
 * client data and its SHA-256. It asks for a PIN when needed, then waits for the touch. The stop
 * token and the prompt's Cancel both reach the device through one shared CancelLine. fail turns
 * each device status into PasskeyCancelled, a PasskeyFailure sentence or a plain error. SecretText
 * holds the PIN and wipes it with OPENSSL_cleanse on move, reassignment and destruction.
 */
#include "WendlowKit/SignIn/SecurityKey.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <boost/json.hpp>

#include <cstdio>
#include <mutex>

#include "WendlowKit/SignIn/HalvornSignIn.h"

namespace wendlow {

namespace {

// Returns the 32 raw digest bytes, not hex, as SecurityKeyAssertRequest::clientDataHash expects.
std::string sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The product alone when it already starts with the manufacturer, so "Maker" with "Maker Key"
// gives "Maker Key", while "Maker" with "Key 5" gives "Maker Key 5".
std::string keyName(const SecurityKeyInfo& key) {
  if (!key.product.empty() && !key.manufacturer.empty() && key.product.rfind(key.manufacturer, 0) != 0)
    return key.manufacturer + " " + key.product;
  if (!key.product.empty()) return key.product;
  if (!key.manufacturer.empty()) return key.manufacturer;
  return "Security key";
}

// Writes the sign and the magnitude separately: 0x31 gives "security key status 0x31", and -2
// gives "security key status -0x02".
std::string statusText(int status) {
  char text[48];
  std::snprintf(text, sizeof text, "security key status %s0x%02x", status < 0 ? "-" : "",
                static_cast<unsigned>(status < 0 ? -status : status));
  return text;
}

// What a device status other than ok means to the person.
[[noreturn]] void fail(int status) {
  namespace S = Fido2Status;
  namespace T = SecurityKeySentence;
  // Statuses without a case here fall to the default and throw a plain runtime_error, not a
  // PasskeyFailure. This includes rx, notFound and a pinRequired that survived the retry.
  // keyringToken turns such an error into its general didNotSignIn sentence.
  std::string_view sentence;
  switch (status) {
    case S::keepaliveCancel:
      throw PasskeyCancelled{};
    case S::noCredentials:
    case S::notAllowed:
    case S::invalidCredential:
      sentence = T::noPasskey;
      break;
    case S::pinInvalid:
    case S::pinAuthInvalid:
    case S::pinPolicyViolation:
      sentence = T::wrongPin;
      break;
    case S::pinBlocked:
      sentence = T::pinBlocked;
      break;
    case S::pinAuthBlocked:
      sentence = T::pinPaused;
      break;
    case S::pinNotSet:
      sentence = T::pinNotSet;
      break;
    case S::userActionTimeout:
    case S::actionTimeout:
      sentence = T::timedOut;
      break;
    default:
      throw std::runtime_error(statusText(status));
  }
  throw PasskeyFailure(sentence, statusText(status));
}

// The device the touch wait's Cancel reaches: cleared under the lock once the call returned, so a
// late Cancel never touches a closed device.
struct CancelLine {
  // One mutex guards both fields. A Cancel arriving from another thread therefore either reaches
  // the device before detach or finds it null.
  std::mutex mutex;
  SecurityKeyDevice* device = nullptr;
  // Stays true once set, so a Cancel before getAssertion reaches the device is still caught by the
  // check before the call.
  bool cancelled = false;
  void cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
    if (device) device->cancel();
  }
  bool wasCancelled() {
    std::lock_guard lock(mutex);
    return cancelled;
  }
  void detach() {
    std::lock_guard lock(mutex);
    device = nullptr;
  }
};

}  // namespace

// Copies, never moves: a moved-from short string keeps its bytes in place.
SecretText::SecretText(std::string&& text) : text_(text) {
  // The copy is already in text_, so the caller's buffer is cleansed and emptied without the
  // secret leaving a second live copy.
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// Copies then wipes the source, keeping the same rule as the string constructor.
SecretText::SecretText(SecretText&& other) noexcept : text_(other.text_) { other.wipe(); }

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  // Without this guard, assigning an object to itself would wipe the PIN it holds.
  if (this != &other) {
    wipe();
    text_ = other.text_;
    other.wipe();
  }
  return *this;
}

void SecretText::wipe() {
  if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
  text_.clear();
}

// Either pointer may be null. available() looks only at the seam, while getAssertion needs both.
SecurityKeyAuthenticator::SecurityKeyAuthenticator(std::shared_ptr<SecurityKeySeam> seam,
                                                   std::shared_ptr<SecurityKeyPrompts> prompts)
    : seam_(std::move(seam)), prompts_(std::move(prompts)) {}

// These exact bytes are hashed for the device and also returned as the assertion's clientDataJSON,
// so the server checks the signature against the same text.
std::string SecurityKeyAuthenticator::clientDataJSON(const PasskeyRequest& request) {
  return boost::json::serialize(boost::json::object{{"type", "webauthn.get"},
                                                    {"challenge", HalvornSignIn::base64Url(request.challenge)},
                                                    {"origin", request.origin}});
}

// Example: 0x58 0x25 followed by 37 bytes has major type 2 and info 24. That gives a one-byte
// length of 37 and a header of 2, so the input must be exactly 39 bytes. A header byte of 0x45
// gives length 5 directly.
std::optional<std::string> SecurityKeyAuthenticator::unwrapAuthenticatorData(std::string_view cbor) {
  if (cbor.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(cbor[i]); };
  if ((byte(0) >> 5) != 2) return std::nullopt;  // major type 2: byte string
  const unsigned info = byte(0) & 0x1f;
  std::size_t header = 1, length = 0;
  if (info < 24) {
    length = info;
  } else if (info <= 27) {
    const std::size_t width = std::size_t{1} << (info - 24);  // 1, 2, 4 or 8 bytes
    if (cbor.size() < 1 + width) return std::nullopt;
    for (std::size_t i = 0; i < width; ++i) {
      // Refuses a length that would overflow size_t before shifting in the next byte.
      if (length > (SIZE_MAX >> 8)) return std::nullopt;
      length = (length << 8) | byte(1 + i);
    }
    header += width;
  } else {
    return std::nullopt;  // indefinite length or reserved
  }
  // Trailing or missing bytes both fail. The earlier width check guarantees size is at least
  // header, so the subtraction cannot wrap.
  if (cbor.size() - header != length) return std::nullopt;
  return std::string(cbor.substr(header));
}

PasskeyAssertion SecurityKeyAuthenticator::getAssertion(const PasskeyRequest& request, std::stop_token stop) {
  if (!seam_ || !prompts_) throw PasskeyFailure(HalvornPasskey::unavailable, "no security-key support");
  std::vector<SecurityKeyInfo> keys;
  // A library that cannot be loaded gets its own sentence. Any other listing failure reads as no
  // key found.
  if (int status = seam_->devices(keys); status == Fido2Status::libraryMissing)
    throw PasskeyFailure(SecurityKeySentence::noLibrary, "the FIDO2 library could not be loaded");
  else if (status != Fido2Status::ok)
    throw PasskeyFailure(SecurityKeySentence::noKey, "security keys could not be listed: " + statusText(status));
  if (keys.empty()) throw PasskeyFailure(SecurityKeySentence::noKey, "no security key plugged in");

  // With exactly one key, it is used without asking.
  std::size_t chosen = 0;
  if (keys.size() > 1) {
    std::vector<std::string> names;
    for (const SecurityKeyInfo& key : keys) names.push_back(keyName(key));
    std::optional<std::size_t> pick = prompts_->chooseKey(names);
    if (!pick) throw PasskeyCancelled{};
    // An index the prompts should never give becomes a plain error, not a person-facing sentence.
    if (*pick >= keys.size()) throw std::runtime_error("security key choice out of range");
    chosen = *pick;
  }
  // Checked before opening, so a stop during the choice never opens a device.
  if (stop.stop_requested()) throw PasskeyCancelled{};
  const std::string name = keyName(keys[chosen]);
  int openStatus = Fido2Status::ok;
  std::unique_ptr<SecurityKeyDevice> device = seam_->open(keys[chosen].path, openStatus);
  if (!device) throw PasskeyFailure(SecurityKeySentence::cannotOpen, "could not open: " + statusText(openStatus));

  const std::string clientData = clientDataJSON(request);
  SecurityKeyAssertRequest assert{request.rpId, sha256(clientData), request.allowCredentials, true, false};
  // A key with a PIN and no verification of its own can only verify the person through the PIN.
  bool needPin = request.userVerificationRequired && device->hasPin() && !device->hasBuiltInVerification();
  // And one with neither cannot verify the person at all: say so before asking for a touch.
  if (request.userVerificationRequired && !device->hasPin() && !device->hasBuiltInVerification())
    throw PasskeyFailure(SecurityKeySentence::pinNotSet, "the security key cannot verify the person");
  SecretText pin;
  SecurityKeyAssertReply reply;
  int status = Fido2Status::ok;
  // Shared because the stop callback and the Cancel given to touchStarted may run after this call
  // returns, and the line must outlive them.
  auto line = std::make_shared<CancelLine>();
  // Runs at most twice: a second pass happens only for the single PIN retry.
  for (bool retried = false;;) {
    if (needPin && pin.empty()) {
      std::optional<SecretText> typed = prompts_->askPin(name);
      if (!typed) throw PasskeyCancelled{};
      pin = std::move(*typed);
    }
    if (stop.stop_requested()) throw PasskeyCancelled{};
    // Asks the key to verify the person itself only when verification is required and no PIN is
    // given. With a PIN, the PIN does the verifying.
    assert.userVerification = request.userVerificationRequired && pin.empty();
    {
      std::lock_guard lock(line->mutex);
      line->device = device.get();
    }
    // If stop was already requested, this runs cancel at once. The flag then throws at the next
    // check without touching the device call.
    std::stop_callback onStop(stop, [line] { line->cancel(); });
    prompts_->touchStarted(name, [line] { line->cancel(); });
    // Destroyed before onStop, on every exit including continue and throw. The line is detached
    // first, and each touchStarted gets its touchEnded.
    struct EndTouch {
      SecurityKeyPrompts& prompts;
      CancelLine& line;
      ~EndTouch() {
        line.detach();
        prompts.touchEnded();
      }
    } endTouch{*prompts_, *line};
    if (line->wasCancelled()) throw PasskeyCancelled{};
    status = device->getAssertion(assert, pin.empty() ? nullptr : &pin, reply);
    // A cancelled call's status is discarded, whatever the device returned.
    if (line->wasCancelled()) throw PasskeyCancelled{};
    // Asked for a PIN the request did not call for: ask once, then try again.
    if (status == Fido2Status::pinRequired && !needPin && !retried) {
      needPin = retried = true;
      continue;
    }
    break;
  }
  // The PIN is wiped as soon as the device is done, before the reply is read.
  pin.wipe();
  if (status != Fido2Status::ok) fail(status);

  std::optional<std::string> authenticatorData = unwrapAuthenticatorData(reply.authenticatorDataCbor);
  if (!authenticatorData) throw std::runtime_error("the security key's authenticator data is not readable");
  PasskeyAssertion a;
  a.credentialId = reply.credentialId;
  // A key may leave the credential out when the request allowed exactly one.
  if (a.credentialId.empty() && request.allowCredentials.size() == 1) a.credentialId = request.allowCredentials[0];
  if (a.credentialId.empty()) throw std::runtime_error("the security key answered without a credential id");
  a.clientDataJSON = clientData;
  a.authenticatorData = std::move(*authenticatorData);
  a.signature = reply.signature;
  // Copied as is; keyringToken sends it only when it is not empty.
  a.userHandle = reply.userId;
  return a;
}

}  // namespace wendlow
