#pragma once
// The app's icon, drawn from the drawing built into the binary: the same in an installed app and in
// a run from the build tree.

#include <QIcon>

namespace wendlow {

/// The icon at the sizes a desktop asks for (16 to 256 pixels); never null.
QIcon appIcon();

}  // namespace wendlow
