#pragma once
// Calendar names, subscribe links and the fixed help texts of the feed screens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// The four links that hand one calendar feed to a calendar app.
struct CalendarClientLinks {
  /// The feed's https address exactly as passed in.
  std::string url;
  /// The same address in its "webcal://" form.
  std::string webcal;
  /// Google Calendar's add-by-URL link (carries the webcal form).
  std::string google;
  /// Outlook on the web's add-from-web link (carries the address and the calendar name).
  std::string outlook;

  /// Everything before the encoded webcal link in `google`.
  static constexpr std::string_view googlePage = "https://calendar.google.com/calendar/r?cid=";
  /// Everything before the encoded address in `outlook`.
  static constexpr std::string_view outlookPage = "https://outlook.live.com/calendar/0/addfromweb?url=";

  CalendarClientLinks() = default;
  /// Builds all four links from the feed address and the calendar name.
  CalendarClientLinks(std::string_view httpsUrl, std::string_view name);
  /// Builds the links like the two-argument form; then each of the server's ready-made links
  /// that is present and not empty replaces the built one as it stands.
  CalendarClientLinks(std::string_view httpsUrl, std::string_view name, const std::optional<std::string>& server,
                      const std::optional<std::string>& google, const std::optional<std::string>& outlook);

  /// The address with a leading "http://" or "https://" (any letter case) replaced by "webcal://";
  /// any other address unchanged.
  static std::string webcalForm(std::string_view address);

  /// Percent-encodes a query value: Unicode letters, marks and digits and "-_.!~*'()" stay,
  /// every other byte becomes "%" and two upper-case hex digits.
  static std::string encodeQueryValue(std::string_view text);

  friend bool operator==(const CalendarClientLinks& a, const CalendarClientLinks& b);
  friend void hashAppend(Hasher& h, const CalendarClientLinks& v);
};

/// The names under which feeds and trips appear in a calendar app.
struct CalendarNames {
  CalendarNames() = delete;

  /// The product name, the whole name of the person's own feed.
  static constexpr std::string_view app = "Wendlow";

  /// "Wendlow (text)" for a text that is not blank after trimming, else "Wendlow"; absent counts as empty.
  static std::string titled(std::optional<std::string_view> text);

  /// The calendar name of one trip's feed; an empty trip name reads "Trip".
  static std::string trip(std::string_view tripName);

  /// The calendar name of a feed from its scope and the server's label.
  /// An absent label counts as empty.
  static std::string forScope(std::string_view scope, std::optional<std::string_view> label);
};

/// Fixed help texts of the calendar feed screens.
struct CalendarCopy {
  CalendarCopy() = delete;

  static constexpr std::string_view refreshNote =
      "Updates on its own. Apple Calendar checks on the schedule you choose when you subscribe (hourly is a good "
      "pick). Google Calendar can take up to 12 hours to show a change, Outlook a few hours.";
  static constexpr std::string_view pasteNote =
      "Copied a link? In any calendar app, choose Add calendar, then From URL, and paste it.";
  static constexpr std::string_view fileTitle = "Download this trip as a file";
  static constexpr std::string_view fileSub =
      "A one-time file of every day, with times and places. It will not update if the trip changes.";
  static constexpr std::string_view mineName = "Wendlow";
  static constexpr std::string_view mineSub = "Wendlow: every upcoming trip, live";

  /// The subtitle of one trip's feed.
  static std::string tripSub(std::string_view tripName);
};

}  // namespace wendlow
