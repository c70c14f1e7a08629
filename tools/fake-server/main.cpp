// A local stand-in for the app API and the account server, serving the built-in sample trip on a
// loopback port so that the app can run without the real service:
//
//   build/dev/tools/wendlow-fake-server [--port 8765] [--latency-ms 0]
//   WL_API_ORIGIN=http://127.0.0.1:8765 WL_ACCOUNT_ORIGIN=http://127.0.0.1:8765 build/dev/Wendlow/wendlow
//
// Any e-mail code or password signs in as the sample traveler. Every request is logged to standard
// error (method and path only); those with no route are answered with a 404. --help prints the options.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/SampleTrip.h"
#include "WendlowKit/Model/TripList.h"
#include "support/FakeServer.h"

using namespace wendlow;
using test::Reply;

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

constexpr const char* usage =
    "usage: wendlow-fake-server [--port N] [--latency-ms N]\n"
    "  Serves the built-in sample trip as the app API and the account server on 127.0.0.1.\n"
    "  --port N        the loopback port (default 8765; 0 picks a free one)\n"
    "  --latency-ms N  waits this long before every answer (default 0)\n"
    "  Every request is logged to standard error (method and path).\n";

// The value of a "--name N" option; none when it is not a whole number in [0, limit].
std::optional<int> number(const char* text, int limit) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > limit) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8765;
  int latency = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    }
    std::optional<int> value = i + 1 < argc ? number(argv[i + 1], arg == "--port" ? 65535 : 600000) : std::nullopt;
    if ((arg == "--port" || arg == "--latency-ms") && value) {
      (arg == "--port" ? port : latency) = *value;
      ++i;
      continue;
    }
    std::cerr << "wendlow-fake-server: unknown or incomplete option \"" << arg << "\"\n" << usage;
    return 2;
  }

  test::FakeServer server(test::FakeServer::Options{}, port);
  server.setLatency(std::chrono::milliseconds(latency));

  const Trip trip = SampleTrip::trip();
  TripSummary summary;
  summary.uuid = trip.uuid;
  summary.name = trip.name;
  summary.start = trip.start;
  summary.end = trip.end;
  summary.location = trip.location;
  summary.imageUrl = trip.imageUrl;
  summary.travelers = trip.travelers;
  TripsResponse trips;
  trips.trips.push_back(summary);
  const AuthSession session{"fake-session-token", "traveler@example.com", "acc-sample", std::nullopt};
  const std::string sessionJson = encodeJson(session);

  const std::string base = "/wendlow/api/v1/";
  server.route("GET", base + "me/trips", Reply::json(encodeJson(trips)));
  server.route("GET", base + "me/trip/" + trip.uuid, Reply::json(encodeJson(trip)));
  server.route("GET", base + "me",
               Reply::json(R"({"email":"traveler@example.com","account":"acc-sample","tripit":false,)"
                           R"("hasPassword":true,"name":"Sample Traveler","plan":"free"})"));
  const std::string today = GlanceFormat::dayISO(SystemClock::shared().now(), SystemClock::shared().zone());
  server.route("GET", base + "me/today", Reply::json(R"({"day":")" + today + R"(","isToday":true,"sections":[]})"));
  server.route("GET", base + "me/workspace", Reply::json(R"({"principals":[],"pending":0})"));
  server.route("GET", base + "me/view-prefs", Reply::json("{}"));
  server.route("GET", base + "me/feeds",
               Reply::json(R"({"feeds":[{"scope":"mine","label":"My trips","kind":"mine",)"
                           R"("url":"https://calendar.example/feeds/sample.ics"}]})"));
  server.route("GET", base + "auth/sso/providers", Reply::json(R"({"apple":false,"google":false})"));
  server.route("POST", base + "auth/code", Reply::json(R"({"ok":true})"));
  for (const char* signIn : {"auth/verify", "auth/password", "auth/magic", "auth/sso", "auth/halvorn"})
    server.route("POST", base + signIn, Reply::json(sessionJson));
  server.route("POST", base + "auth/signout", Reply::json(R"({"ok":true})"));
  server.route("GET", "/wendlow/api/today", Reply::json(R"({"entries":[],"allClear":true,"badge":0})"));
  server.route("GET", "/wendlow/api/todo/badge", Reply::json(R"({"badge":0,"open":0})"));
  server.route("GET", "/wendlow/api/dreams", Reply::json(R"({"boards":[],"dreams":[]})"));
  // Requests with no route are answered with a 404 (and logged below like every request).
  server.setFallback(
      [](const test::RecordedRequest&) { return Reply::error(404, "Not found on the local fake server."); });

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::cout << "fake-server: serving sample data on " << server.origin() << "\n"
            << "  WL_API_ORIGIN=" << server.origin() << " WL_ACCOUNT_ORIGIN=" << server.origin() << "\n"
            << std::flush;
  std::size_t logged = 0;
  while (!stopRequested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto requests = server.requests();
    for (; logged < requests.size(); ++logged)
      std::cerr << "fake-server: " << requests[logged].method << " " << requests[logged].path << "\n";
  }
  return 0;
}
