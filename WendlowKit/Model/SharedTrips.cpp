// The shared-trip records are generated from their field lists; compiling the header on its own
// keeps it self-contained.
#include "WendlowKit/Model/SharedTrips.h"
