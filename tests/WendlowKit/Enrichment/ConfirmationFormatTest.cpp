/*
 * Tests for ConfirmationFormat. format trims the text, splits it at the DOT into segments and
 * rejoins them with a spaced DOT, wrapping a trailing code word in each segment as "(Conf# …)";
 * label always shows the marker. A third test feeds broken input and checks that neither throws
 * and that looksLikeCode rejects degenerate words.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Enrichment/ConfirmationFormat.h"

namespace wendlow {
namespace {

// Segment separator used in both the inputs and the expected outputs.
#define DOT "\xC2\xB7"

TEST(ConfirmationFormat, FormatsLines) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Examples of what counts as a code: "ABCDEF", "K7XQ2P", "H-12345" and a ten-digit number do;
  // five letters, lower case, "AB-1234", "H-ABCDE", a second hyphen and eleven digits do not. A
  // lone code has no name before it and stays bare. The wrapped word keeps its punctuation, as in
  // "(Conf# (ABC123).)". Runs of spaces collapse, and blank segments vanish.
  const Case cases[] = {
      {"ABC123", "ABC123"},
      {"Delta ABC123", "Delta (Conf# ABC123)"},
      {"Delta ABC123" DOT "Hilton H-12345", "Delta (Conf# ABC123) " DOT " Hilton (Conf# H-12345)"},
      {"United   K7XQ2P", "United (Conf# K7XQ2P)"},
      {"Air France ABCDEF", "Air France (Conf# ABCDEF)"},
      {"Air France ABCDE", "Air France ABCDE"},
      {"Air France abc123", "Air France abc123"},
      {"Hotel H-12345", "Hotel (Conf# H-12345)"},
      {"Hotel AB-1234", "Hotel AB-1234"},
      {"Hotel H-ABCDE", "Hotel H-ABCDE"},
      {"Hotel h-12345", "Hotel h-12345"},
      {"Hotel H-1234-5", "Hotel H-1234-5"},
      {"Ref (ABC123).", "Ref (Conf# (ABC123).)"},
      {"ABC123 XYZ789", "ABC123 XYZ789"},
      {"Gate 12", "Gate 12"},
      {"Room 1234567890", "Room (Conf# 1234567890)"},
      {"Room 12345678901", "Room 12345678901"},
      {DOT, " " DOT " "},
      {"Tour ABC123 " DOT "   ", "Tour (Conf# ABC123) " DOT " "},
      {"  Delta ABC123\n", "Delta (Conf# ABC123)"},
      // Tabs do not split words, so the last word is the whole tab-joined text.
      {"Delta\tABC123", "Delta\tABC123"},
      // Digits of other scripts are numbers; lower-case letters of other scripts are not codes.
      {"Hotel \xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5", "Hotel (Conf# \xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5)"},
      {"Hotel \xC3\xA9\xC3\xA9\xC3\xA9"
       "123",
       "Hotel \xC3\xA9\xC3\xA9\xC3\xA9"
       "123"},
      {"Hotel \xC3\x89\xC3\x89\xC3\x89"
       "123",
       "Hotel (Conf# \xC3\x89\xC3\x89\xC3\x89"
       "123)"},
      // A decomposed capital (E + combining acute) counts as one upper-case character.
      {"Hotel E\xCC\x81"
       "BC123",
       "Hotel (Conf# E\xCC\x81"
       "BC123)"},
      // GREEK ANO TELEIA is canonically the middle dot and separates segments too.
      {"Delta ABC123\xCE\x87Hilton K7XQ2P", "Delta (Conf# ABC123) " DOT " Hilton (Conf# K7XQ2P)"},
  };
  // The input is streamed with each failure so a failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(ConfirmationFormat::format(c.in), c.out) << c.in;
}

// Unlike format, label adds "Conf# " even to a bare code. Blank input is not trimmed: it just gets
// the prefix.
TEST(ConfirmationFormat, LabelsAlwaysShowTheMarker) {
  EXPECT_EQ(ConfirmationFormat::label("ABC123"), "Conf# ABC123");
  EXPECT_EQ(ConfirmationFormat::label("Delta ABC123"), "Delta (Conf# ABC123)");
  EXPECT_EQ(ConfirmationFormat::label(" \n\t "), "Conf#  \n\t ");
  EXPECT_EQ(ConfirmationFormat::label(""), "Conf# ");
}

TEST(ConfirmationFormat, BrokenInputNeverFails) {
  // Invalid UTF-8, a lone lead byte, embedded NULs, 5000 hyphens and stacks of parentheses must
  // all be handled without an exception.
  const std::string broken[] = {
      std::string("Delta \xFF\xFE"
                  "ABC123"),
      std::string("\xC2"),
      std::string("Hotel ABC12\xC2"),
      std::string("\0\0 ABC123", 9),
      std::string(5000, '-'),
      std::string("(((((((((("),
      std::string("- - - - -"),
  };
  for (const auto& s : broken) {
    EXPECT_NO_THROW(ConfirmationFormat::format(s));
    EXPECT_NO_THROW(ConfirmationFormat::label(s));
  }
  // Empty input, a leading or trailing hyphen, and invalid bytes are never codes.
  EXPECT_FALSE(ConfirmationFormat::looksLikeCode(""));
  EXPECT_FALSE(ConfirmationFormat::looksLikeCode("-ABCDE"));
  EXPECT_FALSE(ConfirmationFormat::looksLikeCode("A-"));
  EXPECT_FALSE(ConfirmationFormat::looksLikeCode("\xFF\xFF\xFF\xFF\xFF"));
}

}  // namespace
}  // namespace wendlow
