#pragma once
// The "sms:" address that opens the desktop's message composer with a prepared body.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Url.h"

namespace wendlow {

struct SMSCompose {
  SMSCompose() = delete;

  /// The characters left as they are: the URL query set less "&+=?#", that is ASCII letters and
  /// digits and - . _ ~ ! $ ' ( ) * , ; : @ /. Indexed by byte value.
  static const std::array<bool, 256>& bodyAllowed();
  /// Every byte outside `bodyAllowed` written as "%" and two upper-case hexadecimal digits.
  static std::string encodedBody(std::string_view text);
  /// "sms:" + the recipient text + "&body=" + the body, both percent-encoded (the recipient's "/"
  /// as well), so that neither can add or replace an item of the address or give it an authority.
  /// None when the text is not a URL.
  static std::optional<Url> url(std::string_view body, std::string_view to);
};

}  // namespace wendlow
