#pragma once
// Records of a trip's cover picture: a picture on offer, the trip's cover with the server's
// suggestions, and the reply of choosing, resetting or uploading a cover.

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One picture offered as a trip cover. Identity: `url`.
struct CoverImage {
  std::string url;
  std::optional<std::string> thumb;
  std::optional<std::string> credit;
  std::optional<std::string> sourcePage;

  static constexpr auto wire = fields(req(&CoverImage::url, "url"), opt(&CoverImage::thumb, "thumb"),
                                      opt(&CoverImage::credit, "credit"), opt(&CoverImage::sourcePage, "sourcePage"));
  const std::string& id() const { return url; }
  WL_EQUALITY(CoverImage)
  WL_HASHING(CoverImage)
};

/// The reply of reading a trip's cover; every key may be missing or null.
struct CoverState {
  /// The cover the trip has now.
  struct Current {
    std::string id;
    std::string src;
    std::optional<std::string> source;
    std::optional<std::string> credit;

    static constexpr auto wire = fields(req(&Current::id, "id"), req(&Current::src, "src"),
                                        opt(&Current::source, "source"), opt(&Current::credit, "credit"));
    WL_EQUALITY(Current)
  };

  std::optional<Current> current;
  std::optional<std::string> suggestedCity;
  std::optional<std::vector<CoverImage>> suggested;

  static constexpr auto wire =
      fields(opt(&CoverState::current, "current"), opt(&CoverState::suggestedCity, "suggestedCity"),
             opt(&CoverState::suggested, "suggested"));
  WL_EQUALITY(CoverState)
};

/// The reply of choosing, resetting or uploading a cover; every key may be missing or null.
struct CoverSetResult {
  std::optional<bool> ok;
  std::optional<std::string> id;
  std::optional<std::string> src;

  static constexpr auto wire =
      fields(opt(&CoverSetResult::ok, "ok"), opt(&CoverSetResult::id, "id"), opt(&CoverSetResult::src, "src"));
  WL_EQUALITY(CoverSetResult)
};

}  // namespace wendlow
