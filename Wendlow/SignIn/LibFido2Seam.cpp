#include "Wendlow/SignIn/LibFido2Seam.h"

#include <fido.h>

#include <atomic>
#include <mutex>

namespace wendlow {

static_assert(Fido2Status::ok == FIDO_OK && Fido2Status::keepaliveCancel == FIDO_ERR_KEEPALIVE_CANCEL &&
              Fido2Status::noCredentials == FIDO_ERR_NO_CREDENTIALS &&
              Fido2Status::userActionTimeout == FIDO_ERR_USER_ACTION_TIMEOUT &&
              Fido2Status::notAllowed == FIDO_ERR_NOT_ALLOWED && Fido2Status::pinInvalid == FIDO_ERR_PIN_INVALID &&
              Fido2Status::pinBlocked == FIDO_ERR_PIN_BLOCKED &&
              Fido2Status::pinAuthInvalid == FIDO_ERR_PIN_AUTH_INVALID &&
              Fido2Status::pinAuthBlocked == FIDO_ERR_PIN_AUTH_BLOCKED &&
              Fido2Status::pinNotSet == FIDO_ERR_PIN_NOT_SET && Fido2Status::pinRequired == FIDO_ERR_PIN_REQUIRED &&
              Fido2Status::pinPolicyViolation == FIDO_ERR_PIN_POLICY_VIOLATION &&
              Fido2Status::actionTimeout == FIDO_ERR_ACTION_TIMEOUT &&
              Fido2Status::invalidCredential == FIDO_ERR_INVALID_CREDENTIAL && Fido2Status::rx == FIDO_ERR_RX &&
              Fido2Status::notFound == FIDO_ERR_NOTFOUND);

namespace {

constexpr std::size_t maxKeys = 16;

std::string bytes(const unsigned char* data, std::size_t length) {
  return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

class LibFido2Device final : public SecurityKeyDevice {
 public:
  explicit LibFido2Device(fido_dev_t* device) : device_(device) {}
  ~LibFido2Device() override {
    fido_dev_close(device_);
    fido_dev_free(&device_);
  }
  bool hasPin() const override { return fido_dev_has_pin(device_); }
  bool hasBuiltInVerification() const override { return fido_dev_has_uv(device_); }

  int getAssertion(const SecurityKeyAssertRequest& request, const SecretText* pin,
                   SecurityKeyAssertReply& reply) override {
    if (cancelled_) return FIDO_ERR_KEEPALIVE_CANCEL;
    struct Assert {
      fido_assert_t* a = fido_assert_new();
      ~Assert() { fido_assert_free(&a); }
    } owned;
    fido_assert_t* a = owned.a;
    if (!a) return FIDO_ERR_INTERNAL;
    int r = fido_assert_set_rp(a, request.rpId.c_str());
    if (r == FIDO_OK)
      r = fido_assert_set_clientdata_hash(a, reinterpret_cast<const unsigned char*>(request.clientDataHash.data()),
                                          request.clientDataHash.size());
    for (const std::string& id : request.allowCredentials)
      if (r == FIDO_OK) r = fido_assert_allow_cred(a, reinterpret_cast<const unsigned char*>(id.data()), id.size());
    if (r == FIDO_OK) r = fido_assert_set_up(a, request.userPresence ? FIDO_OPT_TRUE : FIDO_OPT_FALSE);
    if (r == FIDO_OK) r = fido_assert_set_uv(a, request.userVerification ? FIDO_OPT_TRUE : FIDO_OPT_OMIT);
    if (r != FIDO_OK) return r;
    r = fido_dev_get_assert(device_, a, pin ? pin->text().c_str() : nullptr);
    if (r != FIDO_OK) return r;
    if (fido_assert_count(a) == 0) return FIDO_ERR_RX_INVALID_CBOR;
    reply.authenticatorDataCbor = bytes(fido_assert_authdata_ptr(a, 0), fido_assert_authdata_len(a, 0));
    reply.signature = bytes(fido_assert_sig_ptr(a, 0), fido_assert_sig_len(a, 0));
    reply.credentialId = bytes(fido_assert_id_ptr(a, 0), fido_assert_id_len(a, 0));
    reply.userId = bytes(fido_assert_user_id_ptr(a, 0), fido_assert_user_id_len(a, 0));
    return FIDO_OK;
  }

  // The library lets another thread cancel a request in progress; the flag catches a cancel that
  // comes before the request went out.
  void cancel() override {
    cancelled_ = true;
    fido_dev_cancel(device_);
  }

 private:
  fido_dev_t* device_;
  std::atomic<bool> cancelled_{false};
};

class LibFido2 final : public SecurityKeySeam {
 public:
  LibFido2() {
    static std::once_flag once;
    std::call_once(once, [] { fido_init(0); });
  }

  int devices(std::vector<SecurityKeyInfo>& found) override {
    found.clear();
    fido_dev_info_t* list = fido_dev_info_new(maxKeys);
    if (!list) return FIDO_ERR_INTERNAL;
    std::size_t count = 0;
    int r = fido_dev_info_manifest(list, maxKeys, &count);
    for (std::size_t i = 0; r == FIDO_OK && i < count; ++i) {
      const fido_dev_info_t* info = fido_dev_info_ptr(list, i);
      if (!info || !fido_dev_info_path(info)) continue;
      found.push_back({text(fido_dev_info_path(info)), text(fido_dev_info_product_string(info)),
                       text(fido_dev_info_manufacturer_string(info))});
    }
    fido_dev_info_free(&list, maxKeys);
    return r;
  }

  std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int& status) override {
    fido_dev_t* device = fido_dev_new();
    if (!device) {
      status = FIDO_ERR_INTERNAL;
      return nullptr;
    }
    status = fido_dev_open(device, path.c_str());
    if (status != FIDO_OK) {
      fido_dev_free(&device);
      return nullptr;
    }
    return std::make_unique<LibFido2Device>(device);
  }
};

}  // namespace

std::shared_ptr<SecurityKeySeam> libFido2Seam() { return std::make_shared<LibFido2>(); }

}  // namespace wendlow
