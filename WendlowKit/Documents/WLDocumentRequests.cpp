// The list and download of a trip's documents: an authorized GET outside the JSON request core.
#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>

#include "WendlowKit/API/ApiPath.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Documents/WLTripDocument.h"

#include "WendlowKit/Documents/DocumentReplies.h"

namespace wendlow {

namespace {

using documents::holdsLineBreakOrNul;
using documents::replyErrorText;

// The request is refused before sending when the target has no host, or is neither https nor plain
// http to a loopback host. A token holding CR, LF or NUL is also refused, since it would split the
// Authorization header line.
std::string authorizedGet(const Url& target, std::string_view token, std::size_t maxBytes, std::stop_token stop) {
  const std::string scheme = target.schemeLower();
  if (target.host.empty() || !(scheme == "https" || (scheme == "http" && isLoopbackHost(target.host))))
    throw RequestRefused("documents: requests go to the API over https only");
  if (holdsLineBreakOrNul(token)) throw RequestRefused("documents: the session token holds a line break");
  HttpRequest request;
  request.url = target.text();
  request.timeoutSeconds = WLDocuments::requestTimeout;
  request.maxBodyBytes = maxBytes;
  request.maxRedirects = WLDocuments::maxRedirects;
  // Loopback http is the test server; everywhere else a redirect must stay on https.
  request.redirectsHttpsOnly = scheme == "https";
  request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
  HttpResponse response = Transport::shared().perform(request, stop);
  // A status outside 100-599 is not a valid HTTP status, so it maps to badResponse rather than to
  // a server error.
  if (response.status < 100 || response.status > 599) throw WLError::badResponse();
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  if (response.status == 401) {
    // With a token, the rejection carries the token so it can be reported as rejected; an empty
    // token gives a plain unauthorized error.
    if (!token.empty()) throw WLAuthSignal::tokenRejected(std::string(token));
    throw WLError::unauthorized();
  }
  // Any other status, including a 3xx left after the redirect limit, becomes a server error. It
  // uses the reply's error text, or for example "Request failed (404).".
  throw WLError::server(
      replyErrorText(response.body).value_or("Request failed (" + std::to_string(response.status) + ")."),
      response.status);
}

}  // namespace

std::vector<WLTripDocument> WLDocuments::list(std::string_view tripUUID, std::string_view token, const Url& apiBase,
                                              std::stop_token stop) {
  const ApiPath path = ApiPath("api/trip").segment(tripUUID).then("documents");
  // The list reply may reach maxReplyBytes * 8, which is 8,388,608 bytes.
  std::string body = authorizedGet(siteRoot(apiBase).appendingPath(path.text()), token, maxReplyBytes * 8, stop);
  return decodeJson<WLTripDocumentList>(body).documents;
}

bool WLDocuments::holdsUpload(const std::vector<WLTripDocument>& documents, std::string_view fileName,
                              std::size_t size) {
  return std::any_of(documents.begin(), documents.end(), [&](const WLTripDocument& document) {
    // The label must equal the file name exactly. A document without a size matches on its label
    // alone. For example, a 2048-byte "a.pdf" matches size 2048 or no size, but not 2047.
    return document.label == fileName && (!document.size || *document.size == static_cast<std::int64_t>(size));
  });
}

std::string WLDocuments::download(std::string_view id, std::string_view token, const Url& apiBase,
                                  std::stop_token stop) {
  const ApiPath path = ApiPath("api/documents").segment(id);
  // A download may reach 3 * 10,485,760 = 31,457,280 bytes.
  return authorizedGet(siteRoot(apiBase).appendingPath(path.text()), token, maxDownloadBytes, stop);
}

}  // namespace wendlow
