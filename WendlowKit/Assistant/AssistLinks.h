#pragma once
// Links in assistant text: web trip and ingest paths of the product's web app ("/app/me/trip/<id>",
// "/app/ingest/<id>", optionally with scheme and host) are rewritten into in-app targets
// ("wl://trip/<id>", "wl://ingest[/<id>]") as Markdown links, and every link a reply can hold is
// sorted into what the app may do with it. Pure functions, linear in the text's length.

#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct AssistLinks {
  struct Route {
    enum class Kind { trip, photos };
    Kind kind = Kind::trip;
    std::optional<std::string> id;  // the trip id, or the proposal id (none: the photo screen)

    static Route trip(std::string id) { return {Kind::trip, std::move(id)}; }
    static Route photos(std::optional<std::string> proposalId = std::nullopt) {
      return {Kind::photos, std::move(proposalId)};
    }
    /// The route of an in-app address ("wl://trip/<id>", "wl://ingest", "wl://ingest/<id>").
    static std::optional<Route> fromURL(std::string_view url);
    /// The route of a whole web trip or ingest path.
    static std::optional<Route> fromWebPath(std::string_view path);
    bool operator==(const Route&) const = default;
  };

  static std::string tripURL(std::string_view tripId) { return "wl://trip/" + std::string(tripId); }
  static std::string ingestURL() { return "wl://ingest"; }
  static std::string ingestURL(std::string_view proposalId) { return "wl://ingest/" + std::string(proposalId); }

  /// The trip id of a whole web trip path; none for a trailing "/", a query, extra segments or an id
  /// that breaks the trip-id rule.
  static std::optional<std::string> tripID(std::string_view webPath);
  /// The trip id of an in-app trip address (scheme "wl", host "trip", a non-empty last segment that
  /// keeps the trip-id rule).
  static std::optional<std::string> tripIDFromURL(std::string_view url);

  /// Web trip links in text become "[this trip](wl://trip/<id>)"; an address that already is the
  /// target of a Markdown link is replaced in place. The address part stops at white space,
  /// brackets and parentheses, so neighbouring links are rewritten one by one.
  static std::string linkifyTripLinks(std::string_view text);
  /// Ingest links become "[review it](wl://ingest/<id>)" or "[add from photos](wl://ingest)".
  static std::string rewriteIngestLinks(std::string_view text);
  /// Trip links, then ingest links.
  static std::string linkify(std::string_view text) { return rewriteIngestLinks(linkifyTripLinks(text)); }

  /// What a tapped link may do. Only these pass: an in-app trip address or web trip path with a valid
  /// id opens the trip; an in-app ingest address is recognised; http(s) with a host goes to the
  /// browser. Everything else is refused, and only its scheme may be logged.
  struct Target {
    enum class Kind { trip, ingest, web, refused };
    Kind kind = Kind::refused;
    std::string value;   // trip: the id; ingest: the proposal id or empty; web: the address
    std::string host;    // web: the host as the browser will see it
    std::string scheme;  // the scheme in lower case, for the log ("" when there is none)
  };
  static Target target(std::string_view href);
};

}  // namespace wendlow
