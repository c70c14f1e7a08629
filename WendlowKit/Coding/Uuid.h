#pragma once

#include <string>

namespace wendlow {

/// A random (version 4) UUID in its 36-character upper-case form.
std::string randomUuid();

}  // namespace wendlow
