// Root calls of WLClient that build their own URL (query items, a fixed body).

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/SearchResults.h"
#include "WendlowKit/Model/TodayHubFeed.h"

namespace wendlow {

namespace {

// Calls under the API base. search and backfillTripIt build a URL with a query string through
// withQuery and call send directly. todayHub and updateProfile go through getAPI and postAPI.
// Every reply is decoded as JSON into the named result type.
struct NameBody {
  std::string name;
  static constexpr auto wire = fields(req(&NameBody::name, "name"));
};

// Replaces any query url already had. Names and values are percent-encoded, and pairs are joined
// with '&' in list order: {{"page","3"}} gives "page=3", and an empty list leaves an empty query.
Url withQuery(Url url, std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
  std::string query;
  for (const auto& [name, value] : items) {
    if (!query.empty()) query.push_back('&');
    query += percentEncodeQuery(name) + "=" + percentEncodeQuery(value);
  }
  url.query = std::move(query);
  return url;
}

}  // namespace

TodayHubFeed WLClient::todayHub(std::stop_token stop) const { return getAPI<TodayHubFeed>("api/today", stop); }

SearchResults WLClient::search(const std::string& query, SearchScope scope, SearchWhen when,
                               std::stop_token stop) const {
  // The scope and when enums go on the wire as their rawValue strings, next to the encoded search
  // text.
  Url target = withQuery(apiURL("api/search"), {{"q", query}, {"scope", rawValue(scope)}, {"when", rawValue(when)}});
  return decodeJson<SearchResults>(send(target, "GET", std::nullopt, std::nullopt, {}, defaultTimeout, stop));
}

BackfillResult WLClient::backfillTripIt(std::int64_t page, std::stop_token stop) const {
  std::string pageText = std::to_string(page);
  Url target = withQuery(apiURL("api/tripit/backfill"), {{"page", pageText}});
  // A POST whose body is the fixed JSON "{}", with the page number only in the query; for page 3
  // the query is "page=3".
  return decodeJson<BackfillResult>(send(target, "POST", std::string("{}"), std::nullopt, {}, defaultTimeout, stop));
}

std::pair<bool, std::optional<std::string>> WLClient::updateProfile(const std::string& name,
                                                                    std::stop_token stop) const {
  auto result = postAPI<ProfileResult>("api/profile", NameBody{name}, stop);
  // Only ok and the optional name of ProfileResult reach the caller.
  return {result.ok, result.name};
}

}  // namespace wendlow
