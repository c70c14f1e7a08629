// The snapshot's decoder and encoder, on their own: they hold every record of the launch, and the
// snapshot's other steps (the partial decodes, loading and saving) compile beside them in
// LaunchSnapshot.cpp without carrying them.

#include "WendlowKit/AppSupport/LaunchSnapshot.h"

namespace wendlow {

WL_CODING_INSTANCE(LaunchSnapshot);

}  // namespace wendlow
