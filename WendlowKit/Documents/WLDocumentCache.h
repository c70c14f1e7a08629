#pragma once
// Downloaded trip documents and each trip's document list, kept on disk per account so that they
// can be shown without a connection.
//
//   R                       $XDG_CACHE_HOME/Wendlow/TripDocuments (or the override), 0700
//   R/A                     one folder per account: 16 hex digits of the account text's digest
//   R/A/T                   one folder per trip (the trip id made safe)
//   R/A/T/documents.json    the trip's document list
//   R/A/T/D/F               one document: D its id made safe, F its display file name
//
// Folders are 0700 and files 0600; no file or folder of the cache is reached through a symbolic
// link. When no private folder can be made, caching is off: nothing is stored or found. Sign-out
// removes the whole root: a rename moves it aside at once, the files go later in the background.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Documents/WLTripDocument.h"

namespace wendlow {

struct WLDocumentCache {
  WLDocumentCache() = delete;

  /// The most UTF-8 bytes of a display file name, extension included.
  static constexpr std::size_t maxFileNameBytes = 240;

  /// Used as the root when set (tests); the process-wide default is none.
  static void setRootOverride(std::optional<std::filesystem::path> root);

  /// The root R, created 0700 when missing; none when caching is off.
  static std::optional<std::filesystem::path> root();
  /// The 16-digit account key of an account text (trimmed, lower-cased, SHA-256, first 8 bytes).
  static std::string accountFolder(std::string_view account);
  /// R/A/T, not created; none when caching is off.
  static std::optional<std::filesystem::path> tripFolder(std::string_view account, std::string_view trip);
  /// R/A/T/D/F when a regular file (not a link) is there.
  static std::optional<std::filesystem::path> cachedFile(const WLTripDocument& doc, std::string_view account,
                                                         std::string_view trip);
  /// Writes the document's bytes atomically to R/A/T/D/F (0600) and returns that address. Throws
  /// std::filesystem::filesystem_error when a folder cannot be made, the file cannot be written, or
  /// caching is off.
  static std::filesystem::path store(std::string_view bytes, const WLTripDocument& doc, std::string_view account,
                                     std::string_view trip);
  /// Writes the trip's list to R/A/T/documents.json; failures are dropped (an older list stays).
  static void saveList(const std::vector<WLTripDocument>& documents, std::string_view account, std::string_view trip);
  /// The stored list; none when missing, unreadable, a link, or not a whole valid list.
  static std::optional<std::vector<WLTripDocument>> loadList(std::string_view account, std::string_view trip);
  /// Removes the root with everything in it, for every account; failures are ignored.
  /// The same as setAside() followed by removeSetAside().
  static void purge();
  /// Moves the root, in one rename, to a new hidden folder beside it, so that the cache is empty at
  /// once and a new root can be made straight away; returns the moved folder, none when there was no
  /// root. Quick enough for the GUI thread. When the rename fails the root is removed in place.
  static std::optional<std::filesystem::path> setAside();
  /// Removes every folder that setAside() moved aside, including ones an earlier run left behind;
  /// never touches the root itself. Slow: run it off the GUI thread. Failures are ignored.
  static void removeSetAside();

  /// True for a trip that starts within the next 14 days or has started, and has not ended.
  /// Days are "yyyy-MM-dd"; an unreadable end day counts as the start day.
  static bool shouldPrefetch(std::string_view start, std::string_view end, Instant now, const TimeZone& zone);

  /// The file name of a document: the display name without a matching extension, forbidden,
  /// control and format characters replaced by "_", spaces and full stops trimmed, at most 80
  /// characters, then "." and the extension; the whole cut on a character boundary to at most
  /// `maxFileNameBytes` bytes.
  static std::string displayFileName(const WLTripDocument& doc);
  /// Every scalar other than a letter, mark or digit of any script, "-" or "_" becomes "_";
  /// an empty result is "_".
  static std::string safeComponent(std::string_view text);
};

}  // namespace wendlow
