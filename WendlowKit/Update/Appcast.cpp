/*
 * Turns one feed document into an Appcast: decodeJson fills AppcastWire from its field table, then
 * parse checks control characters, the version form, the https url, the digest and the signature
 * size, returning none with a reason at the first rule broken.
 */
#include "WendlowKit/Update/Appcast.h"

#include <algorithm>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/UpdateSignature.h"

namespace wendlow {
namespace {

/// "build" as a JSON integer (an integral double included) or as text holding one.
std::int64_t readBuildValue(const json::value& v) {
  // Text goes through UpdateRules::readBuild and anything it cannot read as an integer is rejected
  // through coding::fail; other values go to coding::readInt.
  if (v.is_string()) {
    auto build = UpdateRules::readBuild(v.get_string());
    if (!build) coding::fail("not an integer");
    return *build;
  }
  return coding::readInt(v);
}

/// The feed document as it is on the wire; Appcast::parse applies the rules on top.
struct AppcastWire {
  std::string version;
  std::int64_t build = 0;
  std::string url;
  std::string sha256;
  std::string ed25519;
  std::optional<std::string> notes;
  std::optional<std::string> notesURL;
  bool critical = false;
  std::optional<std::string> pubdate;

  static constexpr auto wire =
      fields(req(&AppcastWire::version, "version"), keep(&AppcastWire::build, "build", readBuildValue),
             req(&AppcastWire::url, "url"), req(&AppcastWire::sha256, "sha256"), req(&AppcastWire::ed25519, "ed25519"),
             lenient(&AppcastWire::notes, "notes"), lenient(&AppcastWire::notesURL, "notes_url"),
             keep(&AppcastWire::critical, "critical"), lenient(&AppcastWire::pubdate, "pubdate"));
};

// True only for a URL with an authority and a host; plain http passes only when allowLoopbackHttp
// is set and the host is a loopback address.
bool isHttpsUrl(std::string_view text, bool allowLoopbackHttp) {
  auto url = Url::parse(text);
  if (!url || !url->hasAuthority || url->host.empty()) return false;
  std::string scheme = url->schemeLower();
  if (url->scheme == "https") return true;
  return allowLoopbackHttp && scheme == "http" && isLoopbackHost(url->host);
}

// Accepts lower-case digits only; parse lowers the digest before calling, so "AB12…" in the feed
// passes as "ab12…".
bool isHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<Appcast> refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<Appcast> Appcast::parse(std::string_view document, bool allowLoopbackHttp, std::string* why) {
  AppcastWire w;
  try {
    w = decodeJson<AppcastWire>(document);
  } catch (const DecodeError& error) {
    // An error with an empty path did not come from any field, so it is reported as the document
    // not being an object.
    if (error.path().empty()) return refuse(why, "not a JSON object (" + error.reason() + ")");
    return refuse(why, error.what());
  }
  // Text fields are single lines of plain characters; only the notes, prose shown as plain text,
  // may break lines.
  auto text = [](const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); };
  const std::pair<const char*, std::string_view> lines[] = {{"version", w.version},
                                                            {"url", w.url},
                                                            {"sha256", w.sha256},
                                                            {"ed25519", w.ed25519},
                                                            {"notes_url", text(w.notesURL)},
                                                            {"pubdate", text(w.pubdate)}};
  // The first field holding a control character is named in the reason, e.g. "url: holds a control
  // character".
  for (const auto& [key, value] : lines)
    if (UpdateRules::hasControl(value)) return refuse(why, std::string(key) + ": holds a control character");
  if (w.notes && UpdateRules::hasControl(*w.notes, "\n\r\t")) return refuse(why, "notes: holds a control character");

  Appcast e;
  e.version = std::move(w.version);
  if (!UpdateRules::isPlainVersion(e.version)) return refuse(why, "version: not dotted numbers");
  if (!isHttpsUrl(w.url, allowLoopbackHttp)) return refuse(why, "url: not https");
  e.url = std::move(w.url);
  e.sha256 = text::asciiLower(w.sha256);
  // The test runs on the lowered copy, so upper-case hex in the feed is accepted and stored
  // lower-case.
  if (e.sha256.size() != 64 || !isHex(e.sha256)) return refuse(why, "sha256: not 64 hex digits");
  auto raw = UpdateSignature::decodeBase64(w.ed25519);
  // The decoded signature must be exactly 64 bytes; text that decodes to any other length is
  // refused just like text that does not decode.
  if (!raw || raw->size() != 64) return refuse(why, "ed25519: not a base64 signature of 64 bytes");
  e.signature = std::move(*raw);
  e.build = w.build;
  // An empty "notes" string leaves notes unset, which keeps the rule that present notes are never
  // empty.
  if (w.notes && !w.notes->empty()) e.notes = std::move(w.notes);
  // A notes_url that is not https is dropped without refusing the feed, and loopback http is never
  // allowed for it.
  if (w.notesURL && isHttpsUrl(*w.notesURL, false)) e.notesURL = std::move(w.notesURL);
  e.critical = w.critical;
  // published takes whatever IsoDate::parse gives for the text; a missing pubdate leaves it unset.
  if (w.pubdate) e.published = IsoDate::parse(*w.pubdate);
  return e;
}

}  // namespace wendlow
