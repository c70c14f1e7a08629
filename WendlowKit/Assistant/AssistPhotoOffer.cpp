#include "WendlowKit/Assistant/AssistPhotoOffer.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

// The question is read as a list of words (runs of ASCII letters, digits and "_"; everything else
// separates them), in one pass and without a pattern engine.

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Word {
  std::size_t begin, end;
};

bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool isPhotoWord(std::string_view w) {
  return oneOf(w, {"photo", "photos", "photograph", "photographs", "picture", "pictures", "pic", "pics", "screenshot",
                   "screenshots", "scan", "scans"});
}

class Question {
 public:
  explicit Question(std::string_view text) : text_(text) {
    for (std::size_t i = 0; i < text.size();) {
      if (!isWordChar(text[i])) {
        ++i;
        continue;
      }
      std::size_t b = i;
      while (i < text.size() && isWordChar(text[i])) ++i;
      words_.push_back({b, i});
    }
  }

  std::size_t size() const { return words_.size(); }
  std::string_view word(std::size_t n) const { return text_.substr(words_[n].begin, words_[n].end - words_[n].begin); }

  // Word n is followed by white space and then directly by word n + 1.
  bool spaceThenNext(std::size_t n) const {
    if (n + 1 >= words_.size()) return false;
    std::size_t from = words_[n].end, to = words_[n + 1].begin;
    if (from == to) return false;
    for (std::size_t i = from; i < to; ++i)
      if (!isSpace(text_[i])) return false;
    return true;
  }
  // Word n is followed by exactly one space and then word n + 1.
  bool oneSpaceThenNext(std::size_t n) const {
    return n + 1 < words_.size() && words_[n + 1].begin == words_[n].end + 1 && text_[words_[n].end] == ' ';
  }

  // `verb`, white space, an optional article (followed by one space), then a photo word.
  bool verbThenPhoto(std::initializer_list<std::string_view> verbs,
                     std::initializer_list<std::string_view> articles) const {
    for (std::size_t n = 0; n + 1 < size(); ++n) {
      if (!oneOf(word(n), verbs) || !spaceThenNext(n)) continue;
      if (isPhotoWord(word(n + 1))) return true;
      if (oneOf(word(n + 1), articles) && oneSpaceThenNext(n + 1) && isPhotoWord(word(n + 2))) return true;
    }
    return false;
  }

  // A question word first, and a photo word before the first "?".
  bool asksAboutPhotos() const {
    std::size_t start = 0;
    while (start < text_.size() && isSpace(text_[start])) ++start;
    if (words_.empty() || words_[0].begin != start) return false;
    if (!oneOf(word(0), {"what", "which", "where", "who", "when", "why"})) return false;
    std::size_t mark = text_.find('?', words_[0].end);
    for (std::size_t n = 1; n < size() && words_[n].end <= mark; ++n)
      if (isPhotoWord(word(n))) return true;
    return false;
  }

  // An action word and, within 40 characters after it and no end of sentence between, a photo word.
  bool actionNearPhoto() const {
    for (std::size_t n = 0; n < size(); ++n) {
      if (!oneOf(word(n), {"add", "import", "upload", "ingest", "scan", "read", "file", "save", "capture", "log",
                           "enter", "bring", "pull", "send"}))
        continue;
      std::size_t from = words_[n].end;
      std::size_t stop = text_.substr(from, 41).find_first_of(".?!");
      std::size_t limit = stop == std::string_view::npos ? from + 40 : from + stop;
      for (std::size_t m = n + 1; m < size() && words_[m].begin <= limit; ++m)
        if (isPhotoWord(word(m))) return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::vector<Word> words_;
};

}  // namespace

bool AssistPhotoIntent::matches(std::string_view question) {
  std::string text(text::trimWhitespaceAndNewlines(question));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (text.empty()) return false;
  Question q(text);
  // Questions about photos, and photos of a kind that is not a travel document.
  if (q.asksAboutPhotos()) return false;
  if (q.verbThenPhoto({"cover", "hotel", "header", "profile", "contact", "trip", "banner", "hero"}, {})) return false;
  // Asking to read one.
  if (q.verbThenPhoto({"from", "by", "with", "using", "via", "through"},
                      {"a", "an", "the", "my", "some", "these", "this", "those"}))
    return true;
  if (q.actionNearPhoto()) return true;
  if (q.verbThenPhoto({"take", "snap", "shoot"}, {"a", "an", "the", "my", "another"})) return true;
  for (std::size_t n = 0; n + 1 < q.size(); ++n)
    if (oneOf(q.word(n), {"photograph", "scan"}) && q.spaceThenNext(n) &&
        oneOf(q.word(n + 1), {"my", "this", "the", "a", "an", "these", "our"}))
      return true;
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
