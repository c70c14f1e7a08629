/*
 * Table-driven checks for the pure sign-in rules: how a launch-switch value picks the layout,
 * masthead and explainer copy, which controls are enabled for a busy flag, email and password, how
 * the code field filters typing and decides when to submit, which sentences failures map to, and
 * how an address or folder path is vetted and given break points for display. Each test fills a
 * case array, loops over it and compares each function's result with the expected column. A trace
 * or a streamed name marks which row failed. The tests share no state.
 */
#include "WendlowKit/SignIn/SignInRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/WLError.h"

using namespace wendlow;
using namespace wendlow::SignInRules;

// Matching is exact and case-sensitive: "e" and "m1" fall back to the defaults, as nullptr, empty
// and unknown letters do. The defaults are Layout::d, masthead 'C' and copy m2. Each of the three
// is read on its own, so "E" changes only the layout and "D" only the masthead.
TEST(SignInRules, LaunchSwitches) {
  struct Case {
    const char* value;
    Layout layout;
    char masthead;
    ExplainerCopy copy;
  } cases[] = {
      {nullptr, Layout::d, 'C', ExplainerCopy::m2}, {"", Layout::d, 'C', ExplainerCopy::m2},
      {"A", Layout::a, 'A', ExplainerCopy::m2},     {"E", Layout::e, 'C', ExplainerCopy::m2},
      {"e", Layout::d, 'C', ExplainerCopy::m2},     {"F", Layout::d, 'C', ExplainerCopy::m2},
      {"Z", Layout::d, 'C', ExplainerCopy::m2},     {"D", Layout::d, 'D', ExplainerCopy::m2},
      {"M3", Layout::d, 'C', ExplainerCopy::m3},    {"m1", Layout::d, 'C', ExplainerCopy::m2},
      {"M1", Layout::d, 'C', ExplainerCopy::m1},    {"B", Layout::b, 'B', ExplainerCopy::m2},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE needs a real string, so the unset row gets a label instead of nullptr.
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(layoutFrom(c.value), c.layout);
    EXPECT_EQ(mastheadFrom(c.value).id, c.masthead);
    EXPECT_EQ(copyFrom(c.value), c.copy);
  }
  // Masthead A reverses the default spacing, with a gap of 14 after the mark and none before the
  // title, against 4 and 14 when unset.
  EXPECT_EQ(mastheadFrom("A").markGap, 14);
  EXPECT_EQ(mastheadFrom("A").titleGap, 0);
  EXPECT_EQ(mastheadFrom(nullptr).markGap, 4);
  EXPECT_EQ(mastheadFrom(nullptr).titleGap, 14);
  EXPECT_EQ(explainerSentence(ExplainerCopy::m3), "Wendlow runs on your Halvorn account.");
  // An empty value gives no mock email, while a non-empty one comes back as given, its leading
  // space kept.
  EXPECT_FALSE(mockEmailFrom(""));
  EXPECT_EQ(mockEmailFrom(" a@b.c"), " a@b.c");
}

// The rows give these rules: sign-in needs an "@" in the email and a non-empty password,
// email-code needs only the "@", and the password step needs only a password. Providers stay on
// whenever not busy, and busy turns every control off.
TEST(SignInRules, Enabling) {
  struct Case {
    bool busy;
    const char* email;
    const char* password;
    bool signIn, emailCode, providers, passwordStep;
  } cases[] = {
      {false, "traveler", "", false, false, true, false},     {false, "traveler@", "", false, true, true, false},
      {false, "traveler@", "pw", true, true, true, true},     {false, " traveler@x ", "pw", true, true, true, true},
      {true, "traveler@x", "pw", false, false, false, false}, {false, "", "pw", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.email) + (c.busy ? " busy" : ""));
    Enabling e = enabling(c.busy, c.email, c.password);
    // Fields and the new-account control depend on busy alone, so they are checked against !busy
    // rather than a column.
    EXPECT_EQ(e.fields, !c.busy);
    EXPECT_EQ(e.signIn, c.signIn);
    EXPECT_EQ(e.emailCode, c.emailCode);
    EXPECT_EQ(e.providers, c.providers);
    EXPECT_EQ(e.newAccount, !c.busy);
    EXPECT_EQ(e.passwordStepSignIn, c.passwordStep);
  }
  EXPECT_TRUE(codeSubmitEnabled(false, "123456"));
  // In UTF-8 each of these digits takes two bytes, so a byte count would see twelve.
  EXPECT_TRUE(codeSubmitEnabled(false, "١٢٣٤٥٦"));  // six characters, not six bytes
  EXPECT_FALSE(codeSubmitEnabled(false, "12345"));
  EXPECT_FALSE(codeSubmitEnabled(true, "123456"));
  // Spaces and tabs are both trimmed from each end before the address is sent.
  EXPECT_EQ(requestEmail(" \ta@b.c\t "), "a@b.c");
}

// The rows show that submit fires only when the new text needs no filtering, has exactly six
// characters, the old text filtered to fewer than six, and busy is false. replaceWith is set only
// when filtering changed the text. The later change that echoes a replacement never submits.
TEST(SignInRules, CodeFieldFiltersAndSubmitsOnce) {
  struct Case {
    const char* name;
    const char* oldText;
    const char* newText;
    bool busy;
    std::optional<std::string> replace;
    bool submit;
  } cases[] = {
      {"sixth digit typed", "12345", "123456", false, std::nullopt, true},
      {"fifth digit typed", "1234", "12345", false, std::nullopt, false},
      {"seventh digit cut off", "123456", "1234567", false, "123456", false},
      {"filtered text arrives after a cut", "1234567", "123456", false, std::nullopt, false},
      {"paste of six into five", "12", "123456", false, std::nullopt, true},
      {"paste with a space is filtered", "", "123 456", false, "123456", false},
      {"then the filtered text does not submit", "123 456", "123456", false, std::nullopt, false},
      {"letters dropped", "", "a1b2", false, "12", false},
      {"re-typed digit submits again", "12345", "123456", false, std::nullopt, true},
      {"busy never submits", "12345", "123456", true, std::nullopt, false},
      {"other numerals count", "١٢٣٤٥", "١٢٣٤٥٦", false, std::nullopt, true},
      {"empty", "1", "", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    CodeChange change = codeChanged(c.oldText, c.newText, c.busy);
    EXPECT_EQ(change.replaceWith, c.replace) << c.name;
    EXPECT_EQ(change.submit, c.submit) << c.name;
  }
}

// A code refusal is a sentence and a flag. An expiry message maps to spentCode and a wrong-code
// message also sets the flag. An unrecognised 400 gets the generic sentence with the flag clear,
// and a 503 gets the server-trouble sentence.
TEST(SignInRules, FailureSentences) {
  auto server = [](const char* message, long status) {
    return std::make_exception_ptr(WLError::server(message, status));
  };
  EXPECT_EQ(codeRefusal(server("That code has Expired.", 400)), std::make_pair(std::string(spentCode), true));
  EXPECT_EQ(codeRefusal(server("Wrong code.", 400)).second, true);
  EXPECT_EQ(codeRefusal(server("bad_code", 400)), std::make_pair(std::string(PlainError::generic), false));
  EXPECT_EQ(codeRefusal(server("x", 503)).first, PlainError::serverTrouble);

  // A server 401 and a bare unauthorized error both read as a password mismatch, while a 429
  // passes the server's own message through.
  EXPECT_EQ(passwordRefusal(server("Invalid credentials.", 401)), passwordMismatch);
  EXPECT_EQ(passwordRefusal(std::make_exception_ptr(WLError::unauthorized())), passwordMismatch);
  EXPECT_EQ(passwordRefusal(server("Too many attempts. Wait a minute.", 429)), "Too many attempts. Wait a minute.");

  // The provider name given by the caller is placed into the sentence. Only the exact reason
  // "not_linked" in a server error yields one: other wording, or a plain exception with that text,
  // yields none.
  EXPECT_EQ(notLinked(server("not_linked", 404), "Google account"),
            "That Google account isn't linked to a Wendlow account yet. Sign in with your email once, then link it in "
            "Settings.");
  EXPECT_FALSE(notLinked(server("Not linked", 404), "Google account"));
  EXPECT_FALSE(notLinked(std::make_exception_ptr(std::runtime_error("not_linked")), "Google account"));
}

// What the question before a magic link shows for the link's address, or none when the link is refused: nothing
// that reads as a break between two addresses (spaces of every kind, the braille blank, invisible characters,
// stacks of combining marks drawn over the next line), and a domain label that mixes scripts in its ASCII form,
// which holds letters, digits and hyphens only.
TEST(SignInRules, ShownAddress) {
  struct Case {
    const char* name;
    std::string address;
    std::optional<std::string> shown;  // none: refused
  };
  // Rows that hold this marker expect their own address back unchanged, and the loop swaps the
  // address in before comparing.
  const std::string same = "\x01";  // stands for the address as it is
  const auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Sixty combining marks in all, placed on one letter to draw a tall stack below it.
  const std::string stack = repeat("\u0329\u0333", 30);
  // A label in a single script is kept as written, even a non-Latin one. A label that mixes
  // scripts is shown in its xn-- form, and only that label changes. The length limit is 254 bytes:
  // 242 letters plus the 12-byte "@example.com" is shown, and one more letter is refused.
  const Case cases[] = {
      {"plain", "pat@example.com", same},
      {"accented Latin domain", "pat@b\u00FCcher.example", same},
      {"Cyrillic domain", "pat@\u043F\u0440\u0438\u043C\u0435\u0440.example", same},
      {"Katakana and Han in one label", "pat@\u30C9\u30E1\u30A4\u30F3\u540D\u4F8B.jp", same},
      {"Cyrillic letter in the local part", "tr\u0430veler@example.com", same},
      {"two combining marks on a letter", "pa\u0301\u0308t@example.com", same},
      {"Cyrillic letter among Latin in the domain", "pat@ex\u0430mple.com", "pat@xn--exmple-4nf.com"},
      {"in one label of several", "pat@mail.Ex\u0430mple.com", "pat@mail.xn--exmple-4nf.com"},
      {"Latin letter among Cyrillic", "pat@\u0440\u0430\u0443\u0440\u0430l.com", "pat@xn--l-7sba6dbr.com"},
      {"mixed label with no ASCII form", "pat@ex\u0430mple\u3002com", std::nullopt},
      // Compatibility characters whose ASCII form would carry something other than letters, digits and hyphens.
      {"diaeresis: a space and a mark", "pat@ex\u0430mple\u00A8com", std::nullopt},
      {"a run of them after a second address", "traveler@example.com\uFF20\u0430" + repeat("\u00A8", 30) + ".evil",
       std::nullopt},
      {"fullwidth solidus", "pat@ex\u0430mple\uFF0Fcom", std::nullopt},
      {"fullwidth commercial at", "pat@ex\u0430mple\uFF20com", std::nullopt},
      {"fullwidth left parenthesis", "pat@ex\u0430mple\uFF08com", std::nullopt},
      {"fullwidth plus sign", "pat@ex\u0430mple\uFF0Bcom", std::nullopt},
      {"fullwidth low line", "pat@ex\u0430mple\uFF3Fcom", std::nullopt},
      {"70 spaces", "traveler@example.com" + std::string(70, ' ') + "x.evil.example", std::nullopt},
      {"space", "pat @example.com", std::nullopt},
      {"no-break space", "pat\u00A0@example.com", std::nullopt},
      {"ideographic space", "pat@example.com\u3000x.evil.example", std::nullopt},
      {"braille blank", "pat@example.com\u2800x.evil.example", std::nullopt},
      {"three combining marks on a letter", "pa\u0301\u0308\u0323t@example.com", std::nullopt},
      {"a stack of marks drawn downward", "pat@example.co" + stack + "m", std::nullopt},
      {"right-to-left override", "\u202Emoc.elpmaxe@ecila", std::nullopt},
      {"zero-width space", "ali\u200Bce@example.com", std::nullopt},
      {"line feed", "alice\n@example.com", std::nullopt},
      {"not UTF-8", "alice\xFF@example.com", std::nullopt},
      {"254 bytes", std::string(242, 'a') + "@example.com", same},
      {"255 bytes", std::string(243, 'a') + "@example.com", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An optional is compared as a whole, so a refused row must produce no value at all, not an
    // empty string.
    const std::optional<std::string> expected = c.shown == same ? std::optional<std::string>(c.address) : c.shown;
    EXPECT_EQ(shownAddress(c.address), expected);
  }
}

// Where a shown text may break onto a new line (U+200B, shown here as "|"): in the magic link's question, before "@"
// and after the address's punctuation; in a sentence naming a folder, after its slashes; in both, within a stretch
// of more than 12 characters, and never at or next to a space.
TEST(SignInRules, LineBreaks) {
  // Replaces each three-byte U+200B with "|" so the expected strings stay readable. The search
  // restarts from the beginning after each replacement.
  const auto shown = [](std::string text) {
    for (std::size_t at; (at = text.find("\u200B")) != std::string::npos;) text.replace(at, 3, "|");
    return text;
  };
  // Each letter is "e" plus a combining acute, so a break counted in bytes or code points would
  // split a letter from its mark.
  const auto accented = [](int letters) {
    std::string out;
    for (int i = 0; i < letters; ++i) out += "e\u0301";
    return out;
  };
  struct Case {
    const char* name;
    std::string made;
    std::string expected;
  };
  // The question wraps the address in a left-to-right isolate and its closing mark. Runs break
  // every 12 characters from their start: the 26-letter local part after 12 and 24, leaving "yz",
  // and the folder name, hyphens included, into "a-folder-nam", "e-of-thirty-" and the rest.
  const Case cases[] = {
      {"an address", magicLinkQuestion("pat.lee@mail.example.com"),
       "Sign in as \u2066pat.|lee|@mail.|example.|com\u2069?"},
      {"a long local part", magicLinkQuestion("abcdefghijklmnopqrstuvwxyz@b.c"),
       "Sign in as \u2066abcdefghijkl|mnopqrstuvwx|yz|@b.|c\u2069?"},
      {"a folder in a sentence", withLineBreaks("Files are still in /home/pat/.local/share/Wendlow."),
       "Files are still in /|home/|pat/|.local/|share/|Wendlow."},
      {"a long folder name", withLineBreaks("in /home/a-folder-name-of-thirty-letters."),
       "in /|home/|a-folder-nam|e-of-thirty-|letters."},
      {"letters with marks stay whole", withLineBreaks("/" + accented(13)), "/|" + accented(12) + "|" + accented(1)},
      {"the words of the sentence", withLineBreaks("Some of the signed-out account's files are still in /tmp."),
       "Some of the signed-out account's files are still in /|tmp."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.made), c.expected);
  }
}
