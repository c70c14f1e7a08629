#pragma once
// The app's questions and notices as kit dialogs in the appearance they are shown in: the dialog card over a
// window, drawn the way that window is drawn now (Daylight or Midnight), answered without an event loop of its
// own.

#include <functional>

#include "VUZavoVid/DialogContent.h"

class QWidget;

namespace vuzavovid {
class VQDialogHost;
}

namespace wendlow::KitQuestion {

using Answer = std::function<void(const vuzavovid::VQDialogResult&)>;

/// Shows `content` over `parent`'s window in that window's appearance; without a parent, over the app's active
/// main window, or alone in the app's theme setting. Returns at once; `answer` (when given) is called once, later,
/// with how the dialog ended (canceled when its window closes first). The returned host lives until then.
vuzavovid::VQDialogHost* ask(const vuzavovid::VQDialogContent& content, QWidget* parent, Answer answer = {});

/// A notice with one "OK": `title` is the sentence to read, `message` an optional second paragraph.
vuzavovid::VQDialogHost* tell(QWidget* parent, const QString& title, const QString& message = {});

}  // namespace wendlow::KitQuestion
