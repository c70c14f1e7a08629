#include "WendlowKit/Update/Appcast.h"

#include <boost/json.hpp>

#include <algorithm>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/UpdateSignature.h"

namespace wendlow {
namespace {

bool isHttpsUrl(std::string_view text, bool allowLoopbackHttp) {
  auto url = Url::parse(text);
  if (!url || !url->hasAuthority || url->host.empty()) return false;
  std::string scheme = url->schemeLower();
  if (url->scheme == "https") return true;
  return allowLoopbackHttp && scheme == "http" && isLoopbackHost(url->host);
}

std::optional<Appcast> refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<Appcast> Appcast::parse(std::string_view document, bool allowLoopbackHttp, std::string* why) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(document, ec);
  if (ec || !value.is_object()) return refuse(why, "not a JSON object");
  const auto& o = value.as_object();
  auto text = [&o](const char* key) -> const boost::json::string* {
    auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? &it->value().as_string() : nullptr;
  };

  Appcast e;
  const auto* version = text("version");
  if (!version) return refuse(why, "version: missing");
  e.version = std::string(*version);
  if (!UpdateRules::isPlainVersion(e.version)) return refuse(why, "version: not dotted numbers");

  const auto* url = text("url");
  if (!url) return refuse(why, "url: missing");
  if (!isHttpsUrl(*url, allowLoopbackHttp)) return refuse(why, "url: not https");
  e.url = std::string(*url);

  const auto* sha = text("sha256");
  if (!sha) return refuse(why, "sha256: missing");
  e.sha256 = text::asciiLower(*sha);
  if (e.sha256.size() != 64) return refuse(why, "sha256: not 64 characters");

  const auto* signature = text("ed25519");
  if (!signature) return refuse(why, "ed25519: missing");
  auto raw = UpdateSignature::decodeBase64(*signature);
  if (!raw || raw->size() != 64) return refuse(why, "ed25519: not a base64 signature of 64 bytes");
  e.signature = std::move(*raw);

  if (auto it = o.find("build"); it != o.end()) {
    if (it->value().is_int64())
      e.build = it->value().as_int64();
    else if (it->value().is_uint64())
      e.build = 0;
    else if (it->value().is_string())
      e.build = UpdateRules::readBuild(it->value().as_string()).value_or(0);
  }
  if (const auto* notes = text("notes"); notes && !notes->empty()) e.notes = std::string(*notes);
  if (const auto* notesURL = text("notes_url"); notesURL && isHttpsUrl(*notesURL, false))
    e.notesURL = std::string(*notesURL);
  if (auto it = o.find("critical"); it != o.end() && it->value().is_bool()) e.critical = it->value().as_bool();
  if (const auto* pubdate = text("pubdate")) e.published = IsoDate::parse(*pubdate);
  return e;
}

}  // namespace wendlow
