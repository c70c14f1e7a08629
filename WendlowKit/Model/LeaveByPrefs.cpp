/*
 * Instantiates the JSON coding of LeaveByPrefs once, matching the header's extern declaration.
 */
#include "WendlowKit/Model/LeaveByPrefs.h"

namespace wendlow {

WL_CODING_INSTANCE(LeaveByPrefs);

}  // namespace wendlow
