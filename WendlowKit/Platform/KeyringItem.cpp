/*
 * One (service, account) item in the desktop's Secret Service, reached under its own schema
 * without ever raising an unlock or create prompt: locked items are skipped, or make the answer
 * "unavailable". Each bus-facing call runs while an OutsideWait object lives and starts with an
 * attribute search of the default service. MemoryKeyringItem keeps a single optional secret and
 * its label in memory under a mutex, with an unavailable switch and a count of reads. The base
 * class holds back at most one secret that can be taken once.
 */
#include "WendlowKit/Platform/KeyringItem.h"

#include "WendlowKit/Platform/SecretServiceSchema.h"

#include <memory>
#include <utility>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Platform/OutsideWait.h"

namespace wendlow {

namespace {

// A static constexpr schema, so the returned pointer stays valid for the whole process.
const SecretSchema* schema() {
  static constexpr SecretSchema value = secretservice::serviceAccountSchema("app.halvorn.keyring");
  return &value;
}

using secretservice::ErrorGuard;
using secretservice::ObjectRef;
using secretservice::secretOf;

// Owns the found list and the reference held on each item; both are freed together when it goes
// out of scope.
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// Searches the default Secret Service without unlocking anything (a locked item is listed, its secret not
// loaded); false when it could not answer (no service, D-Bus error).
bool search(const std::string& service, const std::string& account, int flags, ItemList& out) {
  ErrorGuard err;
  GHashTable* attributes =
      secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
  if (!attributes) return false;
  // A null service makes libsecret fetch the process's default Secret Service itself.
  out.items = secret_service_search_sync(nullptr, schema(), attributes, static_cast<SecretSearchFlags>(flags), nullptr,
                                         &err.error);
  g_hash_table_unref(attributes);
  // Only an error counts as a failure; an empty list with no error is a successful search that
  // found nothing.
  return !err.error;
}

}  // namespace

constexpr EnumTable<KeyringItem::Status, 3> statusWords{{{{KeyringItem::Status::found, "found"},
                                                          {KeyringItem::Status::notFound, "not found"},
                                                          {KeyringItem::Status::unavailable, "unavailable"}}}};

// A status missing from the table has no text, and it is then worded as "unavailable".
const char* KeyringItem::word(Status status) {
  const std::string_view text = statusWords.text(status);
  // The table's texts are string literals, so each ends in '\0'.
  return text.empty() ? "unavailable" : text.data();
}

// Replaces any secret held back earlier; only the latest is kept.
void KeyringItem::holdBack(std::string secret) {
  std::lock_guard lock(heldMutex_);
  held_ = std::move(secret);
}

std::optional<std::string> KeyringItem::takeHeldBack() {
  std::lock_guard lock(heldMutex_);
  // Empties the slot, so a second call returns none until holdBack runs again.
  return std::exchange(held_, std::nullopt);
}

SecretServiceKeyringItem::SecretServiceKeyringItem(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

KeyringItem::Read SecretServiceKeyringItem::read() {
  OutsideWait onTheBus;
  ItemList found;
  // A search failure reads as unavailable, never as notFound, so a keyring that cannot answer is
  // not taken for an empty one.
  if (!search(service_, account_, SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS, found))
    return {Status::unavailable, {}};
  if (!found.items) return {Status::notFound, {}};
  // The first item whose secret could be loaded; items that stay locked make the answer "unavailable".
  for (GList* it = found.items; it; it = it->next)
    if (auto secret = secretOf(static_cast<SecretItem*>(it->data))) return {Status::found, std::move(*secret)};
  return {Status::unavailable, {}};
}

KeyringItem::Saved SecretServiceKeyringItem::save(std::string_view secret, std::string_view label) {
  OutsideWait onTheBus;
  ItemList found;
  // Secrets are not loaded here; only the items' locked state is needed.
  if (!search(service_, account_, SECRET_SEARCH_ALL, found)) return Saved::failed;
  // Only the first unlocked match is updated, because the loop returns on it whether or not the
  // update succeeds.
  for (GList* it = found.items; it; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    if (secret_item_get_locked(item)) continue;
    // Built from the view's size, so a secret containing NUL bytes or lacking a terminator is
    // stored whole.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    ErrorGuard err;
    gboolean ok = secret_item_set_secret_sync(item, value, nullptr, &err.error);
    secret_value_unref(value);
    return ok && !err.error ? Saved::updated : Saved::failed;
  }
  if (found.items) return Saved::failed;  // only locked items: leave them as they are
  // Added to the default collection only as it is: one that is missing or locked would have to be made or
  // unlocked through the desktop's prompt, which this item never raises.
  ErrorGuard serviceErr;
  ObjectRef<SecretService> secrets(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &serviceErr.error));
  if (!secrets) return Saved::failed;
  ErrorGuard collectionErr;
  ObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
      secrets.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &collectionErr.error));
  // A missing, erroring or locked default collection fails the save rather than prompting.
  if (collectionErr.error || !collection || secret_collection_get_locked(collection.get())) return Saved::failed;
  GHashTable* attributes =
      secret_attributes_build(schema(), "service", service_.c_str(), "account", account_.c_str(), nullptr);
  if (!attributes) return Saved::failed;
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  // Copied into a std::string because libsecret needs a NUL-terminated label.
  const std::string name(label);
  ErrorGuard err;
  // With "replace": should another program add the item in between, this replaces its secret.
  SecretItem* added = secret_item_create_sync(collection.get(), schema(), attributes, name.c_str(), value,
                                              SECRET_ITEM_CREATE_REPLACE, nullptr, &err.error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  // Only whether an item came back matters, so the reference returned to this call is dropped at
  // once.
  if (added) g_object_unref(added);
  return added && !err.error ? Saved::added : Saved::failed;
}

// Deletes every match whose loaded secret equals `secret`; locked matches have no loaded secret
// and are passed over. True when at least one was deleted. For example, with items holding "a" and
// "b", removeIfHolds("a") deletes only the first.
bool SecretServiceKeyringItem::removeIfHolds(std::string_view secret) {
  OutsideWait onTheBus;
  ItemList found;
  if (!search(service_, account_, SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS, found)) return false;
  bool removed = false;
  for (GList* it = found.items; it; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    auto held = secretOf(item);
    if (!held || *held != secret) continue;
    ErrorGuard err;
    if (secret_item_delete_sync(item, nullptr, &err.error) && !err.error) removed = true;
  }
  return removed;
}

KeyringItem::Status SecretServiceKeyringItem::probe() {
  OutsideWait onTheBus;
  ItemList found;
  // Neither unlocks nor loads secrets: only the items' attributes cross the bus.
  if (!search(service_, account_, SECRET_SEARCH_ALL, found)) return Status::unavailable;
  if (!found.items) return Status::notFound;
  // One unlocked match is enough for found.
  for (GList* it = found.items; it; it = it->next)
    if (!secret_item_get_locked(static_cast<SecretItem*>(it->data))) return Status::found;
  return Status::unavailable;  // present, but locked
}

KeyringItem::Read MemoryKeyringItem::read() {
  std::lock_guard lock(mutex_);
  // Counted before the switch is checked, so reads that answer unavailable are counted too.
  ++reads_;
  if (unavailable_) return {Status::unavailable, {}};
  if (!secret_) return {Status::notFound, {}};
  return {Status::found, *secret_};
}

KeyringItem::Saved MemoryKeyringItem::save(std::string_view secret, std::string_view label) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return Saved::failed;
  bool existed = secret_.has_value();
  secret_ = std::string(secret);
  // An update keeps the label given when the secret was first added.
  if (!existed) label_ = std::string(label);
  return existed ? Saved::updated : Saved::added;
}

bool MemoryKeyringItem::removeIfHolds(std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (unavailable_ || !secret_ || *secret_ != secret) return false;
  secret_.reset();
  // The label goes with the secret, so a later save that adds it again sets a new label.
  label_.clear();
  return true;
}

KeyringItem::Status MemoryKeyringItem::probe() {
  std::lock_guard lock(mutex_);
  if (unavailable_) return Status::unavailable;
  return secret_ ? Status::found : Status::notFound;
}

void MemoryKeyringItem::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

// Bypasses the unavailable switch; a nullopt secret leaves nothing stored.
void MemoryKeyringItem::put(std::optional<std::string> secret, std::string label) {
  std::lock_guard lock(mutex_);
  secret_ = std::move(secret);
  label_ = std::move(label);
}

std::optional<std::string> MemoryKeyringItem::stored() const {
  std::lock_guard lock(mutex_);
  return secret_;
}

std::string MemoryKeyringItem::label() const {
  std::lock_guard lock(mutex_);
  return label_;
}

int MemoryKeyringItem::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace wendlow
