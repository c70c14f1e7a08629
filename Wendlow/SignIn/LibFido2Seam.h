#pragma once
// The security-key seam over the FIDO2 library: USB HID keys, listed and opened as the library finds them.

#include <memory>

#include "WendlowKit/SignIn/SecurityKey.h"

namespace wendlow {

std::shared_ptr<SecurityKeySeam> libFido2Seam();

}  // namespace wendlow
