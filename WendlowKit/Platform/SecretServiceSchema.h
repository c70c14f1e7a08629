#pragma once
// What the two Secret Service stores share: a schema that matches items by their "service" and
// "account" attributes only (so an item another program stored under another schema name with the
// same service and account is the same item), and a guard that frees a GError.

#include <libsecret/secret.h>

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

}  // namespace wendlow::secretservice
