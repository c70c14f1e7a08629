/*
 * Tests the text helpers: grapheme counting, cutting a shown prefix at whole characters, Unicode
 * and ASCII trimming, case mapping, canonical comparison, UTF-8 checks and splitting. The cases
 * pin the edges: combining marks, flags built from two code points, CR LF counted as one
 * character, and bytes outside ASCII.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow::text {
namespace {

TEST(Text, Graphemes) {
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_EQ(graphemeCount("ab"), 2u);
  EXPECT_EQ(graphemeCount("e\xCC\x81x"), 2u);                        // e + combining acute, x
  EXPECT_EQ(graphemeCount("\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9"), 1u);  // a flag: two regional indicators
  EXPECT_EQ(firstGrapheme("e\xCC\x81x"), "e\xCC\x81");
  EXPECT_EQ(graphemeCount("\r\n"), 1u);
}

// shownPrefix keeps whole characters while their bytes fit the limit and appends an ellipsis when
// it cut. For "ab", a flag and "c" at limit 7, the flag's eight bytes would end at byte 10, so
// only "ab" stays; at limit 10 the flag fits. When even the first character is too long, whole
// code points are kept: "e" plus one two-byte mark is 3 bytes, and a second mark would reach 5,
// past the limit of 4.
TEST(Text, ShownPrefixCutsLongTextsAfterAWholeCharacter) {
  const std::string flag = "\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9";  // two regional indicators, one character
  const std::string acute = "e\xCC\x81";                        // e + combining acute
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  const Case cases[] = {
      {"fits", "abcd", 4, "abcd"},
      {"empty", "", 0, ""},
      {"ascii", "abcdef", 4, "abcd" + ellipsis},
      {"CR LF stays whole", "abc\r\nd", 4, "abc" + ellipsis},
      {"a flag is not split", "ab" + flag + "c", 7, "ab" + ellipsis},
      {"a flag that fits", "ab" + flag + "c", 10, "ab" + flag + ellipsis},
      {"a mark stays with its letter", "ab" + acute + "c", 3, "ab" + ellipsis},
      {"a mark that fits", "ab" + acute + "c", 5, "ab" + acute + ellipsis},
      {"inside a code point", "a\xE2\x82\xAC\xE2\x82\xAC", 5, "a\xE2\x82\xAC" + ellipsis},
      {"one character longer than the limit: whole code points",
       [] {
         std::string marks = "e";
         for (int i = 0; i < 15; ++i) marks += "\xCC\x81";
         return marks + "x";
       }(),
       4, "e\xCC\x81" + ellipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownPrefix(c.text, c.limit), c.shown);
  }
  // A long text gives a prefix within the limit; the text itself is untouched.
  std::string title;
  while (title.size() < 200'000) title += "Caf" + acute + " " + flag + " ";
  const std::string before = title;
  const std::string shown = shownPrefix(title);
  // The prefix stays within shownTextBytes plus the ellipsis and loses less than one flag, the
  // title's largest character at eight bytes.
  EXPECT_LE(shown.size(), shownTextBytes + ellipsis.size());
  EXPECT_GT(shown.size(), shownTextBytes - flag.size());
  EXPECT_TRUE(title.starts_with(shown.substr(0, shown.size() - ellipsis.size())));
  EXPECT_TRUE(isValidUtf8(shown));
  EXPECT_EQ(title, before);
}

TEST(Text, Trimming) {
  // Tabs and space separators are trimmed, but a newline is not, as the next line shows.
  EXPECT_EQ(trimWhitespace(" \t\xC2\xA0 a b \xE2\x80\x83"), "a b");  // NBSP and EM SPACE are Zs
  EXPECT_EQ(trimWhitespace("\na\n"), "\na\n");
  EXPECT_EQ(trimWhitespaceAndNewlines("\r\n a \n"), "a");
  // Only spaces and tabs go, so the newline before the trailing tab stays.
  EXPECT_EQ(trimSpacesAndTabs(" \ta\n \t"), "a\n");
  EXPECT_EQ(trimWhitespace("   "), "");
}

TEST(Text, CaseAndOrder) {
  // Case mapping may lengthen text: one character becomes "SS".
  EXPECT_EQ(upper("stra\xC3\x9F"
                  "e"),
            "STRASSE");
  EXPECT_EQ(upper("abc"), "ABC");
  EXPECT_LT(canonicalCompare("", "a"), 0);
  EXPECT_LT(canonicalCompare("2024-01-09", "2024-01-10"), 0);
  // Precomposed and decomposed forms of the same text compare equal.
  EXPECT_EQ(canonicalCompare("caf\xC3\xA9", "cafe\xCC\x81"), 0);
  EXPECT_FALSE(isValidUtf8("\xC3"));
  EXPECT_TRUE(isValidUtf8("\xC3\xA9"));
}

TEST(Text, Split) {
  // Splits at any of the delimiter characters and drops empty pieces: "..a.b@@c" gives "a", "b",
  // "c".
  auto parts = splitDroppingEmpty("..a.b@@c", ".@");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2], "c");
  EXPECT_TRUE(splitDroppingEmpty("123", "0123456789").empty());
}

TEST(Text, AsciiCaseFoldingLeavesOtherBytesAlone) {
  // Only A-Z fold; bytes outside ASCII pass through unchanged.
  EXPECT_EQ(asciiLower("HTTPS://Wendlow.APP/Ä-É"), "https://wendlow.app/Ä-É");
  EXPECT_TRUE(asciiEqualIgnoringCase("Authorization", "AUTHORIZATION"));
  EXPECT_FALSE(asciiEqualIgnoringCase("É", "é")) << "only A-Z fold";
  EXPECT_FALSE(asciiEqualIgnoringCase("abc", "abcd"));
}

}  // namespace
}  // namespace wendlow::text
