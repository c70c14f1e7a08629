#pragma once
// A stay proposal: the server's proposal of places to stay for some nights of a trip, with a
// ranked list of options. It arrives inside action items and to-do items and decodes leniently:
// only a value that is not a JSON object fails; every field has a fallback of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One option of a stay proposal. Identity: `key`. An option the server sent without a key gets one
/// derived from the proposal, its own fields and its place in the list (a name-based UUID in
/// upper-case form), so the same reply always decodes to equal options.
struct WLStayOption {
  std::string key;
  std::string kind = "search";
  std::string title;
  std::string detail;
  std::string why;
  std::string url;
  std::int64_t rank = 99;
  std::optional<std::string> status;

  // Drives encoding, equality and hashing; decoding is the lenient `fromJson`.
  static constexpr auto wire =
      fields(req(&WLStayOption::key, "key"), req(&WLStayOption::kind, "kind"), req(&WLStayOption::title, "title"),
             req(&WLStayOption::detail, "detail"), req(&WLStayOption::why, "why"), req(&WLStayOption::url, "url"),
             req(&WLStayOption::rank, "rank"), opt(&WLStayOption::status, "status"));

  /// Fails only when `v` is not an object; a missing, null or mistyped key takes its fallback.
  static WLStayOption fromJson(const json::value& v);

  const std::string& id() const { return key; }
  WL_EQUALITY(WLStayOption)
  WL_HASHING(WLStayOption)
};

/// A proposal of places to stay for some nights. `options` is held sorted by rank (stable).
struct WLStayProposal {
  std::vector<std::string> nights;
  std::string checkout;
  std::string city;
  std::string posture = "city";
  std::string postureWhy;
  std::vector<WLStayOption> options;

  static constexpr auto wire =
      fields(req(&WLStayProposal::nights, "nights"), req(&WLStayProposal::checkout, "checkout"),
             req(&WLStayProposal::city, "city"), req(&WLStayProposal::posture, "posture"),
             req(&WLStayProposal::postureWhy, "postureWhy"), req(&WLStayProposal::options, "options"));

  /// Fails only when `v` is not an object. Options that are not objects are skipped.
  static WLStayProposal fromJson(const json::value& v);

  /// "the night of Tue, Jun 3", "3 nights, Tue, Jun 3 to Thu, Jun 5", or empty without nights.
  std::string nightsLabel() const;
  /// A "yyyy-MM-dd" day as "Tue, Jun 3" (read and written in UTC); any other text unchanged.
  static std::string dayLabel(std::string_view day);

  WL_EQUALITY(WLStayProposal)
  WL_HASHING(WLStayProposal)
};

}  // namespace wendlow
