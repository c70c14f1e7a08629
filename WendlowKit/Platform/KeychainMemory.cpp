/*
 * MemoryKeychain keeps its items in a map keyed by (service, account), with every switch under one
 * mutex. read and write first check the unavailable switch, then pass the simulated prompt through
 * passPrompt, then check the switch again, because it may have changed while the call waited. A
 * waiting call notes how many answers the prompt has had so far and wakes once that count changes;
 * answerPrompt raises the count and wakes them all. remove never waits on a prompt.
 */
#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {

bool MemoryKeychain::passPrompt(bool forWrite, const PromptWatch& watch) {
  std::unique_lock lk(mutex_);
  // Nothing is stored in a keyring that does not exist yet: a read asks nobody to create it.
  if (!prompt_ || (!forWrite && *prompt_ != Prompt::unlock)) return true;
  const Prompt kind = *prompt_;
  // Comparing against the count taken now, not a flag, means only an answer given after this call
  // started releases it. For example, with 2 answers so far, the next answerPrompt makes it 3 and
  // this waiter wakes.
  const std::uint64_t asked = promptAnswers_;
  ++waitingOnPrompt_;
  // The mutex is released around the callback so that `shown` can call back into this keychain,
  // for example waitingOnPrompt or answerPrompt, without deadlocking on it.
  lk.unlock();
  if (watch.shown) watch.shown(kind);
  lk.lock();
  promptAnswered_.wait(lk, [&] { return promptAnswers_ != asked; });
  --waitingOnPrompt_;
  const bool unlocked = promptUnlocked_;
  lk.unlock();
  if (watch.gone) watch.gone();
  return unlocked;
}

Keychain::Read MemoryKeychain::read(const std::string& service, const std::string& account, const PromptWatch& watch) {
  {
    std::lock_guard lk(mutex_);
    if (unavailable_) return {Status::unavailable, {}, unavailableKind_ == Answer::Kind::missing};
  }
  // A dismissed prompt reads as unavailable with noService left false; the keyring exists but
  // stayed locked.
  if (!passPrompt(false, watch)) return {Status::unavailable, {}};
  std::lock_guard lk(mutex_);
  // Checked again, since setUnavailable may have been called while this call waited on the prompt.
  if (unavailable_) return {Status::unavailable, {}, unavailableKind_ == Answer::Kind::missing};
  auto it = items_.find({service, account});
  if (it == items_.end()) return {Status::absent, {}};
  return {Status::found, it->second};
}

Keychain::Answer MemoryKeychain::write(const std::string& service, const std::string& account, const std::string& data,
                                       const std::string&, const PromptWatch& watch) {
  {
    std::lock_guard lk(mutex_);
    if (unavailable_) return {unavailableKind_};
  }
  if (!passPrompt(true, watch)) {
    std::lock_guard lk(mutex_);
    // A dismissal leaves prompt_ set, because answerPrompt only clears it on unlock, so its kind
    // still tells a new keyring from a locked one.
    return {prompt_ == Prompt::create ? Answer::Kind::notCreated : Answer::Kind::locked};
  }
  std::lock_guard lk(mutex_);
  if (unavailable_) return {unavailableKind_};
  // Checked after the prompt, so a failing write leaves any earlier data in place.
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

void MemoryKeychain::setPrompt(std::optional<Prompt> prompt) {
  std::lock_guard lk(mutex_);
  prompt_ = prompt;
}

void MemoryKeychain::answerPrompt(bool unlocked) {
  {
    std::lock_guard lk(mutex_);
    promptUnlocked_ = unlocked;
    ++promptAnswers_;
    // Clearing the prompt on unlock lets later calls pass straight through; after a dismissal it
    // stays, so the next call waits again.
    if (unlocked) prompt_.reset();
  }
  // Woken after the mutex is released; each waiter rechecks the count under the lock.
  promptAnswered_.notify_all();
}

int MemoryKeychain::waitingOnPrompt() const {
  std::lock_guard lk(mutex_);
  return waitingOnPrompt_;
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
