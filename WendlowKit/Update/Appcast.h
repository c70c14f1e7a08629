#pragma once
// The update feed: one JSON object describing the newest published build of the app.
//
//   {"version": "1.4.2", "build": 345, "url": "https://…/wendlow-1.4.2.zip",
//    "sha256": "<64 hex digits of the archive>", "ed25519": "<base64 of the 64-byte signature>",
//    "notes": "…", "notes_url": "https://…", "critical": false, "pubdate": "2026-01-31T12:00:00Z"}
//
// "ed25519" is an Ed25519 signature over the archive's bytes by one of the maker's release keys;
// the app checks it against the public keys built into it before it looks inside the archive.
//
// The document is read by the kit's JSON reader (its depth limit, UTF-8, a build written 1000.0 is
// 1000). A control character in a text field makes the feed malformed; only "notes" may hold line
// breaks and tabs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct Appcast {
  std::string version;  // dotted numbers (UpdateRules::isPlainVersion)
  std::int64_t build = 0;
  std::string url;                   // https (http only to a loopback address when allowed)
  std::string sha256;                // lower-case, 64 characters
  std::string signature;             // 64 raw bytes
  std::optional<std::string> notes;  // never empty when present
  std::optional<std::string> notesURL;
  bool critical = false;
  std::optional<std::chrono::system_clock::time_point> published;

  /// Reads a feed document; none (with the reason in `why`) when it is not an object, lacks a
  /// required key or breaks a rule. `allowLoopbackHttp` lets "url" use http to a loopback
  /// address (local test feeds only).
  static std::optional<Appcast> parse(std::string_view document, bool allowLoopbackHttp = false,
                                      std::string* why = nullptr);
};

}  // namespace wendlow
