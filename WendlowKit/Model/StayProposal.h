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

/// An option as the server sends it: every field but the key falls back to its initial value when
/// it is missing, null or of another kind; the key is absent then.
struct WLStayOptionWire {
  std::optional<std::string> key;
  std::string kind = "search";
  std::string title;
  std::string detail;
  std::string why;
  std::string url;
  std::int64_t rank = 99;
  std::optional<std::string> status;
  /// The option's place in the server's list, elements that are not options counted.
  std::size_t place = 0;

  void placedAt(std::size_t index) { place = index; }

  static constexpr auto wire =
      fields(lenient(&WLStayOptionWire::key, "key"), keep(&WLStayOptionWire::kind, "kind"),
             keep(&WLStayOptionWire::title, "title"), keep(&WLStayOptionWire::detail, "detail"),
             keep(&WLStayOptionWire::why, "why"), keep(&WLStayOptionWire::url, "url"),
             keep(&WLStayOptionWire::rank, "rank"), lenient(&WLStayOptionWire::status, "status"));
};

struct WLStayProposal;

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

  // Drives encoding, equality and hashing; decoding reads the lenient wire form.
  static constexpr auto wire =
      fields(req(&WLStayOption::key, "key"), req(&WLStayOption::kind, "kind"), req(&WLStayOption::title, "title"),
             req(&WLStayOption::detail, "detail"), req(&WLStayOption::why, "why"), req(&WLStayOption::url, "url"),
             req(&WLStayOption::rank, "rank"), opt(&WLStayOption::status, "status"));

  /// Fails only when the value is not an object; a missing, null or mistyped key takes its fallback.
  using WireForm = WLStayOptionWire;
  static WLStayOption fromWire(WLStayOptionWire&& w) { return fromWire(std::move(w), nullptr); }
  /// The option, its key derived (when the server sent none) from the proposal it sits in, if any.
  static WLStayOption fromWire(WLStayOptionWire&& w, const WLStayProposal* proposal);

  const std::string& id() const { return key; }
  WL_EQUALITY(WLStayOption)
  WL_HASHING(WLStayOption)
};

/// A proposal as the server sends it: a field that is missing, null or of another kind keeps its
/// initial value; options that are not objects are skipped.
struct WLStayProposalWire {
  std::vector<std::string> nights;
  std::string checkout;
  std::string city;
  std::string posture = "city";
  std::string postureWhy;
  std::vector<WLStayOptionWire> options;

  static constexpr auto wire =
      fields(keep(&WLStayProposalWire::nights, "nights"), keep(&WLStayProposalWire::checkout, "checkout"),
             keep(&WLStayProposalWire::city, "city"), keep(&WLStayProposalWire::posture, "posture"),
             keep(&WLStayProposalWire::postureWhy, "postureWhy"), salvage(&WLStayProposalWire::options, "options"));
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

  /// Fails only when the value is not an object. Options that are not objects are skipped.
  using WireForm = WLStayProposalWire;
  static WLStayProposal fromWire(WLStayProposalWire&& w);

  /// "the night of Tue, Jun 3", "3 nights, Tue, Jun 3 to Thu, Jun 5", or empty without nights.
  std::string nightsLabel() const;
  /// A "yyyy-MM-dd" day as "Tue, Jun 3" (read and written in UTC); any other text unchanged.
  static std::string dayLabel(std::string_view day);

  WL_EQUALITY(WLStayProposal)
  WL_HASHING(WLStayProposal)
};

// Coded once, in StayProposal.cpp.
WL_CODING_EXTERN(WLStayOption);
WL_CODING_EXTERN(WLStayProposal);

}  // namespace wendlow
