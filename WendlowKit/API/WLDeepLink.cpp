/*
 * Reads and builds links of the app's scheme and quotes link text for refusal reasons. parse
 * checks the length, parses the URL and handles magic sign-in links first. It then requires the
 * scheme and turns host and path into percent-decoded parts, whose first part picks open, trip or
 * a lane. Trip ids and days go through isValidTripID and isValidDay, which tripURL also uses. Each
 * refusal that quotes link text passes it through shown.
 */
#include "WendlowKit/API/WLDeepLink.h"

#include <cctype>
#include <vector>

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

/// The first query item named exactly `name`: absent when there is none; the inner optional is
/// absent for an item without "=".
std::optional<std::optional<std::string>> queryItem(const std::optional<std::string>& query, std::string_view name) {
  // Items are split on '&' with empty ones dropped, and names are compared after percent-decoding,
  // so an encoded spelling of "day" still matches.
  if (!query) return std::nullopt;
  for (std::string_view item : text::splitDroppingEmpty(*query, "&")) {
    auto eq = item.find('=');
    std::string itemName = percentDecode(item.substr(0, eq));
    if (itemName != name) continue;
    if (eq == std::string_view::npos) return std::optional<std::string>();
    return std::optional<std::string>(percentDecode(item.substr(eq + 1)));
  }
  return std::nullopt;
}

}  // namespace

std::string WLDeepLink::shown(std::string_view raw) {
  // Invalid UTF-8 is first rewritten through text::canonical, so the byte loop and grapheme split
  // below work on valid text.
  std::string valid = text::isValidUtf8(raw) ? std::string(raw) : text::canonical(raw);
  std::string stripped;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    auto c = static_cast<unsigned char>(valid[i]);
    // Drops C0 controls and DEL; every byte of a multi-byte character is at least 0x80, so those
    // bytes pass this test.
    if (c < 0x20 || c == 0x7f) continue;
    // C1 controls U+0080...U+009F are encoded as C2 80...C2 9F.
    if (c == 0xc2 && i + 1 < valid.size()) {
      auto next = static_cast<unsigned char>(valid[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    stripped.push_back(static_cast<char>(c));
  }
  // Counts graphemes rather than bytes, so the cut never splits a character; with 40 graphemes the
  // first 32 are kept and "…" is appended.
  auto characters = text::graphemes(stripped);
  if (characters.size() <= 32) return stripped;
  std::string cut;
  for (std::size_t i = 0; i < 32; ++i) cut += characters[i];
  return cut + "\u2026";
}

bool WLDeepLink::isValidTripID(std::string_view id) {
  if (id.empty() || id.size() > 64 || id == "." || id == "..") return false;
  for (char c : id) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    // The separate test for high bytes keeps non-ASCII out even where isalnum's answer for such
    // bytes depends on the C locale.
    if (!ok || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool WLDeepLink::isValidDay(std::string_view day) {
  // Positions 4 and 7 must be '-' and all other positions digits; the range test then passes day
  // 31 in any month, including shorter ones.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  int month = (day[5] - '0') * 10 + (day[6] - '0');
  int dom = (day[8] - '0') * 10 + (day[9] - '0');
  return month >= 1 && month <= 12 && dom >= 1 && dom <= 31;
}

std::optional<std::string> WLDeepLink::tripURL(std::string_view uuid, const std::optional<std::string>& day) {
  if (!isValidTripID(uuid)) return std::nullopt;
  std::string out = "wendlow://trip/" + std::string(uuid);
  // An absent or invalid day is dropped without notice, and the link still opens the trip.
  if (day && isValidDay(*day)) out += "?day=" + *day;
  return out;
}

std::string WLDeepLink::link(std::string_view path) { return "wendlow://" + std::string(path); }

WLDeepLink::Route WLDeepLink::parse(std::string_view text, const std::optional<Url>& site) {
  if (text.size() > maxLinkBytes) return Route::refused("link too long");
  auto parsed = Url::parse(text);
  if (!parsed) return Route::refused("not a link");
  const Url& url = *parsed;
  const std::string schemeLower = url.schemeLower();

  // Tested before the scheme check, so an https sign-in link is routed here. A path ending in
  // "/auth/magic" that fails the checks below is refused rather than read as a lane.
  if (endsWith(url.path, "/auth/magic")) {
    if (schemeLower == scheme) return Route::magicLink();
    Url web = site ? *site : ServiceOrigins::api();
    bool onSite = schemeLower == "https" && url.userinfo.empty() && url.sameOrigin(web);
    bool exactPath = false;
    // endsWith alone is not enough: the path must equal one of magicLinkPaths exactly.
    for (std::string_view p : magicLinkPaths) exactPath = exactPath || url.path == p;
    if (onSite && exactPath) return Route::magicLink();
    return Route::refused("magic link not from the Wendlow site");
  }

  if (url.scheme.empty()) return Route::refused("not a wendlow:// link: no scheme");
  if (schemeLower != scheme) return Route::refused("not a wendlow:// link: " + shown(url.scheme));

  std::vector<std::string> parts;
  if (!url.host.empty()) parts.push_back(percentDecode(url.host));
  for (std::string_view component : text::splitDroppingEmpty(url.path, "/")) parts.push_back(percentDecode(component));
  if (parts.empty()) return Route::refused("empty link");

  const std::string head = text::asciiLower(parts.front());
  const std::size_t rest = parts.size() - 1;

  if (head == "open" || head == "app") {
    if (rest == 0) return Route::open();
    return Route::refused("open takes nothing after it");
  }
  if (head == "trip") {
    if (rest == 0) return Route::refused("trip needs an id");
    if (rest > 1) return Route::refused("trip takes one id, got " + std::to_string(rest) + " parts");
    const std::string& id = parts[1];
    if (!isValidTripID(id)) return Route::refused("not a trip id: " + shown(id));
    auto day = queryItem(url.query, "day");
    // A missing day item, one without "=", or "day=" all give a trip with no day; only a non-empty
    // day that fails isValidDay is refused.
    if (!day || !*day || (*day)->empty()) return Route::trip(id);
    if (isValidDay(**day)) return Route::trip(id, **day);
    return Route::refused("not a day: " + shown(**day));
  }
  if (rest > 0) return Route::refused(shown(head) + " takes nothing after it");
  // Aliases are searched in table order and the first match wins.
  for (const auto& [word, lane] : laneAliases)
    if (word == head) return Route::lane(std::string(lane));
  return Route::refused("unknown link: " + shown(head));
}

}  // namespace wendlow
