#pragma once
// JSON text from outside read as one object, by the coding layer's reader (parseJson: strict
// RFC 8259, valid UTF-8, numbers read exactly, nesting up to maxJsonDepth), for the few readers
// that pick single members out of a reply instead of decoding it into a record.

#include <boost/json/object.hpp>

#include <optional>
#include <string_view>

namespace wendlow {

/// The object `text` holds; none for malformed or too deep text and for any other kind of value.
std::optional<boost::json::object> parseJsonObject(std::string_view text);

}  // namespace wendlow
