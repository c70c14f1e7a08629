/*
 * Tests TodayRoute. appURL turns an entry's href into a full URL on the own site or refuses it.
 * forEntry decides whether a hub entry opens a trip or a lane inside the client, a page on the
 * site, or nothing. The lanes list given to forEntry names the in-client lanes, and when a lane is
 * missing the route falls back to the site page.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Days/TodayRoute.h"

namespace wendlow {
namespace {

// Expected URLs are built from webHost, so the cases follow whatever host the route uses.
const std::string site = "https://" + std::string(TodayRoute::webHost);

TEST(TodayRoute, ResolvesOnlyOwnAppPages) {
  // Accepted after trimming whitespace: site-relative /app/ paths, and https URLs to exactly
  // webHost with the scheme matched case-insensitively and the rest kept as given. Refused: http,
  // an explicit port, user info, scheme-relative links, other hosts or ones merely starting with
  // webHost, no leading slash, /App, raw spaces, bad percent escapes, other schemes and empty
  // text.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/app/tasks", site + "/app/tasks"},
      {"/app/trip/abc?x=1#top", site + "/app/trip/abc?x=1#top"},
      {" \n" + site + "/app/deals\n ", site + "/app/deals"},
      {"HTTPS://" + std::string(TodayRoute::webHost) + "/app/x",
       "HTTPS://" + std::string(TodayRoute::webHost) + "/app/x"},
      {"http://" + std::string(TodayRoute::webHost) + "/app/tasks", std::nullopt},
      {site + ":443/app/tasks", std::nullopt},
      {"https://me@" + std::string(TodayRoute::webHost) + "/app/tasks", std::nullopt},
      {"https://me:pw@" + std::string(TodayRoute::webHost) + "/app/tasks", std::nullopt},
      {"//" + std::string(TodayRoute::webHost) + "/app/tasks", std::nullopt},
      {"https://elsewhere.example/app/tasks", std::nullopt},
      {"https://" + std::string(TodayRoute::webHost) + ".evil.example/app/tasks", std::nullopt},
      {"app/tasks", std::nullopt},
      {"/App/tasks", std::nullopt},
      {"/app/has space", std::nullopt},
      {"/app/bad%zz", std::nullopt},
      {"javascript:alert(1)//app/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [href, url] : cases) EXPECT_EQ(TodayRoute::appURL(href), url) << href;
}

TEST(TodayRoute, EveryRouteOfTheHub) {
  const std::vector<std::string> all = {"mine", "tasks", "decisions", "deals"};
  const std::vector<std::string> none = {};
  using K = TodayKind;
  struct Case {
    K kind;
    std::string href;
    const std::vector<std::string>& lanes;
    TodayRoute expected;
  };
  // Trip ids may hold letters, digits, underscore and hyphen. A task entry whose link is neither a
  // trip nor a lane page goes to the tasks lane when present. Without that lane it goes to the
  // link's page, or to the site's tasks page if the link does not resolve; other kinds with an
  // unresolvable link get none.
  const Case cases[] = {
      // Trips open inside the client when it has the trips lane, else on the site.
      {K::change, "/app/trip/Ab_9-z", all, TodayRoute::trip("Ab_9-z")},
      {K::change, "/app/me/trip/Ab_9-z", all, TodayRoute::trip("Ab_9-z")},
      {K::change, "/app/trip/Ab_9-z", none, TodayRoute::web(site + "/app/trip/Ab_9-z")},
      {K::change, " " + site + "/app/me/trip/t1\n", all, TodayRoute::trip("t1")},
      // Ids outside the pattern, or a further component, fall through to the page rules.
      {K::change, "/app/trip/a.b", all, TodayRoute::web(site + "/app/trip/a.b")},
      {K::change, "/app/trip/t1/edit", all, TodayRoute::web(site + "/app/trip/t1/edit")},
      {K::task, "/app/trip/t1/edit", all, TodayRoute::lane("tasks")},
      // Lane pages.
      {K::action, "/app/tasks", all, TodayRoute::lane("tasks")},
      {K::action, "/app/tasks", none, TodayRoute::web(site + "/app/tasks")},
      {K::deal, "/app/deals/hot/today", all, TodayRoute::lane("deals")},
      {K::decision, "/app/decisions/", all, TodayRoute::lane("decisions")},
      {K::task, "/app/decisions", {"tasks"}, TodayRoute::web(site + "/app/decisions")},
      {K::action, "/app/Tasks", all, TodayRoute::web(site + "/app/Tasks")},
      // Other pages of the site.
      {K::review, "/app/inbox", all, TodayRoute::web(site + "/app/inbox")},
      {K::task, "/app/inbox", all, TodayRoute::lane("tasks")},
      {K::task, "/app/inbox", none, TodayRoute::web(site + "/app/inbox")},
      // Links that do not resolve.
      {K::task, "", all, TodayRoute::lane("tasks")},
      {K::task, "", none, TodayRoute::web(site + "/app/tasks")},
      {K::task, "http://" + std::string(TodayRoute::webHost) + "/app/deals", none,
       TodayRoute::web(site + "/app/tasks")},
      {K::deal, "", all, TodayRoute::none()},
      {K::deal, "https://elsewhere.example/app/deals", all, TodayRoute::none()},
      {K::action, "app/tasks", all, TodayRoute::none()},
  };
  for (const auto& c : cases) {
    TodayHubEntry entry;
    entry.id = "e";
    entry.kind = c.kind;
    entry.href = c.href;
    const TodayRoute route = TodayRoute::forEntry(entry, c.lanes);
    EXPECT_EQ(route, c.expected) << c.href << " -> " << route.value;
    // isInApp is true exactly for trip and lane routes.
    EXPECT_EQ(route.isInApp(), c.expected.kind == TodayRoute::Kind::trip || c.expected.kind == TodayRoute::Kind::lane);
  }
}

}  // namespace
}  // namespace wendlow
