/*
 * Checks the pure update rules and the feed, app-info and signature formats that VQUpdate builds
 * on. Most cases are tables looped under one expectation, with the failing input streamed into the
 * message. Feed documents are assembled as strings, so each refusal case differs from a valid
 * entry in one field only. The signature test adds a key to the process-wide trusted set and
 * clears it before returning, so the other tests run with no test key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/Appcast.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/UpdateSignature.h"
#include "tests/WendlowKit/Update/UpdateFixtures.h"

namespace wendlow {
namespace {

// The cases show the accepted shape: dot-separated decimal parts with no leading zeros, at most
// four parts and at most nine digits each. So "999999999.0" passes, while "1234567890" (ten
// digits) and "1.2.3.4.5" (five parts) fail.
TEST(UpdateRules, PlainVersions) {
  for (const char* good : {"0", "1", "1.0", "2.10.3", "1.2.3.4", "999999999.0"})
    EXPECT_TRUE(UpdateRules::isPlainVersion(good)) << good;
  // Path-like, signed, spaced, suffixed and newline-ended strings are each refused.
  for (const char* bad : {"", "01", "1.02", "1..2", ".1", "1.", "1.2.3.4.5", "1234567890", "../../x", "1.0-beta",
                          "1 .0", "+1", "-1", "1.0\n"})
    EXPECT_FALSE(UpdateRules::isPlainVersion(bad)) << bad;
}

TEST(UpdateRules, VersionOrderAndNewness) {
  // Parts compare as numbers, not text, so 10 beats 9. A missing part counts as zero, so "2.0"
  // equals "2". A non-numeric part compares like 0, so "1.x" ties with "1.0".
  EXPECT_EQ(UpdateRules::compareVersions("1.10", "1.9"), 1);
  EXPECT_EQ(UpdateRules::compareVersions("2.0", "2"), 0);
  EXPECT_EQ(UpdateRules::compareVersions("1.x", "1.0"), 0);
  EXPECT_EQ(UpdateRules::compareVersions("1.9", "1.10"), -1);
  // Versions decide first; builds only break a tie.
  EXPECT_TRUE(UpdateRules::isNewer("2.0", 3, "1.9", 200));
  EXPECT_FALSE(UpdateRules::isNewer("1.9", 300, "2.0", 3));
  EXPECT_TRUE(UpdateRules::isNewer("1.0", 42, "1.0", 41));
  EXPECT_FALSE(UpdateRules::isNewer("1.0", 41, "1.0", 42));
  // Only a whole, optionally signed decimal is read. Trailing letters or an empty string give
  // nullopt rather than a partial number.
  EXPECT_EQ(UpdateRules::readBuild("1234"), 1234);
  EXPECT_EQ(UpdateRules::readBuild("-5"), -5);
  EXPECT_EQ(UpdateRules::readBuild("12a"), std::nullopt);
  EXPECT_EQ(UpdateRules::readBuild(""), std::nullopt);
}

// Each string is quoted and passed to printf through popen, which runs the command in the shell.
// Reading the output back and comparing it shows that quotes, substitutions, backticks,
// backslashes, separators and newlines all arrive as literal text.
TEST(UpdateRules, ShellQuotingSurvivesTheShell) {
  for (std::string text : {std::string("plain"), std::string("it's"), std::string("$(touch /x) `id` \"q\" \\ ;|&"),
                           std::string("a\nb"), std::string("''")}) {
    std::string command = "printf '%s' " + UpdateRules::shellQuote(text);
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
    EXPECT_EQ(out, text);
  }
}

// Only a plain decimal from 1 to 3600 with no leading zero is taken. Null, empty, zero, negative,
// over 3600, exponent form, leading zeros and trailing shell text all fall back to 60 seconds.
TEST(UpdateRules, SettingsFromTheEnvironment) {
  struct Case {
    const char* value;
    int seconds;
  } cases[] = {{nullptr, 60},       {"", 60},    {"5", 5},     {"3600", 3600}, {"3601", 60}, {"0", 60}, {"-5", 60},
               {"5; rm -rf ~", 60}, {"1e3", 60}, {"00010", 60}};
  for (auto c : cases) EXPECT_EQ(UpdateRules::copyWaitSeconds(c.value), c.seconds) << (c.value ? c.value : "null");
  // Names made of letters, digits, '-', '_' and '.' pass. Empty, "." and "..", slashes, spaces,
  // non-ASCII and a 101-character name are refused.
  EXPECT_TRUE(UpdateRules::isPlainSuiteName("capture-run_1.x"));
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a b", "é"}) EXPECT_FALSE(UpdateRules::isPlainSuiteName(bad));
  EXPECT_FALSE(UpdateRules::isPlainSuiteName(std::string(101, 'a')));
}

// Defer only while the machine is in use and idle is short. 960 seconds of idle ends deferral
// unless the display is held awake, which keeps it going at 960 but not at 3700. A negative or NaN
// idle time counts as activity and defers. Not in use never defers.
TEST(UpdateRules, DeferralRule) {
  struct Case {
    bool inUse;
    double idle;
    bool held;
    bool defer;
  } cases[] = {{true, 2, false, true},
               {true, 960, false, false},
               {true, 960, true, true},
               {true, 3700, true, false},
               {false, 2, true, false},
               {true, -1, false, true},
               {true, std::numeric_limits<double>::quiet_NaN(), false, true}};
  for (auto c : cases) EXPECT_EQ(UpdateRules::shouldDefer(c.inUse, c.idle, c.held), c.defer) << c.idle;
  // A count of 0 means not held. An unknown count (nullopt) is treated like a held display.
  EXPECT_FALSE(UpdateRules::displayHeldAwake(0));
  EXPECT_TRUE(UpdateRules::displayHeldAwake(1));
  EXPECT_TRUE(UpdateRules::displayHeldAwake(std::nullopt));
}

// An accent already readable under white text comes back unchanged. Otherwise each channel is
// multiplied by 0.96, step by step, until contrast with white reaches 4.6:1.
TEST(UpdateRules, ReadableButtonFill) {
  UpdateRules::Rgb accent{47 / 255.0, 93 / 255.0, 110 / 255.0};
  EXPECT_EQ(UpdateRules::contrastingFill(accent), accent);
  UpdateRules::Rgb light{1.0, 0.9, 0.3};
  auto fill = UpdateRules::contrastingFill(light);
  EXPECT_GE(UpdateRules::contrastWithWhite(fill), 4.6);
  // The first step that reaches 4.6:1 is taken, not a darker one; never more than 40 steps.
  auto white = UpdateRules::contrastingFill({1, 1, 1});
  EXPECT_GE(UpdateRules::contrastWithWhite(white), 4.6);
  // Dividing by 0.96 undoes one step. That lands below 4.6, so the returned fill is the first
  // passing step.
  EXPECT_LT(UpdateRules::contrastWithWhite({white[0] / 0.96, white[1] / 0.96, white[2] / 0.96}), 4.6);
  // Forty steps from pure white give 0.96^40, about 0.195, so no channel may fall below that.
  EXPECT_GE(white[0], std::pow(0.96, 40) - 1e-9);
}

// Lines are key=value and '#' lines are skipped. The first id wins, so the later "id=other" is
// ignored. Values stay literal text, so "$(b)" is not expanded.
TEST(AppInfoFile, ReadsLinesAsData) {
  auto info = AppInfo::parse("# comment\nid=com.x\nname=A $(b)\nversion=1.2\nbuild=7\nexecutable=bin/a\nid=other\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, "com.x");
  EXPECT_EQ(info->name, "A $(b)");
  EXPECT_EQ(info->buildNumber(), 7);
  EXPECT_TRUE(info->hasPlainExecutable());
  // Read exactly as the swap script reads it: a control character anywhere but a line end, a
  // carriage return included, makes the file unreadable.
  for (const char* bad : {"id=a\x01\n", "just text\n", "version=1.1\r\nbuild=7\r\n", "version=1.1\tx\n"})
    EXPECT_FALSE(AppInfo::parse(bad)) << bad;
  // The executable must be a non-empty relative path with no '..' part, no space and no empty part
  // between slashes.
  for (const char* exe : {"", "/bin/sh", "../bin/x", "bin/../../x", "bin/a b", "bin//a"}) {
    AppInfo bad = *info;
    bad.executable = exe;
    EXPECT_FALSE(bad.hasPlainExecutable()) << exe;
  }
  // text() writes a form that parse reads back to the same fields.
  auto round = AppInfo::parse(info->text());
  ASSERT_TRUE(round);
  EXPECT_EQ(round->version, "1.2");
}

// Builds a minimal valid entry: a plain version, an https URL, 64 hex digits and a base64 64-byte
// signature. fields is spliced in before the closing brace, so it must start with a comma.
std::string feed(const std::string& fields) {
  std::string sig = UpdateSignature::encodeBase64(std::string(64, 'x'));
  return R"({"version":"1.2.0","url":"https://u.example/w.zip","sha256":")" + std::string(64, 'a') +
         R"(","ed25519":")" + sig + "\"" + fields + "}";
}

TEST(AppcastFeed, ReadsTheEntry) {
  auto e = Appcast::parse(feed(R"(,"build":"1234","notes":"Fixes","notes_url":"https://n.example/","critical":true,
                                   "pubdate":"2026-01-31T12:00:00Z","other":1)"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->version, "1.2.0");
  EXPECT_EQ(e->build, 1234);
  EXPECT_EQ(e->signature.size(), 64u);
  EXPECT_EQ(e->notes, "Fixes");
  EXPECT_EQ(e->notesURL, "https://n.example/");
  EXPECT_TRUE(e->critical);
  EXPECT_TRUE(e->published);

  // build may be a JSON string or a number. A non-integral or malformed value leaves build at 0
  // instead of refusing the entry. 1000.0 and 1e3 are integral, so both give 1000.
  EXPECT_EQ(Appcast::parse(feed(R"(,"build":1234)"))->build, 1234);
  EXPECT_EQ(Appcast::parse(feed(R"(,"build":"12a")"))->build, 0);
  EXPECT_EQ(Appcast::parse(feed(R"(,"build":12.5)"))->build, 0);
  EXPECT_EQ(Appcast::parse(feed(R"(,"build":1000.0)"))->build, 1000);
  EXPECT_EQ(Appcast::parse(feed(R"(,"build":1e3)"))->build, 1000);
  // JSON-escaped newline and carriage return are decoded and kept in notes. Other control
  // characters refuse the entry, and notes_url refuses even a newline (see the next test).
  EXPECT_EQ(Appcast::parse(feed(R"(,"notes":"Fixes:\n- one\r\n- two")"))->notes, "Fixes:\n- one\r\n- two");
  // Members the app does not read may nest deeper than 32 levels.
  std::string deep = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(Appcast::parse(feed(R"(,"extra":)" + deep)));
  // A plain-http notes_url is dropped rather than refused. Empty notes count as absent, and a
  // non-boolean critical reads as false.
  EXPECT_FALSE(Appcast::parse(feed(R"(,"notes_url":"http://n.example/")"))->notesURL);
  EXPECT_FALSE(Appcast::parse(feed(R"(,"notes":"")"))->notes);
  EXPECT_FALSE(Appcast::parse(feed(R"(,"critical":"yes")"))->critical);
}

TEST(AppcastFeed, RefusesBrokenEntries) {
  std::string sig = UpdateSignature::encodeBase64(std::string(64, 'x'));
  std::string sha = std::string(64, 'A');
  auto doc = [&](const std::string& version, const std::string& url, const std::string& digest,
                 const std::string& signature) {
    return R"({"version":")" + version + R"(","url":")" + url + R"(","sha256":")" + digest + R"(","ed25519":")" +
           signature + "\"}";
  };
  // Upper-case hex digests are stored in lower case.
  EXPECT_EQ(Appcast::parse(doc("1.0", "https://u/w.zip", sha, sig))->sha256, std::string(64, 'a'));
  struct Case {
    std::string document, reason;
  } cases[] = {
      {"[1]", "not a JSON object"},
      {"{", "not a JSON object"},
      {doc("../../x", "https://u/w.zip", sha, sig), "version"},
      {doc("1.0", "http://u/w.zip", sha, sig), "url"},
      {doc("1.0", "http://127.0.0.1:9/w.zip", sha, sig), "url"},
      {doc("1.0", "file:///etc/passwd", sha, sig), "url"},
      {doc("1.0", "https://u/w.zip", sha.substr(1), sig), "sha256"},
      {doc("1.0", "https://u/w.zip", sha, "bm90IGEgc2lnbmF0dXJl"), "ed25519"},
      {doc("1.0", "https://u/w.zip", sha, "!!!!"), "ed25519"},
      {R"({"url":"https://u/w.zip"})", "version"},
      {doc("1.0", "https://u/w.zip", std::string(64, 'g'), sig), "sha256"},
      {doc("1.0", "https://u/w.zip\\n", sha, sig), "url: holds a control character"},
      {doc("1.0", "https://u/w\\u0000.zip", sha, sig), "url: holds a control character"},
      {doc("1.0", "https://u/w.zip", sha + "\\r", sig), "sha256: holds a control character"},
      {feed(R"(,"notes_url":"https://n.example/\n")"), "notes_url: holds a control character"},
      {feed(R"(,"pubdate":"2026-01-31T12:00:00Z\u001b")"), "pubdate: holds a control character"},
      {feed(R"(,"notes":"a\u001b[31mb")"), "notes: holds a control character"},
      {"{\"version\":\"1.0\xff\"}", "not a JSON object"},
  };
  // The second argument false disallows loopback http. The reason written to why must contain the
  // expected fragment, which ties each refusal to its field.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Appcast::parse(c.document, false, &why)) << c.document;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // Loopback http only when allowed (local test feeds).
  EXPECT_TRUE(Appcast::parse(doc("1.0", "http://127.0.0.1:9/w.zip", sha, sig), true));
  EXPECT_FALSE(Appcast::parse(doc("1.0", "http://example.com/w.zip", sha, sig), true));
}

TEST(UpdateSignatureCheck, VerifiesOnlyTheSignedBytesByTheKey) {
  testing::KeyPair key, other;
  std::string message = "archive bytes";
  std::string signature = key.sign(message);
  EXPECT_TRUE(UpdateSignature::verify(message, signature, key.publicKey()));
  EXPECT_FALSE(UpdateSignature::verify(message + "!", signature, key.publicKey()));
  EXPECT_FALSE(UpdateSignature::verify(message, signature, other.publicKey()));
  // Dropping one byte of the signature breaks the length, so verification fails.
  EXPECT_FALSE(UpdateSignature::verify(message, signature.substr(1), key.publicKey()));
  // No release key is built into a test build, so nothing verifies until a key is added.
  if (UpdateSignature::trustedKeys().empty()) {
    EXPECT_FALSE(UpdateSignature::verifyWithTrustedKeys(message, signature));
  }
  // The key joins the trusted set process-wide. clearTestKeys must follow, or later
  // verifyWithTrustedKeys calls would accept this key.
  UpdateSignature::addTestKey(key.publicKey());
  EXPECT_TRUE(UpdateSignature::verifyWithTrustedKeys(message, signature));
  UpdateSignature::clearTestKeys();

  // Lengths 0 to 3 exercise every padding case. The last input adds NUL and high bytes, built with
  // an explicit length so the NUL is kept.
  for (std::string bytes :
       {std::string(""), std::string("a"), std::string("ab"), std::string("abc"), std::string("\x00\xff\x10", 3)})
    EXPECT_EQ(UpdateSignature::decodeBase64(UpdateSignature::encodeBase64(bytes)), bytes);
  // Refused: an incomplete quad, padding in mid-quad, excess padding, leading '=', a space, and
  // data after padding.
  for (const char* bad : {"a", "ab=c", "a===", "=abc", "ab c", "YQ==YQ=="})
    EXPECT_FALSE(UpdateSignature::decodeBase64(bad)) << bad;
  // The digest comes back as 64 lower-case hex characters.
  EXPECT_EQ(UpdateSignature::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace wendlow
