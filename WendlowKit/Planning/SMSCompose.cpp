/*
 * Builds an "sms:" address from a recipient and a body. Each is percent-encoded against a byte
 * table of characters that stay as they are. The recipient table is the body table with "/"
 * cleared, and each table is built on first use and then reused. The joined text goes to
 * Url::parse, and a refusal comes back as an empty result.
 */
#include "WendlowKit/Planning/SMSCompose.h"

namespace wendlow {

const std::array<bool, 256>& SMSCompose::bodyAllowed() {
  // The lambda runs once, on the first call. It starts from all false, so every byte not set below
  // is encoded, including every byte of 128 or more.
  static const std::array<bool, 256> allowed = [] {
    std::array<bool, 256> set{};
    for (int c = 'a'; c <= 'z'; ++c) set[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) set[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) set[static_cast<std::size_t>(c)] = true;
    for (unsigned char c : std::string_view("-._~!$'()*,;:@/")) set[c] = true;
    return set;
  }();
  return allowed;
}

namespace {

std::string percentEncoded(std::string_view text, const std::array<bool, 256>& allowed) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The reserve is only a lower bound, since each byte gives either one or three characters.
  out.reserve(text.size());
  // Each byte is read as unsigned so that values 128 to 255 index the table and the hex digits
  // directly; a two-byte "é" (0xC3 0xA9) becomes "%C3%A9".
  for (unsigned char c : text) {
    if (allowed[c]) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

/// The body set less "/": a recipient that opened with "//" would otherwise read as an authority.
const std::array<bool, 256>& recipientAllowed() {
  static const std::array<bool, 256> allowed = [] {
    std::array<bool, 256> set = SMSCompose::bodyAllowed();
    set['/'] = false;
    return set;
  }();
  return allowed;
}

}  // namespace

std::string SMSCompose::encodedBody(std::string_view text) { return percentEncoded(text, bodyAllowed()); }

std::optional<Url> SMSCompose::url(std::string_view body, std::string_view to) {
  // With recipient "+1 555" and body "a&b", this gives "sms:%2B1%20555&body=a%26b", because "+",
  // blank and "&" are outside both tables.
  return Url::parse("sms:" + percentEncoded(to, recipientAllowed()) + "&body=" + encodedBody(body));
}

}  // namespace wendlow
