/*
 * A visited place makes the dream lived whatever `matchable` says.
 */
#include "WendlowKit/Planning/LifeList.h"

namespace wendlow {

WantedDream::Standing WantedDream::standing() const {
  if (visited) return Standing::lived(*visited);
  return matchable ? Standing::notYet() : Standing::unchecked();
}

}  // namespace wendlow
