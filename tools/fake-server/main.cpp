// A local stand-in for the app API and the account server, serving the captured replies of
// tests/data (a sample trip and its account) on a loopback port so that the app can run without
// the real service:
//
//   build/run/tools/wendlow-fake-server [--port 8765] [--latency-ms 0] [--keyring-token hvk_…]
//                                       [--account-delay-ms 0] [--keyring-refuse revoked|max_session_age|unknown]
//                                       [--passkey-public-key key.pem] [--refuse-passwords] [--magic-token T]
//                                       [--refuse-trip 404 [--keep-trip-listed]] [--refuse-trip-once 404]
//                                       [--new-trip-ids]
//   WL_API_ORIGIN=http://127.0.0.1:8765 WL_ACCOUNT_ORIGIN=http://127.0.0.1:8765 scripts/run
//
// Any e-mail code or password signs in as the sample traveler, and so does a keyring item that holds
// the keyring token it accepts (default "hvk_sample-keyring"): its native endpoints hand off that
// token, after an optional delay, or refuse it with the given reason. The browser sign-in's authorize
// page ("/native/authorize") redirects straight to its "wendlow://auth" callback with a one-time code,
// which "/native/token" trades once, against the PKCE verifier, for that keyring token. "Continue with
// Google" works the same way against its stand-ins of Google's endpoints ("/o/oauth2/v2/auth" redirects
// to the app's loopback listener, "/token" trades the code for an identity token), with
// WL_GOOGLE_ORIGIN and WL_GOOGLE_CLIENT_ID set as the server prints them. A passkey whose public key is
// given (PEM) signs in too, under the software authenticator's credential id. With --refuse-trip, the
// sample trip's detail is refused with that status; a 404 also takes the trip out of every trip list
// after the first, as if it had been deleted elsewhere just after the app listed it, unless
// --keep-trip-listed keeps it listed (lists and detail that disagree, as behind a list cache). With
// --refuse-trip-once, only the first request for the sample trip's detail is refused with that status; later ones
// are answered, and the trip stays listed (a server briefly wrong about it). With --new-trip-ids, every trip
// list names its upcoming trips under ids no earlier list used, and the detail of each such id answers 404
// (a server, or a proxy in front of one, that makes ids up per answer). With --magic-token, a
// magic link signs in only with that token, and only once: any other token, or the same one again, is refused (401).
// Requests are logged to standard error (method and path only); those with no route are answered with a 404. --help
// prints the options.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"
#include "support/SoftwareAuthenticator.h"

using namespace wendlow;
using test::Reply;

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

constexpr const char* usage =
    "usage: wendlow-fake-server [--port N] [--latency-ms N] [--keyring-token T] [--account-delay-ms N]\n"
    "                           [--keyring-refuse revoked|max_session_age|unknown] [--passkey-public-key F]\n"
    "                           [--refuse-passwords] [--magic-token T]\n"
    "                           [--refuse-trip STATUS [--keep-trip-listed]] [--refuse-trip-once STATUS]\n"
    "                           [--new-trip-ids]\n"
    "  Serves the built-in sample trip as the app API and the account server on 127.0.0.1.\n"
    "  --port N        the loopback port (default 8765; 0 picks a free one)\n"
    "  --latency-ms N  waits this long before every answer (default 0)\n"
    "  --keyring-token T       the shared keyring token its native endpoints hand off\n"
    "  --account-delay-ms N    waits this long before the account server's native answers\n"
    "  --keyring-refuse WHY    refuses the keyring token with that reason\n"
    "  --passkey-public-key F  accepts passkey assertions signed by this P-256 key (PEM file)\n"
    "  --refuse-passwords      refuses every e-mail and password sign-in as wrong credentials\n"
    "  --magic-token T         accepts only this magic-link token, once (others and a reuse: 401)\n"
    "  --refuse-trip STATUS    answers the sample trip's detail with this status (400-599); with 404 the\n"
    "                          trip also leaves the trip lists after the first one (deleted elsewhere)\n"
    "  --keep-trip-listed      with --refuse-trip 404, every trip list keeps the trip (lists and detail disagree)\n"
    "  --refuse-trip-once STATUS  answers the first request for the sample trip's detail with this status\n"
    "                          (400-599), and every later one with the trip; the trip stays listed\n"
    "  --new-trip-ids          every trip list names its upcoming trips under new ids, whose details answer 404\n"
    "  Every request is logged to standard error (method and path).\n";

// The value of a "--name N" option; none when it is not a whole number in [0, limit].
std::optional<int> number(const char* text, int limit) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > limit) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<std::string> argText(int argc, char** argv, const std::string& name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::string(argv[i + 1]);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8765;
  int latency = 0;
  int accountDelay = 0;
  bool refusePasswords = false;
  bool keepTripListed = false;
  bool newTripIds = false;
  std::optional<int> refuseTrip;
  std::optional<int> refuseTripOnce;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    }
    if (arg == "--refuse-passwords" || arg == "--keep-trip-listed" || arg == "--new-trip-ids") {
      (arg == "--refuse-passwords"   ? refusePasswords
       : arg == "--keep-trip-listed" ? keepTripListed
                                     : newTripIds) = true;
      continue;
    }
    if ((arg == "--keyring-token" || arg == "--keyring-refuse" || arg == "--passkey-public-key" ||
         arg == "--magic-token") &&
        i + 1 < argc) {
      ++i;  // read below
      continue;
    }
    std::optional<int> value = i + 1 < argc ? number(argv[i + 1], arg == "--port" ? 65535 : 600000) : std::nullopt;
    if ((arg == "--refuse-trip" || arg == "--refuse-trip-once") && value && *value >= 400 && *value <= 599) {
      (arg == "--refuse-trip" ? refuseTrip : refuseTripOnce) = *value;
      ++i;
      continue;
    }
    if ((arg == "--port" || arg == "--latency-ms" || arg == "--account-delay-ms") && value) {
      (arg == "--port" ? port : arg == "--latency-ms" ? latency : accountDelay) = *value;
      ++i;
      continue;
    }
    std::cerr << "wendlow-fake-server: unknown or incomplete option \"" << arg << "\"\n" << usage;
    return 2;
  }

  test::FakeServer server(test::FakeServer::Options{}, port);
  server.setLatency(std::chrono::milliseconds(latency));

  // Captured replies (tests/data); only the day of "me/today" is today's, so the app opens on it.
  const std::string tripText = test::fixture("me-trip.json");
  const std::string tripId(json::parse(tripText).as_object().at("uuid").as_string());
  json::value today = json::parse(test::fixture("me-today.json"));
  today.as_object()["day"] = GlanceFormat::dayISO(SystemClock::shared().now(), SystemClock::shared().zone());
  const std::string sessionText = test::fixture("auth-session.json");
  const std::string okText = test::fixture("ok.json");

  const std::string base = "/wendlow/api/v1/";
  server.route("GET", base + "me/trips", Reply::json(test::fixture("me-trips.json")));
  server.route("GET", base + "me/trip/" + tripId, Reply::json(tripText));
  if (refuseTripOnce) {
    auto refused = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", base + "me/trip/" + tripId,
                 [refused, status = *refuseTripOnce, tripText](const test::RecordedRequest&) {
                   if (!refused->exchange(true)) return Reply::error(status, "That trip is not available.");
                   return Reply::json(tripText);
                 });
  }
  if (refuseTrip) {
    server.route("GET", base + "me/trip/" + tripId, Reply::error(*refuseTrip, "That trip is not available."));
    if (*refuseTrip == 404 && !keepTripListed) {
      // Listed once; every later list is without it.
      json::value lists = json::parse(test::fixture("me-trips.json"));
      for (const char* list : {"trips", "past", "others"})
        if (auto* entries = lists.as_object().if_contains(list); entries && entries->is_array()) {
          json::array& trips = entries->as_array();
          trips.erase(std::remove_if(trips.begin(), trips.end(),
                                     [&](const json::value& trip) {
                                       const auto* uuid =
                                           trip.is_object() ? trip.as_object().if_contains("uuid") : nullptr;
                                       return uuid && uuid->is_string() && uuid->as_string() == tripId;
                                     }),
                      trips.end());
        }
      auto listed = std::make_shared<std::atomic<int>>(0);
      server.route("GET", base + "me/trips",
                   [listed, full = test::fixture("me-trips.json"), without = json::serialize(lists)](
                       const test::RecordedRequest&) { return Reply::json((*listed)++ == 0 ? full : without); });
    }
  }
  if (newTripIds) {
    // "<id>-r<n>" in the n-th list; no such id has a detail.
    auto listed = std::make_shared<std::atomic<int>>(0);
    server.route("GET", base + "me/trips",
                 [listed, lists = json::parse(test::fixture("me-trips.json"))](const test::RecordedRequest&) {
                   json::value renamed = lists;
                   const std::string suffix = "-r" + std::to_string((*listed)++);
                   for (json::value& trip : renamed.as_object().at("trips").as_array())
                     if (auto* uuid = trip.is_object() ? trip.as_object().if_contains("uuid") : nullptr;
                         uuid && uuid->is_string())
                       *uuid = std::string(uuid->as_string()) + suffix;
                   return Reply::json(json::serialize(renamed));
                 });
    server.route("GET", base + "me/trip/" + tripId + "-r*", Reply::error(404, "That trip is not available."));
  }
  server.route("GET", base + "me", Reply::json(test::fixture("me.json")));
  server.route("GET", base + "me/today", Reply::json(json::serialize(today)));
  server.route("GET", base + "me/workspace", Reply::json(test::fixture("me-workspace.json")));
  server.route("GET", base + "me/view-prefs", Reply::json(test::fixture("me-view-prefs.json")));
  // Google's sign-in is served here too (its stand-in endpoints below), so the provider list offers it.
  {
    json::value providers = json::parse(test::fixture("auth-sso-providers.json"));
    providers.as_object()["google"] = true;
    server.route("GET", base + "auth/sso/providers", Reply::json(json::serialize(providers)));
  }
  server.route("POST", base + "auth/code", Reply::json(okText));
  for (const char* signIn : {"auth/verify", "auth/password", "auth/magic", "auth/sso", "auth/halvorn"})
    server.route("POST", base + signIn, Reply::json(sessionText));
  if (refusePasswords) server.route("POST", base + "auth/password", Reply::error(401, "bad_credentials"));
  if (std::optional<std::string> magic = argText(argc, argv, "--magic-token")) {
    auto spent = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", base + "auth/magic", [magic = *magic, spent, sessionText](const test::RecordedRequest& r) {
      boost::system::error_code ec;
      const json::value body = json::parse(r.body, ec);
      const json::value* token = !ec && body.is_object() ? body.as_object().if_contains("t") : nullptr;
      const json::string* t = token ? token->if_string() : nullptr;
      if (t && *t == magic && !spent->exchange(true)) return Reply::json(sessionText);
      return Reply::error(401, "invalid_or_expired");
    });
  }
  server.route("POST", base + "auth/signout", Reply::json(okText));
  server.route("GET", "/wendlow/api/today", Reply::json(test::fixture("today-hub.json")));
  server.route("GET", "/wendlow/api/todo/badge", Reply::json(test::fixture("todo-badge.json")));
  server.route("GET", "/wendlow/api/dreams", Reply::json(test::fixture("dreams.json")));
  server.route("GET", base + "me/leaveby-prefs", Reply::json(R"({"loungeMin":45,"driveMin":45,"cushionMin":150})"));
  server.route("GET", base + "me/alerts", Reply::json(R"({"alerts":[]})"));
  server.route("POST", base + "me/live-activity*", Reply::json(R"({"ok":true})"));
  server.route("DELETE", base + "me/live-activity/plan/*", Reply::json(R"({"ok":true})"));
  server.route("POST", test::documentsPath(tripId), Reply::json(R"({"ok":true})"));
  // The assistant answers every question with the sample trip: a trip link in the text and a card.
  {
    const json::object sample = json::parse(tripText).as_object();
    const std::string name(sample.at("name").as_string()), location(sample.at("location").as_string());
    const std::string tripPath = "/app/me/trip/" + tripId;
    json::object card{{"title", name},
                      {"subtitle", location},
                      {"links", json::array{json::object{{"label", "Open trip"}, {"href", tripPath}}}}};
    json::object turn{{"reply", "Your next trip is **" + name + "**: " + tripPath},
                      {"ok", true},
                      {"cards", json::array{card}},
                      {"chips", json::array{"What's still open to book?"}}};
    server.route("POST", "/wendlow/api/assist", Reply::json(json::serialize(turn)));
  }
  // Documents: the list, and a download that is redirected once on the same origin.
  server.route("GET", test::documentsPath(tripId),
               Reply::json(R"({"documents":[{"id":"doc-1","label":"Boarding pass.pdf",)"
                           R"("content_type":"application/pdf","size":8,"trip_uuid":")" +
                           tripId + R"("}]})"));
  server.route("GET", "/wendlow/api/documents/doc-1", Reply::redirect(server.origin() + "/files/doc-1"));
  server.route("GET", "/files/doc-1", Reply::text("%PDF-1.4", 200, "application/pdf"));
  // Calendar feeds: the own feed, two planned-for people and the combined feeds.
  const std::string feedBase = server.origin() + "/wendlow/feeds/";
  server.route("GET", base + "me/feeds",
               Reply::json(R"({"feeds":[)"
                           R"({"scope":"mine","label":"My travel","kind":"mine","url":")" +
                           feedBase +
                           R"(mine.ics",)"
                           R"("seenBy":[]},)"
                           R"({"scope":"p:ana","label":"Planning for Ana","kind":"person","slug":"ana","url":")" +
                           feedBase +
                           R"(ana.ics"},)"
                           R"({"scope":"p:bo","label":"Planning for Bo","kind":"person","slug":"bo","url":")" +
                           feedBase +
                           R"(bo.ics"},)"
                           R"({"scope":"all","label":"Everyone","kind":"all","url":")" +
                           feedBase +
                           R"(all.ics"},)"
                           R"({"scope":"planner","label":"Planner","kind":"planner","url":")" +
                           feedBase + R"(planner.ics"}]})"));
  server.route("POST", base + "me/feeds/people",
               Reply::json(R"({"scope":"people:ana,bo","label":"Ana and Bo","url":")" + feedBase + R"(people.ics"})"));
  server.route("PUT", base + "me/view-prefs", Reply::json("{}"));
  // The password "rejected-password" is refused with "ok": false; any other is taken.
  server.route("POST", base + "me/password", [](const test::RecordedRequest& r) {
    return Reply::json(r.body.find("rejected-password") != std::string::npos ? R"({"ok":false})" : R"({"ok":true})");
  });
  server.route("DELETE", base + "account", Reply::json(R"({"ok":true})"));
  server.route("GET", base + "me/export", Reply::json(R"({"trips":[],"exportedBy":"fake-server"})"));
  server.route("GET", base + "me/gcal",
               Reply::json(R"({"offered":true,"connected":true,"accounts":[{"id":"g1","email":"traveler@gmail.com",)"
                           R"("isDefault":true,"exports":[{"scope":"mine"}]}]})"));
  server.route("POST", base + "me/gcal/attempt",
               Reply::json(R"({"attempt":"att-1","authUrl":"https://accounts.example.com/consent?a=att-1"})"));
  server.route("POST", base + "me/gcal/complete", Reply::json(R"({"ok":true,"email":"traveler@gmail.com"})"));
  server.route("POST", base + "me/gcal/scope", Reply::json(R"({"ok":true,"calendarName":"Wendlow"})"));
  server.route("POST", base + "me/gcal/sync", Reply::json(R"({"ok":true})"));
  for (const char* call : {"me/gcal/disconnect", "me/gcal/default", "me/gcal/unsubscribe"})
    server.route("POST", base + call, Reply::json(R"({"ok":true})"));
  server.route("POST", base + "me/gcal/subscribe", Reply::json(R"({"ok":true,"created":true})"));
  test::AccountServerBehaviour account;
  account.appApiSession = false;  // "auth/halvorn" is answered above
  account.email = std::string(json::parse(sessionText).as_object().at("email").as_string());
  account.verified = {account.email};
  account.keyringToken = argText(argc, argv, "--keyring-token").value_or(account.keyringToken);
  account.delay = std::chrono::milliseconds(accountDelay);
  account.refusal = argText(argc, argv, "--keyring-refuse");
  test::FakeAccountServer hub(server, account);
  if (std::optional<std::string> keyFile = argText(argc, argv, "--passkey-public-key")) {
    std::ifstream in(*keyFile, std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    if (!in || pem.str().empty()) {
      std::cerr << "wendlow-fake-server: cannot read the passkey key " << *keyFile << "\n";
      return 2;
    }
    hub.registerPasskey(test::SoftwareAuthenticator::defaultCredentialId, pem.str());
  }
  server.setFallback([](const test::RecordedRequest& r) {
    std::cerr << "fake-server: no route for " << r.method << " " << r.path << "\n";
    return Reply::error(404, "Not found on the local fake server.");
  });

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::cout << "fake-server: serving sample data on " << server.origin() << "\n"
            << "  keyring token " << account.keyringToken << "\n"
            << "  WL_API_ORIGIN=" << server.origin() << " WL_ACCOUNT_ORIGIN=" << server.origin() << "\n"
            << "  WL_GOOGLE_ORIGIN=" << server.origin() << " WL_GOOGLE_CLIENT_ID=" << account.googleClientId << "\n"
            << std::flush;
  std::size_t logged = 0;
  while (!stopRequested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto requests = server.requests();
    for (; logged < requests.size(); ++logged)
      std::cerr << "fake-server: " << requests[logged].method << " " << requests[logged].path << "\n";
  }
  // Requests that came in since the last pass are logged too, before the server goes.
  auto requests = server.requests();
  for (; logged < requests.size(); ++logged)
    std::cerr << "fake-server: " << requests[logged].method << " " << requests[logged].path << "\n";
  return 0;
}
