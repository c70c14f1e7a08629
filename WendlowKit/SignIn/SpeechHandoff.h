#pragma once
// One hand-off of the speech account token: the keyring token is presented to the account server
// ("native/handoff") and traded for a short-lived account token that voice clips may carry. The
// token is checked to name the signed-in person before it is taken. Blocks; never throws.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Model/Account.h"

namespace wendlow {

class KeyringItem;

namespace SpeechHandoff {

inline constexpr std::string_view app = "wendlow";
inline constexpr std::string_view platform = "linux";
/// The device label when the machine names itself nothing.
inline constexpr std::string_view fallbackDeviceLabel = "Linux";
inline constexpr double timeout = 10;
/// A token is used only while its expiry lies more than this far ahead.
inline constexpr std::chrono::seconds expiryMargin{60};

struct Outcome {
  enum class Kind { token, settled, retryLater };
  Kind kind = Kind::settled;
  std::string text;  // the token, or the reason
  Instant exp{};     // token only

  static Outcome settled(std::string reason) { return {Kind::settled, std::move(reason), {}}; }
  static Outcome retryLater(std::string reason) { return {Kind::retryLater, std::move(reason), {}}; }
};

struct Env {
  KeyringItem* item = nullptr;
  Url accountOrigin;
  std::string deviceLabel;
  const Clock* clock = nullptr;
};

/// The machine's pretty host name (PRETTY_HOSTNAME in `machineInfo`), else its host name, else
/// the fallback label. Never read from the environment.
std::string deviceLabel(const std::filesystem::path& machineInfo = "/etc/machine-info");

Outcome handoff(const Env& env, const AuthSession& session, const std::optional<std::string>& cid,
                std::stop_token stop = {});

}  // namespace SpeechHandoff
}  // namespace wendlow
