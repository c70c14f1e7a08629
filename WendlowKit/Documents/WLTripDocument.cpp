/*
 * Derives a listed document's display name and save extension from its optional label and content
 * type. The label's extension wins when it is allowed, with "jpeg" written as "jpg". Otherwise the
 * content type decides, and anything unknown gives "pdf". For example, label "scan.JPEG" gives
 * "jpg", while label "notes.txt" with "image/png" gives "png".
 */
#include "WendlowKit/Documents/WLTripDocument.h"

#include <algorithm>

#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Documents/WLDocuments.h"

namespace wendlow {

std::string WLTripDocument::displayName() const {
  if (!label) return "Document";
  std::string_view trimmed = text::trimWhitespaceAndNewlines(*label);
  return trimmed.empty() ? std::string("Document") : std::string(trimmed);
}

std::string WLTripDocument::fileExtension() const {
  if (label) {
    std::string ext = text::lower(WLDocuments::pathExtension(*label));
    if (!ext.empty() && std::find(WLDocuments::allowedExtensions.begin(), WLDocuments::allowedExtensions.end(), ext) !=
                            WLDocuments::allowedExtensions.end())
      return ext == "jpeg" ? "jpg" : ext;
  }
  const std::string type = text::lower(contentType.value_or(""));
  if (type == "image/png") return "png";
  if (type == "image/jpeg" || type == "image/jpg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/webp") return "webp";
  if (type == "image/heic" || type == "image/heif") return "heic";
  return "pdf";
}

}  // namespace wendlow
