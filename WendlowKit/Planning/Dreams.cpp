/*
 * Filters the reply's dreams to one board with `text::canonicalEqual`, keeping list order.
 */
#include "WendlowKit/Planning/Dreams.h"

namespace wendlow {

std::vector<Dream> DreamsResponse::dreamsOn(std::string_view boardID) const {
  std::vector<Dream> out;
  for (const Dream& d : dreams)
    if (text::canonicalEqual(d.boardID, boardID)) out.push_back(d);
  return out;
}

WL_CODING_INSTANCE(DreamsResponse);

}  // namespace wendlow
