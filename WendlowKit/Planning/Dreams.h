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

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// What sort of thing a dream is.
enum class DreamKind { hotel, villa, place, route, restaurant, experience };

/// The kind's name, as it goes over the wire ("hotel", "villa", …). Decoding compares in lower case;
/// a text that names no kind gives `place`.
constexpr EnumTable<DreamKind, 6> wireTexts(DreamKind) {
  return {{{{DreamKind::hotel, "hotel"},
            {DreamKind::villa, "villa"},
            {DreamKind::place, "place"},
            {DreamKind::route, "route"},
            {DreamKind::restaurant, "restaurant"},
            {DreamKind::experience, "experience"}}},
          "dream kind",
          DreamKind::place,
          true};
}

/// The six kinds in declaration order.
inline constexpr std::array<DreamKind, 6> allDreamKinds = enumCases<DreamKind>();

/// The names of the system symbols drawn for the kinds.
inline constexpr EnumTable<DreamKind, 6> dreamKindSymbols{{{
    {DreamKind::hotel, "bed.double"},
    {DreamKind::villa, "house"},
    {DreamKind::place, "mappin.and.ellipse"},
    {DreamKind::route, "point.topleft.down.to.point.bottomright.curvepath"},
    {DreamKind::restaurant, "fork.knife"},
    {DreamKind::experience, "sparkles"},
}}};
constexpr std::string_view symbol(DreamKind kind) { return dreamKindSymbols.text(kind); }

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

// Coded once, in Dreams.cpp.
WL_CODING_EXTERN(DreamsResponse);

}  // namespace wendlow
