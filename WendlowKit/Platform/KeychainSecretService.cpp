#include "WendlowKit/Platform/SecretServiceSchema.h"

#include "WendlowKit/Platform/Keychain.h"

#include <functional>
#include <optional>

namespace wendlow {

namespace {

const SecretSchema* schema() {
  static constexpr SecretSchema value = secretservice::serviceAccountSchema("org.freedesktop.Secret.Generic");
  return &value;
}

using secretservice::ErrorGuard;
using secretservice::ObjectRef;
using secretservice::secretOf;

// A time-out of the bus: the daemon stopped or stuck, which is no answer at all.
bool timedOut(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

// Nobody owns the Secret Service's name and the bus cannot start anyone who would.
bool serviceMissing(const GError* error) {
  if (!error || error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// Why a call failed: no answer at all, no Secret Service at all, a locked item, or a refusal.
Keychain::Answer failureOf(const GError* error) {
  using Kind = Keychain::Answer::Kind;
  if (!error) return {Kind::refused};
  if (timedOut(error)) return {Kind::noAnswer};
  if (serviceMissing(error)) return {Kind::missing};
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return {Kind::locked};
  return {Kind::refused};
}

// The process's connection to the Secret Service. Getting it fails only without a session bus (or when
// the bus itself does not answer): a desktop without a Secret Service, unless it timed out.
ObjectRef<SecretService> serviceOf(Keychain::Answer& failure) {
  ErrorGuard err;
  ObjectRef<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err.error));
  if (!service)
    failure = timedOut(err.error) ? Keychain::Answer{Keychain::Answer::Kind::noAnswer}
                                  : Keychain::Answer{Keychain::Answer::Kind::missing};
  return service;
}

// Tells the watch around a call that may wait on the desktop's prompt; `gone` is told however the call ends.
class PromptTold {
 public:
  PromptTold(const Keychain::PromptWatch& watch, Keychain::Prompt prompt) : watch_(watch) {
    if (watch_.shown) watch_.shown(prompt);
  }
  ~PromptTold() {
    if (watch_.gone) watch_.gone();
  }
  PromptTold(const PromptTold&) = delete;
  PromptTold& operator=(const PromptTold&) = delete;

 private:
  const Keychain::PromptWatch& watch_;
};

// How a call that may wait on a prompt ended.
enum class Prompted { answered, serviceGone };

// Runs a libsecret call that may wait on the desktop's prompt (`start`, given the callback to pass on), on a main
// context of its own, until it answers (`finish` then takes the result, on this thread). The prompt waits for the
// person as long as they take; libsecret waits for its Completed signal, and when the Secret Service leaves the bus
// meanwhile (its daemon ended) that never comes, nor any answer: so the Secret Service's name is watched too, and
// once it has no owner the call is left behind, never to be answered, and told `serviceGone`.
Prompted runPrompted(SecretService* service, const std::function<void(GAsyncReadyCallback, gpointer)>& start,
                     const std::function<void(GAsyncResult*)>& finish) {
  struct Pending {
    GMainLoop* loop = nullptr;
    GAsyncResult* result = nullptr;
    bool left = false;  // left behind: the callback, should it ever come, frees this
  };
  struct Watch {
    GMainLoop* loop = nullptr;
    bool vanished = false;
  };
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  auto* pending = new Pending{loop};
  Watch watch{loop};
  const guint watching = g_bus_watch_name_on_connection(
      g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), g_dbus_proxy_get_name(G_DBUS_PROXY(service)),
      G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->vanished = true;
        g_main_loop_quit(w->loop);
      },
      &watch, nullptr);
  start(
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        if (p->left) {
          g_main_loop_unref(p->loop);
          delete p;
          return;
        }
        p->result = G_ASYNC_RESULT(g_object_ref(result));
        g_main_loop_quit(p->loop);
      },
      pending);
  while (!pending->result && !watch.vanished) g_main_loop_run(loop);
  g_bus_unwatch_name(watching);
  Prompted how = Prompted::answered;
  if (pending->result) {
    finish(pending->result);
    g_object_unref(pending->result);
    delete pending;
    g_main_loop_unref(loop);
  } else {
    // libsecret never answers a call whose prompt lost its service: left behind with what it holds.
    pending->left = true;
    how = Prompted::serviceGone;
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return how;
}

// Unlocks the objects (items or collections) through the desktop's prompt, which waits for the person as long as
// they take, or until the Secret Service leaves the bus (no answer). Done when one of them was unlocked; a dismissed
// prompt answers `locked`.
Keychain::Answer unlock(SecretService* service, GList* objects, const Keychain::PromptWatch& watch) {
  GList* unlocked = nullptr;
  ErrorGuard err;
  Prompted how;
  {
    PromptTold told(watch, Keychain::Prompt::unlock);
    how = runPrompted(
        service,
        [&](GAsyncReadyCallback callback, gpointer data) {
          secret_service_unlock(service, objects, nullptr, callback, data);
        },
        [&](GAsyncResult* result) { secret_service_unlock_finish(service, result, &unlocked, &err.error); });
  }
  const bool any = unlocked != nullptr;
  g_list_free_full(unlocked, g_object_unref);
  if (how == Prompted::serviceGone) return {Keychain::Answer::Kind::noAnswer};
  if (any) return {};
  if (err.error) return failureOf(err.error);
  return {Keychain::Answer::Kind::locked};
}

struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

}  // namespace

Keychain& Keychain::system() {
  static SecretServiceKeychain keychain;
  return keychain;
}

Keychain::Read SecretServiceKeychain::read(const std::string& service, const std::string& account,
                                           const PromptWatch& watch) {
  Answer failure;
  ObjectRef<SecretService> secrets = serviceOf(failure);
  if (!secrets)
    return {Status::unavailable, {}, failure.kind == Answer::Kind::missing, failure.kind == Answer::Kind::noAnswer};
  // Searched without unlocking, so that a prompt is told before it shows.
  GHashTable* attributes =
      secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
  if (!attributes) return {Status::unavailable, {}};
  ItemList found;
  ErrorGuard err;
  found.items = secret_service_search_sync(
      secrets.get(), schema(), attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &err.error);
  g_hash_table_unref(attributes);
  if (err.error) return {Status::unavailable, {}, serviceMissing(err.error), timedOut(err.error)};
  if (!found.items) return {Status::absent, {}};
  // The first item whose secret could be read as it is.
  for (GList* it = found.items; it; it = it->next)
    if (auto secret = secretOf(static_cast<SecretItem*>(it->data))) return {Status::found, std::move(*secret)};
  // Every match is locked: the desktop's prompt unlocks them (their collection); one that stays locked makes the
  // answer "unavailable".
  GList* locked = nullptr;
  for (GList* it = found.items; it; it = it->next)
    if (secret_item_get_locked(static_cast<SecretItem*>(it->data))) locked = g_list_append(locked, it->data);
  if (!locked) return {Status::unavailable, {}};
  const Answer unlocked = unlock(secrets.get(), locked, watch);
  g_list_free(locked);
  if (!unlocked) return {Status::unavailable, {}, false, unlocked.kind == Answer::Kind::noAnswer};
  for (GList* it = found.items; it; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    ErrorGuard loadErr;
    if (!secret_item_load_secret_sync(item, nullptr, &loadErr.error)) continue;
    if (auto secret = secretOf(item)) return {Status::found, std::move(*secret)};
  }
  return {Status::unavailable, {}};
}

Keychain::Answer SecretServiceKeychain::write(const std::string& service, const std::string& account,
                                              const std::string& data, const std::string& label,
                                              const PromptWatch& watch) {
  Answer failure;
  ObjectRef<SecretService> secrets = serviceOf(failure);
  if (!secrets) return failure;
  // The default collection is made ready first, each prompt told to the watch: created when there is none yet
  // (the person chooses its password), unlocked when it is locked.
  ErrorGuard collectionErr;
  ObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
      secrets.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &collectionErr.error));
  if (collectionErr.error) return failureOf(collectionErr.error);
  if (!collection) {
    ErrorGuard createErr;
    Prompted how;
    {
      PromptTold told(watch, Prompt::create);
      how = runPrompted(
          secrets.get(),
          [&](GAsyncReadyCallback callback, gpointer callbackData) {
            secret_collection_create(secrets.get(), "Login", SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE,
                                     nullptr, callback, callbackData);
          },
          [&](GAsyncResult* result) { collection.reset(secret_collection_create_finish(result, &createErr.error)); });
    }
    if (how == Prompted::serviceGone) return {Answer::Kind::noAnswer};
    if (createErr.error && (timedOut(createErr.error) || serviceMissing(createErr.error)))
      return failureOf(createErr.error);
    if (!collection) {
      // libsecret tells a dismissed prompt as an error about the collection it then cannot find ("/"): the
      // service is asked again, and still no default collection means the person did not make one.
      ErrorGuard againErr;
      collection.reset(secret_collection_for_alias_sync(secrets.get(), SECRET_COLLECTION_DEFAULT,
                                                        SECRET_COLLECTION_NONE, nullptr, &againErr.error));
      if (againErr.error) return failureOf(againErr.error);
      if (!collection) return {Answer::Kind::notCreated};
    }
  }
  if (secret_collection_get_locked(collection.get())) {
    GList one{collection.get(), nullptr, nullptr};
    if (Answer unlocked = unlock(secrets.get(), &one, watch); !unlocked) return unlocked;
  }
  ErrorGuard err;
  // Stores with "replace": an existing item with these attributes gets the new secret in place.
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), data.c_str(), nullptr,
                                           &err.error, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (ok && !err.error) return {};
  // No error with no item: the collection was locked again meanwhile and its unlock dismissed.
  return err.error ? failureOf(err.error) : Answer{Answer::Kind::locked};
}

Keychain::Answer SecretServiceKeychain::remove(const std::string& service, const std::string& account) {
  Answer failure;
  if (!serviceOf(failure)) return failure;
  ErrorGuard err;
  secret_password_clear_sync(schema(), nullptr, &err.error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (err.error) return failureOf(err.error);
  // Clearing passes over items in a locked collection without a word: only a search that also
  // sees locked items tells whether the item is really gone.
  ErrorGuard searchErr;
  GList* left = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &searchErr.error, "service",
                                            service.c_str(), "account", account.c_str(), nullptr);
  Answer answer;
  if (searchErr.error)
    answer = failureOf(searchErr.error);
  else if (left)
    answer = {Answer::Kind::locked};
  g_list_free_full(left, g_object_unref);
  return answer;
}

}  // namespace wendlow
