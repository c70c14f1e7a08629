/*
 * Reads origin overrides from the environment and accepts only loopback http or https origins. Any
 * value that fails a check falls back to the compiled default.
 */
#include "WendlowKit/API/ServiceOrigins.h"

#include <cstdlib>
#include <string>

namespace wendlow::ServiceOrigins {

std::optional<Url> loopbackOverride(const char* value) {
  // An unset variable (null) and an empty one are both no override.
  if (!value || !*value) return std::nullopt;
  auto url = Url::parse(value);
  if (!url || !url->hasAuthority || !url->userinfo.empty() || url->query || url->fragment) return std::nullopt;
  if (!url->path.empty() && url->path != "/") return std::nullopt;
  std::string scheme = url->schemeLower();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!isLoopbackHost(url->host)) return std::nullopt;
  url->path.clear();
  return url;
}

namespace {

Url originFrom(const char* variable, std::string_view fallback) {
  if (auto override = loopbackOverride(std::getenv(variable))) return *override;
  return *Url::parse(fallback);
}

}  // namespace

Url api() { return originFrom("WL_API_ORIGIN", apiOriginDefault); }
Url account() { return originFrom("WL_ACCOUNT_ORIGIN", accountOriginDefault); }
// substr(1) drops the leading "/" of the base path, so "wendlow/api/v1" is appended to the origin.
Url apiBase() { return api().appendingPath(std::string(apiBasePath).substr(1)); }

}  // namespace wendlow::ServiceOrigins
