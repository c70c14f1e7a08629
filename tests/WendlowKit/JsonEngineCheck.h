#pragma once
// Checks the one-pass decoding engine (decodeJson) against the document path (decodeValue on
// parseJson's document): both must give equal records, or fail with the same path and reason, on a
// text and on texts derived from it. Shared by the JsonEngine test files, each of which decodes a
// few records only, so that no file compiles the coding of the whole model.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow::enginecheck {

/// What a decoded record is compared by: its JSON text. A record with no encoder of its own use
/// specialises this.
template <class T>
struct Encoded {
  static std::string of(const T& value) { return encodeJson(value); }
};

struct Outcome {
  bool ok = false;
  std::string text;  // the encoded record, or the error's path and reason
};

template <class T>
Outcome throughDocument(std::string_view text) {
  try {
    json::monotonic_resource mr;
    json::value document = parseJson(text, &mr);
    return {true, Encoded<T>::of(decodeValue<T>(document))};
  } catch (const DecodeError& e) {
    return {false, e.what()};
  }
}

template <class T>
Outcome throughEngine(std::string_view text) {
  try {
    return {true, Encoded<T>::of(decodeJson<T>(text))};
  } catch (const DecodeError& e) {
    return {false, e.what()};
  }
}

// Compares both paths on one text; returns whether the text decoded.
template <class T>
bool same(std::string_view text) {
  const Outcome a = throughDocument<T>(text);
  const Outcome b = throughEngine<T>(text);
  EXPECT_EQ(a.ok, b.ok) << text.substr(0, 400) << "\n document: " << a.text.substr(0, 300)
                        << "\n engine: " << b.text.substr(0, 300);
  EXPECT_EQ(a.text, b.text) << text.substr(0, 400);
  return a.ok;
}

/// Texts derived from `text`: every `stride`-th value replaced by values of other kinds, objects
/// with a member dropped or given twice, and the text cut short.
std::vector<std::string> mutants(const std::string& text, std::size_t stride);

template <class T>
void sameOverMutants(const std::string& text, std::size_t stride) {
  ASSERT_TRUE(same<T>(text)) << "the unmutated text decodes";
  for (const std::string& m : mutants(text, stride)) same<T>(m);
}

}  // namespace wendlow::enginecheck
