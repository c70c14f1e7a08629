/*
 * Decides whether a sign-in belongs to the person this device remembers. It compares the person id
 * ("cid") read from the token's claims, then normalised email addresses, and it fetches the
 * account's verified addresses when neither can settle the question. combine merges a server
 * verdict with the local one, and decide goes to the network only when combine gives none. A
 * hold-off stores a time stamp per subject in a DefaultsStore, and isHeldOff stays true until
 * holdOff has passed. runSelfTests exercises these rules without the network and returns one
 * message per failed check.
 */
#include "WendlowKit/SignIn/HalvornPerson.h"

#include <algorithm>
#include <array>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow::HalvornPerson {

namespace json = boost::json;

namespace {

// Cap on the account reply body: 1 MiB.
constexpr std::size_t maxAccountReplyBytes = 1u << 20;

// Standard alphabet only: the URL-safe '-' and '_' give -1, so claims converts them before
// decoding.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with "=" padding to a multiple of four; none for anything else.
std::optional<std::string> decodeBase64(std::string_view text) {
  // claims pads before calling, so the length test here mostly catches a payload of 4n+1
  // characters, which receives three '='.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // '=' is allowed only in the last group and only at positions 2 and 3. A non-'=' after a
        // '=' is refused further down.
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four six-bit values make 24 bits, written high byte first. Example: values 19, 22, 4 and one
    // pad give n = 0x4D6100, so the bytes are 0x4D and 0x61.
    unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xff));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
  }
  return out;
}

// Produces unpadded URL-safe base64; only the self-tests here use it. Three bytes become four
// characters, and a trailing one or two bytes become two or three characters with no '='.
std::string base64Url(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (unsigned(static_cast<unsigned char>(bytes[i])) << 16) |
                 (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                 unsigned(static_cast<unsigned char>(bytes[i + 2]));
    for (int shift : {18, 12, 6, 0}) out.push_back(alphabet[(n >> shift) & 63]);
  }
  // Example: five bytes are one full group plus a rest of 2, so the output has 4 + 3 = 7
  // characters.
  std::size_t rest = bytes.size() - i;
  if (rest) {
    unsigned n = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(n >> 6) & 63]);
  }
  return out;
}

// Accepts 8 to 128 letters, digits, '_' or '-'. "x" and an empty id fail.
bool isPersonId(std::string_view s) {
  if (s.size() < 8 || s.size() > 128) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string holdOffKey(std::string_view subject) { return std::string(holdOffPrefix) + std::string(subject); }

}  // namespace

constexpr EnumTable<Verdict, 3> verdictNames{
    {{{Verdict::same, "same"}, {Verdict::different, "different"}, {Verdict::unknown, "unknown"}}}};

const char* name(Verdict verdict) {
  const std::string_view text = verdictNames.text(verdict);
  // The table's texts are string literals, so each ends in '\0'.
  return text.empty() ? "unknown" : text.data();
}

// An absent address becomes empty, and every caller here treats empty as no address remembered.
std::string normalisedAddress(const std::optional<std::string>& email) {
  if (!email) return {};
  return text::lower(text::trimWhitespaceAndNewlines(*email));
}

std::string personKey(const std::optional<std::string>& cid, const std::optional<std::string>& email) {
  // A non-empty cid takes precedence and gets the "cid:" prefix. Otherwise the key is the
  // normalised address, which may be empty.
  if (cid && !cid->empty()) return "cid:" + *cid;
  return normalisedAddress(email);
}

std::optional<json::object> claims(std::string_view token) {
  // An oversized token is refused before any splitting or decoding.
  if (token.size() > maxTokenBytes) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Two parts or three are accepted, and the payload is always the second-to-last part.
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  std::string payload(parts[parts.size() - 2]);
  // This turns base64url into standard base64 and pads it to a multiple of four. A 22-character
  // payload gets two '='.
  std::replace(payload.begin(), payload.end(), '-', '+');
  std::replace(payload.begin(), payload.end(), '_', '/');
  while (payload.size() % 4 != 0) payload.push_back('=');
  auto bytes = decodeBase64(payload);
  if (!bytes) return std::nullopt;
  return parseJsonObject(*bytes);
}

std::optional<std::string> personId(std::string_view token) {
  auto c = claims(token);
  if (!c) return std::nullopt;
  const json::value* cid = c->if_contains("cid");
  // A cid that is missing, not a string, or not shaped like a person id gives none. verdict turns
  // that into unknown when a cid is remembered.
  if (!cid || !cid->is_string()) return std::nullopt;
  std::string id(cid->as_string());
  if (!isPersonId(id)) return std::nullopt;
  return id;
}

Verdict verdict(const std::optional<std::string>& rememberedCid, const std::optional<std::string>& rememberedEmail,
                std::string_view token, const std::optional<std::string>& tokenEmail,
                const std::optional<std::vector<std::string>>& addresses) {
  // A remembered cid settles everything without addresses. A token with no readable cid is
  // unknown, even if its email matches.
  if (rememberedCid && !rememberedCid->empty()) {
    auto id = personId(token);
    if (!id) return Verdict::unknown;
    return *id == *rememberedCid ? Verdict::same : Verdict::different;
  }
  std::string remembered = normalisedAddress(rememberedEmail);
  if (!remembered.empty()) {
    // A match with the token's own email decides at once. Otherwise the verified list is needed,
    // and without it the answer is unknown.
    if (remembered == normalisedAddress(tokenEmail)) return Verdict::same;
    if (!addresses) return Verdict::unknown;
    // List entries are normalised the same way, so case and surrounding white space never decide
    // the match.
    bool onList = std::any_of(addresses->begin(), addresses->end(),
                              [&](const std::string& a) { return normalisedAddress(a) == remembered; });
    return onList ? Verdict::same : Verdict::different;
  }
  // When nothing is remembered, any sign-in is accepted as the same person.
  return Verdict::same;
}

// Only two server answers count: 200 with a JSON true under same_person, and 409 with reason
// "different_person". A false, the string "true", the number 1 or any other status gives none.
std::optional<Verdict> hubVerdict(long status, const json::object* body) {
  if (!body) return std::nullopt;
  if (status == 200) {
    const json::value* same = body->if_contains("same_person");
    if (same && same->is_bool() && same->get_bool()) return Verdict::same;
    return std::nullopt;
  }
  if (status == 409) {
    const json::value* reason = body->if_contains("reason");
    if (reason && reason->is_string() && reason->get_string() == "different_person") return Verdict::different;
  }
  return std::nullopt;
}

std::optional<Verdict> combine(std::optional<Verdict> hub, Verdict local, bool settled) {
  // Precedence: a server "different", then a decided local verdict, then unknown when a cid is
  // remembered, then a server "same". Example: with a server "same" and a local unknown, the
  // result is same, or unknown if settled.
  if (hub == Verdict::different) return Verdict::different;
  if (local != Verdict::unknown) return local;
  if (settled) return Verdict::unknown;
  if (hub == Verdict::same) return Verdict::same;
  return std::nullopt;
}

Verdict decide(const std::optional<std::string>& rememberedCid, const std::optional<std::string>& rememberedEmail,
               std::string_view token, const std::optional<std::string>& tokenEmail, std::string_view accountOrigin,
               std::optional<Verdict> hub, std::stop_token stop) {
  Verdict local = verdict(rememberedCid, rememberedEmail, token, tokenEmail, std::nullopt);
  // When settled is true, combine always returns a value, so a remembered cid never triggers the
  // address fetch.
  bool settled = rememberedCid && !rememberedCid->empty();
  if (auto decided = combine(hub, local, settled)) return *decided;
  // This is reached only with no remembered cid, a local unknown and no server verdict. A failed
  // fetch gives none, and the second verdict is unknown again.
  auto list = verifiedAddresses(accountOrigin, token, stop);
  return verdict(rememberedCid, rememberedEmail, token, tokenEmail, list);
}

// The cid is trimmed but keeps its case, while the address is normalised. Blank values are left
// out, so a device that remembers nobody sends an empty object.
json::object previousFields(const std::optional<std::string>& cid, const std::optional<std::string>& email) {
  json::object out;
  if (cid) {
    std::string trimmed(text::trimWhitespaceAndNewlines(*cid));
    if (!trimmed.empty()) out["previous_cid"] = trimmed;
  }
  std::string address = normalisedAddress(email);
  if (!address.empty()) out["previous_email"] = address;
  return out;
}

std::optional<std::vector<std::string>> verifiedAddresses(std::string_view accountOrigin, std::string_view token,
                                                          std::stop_token stop) {
  std::string origin(accountOrigin);
  // One trailing slash is dropped so the path joins with a single slash. An empty token, or an
  // origin that is not an http or https address with a host, gives none without any request.
  if (!origin.empty() && origin.back() == '/') origin.pop_back();
  if (token.empty()) return std::nullopt;
  auto url = Url::parse(origin + "/api/account?slices=emails");
  if (!url || (url->schemeLower() != "https" && url->schemeLower() != "http") || url->host.empty()) return std::nullopt;
  HttpRequest request;
  request.url = url->text();
  request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
  request.timeoutSeconds = 12;
  request.maxBodyBytes = maxAccountReplyBytes;
  // Every failure, thrown or non-200, becomes none, which decide's second verdict reads as
  // unknown.
  try {
    HttpResponse response = Transport::shared().perform(request, stop);
    if (response.status != 200) return std::nullopt;
    return verifiedAddresses(response.body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::string>> verifiedAddresses(std::string_view replyBytes) {
  auto reply = parseJsonObject(replyBytes);
  if (!reply) return std::nullopt;
  const json::value* emails = reply->if_contains("emails");
  if (!emails || !emails->is_array()) return std::nullopt;
  std::vector<std::string> out;
  // One bad row rejects the whole list instead of being skipped, so a garbled reply cannot look
  // like an account that lacks the remembered address.
  for (const json::value& row : emails->as_array()) {
    if (!row.is_object()) return std::nullopt;
    const json::object& o = row.as_object();
    const json::value* email = o.if_contains("email");
    if (!email || !email->is_string() || email->as_string().find('@') == json::string::npos) return std::nullopt;
    const json::value* at = o.if_contains("verified_at");
    bool taken = false;
    // A row counts as verified when verified_at is a non-empty string or a positive number. An
    // absent or null value leaves the row out.
    if (!at || at->is_null()) {
      taken = false;
    } else if (at->is_string()) {
      taken = !at->as_string().empty();
    } else if (at->is_int64()) {
      taken = at->as_int64() > 0;
    } else if (at->is_uint64()) {
      taken = at->as_uint64() > 0;
    } else if (at->is_double()) {
      taken = at->as_double() > 0;
    } else {
      return std::nullopt;  // a boolean, a list or an object says nothing about verification
    }
    if (taken) out.emplace_back(email->as_string());
  }
  return out;
}

void noteHoldOff(std::string_view subject, Instant now, DefaultsStore& defaults) {
  defaults.set(holdOffKey(subject), epochSecondsDouble(now));
}

bool isHeldOff(std::string_view subject, Instant now, const DefaultsStore& defaults) {
  double stamp = defaults.number(holdOffKey(subject)).value_or(0);
  // A missing stamp reads as 0. A non-positive or NaN stamp never holds, and neither does one
  // later than now.
  if (!(stamp > 0)) return false;
  double t = epochSecondsDouble(now);
  // The window is half-open: the subject is held at the stamp itself but no longer at stamp plus
  // holdOff.
  return t >= stamp && t - stamp < static_cast<double>(holdOff.count());
}

void clearHoldOff(std::string_view subject, DefaultsStore& defaults) { defaults.remove(holdOffKey(subject)); }

// ---------------------------------------------------------------------------------------------

namespace {

std::string testToken(const json::object& claimsObject) {
  // The token is unsigned and has two parts; ".TESTSIG" only fills the signature slot.
  return base64Url(json::serialize(claimsObject)) + ".TESTSIG";
}

const std::string mainAddress = "pat@example.com";
const std::string secondAddress = "pat.travels@example.com";
const std::string thirdAddress = "someone.else@example.com";
const std::string cidA = "cid_Aaaa1111";
const std::string cidB = "cid_Bbbb2222";

std::string verdictName(std::optional<Verdict> v) { return v ? name(*v) : "none"; }

}  // namespace

// Collects one message per failed check, so an empty result means every check passed. Checks
// marked CONTROL test the setup rather than the rules.
std::vector<std::string> runSelfTests() {
  std::vector<std::string> failures;
  auto check = [&](bool ok, const char* text) {
    if (!ok) failures.emplace_back(text);
  };
  auto checkVerdict = [&](std::optional<Verdict> got, std::optional<Verdict> want, const char* text) {
    if (got != want)
      failures.push_back(std::string(text) + " (got " + verdictName(got) + ", want " + verdictName(want) + ")");
  };
  const std::string tokenA = testToken({{"email", mainAddress}, {"cid", cidA}});
  const std::string tokenNobody = testToken({{"email", mainAddress}});

  // Reading tokens.
  check(personId(tokenA) == cidA, "person id not read from a token");
  check(!personId(testToken({{"cid", ""}})), "an empty person id was accepted");
  // This relies on a 9000-character claim making the token longer than maxTokenBytes.
  check(!personId(testToken({{"cid", cidA}, {"pad", std::string(9000, 'x')}})), "an oversized token was decoded");
  {
    auto c = claims(testToken({{"exp", 1900000000}}));
    const json::value* exp = c ? c->if_contains("exp") : nullptr;
    bool read = exp && exp->is_number() && exp->to_number<double>() == 1.9e9;
    check(read, "a token's expiry claim was not read");
  }
  check(!personId(testToken({{"cid", "x"}})), "a malformed person id was accepted");
  check(!personId("not-a-token"), "a non-token produced a person id");
  // In a three-part token the first part is ignored and the payload is the middle part.
  check(personId(base64Url(R"({"alg":"none"})") + "." + tokenA) == cidA, "person id not read from a three-part token");

  // Local verdicts.
  checkVerdict(verdict(cidA, secondAddress, tokenA, mainAddress, std::nullopt), Verdict::same,
               "two addresses of ONE person id were treated as two accounts");
  // The remembered cid differs from the token's, so the matching address does not help.
  checkVerdict(verdict(cidB, mainAddress, tokenA, mainAddress, std::nullopt), Verdict::different,
               "two person ids were treated as one account because the address matched");
  checkVerdict(verdict(cidB, mainAddress, tokenA, secondAddress, std::vector{mainAddress, secondAddress}),
               Verdict::different, "an address list overruled two different person ids");
  checkVerdict(verdict(std::nullopt, std::nullopt, tokenA, mainAddress, std::nullopt), Verdict::same,
               "nobody was signed in here, yet a sign-in was refused");
  // The remembered address differs from the token's only in case and surrounding white space.
  checkVerdict(verdict(std::nullopt, "  PAT@Example.COM \n", tokenNobody, mainAddress, std::nullopt), Verdict::same,
               "the same doorway was treated as a different account");
  checkVerdict(verdict(std::nullopt, secondAddress, tokenNobody, mainAddress, std::nullopt), Verdict::unknown,
               "a different address was decided without asking the hub");
  checkVerdict(verdict(std::nullopt, "Pat.Travels@EXAMPLE.com", tokenNobody, mainAddress,
                       std::vector{mainAddress, secondAddress}),
               Verdict::same, "a remembered address ON the person's account was treated as a different account");
  checkVerdict(verdict(std::nullopt, thirdAddress, tokenNobody, mainAddress, std::vector{mainAddress, secondAddress}),
               Verdict::different, "an address NOT on the person's account was accepted");
  // With a remembered cid and a token that has no cid, the verdict stays unknown even when
  // addresses match, as the next two checks also show.
  checkVerdict(verdict(cidA, std::nullopt, tokenNobody, mainAddress, std::nullopt), Verdict::unknown,
               "a remembered person was matched against a token that names nobody");
  checkVerdict(verdict(cidA, mainAddress, tokenNobody, mainAddress, std::nullopt), Verdict::unknown,
               "a remembered person was matched on the address because the token named nobody");
  checkVerdict(verdict(cidA, mainAddress, tokenNobody, secondAddress, std::vector{mainAddress, secondAddress}),
               Verdict::unknown, "a remembered person was matched on an address list because the token named nobody");

  // Reading the verified address list.
  {
    // Only rows with a non-null verified_at survive, and they keep their input order.
    auto list = verifiedAddresses(R"({"emails":[{"email":"pat@example.com","verified_at":"2025-01-02"},)"
                                  R"({"email":"pat.travels@example.com","verified_at":null},)"
                                  R"({"email":"pat.work@example.com","verified_at":"2025-03-04"}]})");
    check(list == std::vector<std::string>{mainAddress, "pat.work@example.com"},
          "the hub's address list was not read as verified rows only");
  }
  check(!verifiedAddresses(R"({"error":"unauthorized"})"), "an unreadable address list read as an empty account");
  check(!verifiedAddresses(R"({"emails":[{"email":"pat@example.com","verified_at":true}]})"),
        "a malformed verified_at was read as verified");
  check(!verifiedAddresses(R"({"emails":[{"verified_at":"2025-01-02"}]})"),
        "a row with no address was skipped instead of failing the read");
  {
    auto list = verifiedAddresses(R"({"emails":[]})");
    check(list && list->empty(), "CONTROL: an empty, well-formed list did not read as empty");
  }
  // A positive integer timestamp counts as verified.
  check(verifiedAddresses(R"({"emails":[{"email":"pat@example.com","verified_at":1760000000}]})") ==
            std::vector<std::string>{mainAddress},
        "a numeric verified_at was not read as verified");

  // Fields sent to the hub.
  check(previousFields(std::nullopt, "  ").empty(), "a device that remembers nobody sent something to the hub");
  check(previousFields(" " + cidA + " ", "  Pat@Example.COM ") ==
            json::object{{"previous_cid", cidA}, {"previous_email", mainAddress}},
        "the remembered person was not sent as previous_cid and previous_email");

  // The hub's verdicts.
  auto hub = [](long status, std::string_view body) {
    // A body that is not a JSON object passes null, and hubVerdict turns that into none.
    auto o = parseJsonObject(body);
    return hubVerdict(status, o ? &*o : nullptr);
  };
  checkVerdict(hub(409, R"({"reason":"different_person","same_person":false})"), Verdict::different,
               "the hub's 'different person' was not read");
  checkVerdict(hub(200, R"({"same_person":true,"account_token":"t"})"), Verdict::same,
               "the hub's 'same person' was not read");
  checkVerdict(hub(200, R"({"account_token":"t"})"), std::nullopt, "a hand-off with no verdict was read as one");
  checkVerdict(hub(409, R"({"reason":"something_else"})"), std::nullopt, "another 409 was read as a different person");
  checkVerdict(hub(200, R"({"same_person":"true"})"), std::nullopt,
               "a same_person that is not a real true was accepted");
  checkVerdict(hub(200, R"({"same_person":1})"), std::nullopt, "the number 1 was read as the hub saying 'same person'");
  checkVerdict(hub(200, R"({"same_person":false})"), std::nullopt,
               "a false same_person was read as a verdict on a 200");
  {
    auto control = parseJsonObject(R"({"same_person":true})");
    if (!control)
      failures.emplace_back("the JSON control could not be decoded");
    else
      checkVerdict(hubVerdict(200, &*control), Verdict::same,
                   "CONTROL: a real JSON true was not read as the same person");
  }

  // Hold-offs, in a throwaway store that lives in memory only.
  {
    DefaultsStore scratch(std::nullopt);
    // A fixed epoch second keeps these checks independent of the clock.
    const Instant now = instantFromEpochSeconds(1800000000);
    check(!isHeldOff("k", now, scratch), "CONTROL: held off before anything was noted");
    noteHoldOff("k", now, scratch);
    // Together with the next check, this pins holdOff above 3600 seconds and at most 21601.
    check(isHeldOff("k", now + std::chrono::seconds(3600), scratch), "not held off an hour after an undecided answer");
    check(!isHeldOff("k", now + std::chrono::seconds(21601), scratch), "still held off after six hours");
    // Stamps are kept per subject, so another subject is unaffected.
    check(!isHeldOff("other", now + std::chrono::seconds(60), scratch), "a hold-off for one person held another");
    clearHoldOff("k", scratch);
    check(!isHeldOff("k", now + std::chrono::seconds(60), scratch), "a cleared hold-off still held");
  }

  // Person keys.
  check(personKey(cidA, mainAddress) == "cid:" + cidA, "a mismatch is not remembered against the person id");
  check(personKey(std::nullopt, " Pat@Example.COM") == mainAddress,
        "a mismatch with no person id is not remembered against the address");
  return failures;
}

}  // namespace wendlow::HalvornPerson
