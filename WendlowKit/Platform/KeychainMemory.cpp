#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {

Keychain::Read MemoryKeychain::read(const std::string& service, const std::string& account, const PromptWatch&) {
  std::lock_guard lk(mutex_);
  if (unavailable_) return {Status::unavailable, {}};
  auto it = items_.find({service, account});
  if (it == items_.end()) return {Status::absent, {}};
  return {Status::found, it->second};
}

Keychain::Answer MemoryKeychain::write(const std::string& service, const std::string& account, const std::string& data,
                                       const std::string&, const PromptWatch&) {
  std::lock_guard lk(mutex_);
  if (unavailable_) return {unavailableKind_};
  if (failWrites_) return {Answer::Kind::refused};
  items_[{service, account}] = data;
  return {};
}

Keychain::Answer MemoryKeychain::remove(const std::string& service, const std::string& account) {
  std::lock_guard lk(mutex_);
  if (unavailable_) return {unavailableKind_};
  items_.erase({service, account});
  return {};
}

void MemoryKeychain::setUnavailable(bool unavailable, Answer::Kind kind) {
  std::lock_guard lk(mutex_);
  unavailable_ = unavailable;
  unavailableKind_ = kind;
}

void MemoryKeychain::setFailWrites(bool fail) {
  std::lock_guard lk(mutex_);
  failWrites_ = fail;
}

std::optional<std::string> MemoryKeychain::stored(const std::string& service, const std::string& account) const {
  std::lock_guard lk(mutex_);
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

void MemoryKeychain::put(const std::string& service, const std::string& account, std::string data) {
  std::lock_guard lk(mutex_);
  items_[{service, account}] = std::move(data);
}

std::size_t MemoryKeychain::count() const {
  std::lock_guard lk(mutex_);
  return items_.size();
}

}  // namespace wendlow
