#pragma once
// Documents filed on a trip: the checks a file passes before it is sent, the site root that the
// document requests hang their "api/..." paths on, and the upload itself.
//
// The upload does not go through the app API's JSON request core: it builds one multipart POST of
// its own, follows no redirect, and maps the reply itself. It takes the API base and the bearer
// token as plain arguments, so it needs no client value and no app state.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Url.h"

namespace wendlow {

struct WLTripDocument;

struct WLDocuments {
  /// The largest file accepted, in bytes (10 MiB); a file of exactly this size is accepted.
  static constexpr std::size_t maxBytes = 10485760;
  /// File-name extensions that may be filed, compared in lower case.
  static constexpr std::array<std::string_view, 8> allowedExtensions{"pdf", "png",  "jpg",  "jpeg",
                                                                     "gif", "webp", "heic", "heif"};
  /// Idle time-out of the upload, in seconds.
  static constexpr double uploadTimeout = 60;
  /// The most reply bytes read.
  static constexpr std::size_t maxReplyBytes = 1 << 20;

  static constexpr std::string_view emptyMessage = "That file is empty.";
  static constexpr std::string_view tooLargeMessage = "That file is larger than 10 MB.";
  static constexpr std::string_view unsupportedMessage = "Only PDFs and images can be filed on a trip.";
  static constexpr std::string_view failedMessage = "Upload failed.";

  /// The text after the last "." of the last path component; empty when there is none.
  static std::string pathExtension(std::string_view fileName);
  /// True when the lower-cased extension is one of `allowedExtensions`.
  static bool isSupported(std::string_view fileName);
  /// The content type sent for a file name ("application/octet-stream" for anything unknown).
  static std::string mimeType(std::string_view fileName);
  /// The name put in the file part: every scalar that is not a letter, mark or digit of any script
  /// nor one of "_.() -" becomes "_" (an invalid UTF-8 byte counts as one scalar).
  static std::string sanitizedFileName(std::string_view fileName);
  /// The base without a last component "v1", then without a last component "api" (each exact).
  static Url siteRoot(const Url& apiBase);

  /// The three checks, in order: an empty file (400), more than `maxBytes` (413), an extension
  /// outside `allowedExtensions` (415). Throws `WLError::server` with the check's message; a file
  /// of `size` bytes named `fileName` that passes them returns.
  static void check(std::size_t size, std::string_view fileName);

  /// The multipart body with the boundary it uses (kind, label and file parts, in that order).
  struct Form {
    std::string boundary;
    std::string body;
  };
  /// Builds the body; `boundary` none makes a fresh "WLBoundary-<UUID>" that occurs in no part.
  static Form multipartForm(std::string_view data, std::string_view fileName, const std::optional<std::string>& label,
                            std::string_view kind, std::optional<std::string> boundary = std::nullopt);

  /// Time-out of the list and download requests, in seconds.
  static constexpr double requestTimeout = 60;
  /// The most redirects a list or download follows (https only, the token stays on its origin).
  static constexpr long maxRedirects = 5;
  /// The most bytes a downloaded document may have.
  static constexpr std::size_t maxDownloadBytes = 3 * maxBytes;

  /// The trip's documents, in the order of the reply (GET <site root>/api/trip/<tripUUID>/documents).
  /// Throws like `download`, and the decoding error when the reply holds no valid "documents" list.
  static std::vector<WLTripDocument> list(std::string_view tripUUID, std::string_view token, const Url& apiBase,
                                          std::stop_token stop = {});
  /// The document's bytes as the server sent them (GET <site root>/api/documents/<id>).
  /// Throws `WLError::unauthorized` on a 401 (the token, when not empty, is reported as rejected),
  /// `WLError::server` for any other status outside 200-299 (the reply's "error" text or
  /// "Request failed (<status>)."), `WLError::badResponse`, `TransportError` or `RequestRefused`.
  static std::string download(std::string_view id, std::string_view token, const Url& apiBase,
                              std::stop_token stop = {});

  /// After an upload whose outcome is unknown (its body left whole, and no answer came): when the trip's
  /// documents are read to settle it, counted from the upload's end. At once, and again once what was
  /// still on its way over a slow link has had time to arrive.
  static constexpr std::array<std::chrono::seconds, 3> settleReads{std::chrono::seconds(0), std::chrono::seconds(30),
                                                                   std::chrono::seconds(120)};
  /// Whether `documents` holds the one an upload of `size` bytes named `fileName` without a label files:
  /// labelled with the file name as it was sent, of that size (when the server gives one).
  static bool holdsUpload(const std::vector<WLTripDocument>& documents, std::string_view fileName, std::size_t size);

  /// Files `data` on the trip: the checks, then one POST to <site root>/api/trip/<tripUUID>/documents.
  /// Returns on a status from 200 to 299 or a 303 (a redirect is not followed). Throws
  /// `WLError::server` (checks and failed statuses, other redirects and a 403 included, with the
  /// reply's "error" text or "Upload failed."), `WLError::unauthorized` (401; the token is not
  /// reported as rejected),
  /// `WLError::badResponse`, `TransportError` (passed on as it is) or `RequestRefused` (nothing sent:
  /// an empty or dot trip id, a base that is not https or loopback http, a token with a line break).
  /// Blocks the calling thread; `stop` cancels the transfer.
  static void upload(std::string_view data, std::string_view fileName, std::string_view tripUUID,
                     std::string_view token, const Url& apiBase, const std::optional<std::string>& label,
                     std::string_view kind, std::stop_token stop = {});
};

}  // namespace wendlow
