// Feeds bytes to what a security key answers: the CBOR wrapping of its authenticator data, alone and
// through a whole assertion over a stand-in key. Every reader must refuse or accept without crashing
// or tripping a sanitizer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "WendlowKit/SignIn/SecurityKey.h"

namespace {

using namespace wendlow;

class Key : public SecurityKeyDevice {
 public:
  explicit Key(std::string bytes) : bytes_(std::move(bytes)) {}
  bool hasPin() const override { return false; }
  bool hasBuiltInVerification() const override { return false; }
  int getAssertion(const SecurityKeyAssertRequest&, const SecretText*, SecurityKeyAssertReply& reply) override {
    reply = {bytes_, bytes_, bytes_.substr(0, bytes_.size() / 2), bytes_};
    return Fido2Status::ok;
  }
  void cancel() override {}

 private:
  std::string bytes_;
};

class Seam : public SecurityKeySeam {
 public:
  explicit Seam(std::string bytes) : bytes_(std::move(bytes)) {}
  int devices(std::vector<SecurityKeyInfo>& found) override {
    found = {{"/dev/null", bytes_, bytes_}};
    return Fido2Status::ok;
  }
  std::unique_ptr<SecurityKeyDevice> open(const std::string&, int&) override { return std::make_unique<Key>(bytes_); }

 private:
  std::string bytes_;
};

class Silent : public SecurityKeyPrompts {
 public:
  std::optional<std::size_t> chooseKey(const std::vector<std::string>&) override { return 0; }
  std::optional<SecretText> askPin(const std::string&) override { return std::nullopt; }
  void touchStarted(const std::string&, std::function<void()>) override {}
  void touchEnded() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)SecurityKeyAuthenticator::unwrapAuthenticatorData(bytes);
  SecurityKeyAuthenticator authenticator(std::make_shared<Seam>(bytes), std::make_shared<Silent>());
  try {
    (void)authenticator.getAssertion({"rp.example", bytes, "https://rp.example", {}, false}, {});
  } catch (...) {
  }
  return 0;
}
