/*
 * Keeps at most one speech account token in memory and runs the hand-offs that obtain it, with
 * sessions told apart by the fingerprint of their token. `fetch` decides whether a hand-off may
 * start and schedules `handoff_` on the network pool. The task then calls `record`, which clears
 * the in-flight slot and updates `settled_`, `failedAt_` or `held_`. `token` hands out the held
 * token only while it matches the session and is not close to expiry. All shared state is read and
 * written under `mutex_`, so the three entry points can run on different threads.
 */
#include "Wendlow/SignIn/WLSpeechAccount.h"

#include "Wendlow/Core/Network.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow {

WLSpeechAccount::WLSpeechAccount(Handoff handoff, const Clock& clock, const DefaultsStore& defaults, Log log)
    : handoff_(std::move(handoff)), clock_(clock), defaults_(defaults), log_(std::move(log)) {}

std::string WLSpeechAccount::sessionKey(const AuthSession& session) { return WLKeyring::fingerprint(session.token); }

std::optional<std::string> WLSpeechAccount::token(const AuthSession& session) {
  std::lock_guard lock(mutex_);
  if (!held_) return std::nullopt;
  // The held token is returned only while its `exp` lies beyond now plus the expiry margin. Asking
  // with another session drops it, so a call for session B discards A's token.
  if (held_->session == sessionKey(session) && held_->exp > clock_.now() + SpeechHandoff::expiryMargin)
    return held_->token;
  held_.reset();
  log_("speech: account token dropped (expired or another session)");
  return std::nullopt;
}

std::optional<QFuture<void>> WLSpeechAccount::fetch(const AuthSession& session, const std::optional<std::string>& cid) {
  const std::string key = sessionKey(session);
  std::lock_guard lock(mutex_);
  // A repeat fetch for the same session gets the running future instead of a second hand-off; a
  // fetch for another session replaces `inFlight_` below.
  if (inFlight_ && inFlight_->first == key) return inFlight_->second;
  if (!WLKeyring::handoffAllowed(session, defaults_)) return std::nullopt;
  // `settled_` also holds sessions whose token arrived, so a token that later expires or is
  // dropped is not fetched again for that session.
  if (settled_.count(key) || ended_.count(key)) return std::nullopt;
  // With `retryAfter` at 600 s, a failure recorded at t=100 s blocks new hand-offs until t=700 s.
  if (auto failed = failedAt_.find(key); failed != failedAt_.end() && clock_.now() - failed->second < retryAfter)
    return std::nullopt;
  // The task owns what it uses; its outcome is recorded under its own key even when a fetch for
  // another session replaced it meanwhile.
  QFuture<void> task = runOnNetworkPool([self = shared_from_this(), session, cid, key] {
    // The default stands when the hand-off throws, so an exception counts as a passing network
    // failure.
    SpeechHandoff::Outcome outcome = SpeechHandoff::Outcome::retryLater("network");
    try {
      outcome = self->handoff_(session, cid);
    } catch (...) {
    }
    // `record` takes the lock itself; the task runs after `fetch` has released it.
    self->record(outcome, key);
  });
  inFlight_ = std::make_pair(key, task);
  return task;
}

void WLSpeechAccount::sessionEnded(const AuthSession& session) {
  std::lock_guard lock(mutex_);
  ended_.insert(sessionKey(session));
}

void WLSpeechAccount::record(const SpeechHandoff::Outcome& outcome, const std::string& sessionKey) {
  std::lock_guard lock(mutex_);
  // Only clears the slot when it still belongs to this key, so a replacing fetch for another
  // session keeps its entry.
  if (inFlight_ && inFlight_->first == sessionKey) inFlight_.reset();
  switch (outcome.kind) {
    case SpeechHandoff::Outcome::Kind::settled:
      settled_.insert(sessionKey);
      log_("speech: no account token (" + outcome.text + "); clips go as before");
      return;
    case SpeechHandoff::Outcome::Kind::retryLater:
      failedAt_[sessionKey] = clock_.now();
      log_("speech: no account token yet (" + outcome.text + "); trying again in ten minutes");
      return;
    case SpeechHandoff::Outcome::Kind::token:
      settled_.insert(sessionKey);
      // A session ended while its hand-off ran is still marked settled, but its token is never
      // held.
      if (ended_.count(sessionKey)) {
        log_("speech: account token arrived after sign-out; discarded");
        return;
      }
      held_ = Held{outcome.text, outcome.exp, sessionKey};
      log_("speech: account token ready (memory only)");
      return;
  }
}

}  // namespace wendlow
