/*
 * Builds addresses of the web app's pages on the product site by normalising a page path under
 * "app" and percent-encoding each component. The fixed pages are built once, on first use, and
 * kept in function-local statics.
 */
#include "WendlowKit/API/WebLinks.h"

#include <string>

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

std::string_view dropPrefix(std::string_view path, std::string_view word) {
  // dropPrefix("app/deals", "app") gives "deals" and "app" alone gives an empty view, while
  // "apps/x" is left alone because the character after the word must be '/'.
  if (path == word) return {};
  if (path.size() > word.size() && path.substr(0, word.size()) == word && path[word.size()] == '/')
    return path.substr(word.size() + 1);
  return path;
}

}  // namespace

Url WLWebLinks::url(const Url& siteURL, std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  page = dropPrefix(page, "wendlow");
  page = dropPrefix(page, "app");
  std::string encoded = "app";
  // For "/wendlow/app/deals/x" the slash, "wendlow" and "app" are removed and the result is
  // "app/deals/x"; empty components are skipped.
  for (std::string_view part : text::splitDroppingEmpty(page, "/")) encoded += "/" + percentEncodeSegment(part);
  return siteURL.appendingPath(encoded);
}

Url WLWebLinks::url(std::string_view page) { return url(site(), page); }

Url WLWebLinks::deal(std::string_view id) { return site().appendingPath("app/deals/" + percentEncodeSegment(id)); }

const Url& WLWebLinks::site() {
  // site() is built once; the page statics below are derived from it, so they follow the same
  // origin.
  static const Url value = ServiceOrigins::api();
  return value;
}
const Url& WLWebLinks::watches() {
  static const Url value = url("watches");
  return value;
}
const Url& WLWebLinks::wallet() {
  static const Url value = url("wallet");
  return value;
}
const Url& WLWebLinks::changes() {
  static const Url value = url("changes");
  return value;
}
const Url& WLWebLinks::briefings() {
  static const Url value = url("briefings");
  return value;
}
const Url& WLWebLinks::plans() {
  static const Url value = url("billing/plans");
  return value;
}

}  // namespace wendlow
