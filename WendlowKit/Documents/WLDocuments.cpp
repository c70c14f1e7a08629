/*
 * Checks and builds the multipart upload of a trip document, and sends it. pathExtension feeds
 * isSupported and mimeType. check runs the size tests, then the extension test. multipartForm
 * assembles the kind, label and file parts with a boundary that occurs in no part, and puts a
 * sanitized file name and content type in the file part. upload runs check, refuses a bad target
 * or token before sending anything, sends one POST with no redirects, and maps the status.
 * siteRoot strips "v1" and "api" from the base, so the "api/..." paths are not doubled.
 */
#include "WendlowKit/Documents/WLDocuments.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <boost/json.hpp>

#include <algorithm>

#include "WendlowKit/API/ApiPath.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Uuid.h"

#include "WendlowKit/Documents/DocumentReplies.h"

namespace wendlow {

namespace {

// Trailing slashes are dropped first, so "dir/a.pdf/" gives "a.pdf"; a name made only of slashes
// gives an empty view.
std::string_view lastComponent(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

using documents::holdsLineBreakOrNul;
using documents::replyErrorText;

}  // namespace

std::string WLDocuments::pathExtension(std::string_view fileName) {
  std::string_view last = lastComponent(fileName);
  // Only the last component is searched, so "x.y/file" has no extension. "a.tar.gz" gives "gz",
  // and "file." gives an empty extension.
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(last.substr(dot + 1));
}

bool WLDocuments::isSupported(std::string_view fileName) {
  std::string ext = text::lower(pathExtension(fileName));
  return std::find(allowedExtensions.begin(), allowedExtensions.end(), ext) != allowedExtensions.end();
}

std::string WLDocuments::mimeType(std::string_view fileName) {
  std::string ext = text::lower(pathExtension(fileName));
  if (ext == "pdf") return "application/pdf";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "heic" || ext == "heif") return "image/heic";
  return "application/octet-stream";
}

std::string WLDocuments::sanitizedFileName(std::string_view fileName) {
  std::string out;
  out.reserve(fileName.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fileName.data());
  // The ICU macros index with int32_t, so the length and cursor use that type.
  const auto length = static_cast<std::int32_t>(fileName.size());
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one scalar, or past an ill-formed sequence and sets c negative; the
    // bytes from start to i are that scalar's span.
    U8_NEXT(bytes, i, length, c);
    bool keep = false;
    if (c >= 0) {
      // A scalar is kept when it is a letter, mark or number of any script, or one of the listed
      // ASCII characters. For example, "my/file?.pdf" becomes "my_file_.pdf". Quotes and CR/LF
      // always become "_", so the name cannot break the quoted filename header.
      keep = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0 ||
             (c < 0x80 && c != 0 && std::string_view("_.() -").find(static_cast<char>(c)) != std::string_view::npos);
    }
    if (keep) {
      // A kept scalar is copied as its original bytes, so a multi-byte letter stays whole. A
      // dropped one, whatever its width, becomes a single "_".
      out.append(fileName.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

Url WLDocuments::siteRoot(const Url& apiBase) {
  Url root = apiBase;
  if (root.lastPathComponent() == "v1") root = root.deletingLastPathComponent();
  if (root.lastPathComponent() == "api") root = root.deletingLastPathComponent();
  return root;
}

void WLDocuments::check(std::size_t size, std::string_view fileName) {
  // The empty test runs first, so a zero-byte ".txt" gets 400, not 415. A size of exactly maxBytes
  // passes.
  if (size == 0) throw WLError::server(std::string(emptyMessage), 400);
  if (size > maxBytes) throw WLError::server(std::string(tooLargeMessage), 413);
  if (!isSupported(fileName)) throw WLError::server(std::string(unsupportedMessage), 415);
}

WLDocuments::Form WLDocuments::multipartForm(std::string_view data, std::string_view fileName,
                                             const std::optional<std::string>& label, std::string_view kind,
                                             std::optional<std::string> boundary) {
  // Without a label, the raw file name is sent as the label, not the sanitized one.
  const std::string labelText = label ? *label : std::string(fileName);
  std::string b;
  if (boundary) {
    b = std::move(*boundary);
  } else {
    // A fresh boundary that occurs in no part, so that no content can end a part early.
    auto occurs = [&](const std::string& candidate) {
      std::string delimiter = "--" + candidate;
      return data.find(delimiter) != std::string_view::npos || labelText.find(delimiter) != std::string::npos ||
             kind.find(delimiter) != std::string_view::npos;
    };
    // A new UUID is drawn until "--" plus the candidate occurs in no part. A boundary the caller
    // passes is not checked this way.
    do b = "WLBoundary-" + randomUuid();
    while (occurs(b));
  }
  const std::string open = "--" + b + "\r\n";
  std::string body;
  // The capacity is the payload plus four boundary copies, with 320 bytes of room for the fixed
  // header text.
  body.reserve(data.size() + labelText.size() + kind.size() + fileName.size() + 4 * b.size() + 320);
  body += open;
  body += "Content-Disposition: form-data; name=\"kind\"\r\n\r\n";
  body += kind;
  body += "\r\n";
  body += open;
  body += "Content-Disposition: form-data; name=\"label\"\r\n\r\n";
  body += labelText;
  body += "\r\n";
  body += open;
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"";
  body += sanitizedFileName(fileName);
  body += "\"\r\nContent-Type: ";
  body += mimeType(fileName);
  body += "\r\n\r\n";
  body += data;
  // The closing delimiter ends with "--" and marks the end of the last part.
  body += "\r\n--" + b + "--\r\n";
  return {std::move(b), std::move(body)};
}

void WLDocuments::upload(std::string_view data, std::string_view fileName, std::string_view tripUUID,
                         std::string_view token, const Url& apiBase, const std::optional<std::string>& label,
                         std::string_view kind, std::stop_token stop) {
  // Checking first means a rejected file sends no request.
  check(data.size(), fileName);

  // The trip id is one path segment, whatever it holds.
  const ApiPath path = ApiPath("api/trip").segment(tripUUID).then("documents");
  const Url target = siteRoot(apiBase).appendingPath(path.text());
  const std::string scheme = target.schemeLower();
  // This uses the same rule as the list and download requests: https, or plain http only to a
  // loopback host with a non-empty host name.
  if (target.host.empty() || !(scheme == "https" || (scheme == "http" && isLoopbackHost(target.host))))
    throw RequestRefused("upload: documents go to the API over https only");
  if (holdsLineBreakOrNul(token)) throw RequestRefused("upload: the session token holds a line break");

  Form form = multipartForm(data, fileName, label, kind);
  HttpRequest request;
  request.url = target.text();
  request.method = "POST";
  request.timeoutSeconds = uploadTimeout;
  request.maxBodyBytes = maxReplyBytes;
  // Redirects are not followed, so any 3xx reaches the status mapping below. There, 303 counts as
  // filed and every other 3xx throws a server error.
  request.followRedirects = false;
  request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + form.boundary);
  request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
  request.body = std::move(form.body);

  HttpResponse response = Transport::shared().perform(request, stop);
  if (response.status < 100 || response.status > 599) throw WLError::badResponse();
  if ((response.status >= 200 && response.status <= 299) || response.status == 303) return;
  // Unlike list and download, a 401 here does not report the token as rejected.
  if (response.status == 401) throw WLError::unauthorized();
  throw WLError::server(replyErrorText(response.body).value_or(std::string(failedMessage)), response.status);
}

}  // namespace wendlow
