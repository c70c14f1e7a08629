#include "WendlowKit/Platform/SecretServiceSchema.h"

#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {

namespace {

const SecretSchema* schema() {
  static constexpr SecretSchema value = secretservice::serviceAccountSchema("org.freedesktop.Secret.Generic");
  return &value;
}

using secretservice::ErrorGuard;

}  // namespace

Keychain& Keychain::system() {
  static SecretServiceKeychain keychain;
  return keychain;
}

Keychain::Read SecretServiceKeychain::read(const std::string& service, const std::string& account) {
  ErrorGuard err;
  GList* items = secret_password_search_sync(
      schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &err.error, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (err.error) return {Status::unavailable, {}};
  if (!items) return {Status::absent, {}};
  Read result{Status::unavailable, {}};
  // The first item whose secret can be read; one that stays locked makes the answer "unavailable".
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<SecretRetrievable*>(it->data);
    ErrorGuard secretErr;
    SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &secretErr.error);
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    result = {Status::found, std::string(bytes, length)};
    secret_value_unref(value);
    break;
  }
  g_list_free_full(items, g_object_unref);
  return result;
}

bool SecretServiceKeychain::write(const std::string& service, const std::string& account, const std::string& data,
                                  const std::string& label) {
  ErrorGuard err;
  // Stores with "replace": an existing item with these attributes gets the new secret in place.
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), data.c_str(), nullptr,
                                           &err.error, "service", service.c_str(), "account", account.c_str(), nullptr);
  return ok && !err.error;
}

bool SecretServiceKeychain::remove(const std::string& service, const std::string& account) {
  ErrorGuard err;
  secret_password_clear_sync(schema(), nullptr, &err.error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (err.error) return false;
  // Clearing passes over items in a locked collection without a word: only a search that also
  // sees locked items tells whether the item is really gone.
  ErrorGuard searchErr;
  GList* left = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &searchErr.error, "service",
                                            service.c_str(), "account", account.c_str(), nullptr);
  const bool gone = !searchErr.error && !left;
  g_list_free_full(left, g_object_unref);
  return gone;
}

}  // namespace wendlow
