/*
 * Extends API paths without changing the original. Each call copies the path and gives the copy a
 * new tail string, so two paths that share a prefix never see each other's additions.
 */
#include "WendlowKit/API/ApiPath.h"

#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Url.h"

namespace wendlow {

ApiPath ApiPath::segment(std::string_view id) const {
  // The checks run in this order, so "." or ".." is refused as a dot segment before its length or
  // encoding is looked at.
  if (id.empty()) throw RequestRefused("path: an id is empty");
  if (id == "." || id == "..") throw RequestRefused("path: an id is a dot segment");
  // The limit is on the raw bytes, checked before percent-encoding, which can make the segment
  // longer.
  if (id.size() > maxSegmentBytes) throw RequestRefused("path: an id is too long");
  if (!text::isValidUtf8(id)) throw RequestRefused("path: an id is not valid UTF-8");
  ApiPath out = *this;
  out.tail_ = std::make_shared<const std::string>((tail_ ? *tail_ : std::string()) + "/" + percentEncodeSegment(id));
  return out;
}

ApiPath ApiPath::then(PathLiteral literal) const {
  ApiPath out = *this;
  out.tail_ = std::make_shared<const std::string>((tail_ ? *tail_ : std::string()) + "/" + std::string(literal.text()));
  return out;
}

}  // namespace wendlow
