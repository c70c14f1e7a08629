/*
 * Tests SecurityKeyAuthenticator, which signs a passkey request with a USB security key reached
 * through a SecurityKeySeam and asks the person things through SecurityKeyPrompts. FakeSeam lists
 * scripted keys and opens each one as a FakeDevice over a shared State. The test can therefore
 * script statuses and read back every call after the authenticator has let go of the device.
 * FakePrompts records each prompt as an event string and hands back a chosen key index and queued
 * PINs. The cases cover the client data hash, statuses turned into sentences, key choice, PIN and
 * verification rules, cancelling from another thread or through a stop token, and the CBOR
 * unwrapping of authenticator data.
 */
#include "WendlowKit/SignIn/SecurityKey.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <boost/json.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "WendlowKit/SignIn/HalvornSignIn.h"
#include "support/Eventually.h"

using namespace wendlow;
namespace json = boost::json;

namespace {

// Wraps bytes in a CBOR byte-string header with a single length byte, so it only fits up to 255
// bytes; authData's 37 bytes fit.
std::string cborBytes(const std::string& bytes) { return std::string(1, char(0x58)) + char(bytes.size()) + bytes; }

// 37 bytes, the smallest size of WebAuthn authenticator data: filler where the relying-party hash
// goes, then five fixed bytes that the test only compares and never reads.
const std::string authData = std::string(32, 'h') + std::string("\x05\x00\x00\x00\x07", 5);

// One recorded getAssertion call: the request as sent, and the PIN text, if any, copied out of the
// SecretText.
struct Call {
  SecurityKeyAssertRequest request;
  std::optional<std::string> pin;
};

// A key that answers from a script of statuses; `block` holds the call until cancel().
class FakeDevice : public SecurityKeyDevice {
 public:
  // Shared between the test and every FakeDevice opened from it. The mutex guards the recorded
  // calls and the block handshake, which run while another thread may be looking.
  struct State {
    std::mutex mutex;
    std::condition_variable woken;
    std::deque<int> statuses;
    std::vector<Call> calls;
    // block makes getAssertion wait for cancel(), and inCall tells the test that the wait has
    // begun. cancelled stays set until the test clears it, so any later blocking call would return
    // at once.
    bool block = false, inCall = false, cancelled = false, hasPin = false, builtInUv = false;
    // What a successful call hands back: the authenticator data wrapped in CBOR as a key returns
    // it, a signature, a credential id and a user handle.
    SecurityKeyAssertReply reply{cborBytes(authData), "sig", "cred-1", "user-1"};
  };
  explicit FakeDevice(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool hasPin() const override { return state_->hasPin; }
  bool hasBuiltInVerification() const override { return state_->builtInUv; }
  int getAssertion(const SecurityKeyAssertRequest& request, const SecretText* pin,
                   SecurityKeyAssertReply& reply) override {
    // The call is recorded first, so failing and cancelled calls also show up in calls.
    std::unique_lock lock(state_->mutex);
    state_->calls.push_back({request, pin ? std::optional(pin->text()) : std::nullopt});
    if (state_->block) {
      state_->inCall = true;
      state_->woken.wait(lock, [&] { return state_->cancelled; });
      state_->inCall = false;
      // A cancelled wait answers with the status a key gives when it is cancelled.
      return Fido2Status::keepaliveCancel;
    }
    // Scripted statuses are used in order, one per call; once they run out, every call succeeds.
    int status = Fido2Status::ok;
    if (!state_->statuses.empty()) {
      status = state_->statuses.front();
      state_->statuses.pop_front();
    }
    // reply is written only on success, so a failing status leaves the caller's reply as it was.
    if (status == Fido2Status::ok) reply = state_->reply;
    return status;
  }
  // Wakes a blocked getAssertion. It is called from another thread than the one waiting, which is
  // why it takes the mutex.
  void cancel() override {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    state_->woken.notify_all();
  }

 private:
  std::shared_ptr<State> state_;
};

class FakeSeam : public SecurityKeySeam {
 public:
  // One key by default: its path, then two name parts. The touch prompt shows them with the third
  // part first, as "Maker Key One".
  std::vector<SecurityKeyInfo> keys{{"/dev/hidraw3", "Key One", "Maker"}};
  int listStatus = Fido2Status::ok;
  int openStatus = Fido2Status::ok;
  std::vector<std::string> opened;
  // Every opened device shares this State, so scripts and recorded calls survive reopening.
  std::shared_ptr<FakeDevice::State> device = std::make_shared<FakeDevice::State>();
  int devices(std::vector<SecurityKeyInfo>& found) override {
    found = keys;
    return listStatus;
  }
  // Records every path asked for, whether or not the open succeeds, and returns no device when
  // openStatus is a failure.
  std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int& status) override {
    opened.push_back(path);
    status = openStatus;
    if (openStatus != Fido2Status::ok) return nullptr;
    return std::make_unique<FakeDevice>(device);
  }
};

class FakePrompts : public SecurityKeyPrompts {
 public:
  std::vector<std::string> events;
  // The index returned from the key choice; nullopt stands for the person cancelling.
  std::optional<std::size_t> choice = 0;
  // One queued answer per PIN prompt. A nullopt entry, or an empty queue, reads as the PIN dialog
  // being cancelled.
  std::deque<std::optional<std::string>> pins;
  std::vector<std::string> offeredNames;
  std::function<void()> cancel;
  std::optional<std::size_t> chooseKey(const std::vector<std::string>& names) override {
    events.push_back("choose");
    offeredNames = names;
    return choice;
  }
  std::optional<SecretText> askPin(const std::string& keyName) override {
    events.push_back("pin " + keyName);
    std::optional<std::string> pin = pins.empty() ? std::nullopt : pins.front();
    if (!pins.empty()) pins.pop_front();
    if (!pin) return std::nullopt;
    return SecretText(std::string(*pin));
  }
  // Keeps the Cancel action that the authenticator offers with the touch prompt, so a test can
  // press it later from another thread.
  void touchStarted(const std::string& keyName, std::function<void()> c) override {
    events.push_back("touch " + keyName);
    cancel = std::move(c);
  }
  void touchEnded() override { events.push_back("end"); }
};

class SecurityKeyTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeSeam> seam = std::make_shared<FakeSeam>();
  std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
  SecurityKeyAuthenticator authenticator{seam, prompts};
  // The expected "AQL7_w" in the first test contains '_', so the challenge bytes here are encoded
  // with the url-safe alphabet and no padding. The request names no allowed credentials and does
  // not require verification.
  PasskeyRequest request{"account.example", std::string("\x01\x02\xfb\xff", 4), "https://account.example", {}, false};

  // The outcome as the person meets it: "ok", "cancelled", the sentence, or "error: " and the log text.
  std::string outcome(std::stop_token stop = {}) {
    // The more specific catches come first, so a cancel or a sentence is told apart from other
    // exceptions.
    try {
      authenticator.getAssertion(request, stop);
      return "ok";
    } catch (const PasskeyCancelled&) {
      return "cancelled";
    } catch (const PasskeyFailure& e) {
      return e.sentence;
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  }
};

}  // namespace

TEST_F(SecurityKeyTest, AssertsWithTheClientDataHashAndUnwrapsTheAuthenticatorData) {
  request.allowCredentials = {"cred-1", "cred-2"};
  // The two allowed ids are passed to the key unchanged.
  PasskeyAssertion a = authenticator.getAssertion(request, {});

  json::value client = json::parse(a.clientDataJSON);
  EXPECT_EQ(client.at("type").as_string(), "webauthn.get");
  EXPECT_EQ(client.at("challenge").as_string(), "AQL7_w");
  EXPECT_EQ(client.at("origin").as_string(), "https://account.example");
  ASSERT_EQ(seam->device->calls.size(), 1u);
  const SecurityKeyAssertRequest& sent = seam->device->calls[0].request;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The key is sent the SHA-256 of the exact clientDataJSON bytes, so the signature covers the
  // same text the server receives.
  SHA256(reinterpret_cast<const unsigned char*>(a.clientDataJSON.data()), a.clientDataJSON.size(), digest);
  EXPECT_EQ(sent.clientDataHash, std::string(reinterpret_cast<char*>(digest), sizeof digest));
  EXPECT_EQ(sent.rpId, "account.example");
  EXPECT_EQ(sent.allowCredentials, request.allowCredentials);
  // Presence is requested. Verification is off because the request does not require it, and no PIN
  // is sent.
  EXPECT_TRUE(sent.userPresence);
  EXPECT_FALSE(sent.userVerification);
  EXPECT_FALSE(seam->device->calls[0].pin);

  // authenticatorData comes back without the CBOR header that cborBytes added.
  EXPECT_EQ(a.authenticatorData, authData);
  EXPECT_EQ(a.signature, "sig");
  EXPECT_EQ(a.credentialId, "cred-1");
  EXPECT_EQ(a.userHandle, "user-1");
  EXPECT_EQ(seam->opened, std::vector<std::string>{"/dev/hidraw3"});
  // With only one key there is no choose prompt. The touch prompt names the key and is closed
  // after the call.
  EXPECT_EQ(prompts->events, (std::vector<std::string>{"touch Maker Key One", "end"}));
}

TEST_F(SecurityKeyTest, DeviceStatusesBecomeTheirSentences) {
  namespace S = Fido2Status;
  namespace T = SecurityKeySentence;
  // A status that has a sentence ends with that sentence, and keepaliveCancel ends as a cancel.
  // Any other status becomes an error whose text shows the number in hex, with a minus sign for
  // negative ones.
  const std::pair<int, std::string> cases[] = {
      {S::keepaliveCancel, "cancelled"},
      {S::noCredentials, std::string(T::noPasskey)},
      {S::notAllowed, std::string(T::noPasskey)},
      {S::pinInvalid, std::string(T::wrongPin)},
      {S::pinAuthInvalid, std::string(T::wrongPin)},
      {S::pinBlocked, std::string(T::pinBlocked)},
      {S::pinAuthBlocked, std::string(T::pinPaused)},
      {S::pinNotSet, std::string(T::pinNotSet)},
      {S::actionTimeout, std::string(T::timedOut)},
      {S::userActionTimeout, std::string(T::timedOut)},
      {S::rx, "error: security key status -0x02"},
      {0x7f, "error: security key status 0x7f"},
  };
  // One scripted status per round. The events are cleared so that back() is this round's last
  // prompt.
  for (const auto& [status, expected] : cases) {
    seam->device->statuses = {status};
    prompts->events.clear();
    EXPECT_EQ(outcome(), expected) << status;
    EXPECT_EQ(prompts->events.back(), "end") << "the touch wait always ends";
  }
}

TEST_F(SecurityKeyTest, FindingAndOpeningTheKey) {
  seam->keys.clear();
  // No keys at all gives noKey.
  EXPECT_EQ(outcome(), SecurityKeySentence::noKey);
  seam->keys = {{"/dev/hidraw3", "", ""}};
  seam->listStatus = Fido2Status::rx;
  // A failed listing is also reported as noKey, except that a missing library has its own
  // sentence.
  EXPECT_EQ(outcome(), SecurityKeySentence::noKey);
  seam->listStatus = Fido2Status::libraryMissing;
  EXPECT_EQ(outcome(), SecurityKeySentence::noLibrary);
  seam->listStatus = Fido2Status::ok;
  seam->openStatus = Fido2Status::rx;
  // A key that will not open gives cannotOpen, and no prompt is shown at all.
  EXPECT_EQ(outcome(), SecurityKeySentence::cannotOpen);
  EXPECT_TRUE(prompts->events.empty());

  // Several keys: the person picks one, or cancels before anything is opened.
  seam->openStatus = Fido2Status::ok;
  seam->keys = {{"/dev/hidraw1", "Alpha", ""}, {"/dev/hidraw2", "", "Beta Inc."}, {"/dev/hidraw5", "", ""}};
  seam->opened.clear();
  prompts->choice = 1;
  EXPECT_EQ(outcome(), "ok");
  // Names fall back in turn: the one non-empty part, or "Security key" when both parts are empty.
  // Choice 1 opens only the second path.
  EXPECT_EQ(prompts->offeredNames, (std::vector<std::string>{"Alpha", "Beta Inc.", "Security key"}));
  EXPECT_EQ(seam->opened, std::vector<std::string>{"/dev/hidraw2"});
  prompts->choice.reset();
  // A cancelled choice opens nothing, so opened keeps its one earlier entry.
  EXPECT_EQ(outcome(), "cancelled");
  EXPECT_EQ(seam->opened.size(), 1u);
}

TEST_F(SecurityKeyTest, PinIsAskedWhenTheKeyOrTheRequestNeedsIt) {
  // The key asks for its PIN: asked once, then the same request again with it.
  seam->device->statuses = {Fido2Status::pinRequired, Fido2Status::ok};
  prompts->pins = {"1234"};
  EXPECT_EQ(outcome(), "ok");
  ASSERT_EQ(seam->device->calls.size(), 2u);
  EXPECT_FALSE(seam->device->calls[0].pin);
  EXPECT_EQ(seam->device->calls[1].pin, "1234");
  // The first touch wait ends before the PIN is asked, and a fresh touch wait then covers the
  // retry with the PIN.
  EXPECT_EQ(prompts->events, (std::vector<std::string>{"touch Maker Key One", "end", "pin Maker Key One",
                                                       "touch Maker Key One", "end"}));

  // A key that keeps asking is not asked about forever.
  seam->device->calls.clear();
  seam->device->statuses = {Fido2Status::pinRequired, Fido2Status::pinRequired};
  prompts->pins = {"1234"};
  // A second pinRequired, after the PIN was given, does not bring another prompt. The status comes
  // out as a plain error, and the key saw exactly two calls.
  EXPECT_EQ(outcome(), "error: security key status 0x36");
  EXPECT_EQ(seam->device->calls.size(), 2u);

  // Verification required, the key has a PIN and nothing of its own: PIN first, no uv option.
  seam->device->calls.clear();
  // userVerificationRequired stays on for the rest of this test.
  seam->device->hasPin = true;
  request.userVerificationRequired = true;
  prompts->pins = {"9876"};
  EXPECT_EQ(outcome(), "ok");
  ASSERT_EQ(seam->device->calls.size(), 1u);
  EXPECT_EQ(seam->device->calls[0].pin, "9876");
  EXPECT_FALSE(seam->device->calls[0].request.userVerification);

  // A key that verifies by itself is asked to, without a PIN.
  seam->device->calls.clear();
  // hasPin is still set, but built-in verification is preferred: the uv option goes to the key and
  // no PIN is asked.
  seam->device->builtInUv = true;
  EXPECT_EQ(outcome(), "ok");
  EXPECT_FALSE(seam->device->calls[0].pin);
  EXPECT_TRUE(seam->device->calls[0].request.userVerification);

  // A key with neither a PIN nor a check of its own cannot verify the person: said before any touch.
  seam->device->calls.clear();
  seam->device->hasPin = seam->device->builtInUv = false;
  prompts->events.clear();
  EXPECT_EQ(outcome(), SecurityKeySentence::pinNotSet);
  EXPECT_TRUE(seam->device->calls.empty());
  EXPECT_TRUE(prompts->events.empty());
  // Restores the PIN so that the next case reaches the PIN prompt.
  seam->device->hasPin = true;

  // Cancelling the PIN dialog ends quietly, before the key is asked.
  seam->device->calls.clear();
  seam->device->builtInUv = false;
  // A nullopt answer is the PIN dialog's Cancel.
  prompts->pins = {std::nullopt};
  EXPECT_EQ(outcome(), "cancelled");
  EXPECT_TRUE(seam->device->calls.empty());
}

TEST_F(SecurityKeyTest, CancelDuringTheTouchWaitStopsTheKey) {
  // Makes the key call block until cancel(), so the test can act while the worker thread waits for
  // a touch.
  seam->device->block = true;
  std::string result;
  std::thread worker([&] { result = outcome(); });
  // Waits until the worker is inside the key call, so the Cancel below lands during the touch wait
  // and not before it starts.
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(seam->device->mutex);
    return seam->device->inCall;
  }));
  prompts->cancel();  // the touch wait's Cancel, from another thread
  worker.join();
  EXPECT_EQ(result, "cancelled");
  EXPECT_EQ(prompts->events.back(), "end");
  prompts->cancel();  // a late press reaches no device

  // The sign-in's stop does the same.
  seam->device->cancelled = false;
  std::stop_source stop;
  std::thread second([&] { result = outcome(stop.get_token()); });
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(seam->device->mutex);
    return seam->device->inCall;
  }));
  // A stop requested on the token given to getAssertion has to reach the key's cancel, just as the
  // prompt's Cancel does.
  stop.request_stop();
  second.join();
  EXPECT_EQ(result, "cancelled");
}

TEST_F(SecurityKeyTest, AnswersTheFlowCannotUse) {
  // No credential id: taken from an allow list of one, an error otherwise.
  seam->device->reply.credentialId.clear();
  request.allowCredentials = {"only"};
  // With no id in the reply and exactly one allowed id, that id is used.
  EXPECT_EQ(authenticator.getAssertion(request, {}).credentialId, "only");
  request.allowCredentials.clear();
  // With no allow list, the missing id cannot be filled in, so the answer is rejected.
  EXPECT_EQ(outcome(), "error: the security key answered without a credential id");

  seam->device->reply = {
      "\x44"
      "abc",
      "sig", "cred-1", ""};  // says four bytes, holds three
  EXPECT_EQ(outcome(), "error: the security key's authenticator data is not readable");
}

TEST(SecurityKeyCbor, UnwrapsOnlyOneWholeByteString) {
  using A = SecurityKeyAuthenticator;
  const std::string big(300, 'x');
  // Accepted forms: the length held in the first byte for short strings, in one following byte
  // after 0x58 (0x25 is 37), or in two following bytes after 0x59 (0x01 0x2c is 300), and 0x40 for
  // the empty string.
  EXPECT_EQ(A::unwrapAuthenticatorData(std::string("\x43"
                                                   "abc")),
            "abc");
  EXPECT_EQ(A::unwrapAuthenticatorData(std::string("\x58\x25", 2) + std::string(37, 'a')), std::string(37, 'a'));
  EXPECT_EQ(A::unwrapAuthenticatorData(std::string("\x59\x01\x2c", 3) + big), big);
  EXPECT_EQ(A::unwrapAuthenticatorData(std::string("\x40", 1)), "");
  // Each of these must be refused: nothing at all, fewer or more bytes than the header says, a
  // text string, a header whose length bytes are cut off, an indefinite length, and an eight-byte
  // length far larger than the input.
  const std::string broken[] = {
      "",
      std::string("\x43"
                  "ab"),  // short
      std::string("\x43"
                  "abcd"),  // trailing bytes
      std::string("\x63"
                  "abc"),          // text string, not bytes
      std::string("\x58", 1),      // length byte missing
      std::string("\x59\x01", 2),  // half a length
      std::string("\x5f\x43"
                  "abc\xff",
                  6),                                          // indefinite length
      std::string("\x5b\xff\xff\xff\xff\xff\xff\xff\xff", 9),  // 8-byte length past the input
  };
  // The trace shows each failing input as a JSON string.
  for (const std::string& b : broken) EXPECT_FALSE(A::unwrapAuthenticatorData(b)) << json::serialize(json::value(b));
}
