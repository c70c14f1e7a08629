/*
 * Implements the sign-in screen's rules that need no window. It reads choices from optional C
 * strings with fallbacks, decides which controls are enabled, and decides when a typed code is
 * cleaned or submitted. It turns errors into sentences and makes an email address fit to show.
 * shownAddress checks every code point with ICU. Each domain label is kept as typed when it is
 * ASCII or one writing system, replaced by its punycode form otherwise, or refused. withBreaks
 * adds zero-width spaces so long addresses and paths can wrap.
 */
#include "WendlowKit/SignIn/SignInRules.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow::SignInRules {

namespace {

// mastheadFrom finds a row by its one-letter id. Row 'C', at index 2, is the fallback.
constexpr std::array<MastheadSpacing, 4> mastheadRows = {{{'A', 14, 0}, {'B', 8, 10}, {'C', 4, 14}, {'D', 2, 18}}};

// The numeric characters of a text, in order, and how many there are.
std::pair<std::string, std::size_t> numericOf(std::string_view text, std::size_t limit) {
  // Any character with a Unicode numeric type counts, so digits of other scripts are kept. Their
  // original UTF-8 bytes are copied, at most `limit` of them, but all are counted. Example: "12a3"
  // with limit 6 gives {"123", 3}.
  std::string out;
  std::size_t count = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT has already moved past a malformed sequence, so it is just dropped.
    if (c < 0) continue;
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) continue;
    if (count < limit) out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    ++count;
  }
  return {out, count};
}

// Counts bytes that are not UTF-8 continuation bytes. Six Arabic-Indic digits take 12 bytes and
// give 6.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Null and every error that is not a WLError give none.
std::optional<WLError> asWLError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const WLError& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

// Only exact upper-case "A", "B", "C" and "E" are recognised. Null, empty, "D", "a" and anything
// else give Layout::d.
Layout layoutFrom(const char* value) {
  std::string_view v = value ? value : "";
  if (v == "A") return Layout::a;
  if (v == "B") return Layout::b;
  if (v == "C") return Layout::c;
  if (v == "E") return Layout::e;
  return Layout::d;
}

// Null is read as "C". Any value that is not a single known letter also gets row C.
MastheadSpacing mastheadFrom(const char* value) {
  std::string_view v = value ? value : "C";
  for (const MastheadSpacing& row : mastheadRows)
    if (v.size() == 1 && v[0] == row.id) return row;
  return mastheadRows[2];
}

// Only "M1" and "M3" are recognised; everything else, null included, gives m2.
ExplainerCopy copyFrom(const char* value) {
  std::string_view v = value ? value : "";
  if (v == "M1") return ExplainerCopy::m1;
  if (v == "M3") return ExplainerCopy::m3;
  return ExplainerCopy::m2;
}

// Null and empty both mean no mock email.
std::optional<std::string> mockEmailFrom(const char* value) {
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

constexpr EnumTable<ExplainerCopy, 3> explainerSentences{
    {{{ExplainerCopy::m1, "Wendlow runs on your Halvorn account. Sign in below, or create yours here."},
      {ExplainerCopy::m3, "Wendlow runs on your Halvorn account."},
      {ExplainerCopy::m2, "Wendlow runs on your Halvorn account: one sign-in for everything in the studio."}}}};

// A copy the table gives no text for falls back to the m2 sentence.
std::string_view explainerSentence(ExplainerCopy copy) {
  const std::string_view text = explainerSentences.text(copy);
  return text.empty() ? explainerSentences.text(ExplainerCopy::m2) : text;
}

std::string requestEmail(std::string_view typed) { return std::string(text::trimSpacesAndTabs(typed)); }

bool hasAtSign(std::string_view typed) { return typed.find('@') != std::string_view::npos; }

// Every control is off while busy. Example: email "a@b" with no password enables the emailed code
// but not sign-in.
Enabling enabling(bool busy, std::string_view email, std::string_view password) {
  Enabling e{};
  e.fields = !busy;
  e.signIn = !busy && hasAtSign(email) && !password.empty();
  e.emailCode = !busy && hasAtSign(email);
  e.providers = !busy;
  e.newAccount = !busy;
  e.passwordStepSignIn = !busy && !password.empty();
  return e;
}

// Counts code points, not digits; codeChanged keeps the field numeric.
bool codeSubmitEnabled(bool busy, std::string_view code) { return !busy && codePoints(code) == 6; }

CodeChange codeChanged(std::string_view oldText, std::string_view newText, bool busy) {
  CodeChange change;
  auto [filtered, count] = numericOf(newText, 6);
  // Any non-numeric character or a seventh digit changes the filtered text. "12a3" is replaced by
  // "123" and "1234567" by "123456", and neither submits on this change.
  if (filtered != newText) {
    change.replaceWith = filtered;
    return change;
  }
  if (count != 6) return change;
  // The old text already had six digits, so the code was already complete and is not submitted
  // again.
  if (numericOf(oldText, 6).second > 5) return change;
  if (busy) return change;
  change.submit = true;
  return change;
}

// Case-insensitive substring match, so "Code Expired" and "invalidated" both count as a spent
// code. The flag tells the caller which of the two answers it got.
std::pair<std::string, bool> codeRefusal(const std::exception_ptr& error) {
  std::string plain = PlainError::message(error);
  std::string folded = text::lower(plain);
  for (std::string_view word : {"expired", "invalid", "wrong"})
    if (folded.find(word) != std::string::npos) return {std::string(spentCode), true};
  return {plain, false};
}

std::string passwordRefusal(const std::exception_ptr& error) {
  std::optional<WLError> e = asWLError(error);
  // A 401 can arrive as a server error, so both forms mean the password did not match.
  if (e && (e->kind() == WLError::Kind::unauthorized || (e->kind() == WLError::Kind::server && e->status() == 401)))
    return std::string(passwordMismatch);
  return PlainError::message(error);
}

std::optional<std::string> notLinked(const std::exception_ptr& error, std::string_view label) {
  std::optional<WLError> e = asWLError(error);
  // Only a server error whose message is exactly "not_linked" gets the sentence.
  if (!e || e->kind() != WLError::Kind::server || e->message() != "not_linked") return std::nullopt;
  return "That " + std::string(label) +
         " isn't linked to a Wendlow account yet. Sign in with your email once, then link it in Settings.";
}

namespace {

// True when a character of an address can be shown in the question as it is.
bool showable(UChar32 c) {
  // This character is not a space by category, so it is excluded by value because it shows as
  // blank.
  constexpr UChar32 brailleBlank = 0x2800;
  const int8_t type = u_charType(c);
  return type != U_CONTROL_CHAR && type != U_FORMAT_CHAR && type != U_SPACE_SEPARATOR && type != U_LINE_SEPARATOR &&
         type != U_PARAGRAPH_SEPARATOR && c != brailleBlank &&
         !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// True when the letters of a domain label belong to one writing system: one script (Common and Inherited
// characters go with any), or one of the combinations of Latin, Han, kana, Hangul and Bopomofo that languages
// write together (the "highly restrictive" level of Unicode's security mechanisms).
bool oneWritingSystem(std::string_view label) {
  // A new checker for each label. Any ICU failure counts as mixed scripts, which sends the label
  // on to asciiLabel.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> checker(uspoof_open(&status), &uspoof_close);
  if (U_FAILURE(status)) return false;
  uspoof_setChecks(checker.get(), USPOOF_RESTRICTION_LEVEL, &status);
  uspoof_setRestrictionLevel(checker.get(), USPOOF_HIGHLY_RESTRICTIVE);
  const int32_t result =
      uspoof_check2UTF8(checker.get(), label.data(), static_cast<int32_t>(label.size()), nullptr, &status);
  return U_SUCCESS(status) && (result & USPOOF_RESTRICTION_LEVEL) == 0;
}

// True for a host name's letters, digits and hyphens.
bool hostNameCharacters(std::string_view label) {
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The ASCII (punycode) form of one domain label; none when it has no valid one. The strict host-name rules apply:
// characters that map to a space, "/", "@", "(", "+" or other ASCII outside a host name (U+00A8, U+FF0F, U+FF20…)
// leave the label without an ASCII form, and so does anything but letters, digits and hyphens in the result.
std::optional<std::string> asciiLabel(std::string_view label) {
  // STD3 rules, nontransitional mapping, and the bidi and ContextJ checks all apply, so every
  // error flagged in info refuses the label.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                      &status),
      &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  // Room for at least 64 bytes or four per input byte.
  std::string out(std::max<std::size_t>(64, 4 * label.size()), '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = uidna_labelToASCII_UTF8(idna.get(), label.data(), static_cast<int32_t>(label.size()),
                                                 out.data(), static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status) || info.errors != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  // A second check on the result, beyond what the IDNA rules already catch.
  if (!hostNameCharacters(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> shownAddress(std::string_view address) {
  // Measured in bytes, before any decoding.
  if (address.size() > addressLimit) return std::nullopt;
  constexpr int mostMarks = 2;
  const auto* bytes = reinterpret_cast<const uint8_t*>(address.data());
  const auto length = static_cast<int32_t>(address.size());
  int32_t i = 0;
  int marks = 0;  // combining marks since the last other character
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !showable(c)) return std::nullopt;
    // Counts combining marks in a row, so "e" followed by three marks is refused; a base character
    // resets the count.
    marks = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 ? marks + 1 : 0;
    if (marks > mostMarks) return std::nullopt;
  }
  // Splits at the last '@'. The local part gets only the code-point checks above, never the script
  // or punycode step.
  const std::size_t at = address.rfind('@');
  // With no '@' there is no domain, and the checked text is shown as it is.
  if (at == std::string_view::npos) return std::string(address);
  std::string shown(address.substr(0, at + 1));
  std::string_view domain = address.substr(at + 1);
  while (true) {
    const std::size_t dot = domain.find('.');
    const std::string_view label = domain.substr(0, dot);
    if (text::isAscii(label) || oneWritingSystem(label)) {
      shown += label;
    } else if (std::optional<std::string> ascii = asciiLabel(label)) {
      shown += *ascii;
    } else {
      return std::nullopt;
    }
    if (dot == std::string_view::npos) break;
    shown += '.';
    domain.remove_prefix(dot + 1);
  }
  return shown;
}

namespace {

// `text` with U+200B where a line may break: before a character of `before`, after one of `after`, and after 12
// characters (graphemes) with no break and no space between them.
std::string withBreaks(std::string_view text, std::string_view before, std::string_view after) {
  constexpr std::string_view mayBreak = "\u200B";
  constexpr std::size_t longestStretch = 12;
  const auto oneOf = [](std::string_view c, std::string_view set) {
    return c.size() == 1 && set.find(c[0]) != std::string_view::npos;
  };
  const std::vector<std::string_view> characters = text::graphemes(text);
  std::string out;
  std::size_t stretch = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string_view c = characters[i];
    out += c;
    stretch = c == " " ? 0 : stretch + 1;
    if (i + 1 == characters.size()) break;
    const std::string_view next = characters[i + 1];
    // No break is added right after or before a space, since the space already allows one.
    if (stretch > 0 && next != " " && (oneOf(next, before) || oneOf(c, after) || stretch >= longestStretch)) {
      out += mayBreak;
      stretch = 0;
    }
  }
  return out;
}

}  // namespace

// The isolate pair keeps the address reading left to right inside the sentence, even when it holds
// right-to-left characters.
std::string magicLinkQuestion(std::string_view address) {
  constexpr std::string_view isolateLeftToRight = "\u2066", popIsolate = "\u2069";
  return "Sign in as " + std::string(isolateLeftToRight) + withBreaks(address, "@", ".-_+") + std::string(popIsolate) +
         "?";
}

// Breaks may come only after "/" and after each twelve-character run, which suits paths and links.
std::string withLineBreaks(std::string_view text) { return withBreaks(text, "", "/"); }

std::string browserWait(std::string_view name) {
  return "Finish signing in with " + std::string(name) + " in your browser, then come back here.";
}

std::string browserTimedOut(std::string_view name) {
  return "The " + std::string(name) + " sign-in in your browser did not come back. Try again whenever you are ready.";
}

}  // namespace wendlow::SignInRules
