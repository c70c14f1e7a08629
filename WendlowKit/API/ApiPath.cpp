#include "WendlowKit/API/ApiPath.h"

#include "WendlowKit/API/Url.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

ApiPath ApiPath::segment(std::string_view id) const {
  if (id.empty()) throw RequestRefused("path: an id is empty");
  if (id == "." || id == "..") throw RequestRefused("path: an id is a dot segment");
  if (id.size() > maxSegmentBytes) throw RequestRefused("path: an id is too long");
  if (!text::isValidUtf8(id)) throw RequestRefused("path: an id is not valid UTF-8");
  return ApiPath(text_ + "/" + percentEncodeSegment(id));
}

ApiPath ApiPath::then(PathLiteral literal) const { return ApiPath(text_ + "/" + std::string(literal.text())); }

}  // namespace wendlow
