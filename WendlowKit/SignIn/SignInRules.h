#pragma once
// The sign-in window's rules, free of widgets: which controls are enabled, how the code field
// filters what is typed and when it submits, which sentence a failure shows, and the launch
// switches that pick a layout variant.

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow::SignInRules {

enum class Layout { a, b, c, d, e };
enum class ExplainerCopy { m1, m2, m3 };
struct MastheadSpacing {
  char id;
  int markGap;
  int titleGap;
};

/// "WL_SIGNIN": "A" … "E" exactly (upper case); anything else, or unset, gives layout D.
Layout layoutFrom(const char* value);
/// "WL_MASTHEAD": the row "A" … "D"; anything else, or unset, gives the row "C".
MastheadSpacing mastheadFrom(const char* value);
/// "WL_SIGNIN_COPY": "M1", "M2", "M3"; anything else, or unset, gives m2.
ExplainerCopy copyFrom(const char* value);
/// "WL_MOCK_EMAIL": the address to prefill, none when unset or empty.
std::optional<std::string> mockEmailFrom(const char* value);
std::string_view explainerSentence(ExplainerCopy copy);

/// The address a request sends: spaces and tabs trimmed at both ends.
std::string requestEmail(std::string_view typed);
bool hasAtSign(std::string_view typed);

/// The longest an e-mail address can be, in bytes.
inline constexpr std::size_t addressLimit = 254;
/// What the question before a magic link shows for the link's address, or none when the link is refused because
/// its address could not be shown for what it is. Refused: more than `addressLimit` bytes, text that is not UTF-8,
/// a control, format (Cf: the direction marks and isolates among them), space (Zs, U+0020 included), line or
/// paragraph separator, the braille blank U+2800 or another invisible (default ignorable) character, and more than
/// two combining marks (M) on one character. A domain label whose letters mix scripts beyond what one writing
/// system uses (a Cyrillic letter among Latin ones; Latin with Han and kana, with Han and Hangul, or with Han and
/// Bopomofo counts as one) shows in its ASCII (punycode) form, "xn--…", as browsers show such a host; a label that has
/// no such form, under the strict host-name rules (letters, digits and hyphens only), refuses the link. A label in one
/// script shows as it is, as does the local part.
std::optional<std::string> shownAddress(std::string_view address);
/// The question before a magic link signs in: "Sign in as <address>?", for the address as `shownAddress` gives it.
/// The address keeps its own left-to-right run, apart from the sentence (U+2066 … U+2069), and may break onto a new
/// line (U+200B) before "@", after ".", "-", "_" and "+", and anywhere in a stretch of more than 12 characters, so
/// that it always shows whole.
std::string magicLinkQuestion(std::string_view address);
/// `text` with U+200B where a line may break, after "/" and anywhere in a stretch of more than 12 characters
/// without a space, so that a folder path in a sentence wraps in a narrow column rather than running out of it.
std::string withLineBreaks(std::string_view text);

/// What the credential stage enables (layouts A to D; E has its own password-step rule).
struct Enabling {
  bool fields;              // e-mail and password fields
  bool signIn;              // "Sign in"
  bool emailCode;           // "Email me a six-digit code instead" (layouts A to D), "Continue" (E)
  bool providers;           // passkey, browser, Google
  bool newAccount;          // "New here? …", "Send me a new code"
  bool passwordStepSignIn;  // "Sign in" of layout E's password step
};
Enabling enabling(bool busy, std::string_view email, std::string_view password);
/// The code stage's "Sign in": not busy and exactly six characters.
bool codeSubmitEnabled(bool busy, std::string_view code);

/// What a change of the code field asks for.
struct CodeChange {
  std::optional<std::string> replaceWith;  // the filtered text, when it differs from what was typed
  bool submit = false;
};
/// Keeps numeric characters (Unicode numeric type), at most six; submits when the new text is
/// exactly six such characters and the old one held at most five, unless busy.
CodeChange codeChanged(std::string_view oldText, std::string_view newText, bool busy);

inline constexpr std::string_view spentCode =
    "That code did not work. If you already clicked the button in that email, it spent the code, and a fresh one "
    "is one click away.";
inline constexpr std::string_view passwordMismatch =
    "That email and password did not match. If you have never set a password, use the six-digit code above.";
inline constexpr std::string_view typeEmailFirst = "Type your email above and we'll set you up with a six-digit code.";
inline constexpr std::string_view googleAlternative =
    " You can also continue with Halvorn or get a six-digit code by email.";

/// The sentence of a refused code, and whether it suggests the e-mailed button spent it.
std::pair<std::string, bool> codeRefusal(const std::exception_ptr& error);
/// The sentence of a failed password sign-in: a 401 is the mismatch sentence.
std::string passwordRefusal(const std::exception_ptr& error);
/// "That <label> isn't linked …" when the app API answers "not_linked"; none otherwise.
std::optional<std::string> notLinked(const std::exception_ptr& error, std::string_view label);
/// "Finish signing in with <name> in your browser, then come back here."
std::string browserWait(std::string_view name);
/// "The <name> sign-in in your browser did not come back. Try again whenever you are ready."
std::string browserTimedOut(std::string_view name);

}  // namespace wendlow::SignInRules
