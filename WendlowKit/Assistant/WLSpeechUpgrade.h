#pragma once
// Optional extras of a voice upload: a token of the maker's shared account, the recording take
// and a quick first transcript.

#include <optional>
#include <string>

namespace wendlow {

struct WLSpeechUpgrade {
  /// Sent as "X-Halvorn-Account"; never shown.
  std::string accountToken;
  /// Sent as "X-Take-Id" and the form field "take_id".
  std::optional<std::string> takeId;
  /// Sent as the form field "fast".
  std::optional<std::string> fast;

  /// "WLSpeechUpgrade(token: held|none, take: <id>|none, fast: <n> chars|none)": the token itself never appears.
  std::string description() const;
};

}  // namespace wendlow
