#pragma once
// One secret item of the desktop's Secret Service named by a service and an account, shared with
// other programs of the same user (there is no per-program access control on Linux). Calls block on
// D-Bus: never call them on the GUI thread. None of them ever raises the desktop's prompt: an item in a
// locked collection is out of reach ("unavailable", not saved, not removed), and an item is added only
// to a default collection that exists and is unlocked. There is no plaintext fallback.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

class KeyringItem {
 public:
  /// "found", "not found" or "unavailable" (locked, no Secret Service, D-Bus error).
  enum class Status { found, notFound, unavailable };
  struct Read {
    Status status = Status::notFound;
    std::string secret;  // found only
  };
  enum class Saved { updated, added, failed };

  virtual ~KeyringItem() = default;
  /// Loads the item's secret.
  virtual Read read() = 0;
  /// Replaces the secret of an existing item in place (its label and other attributes stay as
  /// the first writer set them), or adds the item with `label` when there is none. `failed` when
  /// nothing was written (a locked item or collection, no collection, no Secret Service).
  virtual Saved save(std::string_view secret, std::string_view label) = 0;
  /// Deletes the item only while it holds exactly `secret`; true when an item was deleted.
  virtual bool removeIfHolds(std::string_view secret) = 0;
  /// Whether the item can be reached, without loading any secret: found, not found or unavailable.
  virtual Status probe() = 0;

  static const char* word(Status status);

  /// A secret whose save found the item out of reach, kept in memory only (never on disk) until a caller
  /// saves it once the keyring is open, or another takes its place.
  void holdBack(std::string secret);
  /// The secret held back, which is held no longer; none when there is none.
  std::optional<std::string> takeHeldBack();

 private:
  std::mutex heldMutex_;
  std::optional<std::string> held_;
};

/// The item in the Secret Service, matched by the attributes "service" and "account".
class SecretServiceKeyringItem final : public KeyringItem {
 public:
  SecretServiceKeyringItem(std::string service, std::string account);
  Read read() override;
  Saved save(std::string_view secret, std::string_view label) override;
  bool removeIfHolds(std::string_view secret) override;
  Status probe() override;

 private:
  std::string service_, account_;
};

/// An item in memory for tests, with a switch that makes it fail the way a locked keyring does.
class MemoryKeyringItem final : public KeyringItem {
 public:
  Read read() override;
  Saved save(std::string_view secret, std::string_view label) override;
  bool removeIfHolds(std::string_view secret) override;
  Status probe() override;

  void setUnavailable(bool unavailable);
  void put(std::optional<std::string> secret, std::string label = "");
  std::optional<std::string> stored() const;
  std::string label() const;
  int reads() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> secret_;
  std::string label_;
  bool unavailable_ = false;
  int reads_ = 0;
};

}  // namespace wendlow
