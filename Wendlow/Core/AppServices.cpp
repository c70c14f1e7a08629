#include "Wendlow/Core/AppServices.h"

namespace wendlow {
namespace {

// The keychain session store comes with the API client and session subsystem. Until then no session
// is kept between launches: a plain-text fallback is never an option.
class UnavailableSessionVault final : public SessionVault {
 public:
  std::optional<AuthSession> load() override { return std::nullopt; }
  void save(const AuthSession&) override {}
  void clear() override {}
};

class NoRejectedTokens final : public RejectedTokens {
 public:
  bool isRejected(const std::string&) const override { return false; }
};

class NoAccountFiles final : public AccountFiles {
 public:
  void removeAll() override {}
};

}  // namespace

AppServices AppServices::standard() {
  AppServices s;
  s.sessions = std::make_shared<UnavailableSessionVault>();
  s.rejected = std::make_shared<NoRejectedTokens>();
  s.documents = std::make_shared<NoAccountFiles>();
  s.defaults = &DefaultsStore::standard();
  s.clock = &SystemClock::shared();
  return s;
}

}  // namespace wendlow
