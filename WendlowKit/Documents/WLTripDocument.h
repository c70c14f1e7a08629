#pragma once
// One document filed on a trip, as the document list reply and the on-disk index carry it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct WLTripDocument {
  std::string id;
  std::optional<std::string> tripUuid;
  std::optional<std::string> kind;
  std::optional<std::string> label;
  std::optional<std::string> contentType;
  std::optional<std::int64_t> size;
  std::optional<std::string> expiresOn;
  std::optional<std::string> createdAt;

  // Listed in the order the keys are written.
  static constexpr auto wire =
      fields(req(&WLTripDocument::id, "id"), opt(&WLTripDocument::kind, "kind"), opt(&WLTripDocument::label, "label"),
             opt(&WLTripDocument::size, "size"), opt(&WLTripDocument::tripUuid, "trip_uuid"),
             opt(&WLTripDocument::contentType, "content_type"), opt(&WLTripDocument::expiresOn, "expires_on"),
             opt(&WLTripDocument::createdAt, "created_at"));

  /// The label trimmed of white space and line breaks; "Document" when none or blank.
  std::string displayName() const;
  /// The extension used when the document is saved as a file: an allowed extension of the label
  /// ("jpeg" read as "jpg"), else one from the content type, else "pdf".
  std::string fileExtension() const;

  WL_EQUALITY(WLTripDocument)
  WL_HASHING(WLTripDocument)
};

/// The reply of a trip's document list; one bad document fails the whole reply.
struct WLTripDocumentList {
  std::vector<WLTripDocument> documents;
  static constexpr auto wire = fields(req(&WLTripDocumentList::documents, "documents"));
};

}  // namespace wendlow
