#pragma once
// What a paired screen keeps while a photo reading is open: the proposal's id and, once fetched, the
// proposal itself. No equality: the proposal can be replaced while the session lasts.

#include <optional>
#include <string>

#include "WendlowKit/Model/Proposals.h"

namespace wendlow {

struct DuoPhotoSession {
  std::optional<std::string> proposalId;
  std::optional<Proposal> proposal;
};

}  // namespace wendlow
