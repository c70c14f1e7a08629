#pragma once
// Dreams: the traveler's wish lists (hotels, places, routes…) gathered on boards, as the server
// delivers them from "api/dreams". A key with a fallback takes it when it is missing, null or of
// the wrong type; a required key fails the record, and the lists of the reply decode whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// What sort of thing a dream is.
enum class DreamKind { hotel, villa, place, route, restaurant, experience };

/// The six kinds in declaration order.
inline constexpr std::array<DreamKind, 6> allDreamKinds = {DreamKind::hotel,      DreamKind::villa,
                                                           DreamKind::place,      DreamKind::route,
                                                           DreamKind::restaurant, DreamKind::experience};

/// The kind's name, as it goes over the wire ("hotel", "villa", …).
std::string_view rawValue(DreamKind kind);
/// The kind with exactly that raw value (letter case counts); any other text gives nothing.
std::optional<DreamKind> dreamKindFromRaw(std::string_view raw);
/// The name of the system symbol drawn for the kind.
std::string_view symbol(DreamKind kind);
inline void hashAppend(Hasher& h, DreamKind k) { h.feed(text::canonicalHash(rawValue(k))); }

/// A JSON string, compared in lower case; a text that names no kind gives `place`. Any other
/// JSON value fails.
template <>
struct Coder<DreamKind> {
  static DreamKind decode(const json::value& v);
  static json::value encode(DreamKind k, json::storage_ptr sp) { return json::value(json::string(rawValue(k), sp)); }
};

/// One board of dreams. Identity: `id`.
struct DreamBoard {
  std::string id;
  std::string title;
  std::string note;
  std::string coverURL;
  std::optional<std::string> shareToken;  // present only for a shared board
  std::int64_t dreamCount = 0;
  std::vector<std::string> previews;

  static constexpr auto wire =
      fields(req(&DreamBoard::id, "id"), req(&DreamBoard::title, "title"), keep(&DreamBoard::note, "note"),
             keep(&DreamBoard::coverURL, "cover_url"), lenient(&DreamBoard::shareToken, "share_token"),
             keep(&DreamBoard::dreamCount, "dreamCount"), keep(&DreamBoard::previews, "previews"));

  /// True when the board carries a share token that is not empty.
  bool isShared() const { return shareToken && !shareToken->empty(); }

  WL_EQUALITY(DreamBoard)
  WL_HASHING(DreamBoard)
};

/// One wish. Identity: `id`.
struct Dream {
  std::string id;
  std::string boardID;
  DreamKind kind = DreamKind::place;
  std::string title;
  std::string location;
  std::string imageURL;
  std::string linkURL;
  std::string notes;
  std::string source = "manual";
  std::string boardTitle;

  static constexpr auto wire = fields(
      req(&Dream::id, "id"), keep(&Dream::boardID, "board_id"), keep(&Dream::kind, "kind"), req(&Dream::title, "title"),
      keep(&Dream::location, "location"), keep(&Dream::imageURL, "image_url"), keep(&Dream::linkURL, "link_url"),
      keep(&Dream::notes, "notes"), keep(&Dream::source, "source"), keep(&Dream::boardTitle, "boardTitle"));

  WL_EQUALITY(Dream)
  WL_HASHING(Dream)
};

/// The reply of the dreams request. Both lists are required and decode whole. No equality.
struct DreamsResponse {
  std::vector<DreamBoard> boards;
  std::vector<Dream> dreams;

  static constexpr auto wire = fields(req(&DreamsResponse::boards, "boards"), req(&DreamsResponse::dreams, "dreams"));

  /// The dreams whose `boardID` is exactly `boardID` (letter case counts), in list order.
  std::vector<Dream> dreamsOn(std::string_view boardID) const;
};

}  // namespace wendlow
