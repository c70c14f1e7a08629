/*
 * Reads text as JSON with parseJson and keeps it only when the top-level value is an object.
 * Decode errors become none.
 */
#include "WendlowKit/Coding/JsonObject.h"

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

std::optional<boost::json::object> parseJsonObject(std::string_view text) {
  try {
    boost::json::value v = parseJson(text);
    if (!v.is_object()) return std::nullopt;
    return std::move(v.as_object());
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

}  // namespace wendlow
