#pragma once
// Secret items named by a service and an account, kept by the desktop's Secret Service. Reads
// tell an absent item from a keychain that cannot answer (no Secret Service, locked, refused):
// only the first means "nothing stored". There is no plaintext fallback.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace wendlow {

class Keychain {
 public:
  enum class Status { found, absent, unavailable };
  struct Read {
    Status status = Status::absent;
    std::string data;  // found only
    /// Unavailable only: there is no Secret Service on the desktop at all, so nothing is kept anywhere.
    bool noService = false;
    /// Unavailable only: the keyring did not answer (its daemon stopped or stuck, or gone from the bus while its
    /// prompt showed); not a keyring that stayed locked.
    bool noAnswer = false;
  };
  /// What became of a write or a removal: done, or why not. A keyring that is locked answers at once;
  /// one that does not answer at all (its daemon stopped or stuck) fails only after the bus's time-out, and one
  /// that leaves the bus while its prompt is up at once; `missing`: there is no Secret Service on the desktop at
  /// all; `notCreated`: there is no keyring yet, and the person did not create one (its prompt dismissed).
  struct Answer {
    enum class Kind { done, locked, noAnswer, refused, missing, notCreated };
    Kind kind = Kind::done;
    explicit operator bool() const { return kind == Kind::done; }
    bool operator==(const Answer&) const = default;
  };

  /// A prompt of the desktop's that a call waits on: the person unlocks a locked keyring, or chooses
  /// the password of a new one.
  enum class Prompt { unlock, create };
  /// Told on the calling thread while a call runs: `shown` just before it waits on a prompt (for the
  /// person, as long as they take, or until the Secret Service leaves the bus), `gone` once the prompt was
  /// answered or dismissed, or went with its Secret Service.
  struct PromptWatch {
    std::function<void(Prompt)> shown;
    std::function<void()> gone;
  };

  virtual ~Keychain() = default;
  /// A locked item is unlocked through the desktop's prompt (`watch` is told); one that stays locked
  /// reads as unavailable.
  virtual Read read(const std::string& service, const std::string& account, const PromptWatch& watch = {}) = 0;
  /// Creates the item or replaces its data in place; when the write fails, an item stored earlier
  /// is left as it was. A locked keyring is unlocked, and a missing one created, through the desktop's
  /// prompt (`watch` is told); one the person leaves locked answers `locked`.
  virtual Answer write(const std::string& service, const std::string& account, const std::string& data,
                       const std::string& label, const PromptWatch& watch = {}) = 0;
  /// Deletes the item; done when it is gone (or was never there).
  virtual Answer remove(const std::string& service, const std::string& account) = 0;

  /// The desktop's Secret Service (libsecret), shared by the process.
  static Keychain& system();
};

/// The Secret Service through libsecret: items carry the attributes "service" and "account".
class SecretServiceKeychain final : public Keychain {
 public:
  Read read(const std::string& service, const std::string& account, const PromptWatch& watch = {}) override;
  Answer write(const std::string& service, const std::string& account, const std::string& data,
               const std::string& label, const PromptWatch& watch = {}) override;
  Answer remove(const std::string& service, const std::string& account) override;
};

/// An in-memory keychain for tests, with switches that make it fail the way a real one can.
class MemoryKeychain final : public Keychain {
 public:
  Read read(const std::string& service, const std::string& account, const PromptWatch& watch = {}) override;
  Answer write(const std::string& service, const std::string& account, const std::string& data,
               const std::string& label, const PromptWatch& watch = {}) override;
  Answer remove(const std::string& service, const std::string& account) override;

  /// Every call answers as a locked or missing Secret Service would (`kind`: how changes fail).
  void setUnavailable(bool unavailable, Answer::Kind kind = Answer::Kind::locked);
  /// Writes fail (the stored data stays as it was).
  void setFailWrites(bool fail);
  /// The keyring behind a prompt of the desktop's (none: no prompt): a write, and with `unlock` a read too,
  /// tells `watch.shown`, then waits until answerPrompt().
  void setPrompt(std::optional<Prompt> prompt);
  /// Answers every call waiting on the prompt, which then tells `watch.gone`: unlocked, it goes on as
  /// usual and later calls are not asked again; dismissed, a write answers `locked` (`notCreated` for a new
  /// keyring's prompt) and a read `unavailable`, and the next call is asked again.
  void answerPrompt(bool unlocked);
  /// How many calls wait on the prompt now.
  int waitingOnPrompt() const;
  /// The stored data, bypassing the switches.
  std::optional<std::string> stored(const std::string& service, const std::string& account) const;
  void put(const std::string& service, const std::string& account, std::string data);
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  bool unavailable_ = false;
  Answer::Kind unavailableKind_ = Answer::Kind::locked;
  bool failWrites_ = false;
  std::optional<Prompt> prompt_;
  std::condition_variable promptAnswered_;
  std::uint64_t promptAnswers_ = 0;  // answers given so far
  bool promptUnlocked_ = false;      // the last answer
  int waitingOnPrompt_ = 0;

  // Waits on the prompt when one is up for this kind of call; false when it was dismissed.
  bool passPrompt(bool forWrite, const PromptWatch& watch);
};

}  // namespace wendlow
