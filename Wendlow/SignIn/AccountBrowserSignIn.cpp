/*
 * Ties each browser sign-in attempt to a promise kept under the router's id. start opens the
 * authorize page and returns that promise's future. handleCallback, cancelPending or a failed open
 * then settle the promise through finish, which removes it from the map first.
 */
#include "Wendlow/SignIn/AccountBrowserSignIn.h"

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

AccountBrowserSignIn& AccountBrowserSignIn::shared() {
  static AccountBrowserSignIn instance;
  return instance;
}

AccountBrowserSignIn::Attempt AccountBrowserSignIn::start(const std::string& state, const std::string& authorizeUrl) {
  auto [id, replaced] = router_.begin(state);
  // A waiting attempt that begin displaces is settled as cancelled before the new promise is
  // stored.
  if (replaced) finish(*replaced, SignInCancelled{});
  auto promise = std::make_shared<QPromise<std::string>>();
  promise->start();
  promises_[id] = promise;
  Attempt attempt{id, promise->future()};
  // The account server is https; a loopback test server (the only override honoured) may be http.
  std::optional<Url> url = Url::parse(authorizeUrl);
  bool loopback = url && isLoopbackHost(url->host);
  bool opened = loopback ? UrlOpener::open(authorizeUrl, {"http"}) : UrlOpener::open(authorizeUrl);
  // The could-not-open message settles the attempt only when router_.drop returns true, and the
  // returned future is then already finished.
  if (!opened && router_.drop(id))
    finish(id, HalvornSignIn::CallbackMessage{std::string(HalvornSignIn::couldNotOpenBrowser)});
  return attempt;
}

bool AccountBrowserSignIn::handleCallback(const QString& link) {
  HalvornSignIn::Routed routed = router_.handle(link.toStdString());
  // A link can be reported as taken while settling nothing.
  if (routed.attempt && routed.end) finish(*routed.attempt, *routed.end);
  return routed.taken;
}

void AccountBrowserSignIn::cancelPending() {
  if (std::optional<std::uint64_t> id = router_.cancel()) finish(*id, SignInCancelled{});
}

void AccountBrowserSignIn::finish(std::uint64_t id, const HalvornSignIn::CallbackEnd& end) {
  auto it = promises_.find(id);
  if (it == promises_.end()) return;
  std::shared_ptr<QPromise<std::string>> promise = it->second;
  // Erasing before settling makes any later finish for this id a no-op.
  promises_.erase(it);
  settleAttempt<HalvornSignInError>(*promise, end);
}

}  // namespace wendlow
