#pragma once
// The speech account token for dictated voice clips: at most one token, for one session, in
// memory only. Per session (told apart by the fingerprint of its token) at most one hand-off runs
// at a time; a session whose hand-off ended for good is never asked for again in this run; a
// passing failure waits ten minutes; a token that arrives after the session ended is thrown away.
// Callable from any thread; the hand-off runs on the network pool.

#include "WendlowKit/Coding/Json.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Wendlow/Core/AppServices.h"
#include "WendlowKit/SignIn/SpeechHandoff.h"

namespace wendlow {

class WLSpeechAccount final : public SpeechAccount, public std::enable_shared_from_this<WLSpeechAccount> {
 public:
  using Handoff =
      std::function<SpeechHandoff::Outcome(const AuthSession& session, const std::optional<std::string>& cid)>;
  using Log = std::function<void(const std::string&)>;

  /// A new hand-off after a passing failure only after this long.
  static constexpr std::chrono::seconds retryAfter{600};

  struct Held {
    std::string token;
    Instant exp;
    std::string session;
  };

  WLSpeechAccount(Handoff handoff, const Clock& clock, const DefaultsStore& defaults, Log log);

  std::optional<std::string> token(const AuthSession& session) override;
  std::optional<QFuture<void>> fetch(const AuthSession& session, const std::optional<std::string>& cid) override;
  void sessionEnded(const AuthSession& session) override;
  /// Applies the outcome of a hand-off for the session key.
  void record(const SpeechHandoff::Outcome& outcome, const std::string& sessionKey);

  /// The session key: the fingerprint of the session's token.
  static std::string sessionKey(const AuthSession& session);

 private:
  Handoff handoff_;
  const Clock& clock_;
  const DefaultsStore& defaults_;
  Log log_;

  std::mutex mutex_;
  std::optional<Held> held_;
  std::optional<std::pair<std::string, QFuture<void>>> inFlight_;
  std::set<std::string> settled_;
  std::map<std::string, Instant> failedAt_;
  std::set<std::string> ended_;
};

}  // namespace wendlow
