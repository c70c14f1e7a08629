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

/// Shows `content` over the app's main window once one is shown (on the next turn of the event loop when one is
/// already), in that window's appearance, as the active window on top of it. While it is up, that window becoming
/// active again (a launch or a link bringing it forward) raises the question and hands it the keyboard back.
/// Returns at once; `answer` is called once, later, as with `ask`.
void askOverMainWindow(const vuzavovid::VQDialogContent& content, Answer answer);

/// A notice with one "OK": `title` is the sentence to read, `message` an optional second paragraph.
vuzavovid::VQDialogHost* tell(QWidget* parent, const QString& title, const QString& message = {});

}  // namespace wendlow::KitQuestion
