// E-mail address, traveler photo and trip cover endpoints of WLClient.

#include <openssl/rand.h>
#include "WendlowKit/API/OkReply.h"

#include <array>
#include <cstdio>

#include "WendlowKit/API/CoverRecords.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Model/Account.h"

namespace wendlow {

namespace {

using OK = LenientOkReply;
// In this file OK is LenientOkReply, so the email endpoints decode their replies leniently, unlike
// the strict OkReply used by the account endpoints.
struct EmailBody {
  std::string email;
  static constexpr auto wire = fields(req(&EmailBody::email, "email"));
};
struct VerifyBody {
  std::string email, code;
  static constexpr auto wire = fields(req(&VerifyBody::email, "email"), req(&VerifyBody::code, "code"));
};
// `on` starts as false, so a default-built body always sends an explicit false.
struct NotifyBody {
  std::string email;
  bool on{};
  static constexpr auto wire = fields(req(&NotifyBody::email, "email"), req(&NotifyBody::on, "on"));
};
// sourcePage and credit are copied from the chosen CoverImage and may be absent.
struct CoverChoiceBody {
  std::string url, source;
  std::optional<std::string> sourcePage, credit;
  static constexpr auto wire =
      fields(req(&CoverChoiceBody::url, "url"), req(&CoverChoiceBody::source, "source"),
             opt(&CoverChoiceBody::sourcePage, "sourcePage"), opt(&CoverChoiceBody::credit, "credit"));
};
struct EmailsOut {
  std::vector<AccountEmail> emails;
  static constexpr auto wire = fields(req(&EmailsOut::emails, "emails"));
};
// Both keys are optional; searchCovers turns a missing `images` into an empty list and never reads
// `status`.
struct SearchOut {
  std::optional<std::string> status;
  std::optional<std::vector<CoverImage>> images;
  static constexpr auto wire = fields(opt(&SearchOut::status, "status"), opt(&SearchOut::images, "images"));
};
// uploadTravelerPhoto reads only `photoUrl`; `ok` is decoded but ignored.
struct PhotoOut {
  std::optional<bool> ok;
  std::optional<std::string> photoUrl;
  static constexpr auto wire = fields(opt(&PhotoOut::ok, "ok"), opt(&PhotoOut::photoUrl, "photoUrl"));
};

// For id "42" this gives "trip/42/cover", the base that every cover endpoint below extends.
ApiPath coverPath(std::string_view tripID) { return ApiPath("trip").segment(tripID).then("cover"); }

/// A random (version 4) UUID in upper-case text form.
std::string randomUUID() {
  // Sixteen bytes from OpenSSL's generator fill the whole UUID before the version and variant bits
  // are forced.
  std::array<unsigned char, 16> b{};
  // RAND_bytes returns 1 only on success, and any other result throws instead of yielding a weak
  // boundary.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("random: no random bytes");
  // Sets the high nibble of byte 6 to 4, the version: 0xA7 becomes 0x47.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // Sets the top two bits of byte 8 to binary 10, the variant: 0xF3 becomes 0xB3.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  // 36 characters of text plus the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

bool unsafeInPartHeader(std::string_view s) {
  // The explicit length 4 keeps the NUL in the set, since a view built from the literal alone
  // would stop at it.
  return s.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos;
}

struct Multipart {
  std::string boundary;
  std::string body;
};

/// One form-data part named "file". The boundary is fresh for every body and never occurs in the content.
Multipart multipartFile(std::string_view fileName, std::string_view mediaType, std::string_view content) {
  // A quote, CR, LF or NUL in either value could end the quoted filename or the header line early.
  if (unsafeInPartHeader(fileName) || unsafeInPartHeader(mediaType))
    throw RequestRefused("upload: a file name or media type would break the part header");
  std::string boundary;
  // Draws new boundaries until "--" plus the boundary is absent from the content, so the delimiter
  // can appear only where it is written below.
  do boundary = "wl-" + randomUUID();
  while (content.find("--" + boundary) != std::string_view::npos);
  std::string body;
  // The extra 160 bytes are a rough allowance for the header lines and CRLFs around the content.
  body.reserve(content.size() + 2 * boundary.size() + 160);
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"";
  body += fileName;
  body += "\"\r\n";
  body += "Content-Type: ";
  body += mediaType;
  body += "\r\n\r\n";
  body += content;
  // The closing delimiter ends in "--", which marks the last part.
  body += "\r\n--" + boundary + "--\r\n";
  return {std::move(boundary), std::move(body)};
}

bool holdsLineBreakOrNul(std::string_view s) {
  // Length 3 again keeps the NUL in the searched set.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

struct UploadReply {
  long status = 0;
  std::string body;
};

/// Sends a JPEG as multipart form data to a base-relative path and maps the status: 2xx returns
/// the body, 401 records the token as rejected (whatever the path, also without a token), any
/// other status is a server error with the body's "error" text or `failureText`.
std::string uploadJPEG(const WLClient& client, const ApiPath& path, std::string_view fileName, std::string_view jpeg,
                       std::string_view failureText, std::stop_token stop) {
  const Url target = client.url(path);
  const std::string scheme = target.schemeLower();
  // Refuses an empty host or any scheme except https, or plain http to a loopback host, before the
  // token is attached.
  if (target.host.empty() || !(scheme == "https" || (scheme == "http" && isLoopbackHost(target.host))))
    throw RequestRefused("request: the API is reached over https only");
  // A CR or LF in the token would split the Authorization header into extra header lines.
  if (client.token && holdsLineBreakOrNul(*client.token))
    throw RequestRefused("request: the session token holds a line break");

  Multipart form = multipartFile(fileName, "image/jpeg", jpeg);
  HttpRequest request;
  request.url = target.text();
  request.method = "POST";
  // Uploads use uploadTimeout rather than the defaultTimeout of the JSON calls.
  request.timeoutSeconds = WLClient::uploadTimeout;
  if (client.token) request.headers.emplace_back("Authorization", "Bearer " + *client.token);
  request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + form.boundary);
  request.body = std::move(form.body);

  HttpResponse response = Transport::shared().perform(request, stop);
  // Status 0 means no HTTP status came back, which is reported as a bad response.
  if (response.status == 0) throw WLError::badResponse();
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  // The current token, possibly empty, is handed to WLAuthSignal so it can be marked as rejected.
  if (response.status == 401) throw WLAuthSignal::tokenRejected(client.token);
  std::string message;
  // Uses the server's "error" text when the body decodes as ServerError, and otherwise
  // `failureText`.
  try {
    message = decodeJson<ServerError>(response.body).error;
  } catch (const DecodeError&) {
    message = std::string(failureText);
  }
  throw WLError::server(std::move(message), response.status);
}

/// Bytes that may not stand in a URL path as they are: controls, space, non-ASCII and the
/// characters outside RFC 3986. "%" stays, so addresses already percent-encoded pass unchanged.
std::string encodeUnsafePathBytes(std::string_view s) {
  // Example: "a b/é" becomes "a%20b/%C3%A9", with the UTF-8 bytes of é escaped one by one and "/"
  // kept.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Safe means a printable ASCII byte from 0x21 to 0x7E that is not one of the listed
    // delimiters.
    bool safe =
        c > 0x20 && c < 0x7f && std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
    if (safe) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0f]);
    }
  }
  return out;
}

}  // namespace

std::vector<AccountEmail> WLClient::emails(std::stop_token stop) const {
  return get<EmailsOut>("me/emails", stop).emails;
}

void WLClient::addEmail(const std::string& email, std::stop_token stop) const {
  post<OK>("me/emails/add", EmailBody{email}, stop);
}

void WLClient::verifyEmail(const std::string& email, const std::string& code, std::stop_token stop) const {
  post<OK>("me/emails/verify", VerifyBody{email, code}, stop);
}

void WLClient::makePrimaryEmail(const std::string& email, std::stop_token stop) const {
  post<OK>("me/emails/primary", EmailBody{email}, stop);
}

void WLClient::removeEmail(const std::string& email, std::stop_token stop) const {
  post<OK>("me/emails/remove", EmailBody{email}, stop);
}

void WLClient::setEmailNotify(const std::string& email, bool on, std::stop_token stop) const {
  post<OK>("me/emails/notify", NotifyBody{email, on}, stop);
}

CoverState WLClient::coverState(std::string_view tripID, std::stop_token stop) const {
  return get<CoverState>(coverPath(tripID), stop);
}

// Builds the URL from `base` alone, and its query holds only the percent-encoded "q" value.
Url WLClient::coverSearchURL(const Url& base, std::string_view tripID, std::string_view query) {
  Url target = base.appendingPath(coverPath(tripID).then("search").text());
  target.query = "q=" + percentEncodeQuery(query);
  return target;
}

std::vector<CoverImage> WLClient::searchCovers(std::string_view tripID, const std::string& query,
                                               std::stop_token stop) const {
  Url target = coverSearchURL(baseURL, tripID, query);
  // Uses send with its own Url because the search query has to ride on the URL.
  auto out = decodeJson<SearchOut>(send(target, "GET", std::nullopt, std::nullopt, {}, defaultTimeout, stop));
  return out.images ? std::move(*out.images) : std::vector<CoverImage>{};
}

CoverSetResult WLClient::setCover(std::string_view tripID, const CoverImage& image, bool fromSearch,
                                  std::stop_token stop) const {
  // `source` records whether the image came from a search or from a suggestion.
  CoverChoiceBody body{image.url, fromSearch ? "search" : "suggested", image.sourcePage, image.credit};
  return post<CoverSetResult>(coverPath(tripID), body, stop);
}

CoverSetResult WLClient::resetCover(std::string_view tripID, std::stop_token stop) const {
  return post<CoverSetResult>(coverPath(tripID).then("reset"), Empty{}, stop);
}

CoverSetResult WLClient::uploadCover(std::string_view tripID, std::string_view jpeg, std::stop_token stop) const {
  // The cover goes up as "cover.jpg", and a non-2xx reply has already thrown inside uploadJPEG.
  std::string reply =
      uploadJPEG(*this, coverPath(tripID).then("upload"), "cover.jpg", jpeg, "Cover upload failed.", stop);
  try {
    // Any 2xx reply that does not decode still counts as a successful set with no further details.
    return decodeJson<CoverSetResult>(reply);
  } catch (const DecodeError&) {
    return CoverSetResult{true, std::nullopt, std::nullopt};
  }
}

std::string WLClient::uploadTravelerPhoto(std::string_view slug, std::string_view jpeg, std::stop_token stop) const {
  // Returns "" both when `photoUrl` is absent and when the 2xx reply does not decode.
  std::string reply = uploadJPEG(*this, ApiPath("me/travelers").segment(slug).then("photo"), "portrait.jpg", jpeg,
                                 "Photo upload failed.", stop);
  try {
    return decodeJson<PhotoOut>(reply).photoUrl.value_or("");
  } catch (const DecodeError&) {
    return "";
  }
}

std::optional<Url> WLClient::resolveAssetURL(const std::optional<std::string>& address) const {
  // A missing or empty address resolves to nothing.
  if (!address || address->empty()) return std::nullopt;
  const std::string& s = *address;
  // The prefix test is case-sensitive. Absolute addresses are kept only if they parse with an http
  // or https scheme, an authority and a host.
  if (s.starts_with("http")) {
    auto parsed = Url::parse(s);
    if (!parsed) return std::nullopt;
    const std::string scheme = parsed->schemeLower();
    if ((scheme != "http" && scheme != "https") || !parsed->hasAuthority || parsed->host.empty()) return std::nullopt;
    return parsed;
  }
  // Relative to the product site: joined as text, so the host of the result is always the site's.
  std::string root = rootURL().text();
  while (!root.empty() && root.back() == '/') root.pop_back();
  // "/app/x.jpg" becomes "/x.jpg", since substr(4) keeps the slash, and "x.jpg" becomes "/x.jpg".
  std::string path = s.starts_with("/app/") ? s.substr(4) : (s.starts_with("/") ? s : "/" + s);
  auto joined = Url::parse(root + encodeUnsafePathBytes(path));
  // The joined URL is dropped unless it has the same origin as baseURL.
  if (!joined || !joined->sameOrigin(baseURL)) return std::nullopt;
  return joined;
}

}  // namespace wendlow
