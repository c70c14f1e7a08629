#pragma once
// The services AppModel talks to, behind small interfaces so that tests can stand in for them and so
// that subsystems built later plug in without changing the model. Each has a stand-in for this build.

#include <QtCore/qglobal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "WendlowKit/API/Url.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Time/Clock.h"

namespace wendlow {

/// The keychain item holding the session.
class SessionVault {
 public:
  virtual ~SessionVault() = default;
  /// The stored session, or none when the item is missing, unreadable or undecodable.
  virtual std::optional<AuthSession> load() = 0;
  virtual void save(const AuthSession& session) = 0;
  virtual void clear() = 0;
};

/// The set of tokens that drew a 401 from the app API since launch.
class RejectedTokens {
 public:
  virtual ~RejectedTokens() = default;
  virtual bool isRejected(const std::string& token) const = 0;
};

/// Cleans up account data that other subsystems keep on disk (the document cache).
class AccountFiles {
 public:
  virtual ~AccountFiles() = default;
  virtual void removeAll() = 0;
};

/// The environment of one AppModel.
struct AppServices {
  std::shared_ptr<SessionVault> sessions;
  std::shared_ptr<RejectedTokens> rejected;
  std::shared_ptr<AccountFiles> documents;
  /// Tells the server that a session ends (its outcome is ignored).
  std::function<void(const AuthSession&)> serverSignOut;
  DefaultsStore* defaults = nullptr;
  const Clock* clock = nullptr;
  /// The app API base; none: the service's own (compiled in, or its loopback test override).
  std::optional<Url> apiBase;
  /// Asks the person whether to sign in as this e-mail address from a link; true to go ahead.
  std::function<bool(const std::string& email)> confirmMagicLink;
  /// The address the sign-in window waits for a magic link for, if any.
  std::function<std::optional<std::string>()> signInAwaitingEmail;

  /// The services of this build: the standard defaults, the system clock, and stand-ins where a
  /// subsystem is not built yet (a vault that keeps nothing: there is no plain-text fallback).
  static AppServices standard();
};

}  // namespace wendlow
