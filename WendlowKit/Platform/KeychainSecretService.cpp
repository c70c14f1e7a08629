#include "WendlowKit/Platform/SecretServiceSchema.h"

#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {

namespace {

const SecretSchema* schema() {
  static constexpr SecretSchema value = secretservice::serviceAccountSchema("org.freedesktop.Secret.Generic");
  return &value;
}

using secretservice::ErrorGuard;

// Why a call failed: a time-out of the bus (the daemon stopped or stuck) is no answer at all, which
// a locked item or a refusal is not.
Keychain::Answer failureOf(const GError* error) {
  using Kind = Keychain::Answer::Kind;
  if (!error) return {Kind::refused};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
    return {Kind::noAnswer};
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return {Kind::locked};
  return {Kind::refused};
}

}  // namespace

Keychain& Keychain::system() {
  static SecretServiceKeychain keychain;
  return keychain;
}

Keychain::Read SecretServiceKeychain::read(const std::string& service, const std::string& account, const PromptWatch&) {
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

Keychain::Answer SecretServiceKeychain::write(const std::string& service, const std::string& account,
                                              const std::string& data, const std::string& label, const PromptWatch&) {
  // A locked collection is told as such, at once: storing into it would wait for an unlock that nobody may
  // ever answer, holding up every later call of the process.
  {
    ErrorGuard serviceErr;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &serviceErr.error);
    if (!secrets) return failureOf(serviceErr.error);
    ErrorGuard collectionErr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &collectionErr.error);
    g_object_unref(secrets);
    if (collectionErr.error) return failureOf(collectionErr.error);
    if (collection) {
      const bool locked = secret_collection_get_locked(collection);
      g_object_unref(collection);
      if (locked) return {Answer::Kind::locked};
    }
  }
  ErrorGuard err;
  // Stores with "replace": an existing item with these attributes gets the new secret in place.
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), data.c_str(), nullptr,
                                           &err.error, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (ok && !err.error) return {};
  // No error with no item: the collection stayed locked (its unlock was dismissed).
  return err.error ? failureOf(err.error) : Answer{Answer::Kind::locked};
}

Keychain::Answer SecretServiceKeychain::remove(const std::string& service, const std::string& account) {
  ErrorGuard err;
  secret_password_clear_sync(schema(), nullptr, &err.error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (err.error) return failureOf(err.error);
  // Clearing passes over items in a locked collection without a word: only a search that also
  // sees locked items tells whether the item is really gone.
  ErrorGuard searchErr;
  GList* left = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &searchErr.error, "service",
                                            service.c_str(), "account", account.c_str(), nullptr);
  Answer answer;
  if (searchErr.error)
    answer = failureOf(searchErr.error);
  else if (left)
    answer = {Answer::Kind::locked};
  g_list_free_full(left, g_object_unref);
  return answer;
}

}  // namespace wendlow
