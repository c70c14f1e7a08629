/*
 * Picks the kind of a Google Calendar export when the server sends none. Any scope beginning
 * "trip:" is a trip, and every other scope, such as "mine" or "planner", is a feed.
 */
#include "WendlowKit/Calendar/GoogleCalendarAccount.h"

#include <utility>

namespace wendlow {

std::string GoogleCalendarExport::kindForScope(std::string_view scope) {
  return text::startsWith(scope, "trip:") ? "trip" : "feed";
}

GoogleCalendarExport::GoogleCalendarExport(std::string scope_, std::string status_, std::optional<std::string> kind_,
                                           std::optional<std::string> label_)
    : scope(std::move(scope_)), status(std::move(status_)), label(std::move(label_)) {
  kind = kind_ ? std::move(*kind_) : kindForScope(scope);
}

}  // namespace wendlow
