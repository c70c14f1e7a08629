#pragma once
// The short {"ok": …} replies of many endpoints.

#include <optional>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// {"ok": Boolean}, required.
struct OkReply {
  bool ok{};
  static constexpr auto wire = fields(req(&OkReply::ok, "ok"));
};

/// {"ok": Boolean}, optional: any JSON object decodes.
struct LenientOkReply {
  std::optional<bool> ok;
  static constexpr auto wire = fields(opt(&LenientOkReply::ok, "ok"));
};

}  // namespace wendlow
