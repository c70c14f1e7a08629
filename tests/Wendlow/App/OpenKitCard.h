#pragma once

#include <QApplication>
#include <QWidget>

#include "VUZavoVid/DialogCard.h"

namespace wendlow::testing {

/// The kit dialog that is up and not yet answered, over any shown window; null when there is none.
inline vuzavovid::VQDialogCard* openKitCard() {
  vuzavovid::VQDialogCard* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible())
      for (vuzavovid::VQDialogCard* card : w->findChildren<vuzavovid::VQDialogCard*>())
        if (!card->fired()) found = card;
  return found;
}

}  // namespace wendlow::testing
