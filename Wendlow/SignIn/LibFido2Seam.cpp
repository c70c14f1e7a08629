/*
 * Implements the security-key seam over libfido2, loaded on first use rather than linked at
 * launch. LibFido2 lists up to 16 keys and opens one by path, handing back a LibFido2Device that
 * owns the library's device handle and closes and frees it on destruction. getAssertion fills an
 * assertion request, runs it on the device and copies the first assertion's fields out as byte
 * strings. Results are the library's integer statuses, which Fido2Status mirrors.
 */
#include "Wendlow/SignIn/LibFido2Seam.h"

#include <fido.h>

#include <atomic>

#include "WendlowKit/Platform/SharedLibrary.h"

namespace wendlow {

// Keeps each Fido2Status constant equal to the library's code, so callers can compare returned
// ints without including fido.h; any drift fails the build.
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

// Every libfido2 function the seam calls. The library is loaded when security keys are first
// listed, not at launch.
// clang-format off
#define WL_FIDO2_FUNCTIONS(X) \
  X(fido_dev_close) \
  X(fido_dev_free) \
  X(fido_dev_has_pin) \
  X(fido_dev_has_uv) \
  X(fido_assert_new) \
  X(fido_assert_free) \
  X(fido_assert_set_rp) \
  X(fido_assert_set_clientdata_hash) \
  X(fido_assert_allow_cred) \
  X(fido_assert_set_up) \
  X(fido_assert_set_uv) \
  X(fido_dev_get_assert) \
  X(fido_assert_count) \
  X(fido_assert_authdata_ptr) \
  X(fido_assert_authdata_len) \
  X(fido_assert_sig_ptr) \
  X(fido_assert_sig_len) \
  X(fido_assert_id_ptr) \
  X(fido_assert_id_len) \
  X(fido_assert_user_id_ptr) \
  X(fido_assert_user_id_len) \
  X(fido_dev_cancel) \
  X(fido_init) \
  X(fido_dev_info_new) \
  X(fido_dev_info_manifest) \
  X(fido_dev_info_ptr) \
  X(fido_dev_info_path) \
  X(fido_dev_info_product_string) \
  X(fido_dev_info_manufacturer_string) \
  X(fido_dev_info_free) \
  X(fido_dev_new) \
  X(fido_dev_open)
// clang-format on

WL_SHARED_LIBRARY_TABLE(Fido2Functions, WL_FIDO2_FUNCTIONS)

/// The library, initialised once; null when it cannot be loaded.
const Fido2Functions* fido2Library() {
  // The function-local static runs the load and fido_init once, with thread-safe initialisation; a
  // failed load stays null for the rest of the process and is never retried.
  static const Fido2Functions* loaded = [] {
    // The table is static as well, so the function pointers it hands out stay valid for the whole
    // process.
    static LibraryTable<Fido2Functions> library("libfido2.so.1");
    const Fido2Functions* f = library.get();
    if (f) f->fido_init(0);
    return f;
  }();
  return loaded;
}

// The size of the manifest buffer; a seventeenth plugged-in key is not listed.
constexpr std::size_t maxKeys = 16;

// A null pointer gives an empty string whatever length the library reports.
std::string bytes(const unsigned char* data, std::size_t length) {
  return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

class LibFido2Device final : public SecurityKeyDevice {
 public:
  // Takes over a device that is already open; `library` must outlive this object.
  LibFido2Device(const Fido2Functions* library, fido_dev_t* device) : lib(library), device_(device) {}
  ~LibFido2Device() override {
    lib->fido_dev_close(device_);
    lib->fido_dev_free(&device_);
  }
  bool hasPin() const override { return lib->fido_dev_has_pin(device_); }
  bool hasBuiltInVerification() const override { return lib->fido_dev_has_uv(device_); }

  int getAssertion(const SecurityKeyAssertRequest& request, const SecretText* pin,
                   SecurityKeyAssertReply& reply) override {
    // A cancel that came first ends the request before anything is sent to the key.
    if (cancelled_) return FIDO_ERR_KEEPALIVE_CANCEL;
    // Owns the assertion so that every early return below frees it.
    struct Assert {
      const Fido2Functions* lib;
      fido_assert_t* a = lib->fido_assert_new();
      ~Assert() { lib->fido_assert_free(&a); }
    } owned{lib};
    fido_assert_t* a = owned.a;
    if (!a) return FIDO_ERR_INTERNAL;
    // Each setter runs only while r is still FIDO_OK, so the code returned is the first one that
    // failed.
    int r = lib->fido_assert_set_rp(a, request.rpId.c_str());
    if (r == FIDO_OK)
      r = lib->fido_assert_set_clientdata_hash(a, reinterpret_cast<const unsigned char*>(request.clientDataHash.data()),
                                               request.clientDataHash.size());
    for (const std::string& id : request.allowCredentials)
      if (r == FIDO_OK)
        r = lib->fido_assert_allow_cred(a, reinterpret_cast<const unsigned char*>(id.data()), id.size());
    if (r == FIDO_OK) r = lib->fido_assert_set_up(a, request.userPresence ? FIDO_OPT_TRUE : FIDO_OPT_FALSE);
    // User presence is sent as an explicit false, but a false user verification omits the option
    // altogether.
    if (r == FIDO_OK) r = lib->fido_assert_set_uv(a, request.userVerification ? FIDO_OPT_TRUE : FIDO_OPT_OMIT);
    if (r != FIDO_OK) return r;
    // Without a PIN, a null pointer goes to the library.
    r = lib->fido_dev_get_assert(device_, a, pin ? pin->text().c_str() : nullptr);
    if (r != FIDO_OK) return r;
    // A success with no assertions is reported as a malformed reply rather than as an empty one.
    if (lib->fido_assert_count(a) == 0) return FIDO_ERR_RX_INVALID_CBOR;
    // Only the first assertion, index 0, is read.
    reply.authenticatorDataCbor = bytes(lib->fido_assert_authdata_ptr(a, 0), lib->fido_assert_authdata_len(a, 0));
    reply.signature = bytes(lib->fido_assert_sig_ptr(a, 0), lib->fido_assert_sig_len(a, 0));
    reply.credentialId = bytes(lib->fido_assert_id_ptr(a, 0), lib->fido_assert_id_len(a, 0));
    reply.userId = bytes(lib->fido_assert_user_id_ptr(a, 0), lib->fido_assert_user_id_len(a, 0));
    return FIDO_OK;
  }

  // The library lets another thread cancel a request in progress; the flag catches a cancel that
  // comes before the request went out.
  void cancel() override {
    // The flag is set before the library call, so any getAssertion that checks it afterwards
    // returns at once; one already past the check relies on fido_dev_cancel.
    cancelled_ = true;
    lib->fido_dev_cancel(device_);
  }

 private:
  const Fido2Functions* lib;
  fido_dev_t* device_;
  std::atomic<bool> cancelled_{false};
};

class LibFido2 final : public SecurityKeySeam {
 public:
  int devices(std::vector<SecurityKeyInfo>& found) override {
    // Cleared first, so a missing library or a failed manifest leaves `found` empty.
    found.clear();
    const Fido2Functions* lib = fido2Library();
    if (!lib) return Fido2Status::libraryMissing;
    fido_dev_info_t* list = lib->fido_dev_info_new(maxKeys);
    if (!list) return FIDO_ERR_INTERNAL;
    std::size_t count = 0;
    int r = lib->fido_dev_info_manifest(list, maxKeys, &count);
    for (std::size_t i = 0; r == FIDO_OK && i < count; ++i) {
      const fido_dev_info_t* info = lib->fido_dev_info_ptr(list, i);
      // Entries without info or a path are skipped; a missing product or manufacturer string
      // becomes empty.
      if (!info || !lib->fido_dev_info_path(info)) continue;
      found.push_back({text(lib->fido_dev_info_path(info)), text(lib->fido_dev_info_product_string(info)),
                       text(lib->fido_dev_info_manufacturer_string(info))});
    }
    // Freed with the same count it was allocated with.
    lib->fido_dev_info_free(&list, maxKeys);
    return r;
  }

  std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int& status) override {
    const Fido2Functions* lib = fido2Library();
    if (!lib) {
      status = Fido2Status::libraryMissing;
      return nullptr;
    }
    fido_dev_t* device = lib->fido_dev_new();
    if (!device) {
      status = FIDO_ERR_INTERNAL;
      return nullptr;
    }
    status = lib->fido_dev_open(device, path.c_str());
    // On failure the unopened device is freed here and `status` keeps the library's code.
    if (status != FIDO_OK) {
      lib->fido_dev_free(&device);
      return nullptr;
    }
    return std::make_unique<LibFido2Device>(lib, device);
  }
};

}  // namespace

// Each call makes a new seam, but all of them share the one library that fido2Library loads.
std::shared_ptr<SecurityKeySeam> libFido2Seam() { return std::make_shared<LibFido2>(); }

}  // namespace wendlow
