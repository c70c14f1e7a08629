#include "WendlowKit/Assistant/AssistPhotoOffer.h"

#include <regex>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

#define WL_PHOTO_WORDS "(?:photos?|photographs?|pictures?|pics?|screenshots?|scans?)"

const char* const exclusions[] = {
    R"(^\s*(?:what|which|where|who|when|why)\b[^?]*\b)" WL_PHOTO_WORDS R"(\b)",
    R"(\b(?:cover|hotel|header|profile|contact|trip|banner|hero)\s+)" WL_PHOTO_WORDS R"(\b)",
};
const char* const intents[] = {
    R"(\b(?:from|by|with|using|via|through)\s+(?:a |an |the |my |some |these |this |those )?)" WL_PHOTO_WORDS R"(\b)",
    R"(\b(?:add|import|upload|ingest|scan|read|file|save|capture|log|enter|bring|pull|send)\b[^.?!]{0,40}\b)" WL_PHOTO_WORDS
    R"(\b)",
    R"(\b(?:take|snap|shoot)\s+(?:a |an |the |my |another )?)" WL_PHOTO_WORDS R"(\b)",
    R"(\b(?:photograph|scan)\s+(?:my|this|the|an?|these|our)\b)",
};

#undef WL_PHOTO_WORDS

bool found(const std::string& text, const char* pattern) { return std::regex_search(text, std::regex(pattern)); }

}  // namespace

bool AssistPhotoIntent::matches(std::string_view question) {
  std::string text(text::trimWhitespaceAndNewlines(question));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (text.empty()) return false;
  for (const char* p : exclusions)
    if (found(text, p)) return false;
  for (const char* p : intents)
    if (found(text, p)) return true;
  return false;
}

std::optional<AssistThreadMessage> AssistPhotoOutcome::message() const {
  switch (kind) {
    case Kind::closed:
      return std::nullopt;
    case Kind::discarded:
      return AssistThreadMessage("assistant", "Okay, I threw that reading away. Nothing was added to your trips.");
    case Kind::added:
      break;
  }
  std::string count = itemCount == 1 ? "1 item" : std::to_string(itemCount) + " items";
  std::string name(text::trimWhitespaceAndNewlines(tripName));
  if (name.empty()) name = "your trips";
  AssistCard card{"Added from your photo", count + " on " + name, std::nullopt, std::nullopt, std::nullopt};
  if (tripUuid)
    card.links = std::vector<AssistCardLink>{{"See it in the trip", "/app/me/trip/" + *tripUuid}};
  else
    card.links = std::nullopt;
  return AssistThreadMessage("assistant", "Added " + count + " to " + name + " from your photo.", {card});
}

DuoPhotoLayout::Arrangement DuoPhotoLayout::arrangement(bool wide, bool photoOpen, bool proposalReady) {
  if (!wide) return {Pane::deck, std::nullopt, true};
  if (!photoOpen) return {Pane::deck, Pane::assistant, false};
  return {Pane::photoIntake, proposalReady ? Pane::proposal : Pane::assistant, false};
}

}  // namespace wendlow
