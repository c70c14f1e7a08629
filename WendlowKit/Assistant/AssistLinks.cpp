#include "WendlowKit/Assistant/AssistLinks.h"

#include <algorithm>

#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

// The links are found by hand-written scanners: one pass over the text, no backtracking and no
// recursion, so a long reply (a megabyte without a space) costs time in proportion to its length.

bool isIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The trip-id rule of deep links: 1 to 64 ASCII letters, digits, "-", "." and "_"; not "." or "..".
bool validTripID(std::string_view id) {
  if (id.empty() || id.size() > 64 || id == "." || id == "..") return false;
  for (char c : id)
    if (!isIdChar(c) && c != '.') return false;
  return true;
}

std::size_t idEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && isIdChar(text[at])) ++at;
  return at;
}

// What follows the scheme and host of a web link: the path from "/app/" on.
struct Tail {
  std::size_t end = 0;  // just past the link
  std::string_view id;  // the trip id, or the proposal id (empty: none)
};

// "/app/" ["me/"] `word`, where the text at `at` holds it; the position after it.
std::optional<std::size_t> appPath(std::string_view text, std::size_t at, std::string_view word) {
  std::string_view rest = text.substr(std::min(at, text.size()));
  if (!rest.starts_with("/app/")) return std::nullopt;
  std::size_t next = at + 5;
  if (text.substr(next).starts_with("me/") && text.substr(next + 3).starts_with(word)) return next + 3 + word.size();
  if (text.substr(next).starts_with(word)) return next + word.size();
  return std::nullopt;
}

// "/app/[me/]trip/<id>" and any further "/<segment>"s.
std::optional<Tail> tripTail(std::string_view text, std::size_t at) {
  auto after = appPath(text, at, "trip/");
  if (!after) return std::nullopt;
  std::size_t end = idEnd(text, *after);
  if (end == *after) return std::nullopt;
  Tail tail{end, text.substr(*after, end - *after)};
  while (tail.end + 1 < text.size() && text[tail.end] == '/' && isIdChar(text[tail.end + 1]))
    tail.end = idEnd(text, tail.end + 1);
  return tail;
}

// "/app/[me/]ingest" with an optional "/<id>", not followed by another path character.
std::optional<Tail> ingestTail(std::string_view text, std::size_t at) {
  auto after = appPath(text, at, "ingest");
  if (!after) return std::nullopt;
  std::size_t end = *after;
  Tail tail{end, {}};
  if (end < text.size() && text[end] == '/') {
    std::size_t id = idEnd(text, end + 1);
    if (id == end + 1) return std::nullopt;
    tail = Tail{id, text.substr(end + 1, id - end - 1)};
  }
  if (tail.end < text.size() && (isIdChar(text[tail.end]) || text[tail.end] == '/')) return std::nullopt;
  return tail;
}

using TailReader = std::optional<Tail> (*)(std::string_view, std::size_t);
using HostStop = bool (*)(char);

struct Found {
  std::size_t begin = 0;
  Tail tail;
};

// Finds links of one kind from left to right: "http[s]://<host>" + tail, or the tail alone. The host
// is a run of characters up to a `stop` character and reaches as far right as a tail allows, so
// within one run only the last tail's position is needed; it is found once per run, with `starts`
// (which tells whether a tail begins at a place without reading what may follow it at length).
class LinkScanner {
 public:
  LinkScanner(std::string_view text, TailReader tail, TailReader starts, HostStop stop)
      : text_(text), tail_(tail), starts_(starts), stop_(stop) {}

  std::optional<Found> next(std::size_t from) {
    for (std::size_t i = from; i < text_.size(); ++i) {
      if (text_[i] == 'h') {
        std::string_view rest = text_.substr(i);
        std::size_t host = rest.starts_with("https://") ? i + 8 : rest.starts_with("http://") ? i + 7 : 0;
        if (host) {
          if (auto tail = lastTailAfter(host)) return Found{i, *tail};
        }
      }
      if (text_[i] == '/') {
        if (auto tail = tail_(text_, i)) return Found{i, *tail};
      }
    }
    return std::nullopt;
  }

 private:
  // The rightmost tail starting after at least one host character from `host` on, within its run.
  std::optional<Tail> lastTailAfter(std::size_t host) {
    if (host >= runEnd_) {
      runEnd_ = host;
      while (runEnd_ < text_.size() && !stop_(text_[runEnd_])) ++runEnd_;
      lastAt_ = 0;
      for (std::size_t p = host + 1; p < runEnd_; ++p)
        if (text_[p] == '/' && starts_(text_, p)) lastAt_ = p;
    }
    if (lastAt_ <= host) return std::nullopt;
    return tail_(text_, lastAt_);
  }

  std::string_view text_;
  TailReader tail_;
  TailReader starts_;
  HostStop stop_;
  std::size_t runEnd_ = 0;
  std::size_t lastAt_ = 0;  // 0: no tail in the run
};

// The whole of `text` is one link: "http[s]://<host without '/'>" + tail, or the tail alone.
std::optional<Tail> wholeLink(std::string_view text, TailReader read) {
  std::size_t at = 0;
  if (text.starts_with("https://") || text.starts_with("http://")) {
    std::size_t host = text.starts_with("https://") ? 8 : 7;
    at = text.find('/', host);
    if (at == std::string_view::npos || at == host) return std::nullopt;
  }
  auto tail = read(text, at);
  if (!tail || tail->end != text.size()) return std::nullopt;
  return tail;
}

// The tail of a whole trip path, without further segments.
std::optional<Tail> tripOnly(std::string_view text, std::size_t at) {
  auto after = appPath(text, at, "trip/");
  if (!after) return std::nullopt;
  std::size_t end = idEnd(text, *after);
  if (end == *after) return std::nullopt;
  return Tail{end, text.substr(*after, end - *after)};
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

// Each link found becomes "[label](target)", or just the target where it already is the target of
// a Markdown link; a link `target` declines stays as it is.
template <class Target>
std::string rewrite(std::string_view input, TailReader tail, TailReader starts, HostStop stop, Target target) {
  LinkScanner scanner(input, tail, starts, stop);
  std::string out;
  out.reserve(input.size());
  std::size_t cursor = 0;
  while (auto found = scanner.next(cursor)) {
    std::size_t start = found->begin, end = found->tail.end;
    out.append(input.substr(cursor, start - cursor));
    std::optional<std::pair<std::string, std::string>> link = target(found->tail.id);  // (target, label)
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
  auto tail = wholeLink(webPath, tripOnly);
  if (!tail || !validTripID(tail->id)) return std::nullopt;
  return std::string(tail->id);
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
  auto tail = wholeLink(path, ingestTail);
  if (!tail) return std::nullopt;
  if (!tail->id.empty()) return photos(std::string(tail->id));
  return photos();
}

std::string AssistLinks::linkifyTripLinks(std::string_view text) {
  // The host part stops at white space, brackets and parentheses.
  auto stop = [](char c) { return isSpace(c) || c == '(' || c == ')' || c == '[' || c == ']'; };
  return rewrite(text, tripTail, tripOnly, stop,
                 [](std::string_view id) -> std::optional<std::pair<std::string, std::string>> {
                   if (!validTripID(id)) return std::nullopt;
                   return std::pair{tripURL(id), std::string("this trip")};
                 });
}

std::string AssistLinks::rewriteIngestLinks(std::string_view text) {
  auto stop = [](char c) { return isSpace(c) || c == ')'; };
  return rewrite(text, ingestTail, ingestTail, stop,
                 [](std::string_view id) -> std::optional<std::pair<std::string, std::string>> {
                   if (!id.empty()) return std::pair{ingestURL(id), std::string("review it")};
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
