// Feeds bytes to the readers of assistant text: the inline Markdown converter, link rewriting, the
// link allow-list, the photo-intent test and the turn decoder. Each must finish without crashing or
// tripping a sanitizer, and the converter's output must hold no markup the input smuggled in.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/Assistant/AssistLinks.h"
#include "WendlowKit/Assistant/AssistMarkdown.h"
#include "WendlowKit/Assistant/AssistPhotoOffer.h"
#include "WendlowKit/Assistant/AssistTurn.h"
#include "WendlowKit/Coding/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wendlow;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string html = AssistMarkdown::html(AssistLinks::linkify(text));
  for (std::string_view tag : {"<script", "<img", "<iframe", "<style"})
    if (html.find(tag) != std::string::npos) std::abort();
  (void)AssistLinks::target(text);
  (void)AssistLinks::tripID(text);
  (void)AssistLinks::tripIDFromURL(text);
  (void)AssistLinks::Route::fromURL(text);
  (void)AssistLinks::Route::fromWebPath(text);
  (void)AssistPhotoIntent::matches(text);
  try {
    AssistTurn turn = decodeJson<AssistTurn>(text);
    (void)encodeJson(turn);
  } catch (const DecodeError&) {
  } catch (const EncodeError&) {
  }
  return 0;
}
