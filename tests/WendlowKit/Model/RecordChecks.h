#pragma once
// Small helpers shared by the record tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"

namespace wendlow::testing {

/// The path of the decode failure, or nothing when the text decodes.
template <class T>
std::optional<std::string> decodeFailure(std::string_view jsonText) {
  try {
    (void)decodeJson<T>(jsonText);
    return std::nullopt;
  } catch (const DecodeError& e) {
    return e.path();
  }
}

/// The path of the decode failure that `decode` throws, or "<decoded>" when it throws none.
inline std::string decodeFailurePath(auto decode) {
  try {
    decode();
  } catch (const DecodeError& e) {
    return e.path();
  }
  return "<decoded>";
}

/// Encodes a record and hands back its JSON object.
template <class T>
json::object encodedObject(const T& record) {
  json::value v = encodeValue(record);
  EXPECT_TRUE(v.is_object());
  return v.is_object() ? v.as_object() : json::object{};
}

/// Encodes a record and decodes the text again.
template <class T>
T roundTrip(const T& record) {
  return decodeJson<T>(encodeJson(record));
}

}  // namespace wendlow::testing
