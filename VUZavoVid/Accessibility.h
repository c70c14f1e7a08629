#pragma once
// How the kit's windows and marks present themselves to assistive tools (a screen reader over AT-SPI): a dialog
// panel as a dialog (an alert when it asks a question), named by its title and modal while it blocks its window;
// a window of the app as a window named by its title; a mark drawn for the eye alone not at all; a scroll view as
// Qt presents one, with no child past the ones it has at the moment it is asked (its scroll bars come and go).

class QWidget;

namespace vuzavovid {

struct VQDialogContent;

/// Assistive tools present `window` (a top-level widget) as a window, named by its title.
void vqPresentAsWindow(QWidget* window);

/// Assistive tools present `widget` (a part of a window that gathers related content, a card) as a group, named
/// by its accessible name.
void vqPresentAsGroup(QWidget* widget);

/// Assistive tools read neither `widget` nor anything in it: a mark drawn for the eye alone.
void vqHideFromAccessibility(QWidget* widget);

/// A dialog that asks (it offers a way out besides its confirming button) is an alert; a notice is a dialog.
bool vqDialogIsQuestion(const VQDialogContent& content);

/// Installs the kit's accessibility once, after the QApplication exists (Qt asks the factory installed last
/// first); the calls above do it themselves. The dialog panels read as dialogs once it is installed.
void vqInstallAccessibility();

}  // namespace vuzavovid
