#pragma once
// What the two Secret Service stores share: a schema that matches items by their "service" and
// "account" attributes only (so an item another program stored under another schema name with the
// same service and account is the same item), a guard that frees a GError, a reference to a GObject, and
// the secret of a loaded item.

#include <libsecret/secret.h>

#include <optional>
#include <string>

namespace wendlow::secretservice {

/// A schema named `name` with the string attributes "service" and "account", matched by attributes only.
constexpr SecretSchema serviceAccountSchema(const char* name) {
  return {name,
          SECRET_SCHEMA_DONT_MATCH_NAME,
          {
              {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
          },
          0,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr};
}

struct ErrorGuard {
  GError* error = nullptr;
  ErrorGuard() = default;
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
  ~ErrorGuard() {
    if (error) g_error_free(error);
  }
};

/// Holds one reference to a GObject (a service, a collection), dropped when it goes.
template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(T* object) : object_(object) {}
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ObjectRef(ObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ObjectRef& operator=(ObjectRef&&) = delete;
  ~ObjectRef() { reset(); }
  void reset(T* object = nullptr) {
    if (object_) g_object_unref(object_);
    object_ = object;
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

/// The secret an item holds once loaded (none when it is not loaded or the item is locked).
inline std::optional<std::string> secretOf(SecretItem* item) {
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  return secret;
}

}  // namespace wendlow::secretservice
