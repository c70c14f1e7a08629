#pragma once
// Checks shared by the document calls: header-safe tokens and the server's error sentence.

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/JsonObject.h"

namespace wendlow::documents {

/// True when `s` holds a line break or a NUL, which must never reach a request header.
inline bool holdsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

/// The "error" text of a reply that is a JSON object whose values are all texts; else none.
inline std::optional<std::string> replyErrorText(std::string_view body) {
  std::optional<boost::json::object> parsed = parseJsonObject(body);
  if (!parsed) return std::nullopt;
  const boost::json::object& object = *parsed;
  for (const auto& entry : object)
    if (!entry.value().is_string()) return std::nullopt;
  auto it = object.find("error");
  if (it == object.end()) return std::nullopt;
  return std::string(it->value().get_string());
}

}  // namespace wendlow::documents
