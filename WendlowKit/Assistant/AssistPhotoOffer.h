#pragma once
// The assistant's offer to read a travel document from a photo: recognising a question that asks for
// it, the offer texts, the thread message that reports how a reading ended, and the two-pane rule of
// a screen that pairs the photo intake with the assistant or the proposal. Also the key of the
// dictation auto-send preference.

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Assistant/AssistThreadMessage.h"

namespace wendlow {

struct AssistOfferTexts {
  static constexpr std::string_view photoIngestText =
      "Photograph it and I'll read it. You'll see exactly what I found, and nothing is added to a trip until you "
      "say yes.";
  static constexpr std::string_view photoIngestChip = "Add from photos";
};

struct AssistPhotoIntent {
  /// True when the question asks to add, read or take a photo (and is not a question about photos).
  static bool matches(std::string_view question);
};

struct AssistPhotoOutcome {
  enum class Kind { added, discarded, closed };
  Kind kind = Kind::closed;
  std::string tripName;
  long long itemCount = 0;
  std::optional<std::string> tripUuid;

  static AssistPhotoOutcome added(std::string tripName, long long itemCount, std::optional<std::string> tripUuid) {
    return {Kind::added, std::move(tripName), itemCount, std::move(tripUuid)};
  }
  bool operator==(const AssistPhotoOutcome&) const = default;

  /// The assistant message to append; none for `closed`.
  std::optional<AssistThreadMessage> message() const;
};

struct DictationPrefs {
  static constexpr std::string_view autoSendKey = "wl-osmira-dictation-autosend";
};

struct DuoPhotoLayout {
  enum class Pane { deck, assistant, photoIntake, proposal };
  struct Arrangement {
    Pane leading = Pane::deck;
    std::optional<Pane> trailing;
    bool photoUsesSheet = false;
    bool operator==(const Arrangement&) const = default;
  };
  static Arrangement arrangement(bool wide, bool photoOpen, bool proposalReady);
};

}  // namespace wendlow
