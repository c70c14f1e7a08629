/*
 * Tests for calendar subscription links and names. CalendarClientLinks builds raw, webcal, Google
 * Calendar and Outlook subscribe links for one feed address, and may take ready links from the
 * server instead. CalendarNames and CalendarCopy produce the titles and subtitle text for a feed.
 * In the expected links, Google's cid is the webcal form and Outlook's url is the raw address,
 * each passed through encodeQueryValue.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Calendar/CalendarNames.h"

namespace wendlow {
namespace {

// CalendarClientLinks must compare and hash as a record.
static_assert(std::equality_comparable<CalendarClientLinks>);
static_assert(HashableRecord<CalendarClientLinks>);

TEST(CalendarClientLinks, WebcalFormReplacesOnlyALeadingWebScheme) {
  struct Case {
    const char* address;
    const char* webcal;
  };
  const Case cases[] = {
      {"https://h/x.ics", "webcal://h/x.ics"},
      {"HTTPS://h/x.ics", "webcal://h/x.ics"},
      {"http://h/x.ics", "webcal://h/x.ics"},
      {"HtTp://h/x.ics?u=https://y", "webcal://h/x.ics?u=https://y"},
      {"webcal://h/x.ics", "webcal://h/x.ics"},
      {"ftp://h/x", "ftp://h/x"},
      {"host/feed.ics", "host/feed.ics"},
      {"x https://h", "x https://h"},
      {"https:/h", "https:/h"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CalendarClientLinks::webcalForm(c.address), c.webcal) << c.address;
}

TEST(CalendarClientLinks, QueryValuesKeepLettersOfAnyScriptAndEscapeTheRest) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // Letters of any script stay raw, including combining marks and non-Latin digits, and so does
  // unreserved ASCII punctuation. Every other byte becomes %XX in uppercase hex: reserved ASCII,
  // symbols and emoji alike. Each byte of a broken UTF-8 sequence is escaped on its own.
  const Case cases[] = {
      {"Ann & Bo", "Ann%20%26%20Bo"},
      {"a-_.!~*'()z09", "a-_.!~*'()z09"},
      {"/:?&=+#%@", "%2F%3A%3F%26%3D%2B%23%25%40"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                                                        // é stays
      {"e\xCC\x81", "e\xCC\x81"},                                                            // combining mark stays
      {"\xD0\x9C\xD0\xB8\xD1\x80 \xE6\x9D\xB1", "\xD0\x9C\xD0\xB8\xD1\x80%20\xE6\x9D\xB1"},  // Cyrillic, Han
      {"\xD9\xA3", "\xD9\xA3"},                                                              // Arabic-Indic digit three
      {"\xE2\x82\xAC", "%E2%82%AC"},                                                         // euro sign is a symbol
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},                                                  // emoji
      {"a\xFF"
       "b\xC3",
       "a%FFb%C3"},  // malformed bytes escaped one by one
  };
  for (const auto& c : cases) EXPECT_EQ(CalendarClientLinks::encodeQueryValue(c.text), c.encoded) << c.text;
}

TEST(CalendarClientLinks, BuildsTheFourLinks) {
  // With a query string in the address, Google's cid escapes the whole webcal form, turning '?'
  // into %3F and '=' into %3D. Outlook's url escapes the https form, then the escaped name is
  // appended as &name=.
  CalendarClientLinks links("https://api.example/feed/abc.ics?t=1", "Ann & Bo");
  EXPECT_EQ(links.url, "https://api.example/feed/abc.ics?t=1");
  EXPECT_EQ(links.webcal, "webcal://api.example/feed/abc.ics?t=1");
  EXPECT_EQ(links.google,
            "https://calendar.google.com/calendar/r?cid=webcal%3A%2F%2Fapi.example%2Ffeed%2Fabc.ics%3Ft%3D1");
  EXPECT_EQ(links.outlook,
            "https://outlook.live.com/calendar/0/addfromweb?url=https%3A%2F%2Fapi.example%2Ffeed%2Fabc.ics%3Ft%3D1"
            "&name=Ann%20%26%20Bo");

  // An address without a scheme gets no webcal prefix, and Google receives it escaped as it
  // stands.
  CalendarClientLinks bare("host/feed.ics", "W");
  EXPECT_EQ(bare.webcal, "host/feed.ics");
  EXPECT_EQ(bare.google, "https://calendar.google.com/calendar/r?cid=host%2Ffeed.ics");
}

TEST(CalendarClientLinks, ServerLinksReplaceOnlyWhenNotEmpty) {
  const CalendarClientLinks built("https://h/f.ics", "N");
  // For server links, an empty string and nullopt both keep the built link. A non-empty string
  // replaces it verbatim, even when it holds a space that the builder would have escaped.
  CalendarClientLinks a("https://h/f.ics", "N", std::string(""), std::string("https://g/ready?x=a b"), std::nullopt);
  EXPECT_EQ(a.webcal, built.webcal);
  EXPECT_EQ(a.google, "https://g/ready?x=a b") << "kept as given, not re-encoded";
  EXPECT_EQ(a.outlook, built.outlook);
  EXPECT_EQ(a.url, "https://h/f.ics");

  CalendarClientLinks b("https://h/f.ics", "N", std::string("webcal://s"), std::nullopt, std::string("o"));
  EXPECT_EQ(b.webcal, "webcal://s");
  EXPECT_EQ(b.google, built.google);
  EXPECT_EQ(b.outlook, "o");
  EXPECT_NE(a, b);
  // With all three server links given as nullopt, the result equals the plainly built one.
  EXPECT_EQ(CalendarClientLinks("https://h/f.ics", "N", std::nullopt, std::nullopt, std::nullopt), built);
}

TEST(CalendarNames, Titles) {
  // titled trims whitespace and puts what remains in parentheses after the app name. A name that
  // is blank after trimming, or no name at all, gives the bare app name.
  EXPECT_EQ(CalendarNames::titled("Lisbon"), "Wendlow (Lisbon)");
  EXPECT_EQ(CalendarNames::titled(" \n Lisbon \t"), "Wendlow (Lisbon)");
  EXPECT_EQ(CalendarNames::titled("   "), "Wendlow");
  EXPECT_EQ(CalendarNames::titled(std::nullopt), "Wendlow");
  EXPECT_EQ(CalendarNames::trip("Lisbon"), "Wendlow (Lisbon)");
  // trip puts 'Trip' in place of a name only when the name is exactly empty. A blank name gets
  // past that check and is then trimmed away, leaving the bare app name.
  EXPECT_EQ(CalendarNames::trip(""), "Wendlow (Trip)");
  EXPECT_EQ(CalendarNames::trip("   "), "Wendlow") << "a blank name is not empty; it is trimmed afterwards";
}

TEST(CalendarNames, ForScope) {
  struct Case {
    const char* scope;
    std::optional<std::string> label;
    const char* name;
  };
  // Scope names match case-sensitively, so 'Mine' is not 'mine' and falls back to the label. 'all'
  // and 'planner' ignore the label. For 'person', the label is trimmed and a leading 'Planning for
  // ' in exactly that case is removed. If nothing remains, the name becomes 'Selected people'.
  const Case cases[] = {
      {"mine", "Ann", "Wendlow"},
      {"all", "whatever", "Wendlow (Everyone)"},
      {"planner", "", "Wendlow (Everyone I plan for)"},
      {"Mine", "Ann", "Wendlow (Ann)"},
      {"person", "Planning for Ann Lee", "Wendlow (Ann Lee)"},
      {"person", "  Planning for Ann Lee\n", "Wendlow (Ann Lee)"},
      {"person", "planning for Ann", "Wendlow (planning for Ann)"},
      {"person", "Planning for ", "Wendlow (Selected people)"},
      {"person", "Planning for   ", "Wendlow (Selected people)"},
      {"person", "", "Wendlow (Selected people)"},
      {"person", std::nullopt, "Wendlow (Selected people)"},
      {"people", "Ann, Bo", "Wendlow (Ann, Bo)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalendarNames::forScope(c.scope, c.label), c.name) << c.scope << " / " << c.label.value_or("<absent>");
}

TEST(CalendarCopy, TripSubtitle) {
  EXPECT_EQ(CalendarCopy::tripSub("Lisbon"), "Lisbon: every day of it, live, and it stays current if the trip changes");
}

}  // namespace
}  // namespace wendlow
