#pragma once
// Showing a dialog card in a borderless panel of its own, above a dimmed parent: modally (returning the result
// like QDialog::exec) or through a presenter that follows a flag.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "VUZavoVid/DialogCard.h"
#include "VUZavoVid/DialogContent.h"
#include "VUZavoVid/KitTheme.h"
#include "VUZavoVid/PopupPanel.h"

namespace vuzavovid {

/// The dimming layer over a parent window while its dialog is up. It swallows clicks and hands the keyboard
/// back to the dialog's panel.
class VQDimWindow : public QWidget {
  Q_OBJECT
 public:
  explicit VQDimWindow(QWidget* parent);
  QPointer<QWidget> keyTarget;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Where a dialog panel goes: centred on the parent (or the visible area) a little above the middle, kept
/// 20 pt inside the visible area at top and bottom and inside it at the sides. Its height is cut to the visible
/// height minus 40. Screen coordinates, y growing downward.
QRectF vqDialogPanelFrame(QSizeF fit, const std::optional<QRectF>& parentFrame, const QRectF& visible);

namespace dialog_windows {

struct Shown {
  VQPopupPanel* panel = nullptr;
  VQDimWindow* dim = nullptr;
};

/// The card hosted in a panel: padded by the card margin, 544 pt wide, with the style and scheme set; while
/// nothing composites the desktop, without the margin, 440 pt wide.
VQDialogCard* hostedCard(const VQDialogContent& content, const VQMenuStyle& style, VQColorScheme scheme,
                         VQDialogCard::ResultHandler onResult);

/// Creates, places and shows the panel and, with a parent, the dim layer over it.
Shown present(QWidget* root, QWidget* parent);
/// Takes the windows down; the parent becomes the active window again.
void close(const Shown& shown, QWidget* parent);

}  // namespace dialog_windows

namespace vq_dialog {

/// Shows the dialog modally and returns how it ended. Closing the parent ends it as canceled. Callable from any
/// thread: from another thread it waits while the GUI thread runs the dialog.
VQDialogResult runModal(const VQDialogContent& content, const VQMenuStyle& style, QWidget* parent = nullptr);

/// The colour scheme a dialog over `parent` takes: the parent's environment, else the desktop's.
VQColorScheme schemeFor(const QWidget* parent);

}  // namespace vq_dialog

/// Keeps the windows of one presented dialog.
class VQDialogHost : public QObject {
  Q_OBJECT
 public:
  using ResultHandler = std::function<void(const VQDialogResult&)>;
  ~VQDialogHost() override;

  void present(const VQDialogContent& content, const VQMenuStyle& style, VQColorScheme scheme, QWidget* parent,
               ResultHandler onResult);
  void dismiss();
  bool isShowing() const { return panel_ != nullptr; }
  VQPopupPanel* panel() const { return panel_; }
  VQDimWindow* dim() const { return dim_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<VQPopupPanel> panel_;
  QPointer<VQDimWindow> dim_;
  QPointer<QWidget> parent_;
  ResultHandler onResult_;
};

/// Shows a dialog over the window of `view` while `presented` is true, without a modal run.
class VQDialogPresenter : public QObject {
  Q_OBJECT
 public:
  VQDialogPresenter(QWidget* view, VQDialogContent content, VQDialogHost::ResultHandler onResult);

  bool isPresented() const { return presented_; }
  /// True shows the dialog (once the view is shown); false takes it down without a result.
  void setPresented(bool presented);
  void setContent(const VQDialogContent& content) { content_ = content; }
  VQDialogHost& host() { return host_; }

 Q_SIGNALS:
  void presentedChanged(bool presented);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show();

  QPointer<QWidget> view_;
  VQDialogContent content_;
  VQDialogHost::ResultHandler onResult_;
  bool presented_ = false;
  VQDialogHost host_;
};

}  // namespace vuzavovid
