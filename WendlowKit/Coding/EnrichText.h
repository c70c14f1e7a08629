#pragma once
// Small text helpers (first written for the enrichment code): character properties of one user-perceived
// character, splitting by characters, regular expressions over UTF-8 and query escaping.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow::enrichtext {

/// Properties of one user-perceived character (a grapheme cluster).
bool isLetter(std::string_view character);     // first scalar is Alphabetic
bool isUppercase(std::string_view character);  // Uppercase, or a cased cluster that upper-casing keeps
bool isNumber(std::string_view character);     // first scalar has a numeric type

/// Splits at every character canonically equal to `separator` (one character).
std::vector<std::string_view> splitCharacters(std::string_view s, std::string_view separator, bool keepEmpty);

/// The captures of the first match of `pattern` in `s` (index 0 is the whole match), or none.
/// A group that did not take part gives "". A pattern that does not compile gives none, and so does a
/// match that runs past the matcher's step limit (a pattern that backtracks on the text).
std::optional<std::vector<std::string>> firstMatch(std::string_view pattern, std::string_view s, bool caseInsensitive);

/// `s` with every match of `pattern` removed; on a pattern error or past the step limit `s` unchanged.
std::string removeMatches(std::string_view pattern, std::string_view s, bool caseInsensitive);

/// Tail scanners for the title rules, in time linear in the text (titles are outside text, and a
/// pattern anchored at the end would be tried at every position). White space and digits are
/// Unicode's White_Space and decimal digits; invalid UTF-8 counts as U+FFFD.
///
/// `s` without a trailing parenthesised room count and the white space around it: what is left of
/// the pattern \s*\(\s*\d+\s+[Rr]ooms?\s*\)\s*$ once its match is removed.
std::string_view beforeRoomCount(std::string_view s);
/// `s` without a trailing "to book", "to do" or "to register" note after ":", "-" or an em dash, letter
/// case ignored: what is left of \s*[:\u2014-]\s*TO\s+(BOOK|DO|REGISTER)\s*$ (case-insensitive) once
/// its match is removed.
std::string_view beforeToDoNote(std::string_view s);

/// Percent-escapes every byte except ASCII letters and digits (a blank becomes %20).
std::string escapeQueryValue(std::string_view s);

/// True when `s` begins with "http://" or "https://", letter case ignored.
bool hasHttpScheme(std::string_view s);

}  // namespace wendlow::enrichtext
