#pragma once
// The app API client: a small value (base address, optional session token) built per use, with
// one request core that every call ends in, generic JSON helpers and one method per endpoint.
//
// Calls block the calling thread (the app runs them on its network pool) and may run
// concurrently from any thread. Each takes an optional stop token that cancels the transfer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "WendlowKit/API/ApiPath.h"
#include "WendlowKit/API/Url.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

class Clock;
struct HttpRequest;
struct AuthSession;
struct Me;
struct SelfTraveler;
struct SsoProviders;
struct SsoStatus;
struct Trip;
struct TripsResponse;
struct BackfillResult;
struct SearchResults;
enum class SearchScope;
enum class SearchWhen;

/// The request body without fields; encodes as {}.
struct Empty {
  static constexpr auto wire = fields();
};

/// The error body of a failed call: {"error": text}.
struct ServerError {
  std::string error;
  static constexpr auto wire = fields(req(&ServerError::error, "error"));
};

class WLClient {
 public:
  /// The API base; https, or http for a loopback test server.
  Url baseURL;
  /// The session's bearer token; absent when nobody is signed in.
  std::optional<std::string> token;

  /// `clock` supplies "now" and the reader's zone for the "X-Reader-Day" header; it must outlive
  /// the client (the system clock by default). The first client built starts the network-path watcher.
  WLClient(Url baseURL, std::optional<std::string> token, const Clock* clock = nullptr);

  /// A client for the service's own API base (compiled in; see ServiceOrigins).
  static WLClient service(std::optional<std::string> token);

  static constexpr double defaultTimeout = 30;
  static constexpr std::size_t defaultMaxDownloadBytes = 64u << 20;

  using Headers = std::map<std::string, std::string>;

  /// The request core: sends once and returns the body of a 2xx answer. The bearer token and
  /// "X-Reader-Day" are added, a body goes out as JSON. Throws WLError, TransportError or
  /// RequestRefused (nothing sent).
  std::string send(const Url& url, std::string_view method, const std::optional<std::string>& body,
                   const std::optional<std::string>& authPath, const Headers& headers, double timeout,
                   std::stop_token stop = {}) const;

  /// GET of an absolute URL: through the core (with the token) when it has the API's exact
  /// origin, else a plain GET without any header where every non-2xx status is `badResponse`.
  std::string getAbsolute(const std::string& url, std::size_t maxBytes = defaultMaxDownloadBytes,
                          std::stop_token stop = {}) const;

  /// Base-relative and root-relative ("api/...") URLs.
  Url url(const ApiPath& path) const;
  Url rootURL() const;
  Url apiURL(const ApiPath& path) const;
  /// The web app's page for `page` on the API's host ("/app/..." under the usual base).
  Url webPageURL(std::string_view page) const;

  template <class R>
  R get(const ApiPath& path, std::stop_token stop = {}) const {
    return decodeJson<R>(send(url(path), "GET", std::nullopt, path.text(), {}, defaultTimeout, stop));
  }
  template <class R, class B>
  R put(const ApiPath& path, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return decodeJson<R>(send(url(path), "PUT", bytes, path.text(), {}, defaultTimeout, stop));
  }
  template <class R, class B>
  R post(const ApiPath& path, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return decodeJson<R>(send(url(path), "POST", bytes, path.text(), {}, defaultTimeout, stop));
  }
  template <class R>
  R getAPI(const ApiPath& path, std::stop_token stop = {}) const {
    return decodeJson<R>(send(apiURL(path), "GET", std::nullopt, std::nullopt, {}, defaultTimeout, stop));
  }
  template <class R, class B>
  R postAPI(const ApiPath& path, const B& body, std::stop_token stop = {}) const {
    std::string bytes = encodeJson(body);
    return decodeJson<R>(send(apiURL(path), "POST", bytes, std::nullopt, {}, defaultTimeout, stop));
  }

  // Account and sign-in.
  TripsResponse trips(std::stop_token stop = {}) const;
  Trip trip(std::string_view id, std::stop_token stop = {}) const;
  Me me(std::stop_token stop = {}) const;
  void requestCode(const std::string& email, std::stop_token stop = {}) const;
  AuthSession verifyCode(const std::string& email, const std::string& code, std::stop_token stop = {}) const;
  AuthSession signInWithMagicLink(const std::string& email, const std::string& token, std::stop_token stop = {}) const;
  AuthSession signIn(const std::string& email, const std::string& password, std::stop_token stop = {}) const;
  AuthSession signInSSO(const std::string& provider, const std::string& token, std::stop_token stop = {}) const;
  AuthSession signInWithHalvorn(const std::string& ssoToken, std::stop_token stop = {}) const;
  SsoProviders ssoProviders(std::stop_token stop = {}) const;
  SsoStatus ssoStatus(std::stop_token stop = {}) const;
  void linkSSO(const std::string& provider, const std::string& token, std::stop_token stop = {}) const;
  void unlinkSSO(const std::string& provider, std::stop_token stop = {}) const;
  void setPassword(const std::string& password, std::stop_token stop = {}) const;
  void signOut(std::stop_token stop = {}) const;
  void deleteAccount(std::stop_token stop = {}) const;
  std::string exportData(std::stop_token stop = {}) const;
  std::optional<SelfTraveler> setSelfTraveler(const std::string& slug, std::stop_token stop = {}) const;

  // Root calls that build their own URL.
  SearchResults search(const std::string& query, SearchScope scope, SearchWhen when, std::stop_token stop = {}) const;
  BackfillResult backfillTripIt(std::int64_t page, std::stop_token stop = {}) const;
  /// The reply's "ok" and "name".
  std::pair<bool, std::optional<std::string>> updateProfile(const std::string& name, std::stop_token stop = {}) const;

 private:
  std::string perform(const HttpRequest& request, bool sendsToken, std::string_view authPath,
                      std::stop_token stop) const;
  const Clock* clock_;
};

}  // namespace wendlow
