// The title rules that run on outside text (room counts, "to book" notes, check-in labels, flight
// lines, leave-by lines): what they remove, and that a hostile title of 20 KB costs them no more
// than an ordinary one. The time bound is loose on purpose: it only tells a scan from a pattern
// retried at every position (seconds at this length); bench/TitleRulesBench.cpp measures them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Enrichment/Enrich.h"
#include "WendlowKit/Glance/GlanceRecords.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {
namespace {

std::string times(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(TitleRules, RoomCountsComeOffTheEndOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Hotel (2 rooms)", "Hotel"},
      {"Hotel(2 rooms)", "Hotel"},
      {"Hotel ( 2  Room )  \n", "Hotel"},
      {"Hotel (2 rooms) (3 rooms)", "Hotel (2 rooms)"},
      {"Hotel (2 roomss)", "Hotel (2 roomss)"},
      {"Hotel (2 ROOMS)", "Hotel (2 ROOMS)"},  // the letters after the R are lower case
      {"Hotel (2rooms)", "Hotel (2rooms)"},
      {"Hotel (x2 rooms)", "Hotel (x2 rooms)"},
      {"Hotel 2 rooms)", "Hotel 2 rooms)"},
      {"Hotel (\xE0\xA5\xA8\xE2\x80\x83rooms)", "Hotel"},  // a Devanagari two and an em space
      {"\xFF (2 rooms)", "\xFF"},                          // bytes that are not UTF-8 stay as they are
      {"rooms)", "rooms)"},
      {")", ")"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(enrichtext::beforeRoomCount(c.in), c.out) << c.in;
}

TEST(TitleRules, ToDoNotesComeOffTheEndOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Louvre - TO BOOK", "Louvre"},
      {"Louvre: to do ", "Louvre"},
      {"Louvre \xE2\x80\x94 To Register", "Louvre"},
      {"Louvre-TO  BOOK", "Louvre"},
      {"Louvre - TOBOOK", "Louvre - TOBOOK"},
      {"Louvre TO BOOK", "Louvre TO BOOK"},
      {"Louvre - TO BOOKS", "Louvre - TO BOOKS"},
      {"Louvre - TO BOOK now", "Louvre - TO BOOK now"},
      {"Louvre - - TO DO", "Louvre -"},
      // Letters that fold to the ASCII ones, as a case-blind pattern compares them: a long s, the
      // Kelvin sign and the "st" ligature.
      {"Louvre - TO REGI\xC5\xBFTER", "Louvre"},
      {"Louvre - TO BOO\xE2\x84\xAA", "Louvre"},
      {"Louvre - TO REGI\xEF\xAC\x86"
       "ER",
       "Louvre"},
      {"- TO DO", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(enrichtext::beforeToDoNote(c.in), c.out) << c.in;
}

// Each rule on titles built to make a backtracking matcher retry at every position.
TEST(TitleRules, HostileTitlesOf20KBCostNoMoreThanAScan) {
  constexpr std::size_t n = 20000;
  const std::string blanks(n, ' ');
  auto stay = [](std::string title) {
    TripItem item;
    item.kind = "lodging";
    item.title = std::move(title);
    return item.displayTitle();
  };
  auto moment = [](std::string title) {
    GlanceMoment m;
    m.title = std::move(title);
    return m.cleanTitle();
  };
  auto flight = [](std::string title) {
    TripItem item;
    item.kind = "flight";
    item.title = std::move(title);
    auto route = Enrich::flightRoute(item);
    return route ? route->airline + route->flnum + route->origin + route->dest : std::string("none");
  };
  auto leave = [](std::string line) {
    auto m = enrichtext::firstMatch(R"((?i)leave by ~?\s*([0-9:]+\s*[ap]m))", line, false);
    return m ? (*m)[1] : std::string("none");
  };
  auto note = [](std::string title) { return std::string(enrichtext::beforeToDoNote(title)); };
  auto label = [](std::string title) { return Enrich::stayTitle(title); };
  struct Case {
    const char* what;
    std::function<std::string(std::string)> rule;
    std::string in, out;
  };
  const Case cases[] = {
      {"room count: blanks then )", stay, blanks + ")", ")"},
      {"room count: ( blanks )", stay, "(" + blanks + ")", "(" + blanks + ")"},
      {"room count: many openings", stay, "Inn" + times(" (1", n / 3) + " rooms)", "Inn" + times(" (1", n / 3 - 1)},
      {"room count: a long number", stay, "Inn (" + std::string(n, '7') + " rooms)", "Inn"},
      {"room count: blanks before it", stay, "Inn" + blanks + "(2 rooms)", "Inn"},
      {"room count: moment title", moment, blanks + ")", ")"},
      {"room count: moment title, many rooms words", moment, times(" rooms)", n / 7),
       "rooms)" + times(" rooms)", n / 7 - 1)},
      {"to-do note: dashes and blanks", note, times(" -", n / 2) + " TO", times(" -", n / 2) + " TO"},
      {"to-do note: blanks after the dash", note, "Louvre -" + blanks + "TO", "Louvre -" + blanks + "TO"},
      {"to-do note: repeated notes", note, times("- TO BOOK ", n / 10) + "x", times("- TO BOOK ", n / 10) + "x"},
      {"to-do note: blanks before it", note, "Louvre" + blanks + "- to book", "Louvre"},
      {"check-in label: blanks after check", label, "check" + blanks + "x", "check" + blanks + "x"},
      {"check-in label: repeated labels", label, times("check in ", n / 9) + "Inn",
       times("check in ", n / 9 - 1) + "Inn"},
      {"flight line: blanks after the carrier", flight, "UA" + blanks + "1", "none"},
      {"flight line: blanks around the dot", flight, "UA 1" + blanks + "\xC2\xB7" + blanks + "SFO", "none"},
      {"leave-by: digits without am or pm", leave, "UA 1 leave by " + std::string(n, '1'), "none"},
      {"leave-by: repeated phrases", leave, times("leave by ", n / 9) + "5 pm", "5 pm"},
  };
  for (const Case& c : cases) {
    const auto began = std::chrono::steady_clock::now();
    std::string got = c.rule(c.in);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(got, c.out) << c.what;
    EXPECT_LT(took, std::chrono::seconds(1)) << c.what << ": far slower than a scan of 20 KB";
  }
}

}  // namespace
}  // namespace wendlow
