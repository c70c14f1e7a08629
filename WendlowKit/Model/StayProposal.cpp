/*
 * Turns the server's lenient wire records into stay options and proposals.
 * WLStayProposal::fromWire moves the proposal's own fields in first, then builds each option with
 * a pointer to that proposal, so an option without a key gets one hashed from the proposal and
 * itself, and only then sorts the options by rank. Day labels come from a per-thread pair of ICU
 * formatters that read and write in GMT.
 */
#include "WendlowKit/Model/StayProposal.h"

#include <openssl/evp.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

namespace wendlow {
namespace {

struct DayFormats {
  std::unique_ptr<icu::SimpleDateFormat> parse;
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DayFormats makeDayFormats() {
  DayFormats f;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale posix("en_US_POSIX");
  auto parse = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"), posix, status);
  auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE, MMM d"), posix, status);
  // On any ICU failure both formatters stay null, and dayLabel then hands every text back
  // unchanged.
  if (U_FAILURE(status)) return f;
  // Strict parsing rejects a day such as 2024-02-30 instead of rolling it into March.
  parse->setLenient(false);
  // Reading and writing in one zone keeps the day from shifting when it is printed.
  parse->setTimeZone(*icu::TimeZone::getGMT());
  format->setTimeZone(*icu::TimeZone::getGMT());
  f.parse = std::move(parse);
  f.format = std::move(format);
  return f;
}

}  // namespace

namespace {

/// Feeds length-prefixed texts into one SHA-256 digest, so that no two field lists read alike.
class KeyDigest {
 public:
  // A context that cannot start SHA-256 is freed and left null, and every later update is then
  // skipped.
  KeyDigest() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  ~KeyDigest() { EVP_MD_CTX_free(ctx_); }
  KeyDigest(const KeyDigest&) = delete;
  KeyDigest& operator=(const KeyDigest&) = delete;

  void add(std::string_view text) {
    // The 8-byte length in front keeps ("ab", "c") and ("a", "bc") from feeding the same bytes.
    number(text.size());
    if (ctx_) EVP_DigestUpdate(ctx_, text.data(), text.size());
  }
  void number(std::uint64_t n) {
    std::array<unsigned char, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
    if (ctx_) EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
  }
  /// The first 16 bytes of the digest as a name-based UUID (version 8, RFC 9562 variant) in its
  /// 36-character upper-case form.
  std::string uuid() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_, digest.data(), &length) != 1 || length < 16) digest.fill(0);
    // The top nibble of byte 6 becomes the version 8 (0x5F turns into 0x8F), and byte 8 keeps its
    // low six bits under the variant bits 10 (0xFF turns into 0xBF).
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x80);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
      // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 36 characters.
      if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
      out += hex[digest[i] >> 4];
      out += hex[digest[i] & 0x0F];
    }
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

/// The key of an option the server sent without one: derived from the proposal it sits in, the
/// option's own fields and its place in the server's list, so that the same reply decodes to the
/// same keys every time (and two keyless options of one proposal still differ by their place).
std::string derivedKey(const WLStayProposal* proposal, const WLStayOption& option, std::size_t index) {
  KeyDigest d;
  d.add("wl.stay-option.v1");
  if (proposal) {
    d.number(proposal->nights.size());
    for (const std::string& night : proposal->nights) d.add(night);
    d.add(proposal->checkout);
    d.add(proposal->city);
    d.add(proposal->posture);
    d.add(proposal->postureWhy);
  } else {
    d.number(0);
  }
  d.add(option.kind);
  d.add(option.title);
  d.add(option.detail);
  d.add(option.why);
  d.add(option.url);
  d.number(static_cast<std::uint64_t>(option.rank));
  d.number(option.status ? 1 : 0);
  if (option.status) d.add(*option.status);
  d.number(index);
  return d.uuid();
}

}  // namespace

WLStayOption WLStayOption::fromWire(WLStayOptionWire&& w, const WLStayProposal* proposal) {
  WLStayOption option{
      {},     std::move(w.kind),  std::move(w.title), std::move(w.detail), std::move(w.why), std::move(w.url),
      w.rank, std::move(w.status)};
  // The key is derived from the option's fields, because w's texts were moved out above. Without a
  // proposal, the place is taken as 0.
  option.key = w.key ? std::move(*w.key) : derivedKey(proposal, option, proposal ? w.place : 0);
  return option;
}

WLStayProposal WLStayProposal::fromWire(WLStayProposalWire&& w) {
  WLStayProposal proposal{std::move(w.nights),  std::move(w.checkout),   std::move(w.city),
                          std::move(w.posture), std::move(w.postureWhy), {}};
  proposal.options.reserve(w.options.size());
  // Each option gets &proposal, whose fields are already filled, so a derived key sees the nights,
  // city and posture.
  for (WLStayOptionWire& option : w.options)
    proposal.options.push_back(WLStayOption::fromWire(std::move(option), &proposal));
  // Sorting comes after key derivation, so each key keeps the option's place in the server's list.
  // The sort is stable: ranks 2, 1, 2 put the rank-1 option first, then both rank-2 options in
  // server order.
  std::stable_sort(proposal.options.begin(), proposal.options.end(),
                   [](const WLStayOption& a, const WLStayOption& b) { return a.rank < b.rank; });
  return proposal;
}

std::string WLStayProposal::dayLabel(std::string_view day) {
  // Each thread builds its own formatters once, so no formatter object is used by two threads.
  thread_local DayFormats formats = makeDayFormats();
  if (!formats.parse || !text::isValidUtf8(day)) return std::string(day);
  icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(day.data(), static_cast<int32_t>(day.size())));
  icu::ParsePosition pos(0);
  UDate date = formats.parse->parse(input, pos);
  // The whole text must be consumed: 2024-06-03T10:00 stops at index 10 and comes back unchanged.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::string(day);
  icu::UnicodeString out;
  formats.format->format(date, out);
  std::string result;
  out.toUTF8String(result);
  return result;
}

std::string WLStayProposal::nightsLabel() const {
  if (nights.empty()) return {};
  if (nights.size() == 1) return "the night of " + dayLabel(nights.front());
  // Nights 2024-06-03 to 2024-06-05 give "3 nights, Mon, Jun 3 to Wed, Jun 5"; the middle nights
  // are not named.
  return std::to_string(nights.size()) + " nights, " + dayLabel(nights.front()) + " to " + dayLabel(nights.back());
}

WL_CODING_INSTANCE(WLStayOption);
WL_CODING_INSTANCE(WLStayProposal);

}  // namespace wendlow
