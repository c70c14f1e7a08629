#include "WendlowKit/Assistant/AssistLinks.h"

#include <regex>

#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

const char* const wholeTripPath = R"(^(?:https?://[^/]+)?/app/(?:me/)?trip/([A-Za-z0-9_-]+)$)";
const char* const wholeIngestPath = R"(^(?:https?://[^/]+)?/app/(?:me/)?ingest(?:/([A-Za-z0-9_-]+))?$)";
// The scheme-and-host part stops at white space, brackets and parentheses.
const char* const tripInText = R"((?:https?://[^\s()\[\]]+)?/app/(?:me/)?trip/([A-Za-z0-9_-]+)(?:/[A-Za-z0-9_-]+)*)";
const char* const ingestInText = R"((?:https?://[^\s)]+)?/app/(?:me/)?ingest(?:/([A-Za-z0-9_-]+))?(?![A-Za-z0-9_/-]))";

// The trip-id rule of deep links: 1 to 64 ASCII letters, digits, "-", "." and "_"; not "." or "..".
bool validTripID(std::string_view id) {
  if (id.empty() || id.size() > 64 || id == "." || id == "..") return false;
  for (char c : id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

struct Parts {
  std::string scheme, host, path;
};

// scheme "://" host path, the path without query or fragment; none without "://".
std::optional<Parts> split(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Parts p;
  p.scheme = std::string(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  auto hostEnd = rest.find_first_of("/?#");
  p.host = std::string(rest.substr(0, hostEnd));
  if (hostEnd == std::string_view::npos) return p;
  rest = rest.substr(hostEnd);
  p.path = std::string(rest.substr(0, rest.find_first_of("?#")));
  return p;
}

std::string lastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") return path;
  return path.substr(path.rfind('/') + 1);
}

template <class Target>
std::string rewrite(std::string_view input, const char* pattern, Target target) {
  std::regex re(pattern);
  std::string out;
  std::size_t cursor = 0;
  auto begin = std::cregex_iterator(input.data(), input.data() + input.size(), re);
  for (auto it = begin; it != std::cregex_iterator(); ++it) {
    const auto& m = *it;
    auto start = static_cast<std::size_t>(m.position(0));
    auto end = start + static_cast<std::size_t>(m.length(0));
    out.append(input.substr(cursor, start - cursor));
    std::optional<std::pair<std::string, std::string>> link = target(m);  // (target, label)
    if (!link) {
      out.append(input.substr(start, end - start));
    } else if (start >= 2 && input.substr(start - 2, 2) == "](" && end < input.size() && input[end] == ')') {
      out += link->first;
    } else {
      out += "[" + link->second + "](" + link->first + ")";
    }
    cursor = end;
  }
  out.append(input.substr(cursor));
  return out;
}

}  // namespace

std::optional<std::string> AssistLinks::tripID(std::string_view webPath) {
  std::cmatch m;
  if (!std::regex_match(webPath.data(), webPath.data() + webPath.size(), m, std::regex(wholeTripPath)))
    return std::nullopt;
  std::string id = m[1].str();
  if (!validTripID(id)) return std::nullopt;
  return id;
}

std::optional<std::string> AssistLinks::tripIDFromURL(std::string_view url) {
  auto p = split(url);
  if (!p || p->scheme != "wl" || p->host != "trip") return std::nullopt;
  std::string last = lastPathComponent(p->path);
  if (last.empty() || last == "/" || !validTripID(last)) return std::nullopt;
  return last;
}

std::optional<AssistLinks::Route> AssistLinks::Route::fromURL(std::string_view url) {
  if (auto id = tripIDFromURL(url)) return trip(*id);
  auto p = split(url);
  if (!p || p->scheme != "wl" || p->host != "ingest") return std::nullopt;
  std::string last = lastPathComponent(p->path);
  if (last.empty() || last == "/" || last == "ingest") return photos();
  return photos(last);
}

std::optional<AssistLinks::Route> AssistLinks::Route::fromWebPath(std::string_view path) {
  if (auto id = tripID(path)) return trip(*id);
  std::cmatch m;
  if (!std::regex_match(path.data(), path.data() + path.size(), m, std::regex(wholeIngestPath))) return std::nullopt;
  if (m[1].matched) return photos(m[1].str());
  return photos();
}

std::string AssistLinks::linkifyTripLinks(std::string_view text) {
  return rewrite(text, tripInText, [](const std::cmatch& m) -> std::optional<std::pair<std::string, std::string>> {
    std::string id = m[1].str();
    if (!validTripID(id)) return std::nullopt;
    return std::pair{tripURL(id), std::string("this trip")};
  });
}

std::string AssistLinks::rewriteIngestLinks(std::string_view text) {
  return rewrite(text, ingestInText, [](const std::cmatch& m) -> std::optional<std::pair<std::string, std::string>> {
    if (m[1].matched) return std::pair{ingestURL(m[1].str()), std::string("review it")};
    return std::pair{ingestURL(), std::string("add from photos")};
  });
}

AssistLinks::Target AssistLinks::target(std::string_view href) {
  Target t;
  if (auto id = tripIDFromURL(href)) {
    t.kind = Target::Kind::trip;
    t.value = *id;
    t.scheme = "wl";
    return t;
  }
  if (auto id = tripID(href)) {
    t.kind = Target::Kind::trip;
    t.value = *id;
    t.scheme = href.starts_with("/") ? "" : UrlOpener::checkedScheme(href);
    return t;
  }
  if (auto route = Route::fromURL(href)) {
    t.kind = Target::Kind::ingest;
    t.value = route->id.value_or("");
    t.scheme = "wl";
    return t;
  }
  t.scheme = UrlOpener::checkedScheme(href);
  if (t.scheme == "http" || t.scheme == "https") {
    auto url = Url::parse(href);
    if (url && !url->host.empty()) {
      t.kind = Target::Kind::web;
      t.value = std::string(href);
      t.host = url->host;
      return t;
    }
  }
  // The scheme goes into a log line: keep it to the characters a scheme may hold.
  std::string scheme;
  for (char c : t.scheme)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') scheme += c;
  t.scheme = scheme.substr(0, 32);
  return t;
}

}  // namespace wendlow
