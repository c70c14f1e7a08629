#pragma once
// The small authorised GET of the look-ups (alerts, perks, lounges, media) that bypass the request
// core: the bearer token and a 30-second time-out, nothing else; no reader's-day header, and every
// status outside 200–299 is `WLError::badResponse` (a 401 here does not end the session).

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/API/ApiPath.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Url.h"

namespace wendlow {

/// Query items in the order they are sent; names and values unencoded.
using QueryItems = std::vector<std::pair<std::string, std::string>>;

namespace lookup {

inline constexpr double timeoutSeconds = 30;
/// The longest answer a look-up accepts.
inline constexpr std::size_t maxReplyBytes = WLClient::defaultMaxDownloadBytes;

/// A GET of `url`, with "Authorization: Bearer <token>" when `withToken` and the client holds a
/// token, and no other header. Returns the body of a 2xx answer; throws WLError::badResponse for
/// any other status, TransportError for transport failures, RequestRefused before sending when
/// the client's base is not https (or http on a loopback test server).
std::string get(const WLClient& client, const Url& url, bool withToken, std::stop_token stop = {});

/// The client's base with `path` appended and the query items set.
Url url(const WLClient& client, const ApiPath& path, const QueryItems& query);

}  // namespace lookup

/// The authorised GET of a base-relative path with query items, decoded into R.
template <class R>
R getAuthorized(const WLClient& client, const ApiPath& path, const QueryItems& query, std::stop_token stop = {}) {
  return decodeJson<R>(lookup::get(client, lookup::url(client, path, query), true, stop));
}

}  // namespace wendlow
