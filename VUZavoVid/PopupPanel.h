#pragma once
// Borderless popup windows under (or over) a control, one at a time, with a token per popup so that a late close
// from an older popup never closes a newer one.

#include <QByteArray>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

#include "VUZavoVid/CompositorWatch.h"
#include "VUZavoVid/KitTheme.h"

namespace vuzavovid {

/// A frameless, translucent tool window that takes the keyboard while its parent stays the main window.
/// Its content keeps clear room around its visible shape for a shadow only while the desktop composites; when a
/// compositor starts or stops, the panel grows or shrinks by that room on every side, so the shape stays where
/// it is, and while nothing composites the panel is cut to the shape's rounded corners. The room is marked as the
/// panel's own shadow's, so that a compositor casts none of its own there.
class VQPopupPanel : public QWidget {
  Q_OBJECT
 public:
  explicit VQPopupPanel(QWidget* parent = nullptr);
  /// Puts `content` in the panel, filling it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  /// The room and corners the content keeps around its shape (none by default).
  void setShape(const VQWindowShape& shape);
  const VQWindowShape& shape() const { return shape_; }
  /// The room kept right now: the shape's room while the desktop composites, else none.
  qreal clearRoom() const;
  /// What the panel is to the window manager (an _NET_WM_WINDOW_TYPE_… name; none: what the toolkit makes it).
  void setWindowType(const QByteArray& type) { windowType_ = type; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followCompositor(bool compositing);
  void markShadowRoom();
  void cutToShape();

  QWidget* content_ = nullptr;
  VQWindowShape shape_;
  QByteArray windowType_;
};

/// Why a popup closed.
enum class VQPopupClose { dismissed, outside, ownField, replaced, parentClosed };

namespace popup_close {
/// Only a close on request gives the keyboard back to the parent and the control.
inline bool restoresFocus(VQPopupClose reason) { return reason == VQPopupClose::dismissed; }
inline bool isCancel(VQPopupClose reason, bool picked) {
  switch (reason) {
    case VQPopupClose::outside:
    case VQPopupClose::ownField:
    case VQPopupClose::replaced:
      return true;
    case VQPopupClose::dismissed:
      return !picked;
    case VQPopupClose::parentClosed:
      break;
  }
  return false;
}
}  // namespace popup_close

/// The token counter of a presenter.
struct VQPopupLedger {
  int current = 0;
  int next() { return ++current; }
  /// A missing token always counts as current.
  bool isCurrent(std::optional<int> token) const { return !token || *token == current; }
};

/// Locates a control on screen.
class VQAnchor {
 public:
  QPointer<QWidget> view;
  /// Parts of the view that lie outside the control proper (room for a focus halo).
  QMarginsF margins;
  /// The view's rectangle in global (screen) coordinates; none without a view or when its window is not shown.
  std::optional<QRectF> screenRect() const;
};

/// Where a popup goes, from the anchor's rectangle, the visible screen area and the content's fitting size
/// (screen coordinates, y growing downward). The panel includes `room` of clear room around the surface (18 pt
/// while the desktop composites, none otherwise); the surface lies in the same place either way.
QRectF vqPopupFrame(const QRectF& anchor, const QRectF& visible, QSizeF fit, qreal minWidth, qreal room = 18);

class VQPopupPresenter : public QObject {
  Q_OBJECT
 public:
  using CloseHandler = std::function<void(VQPopupClose)>;
  using ContentBuilder = std::function<QWidget*()>;

  VQPopupPresenter() = default;
  ~VQPopupPresenter() override;

  /// The presenter every picker shares; lives for the process.
  static VQPopupPresenter& shared();

  /// Shows `content()` under the anchor's view; when the anchor has no shown view, shows nothing and reports
  /// `dismissed` at once. Returns the popup's token.
  int present(const VQAnchor& anchor, const VQMenuStyle& style, VQColorScheme scheme, qreal minWidth,
              CloseHandler onClose, const ContentBuilder& content);
  /// Shows `content()` as a child of `parent` next to `anchorRect` (global coordinates).
  int present(QWidget* parent, const QRectF& anchorRect, const VQMenuStyle& style, VQColorScheme scheme, qreal minWidth,
              CloseHandler onClose, const ContentBuilder& content);

  /// Closes the open popup unless `token` is stale; the popup's handler gets `reason`.
  void close(VQPopupClose reason, std::optional<int> token = std::nullopt);
  void close(int token) { close(VQPopupClose::dismissed, token); }

  /// Resizes the open panel to its content after the content changed; the top edge stays, it never narrows.
  void refit();

  VQPopupPanel* panel() const { return panel_; }
  const VQPopupLedger& ledger() const { return ledger_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void detachWatchers();

  QPointer<VQPopupPanel> panel_;
  QPointer<QWidget> parent_;
  std::optional<QRectF> anchorRect_;
  CloseHandler onClose_;
  int watchedToken_ = 0;
  bool watching_ = false;
  VQPopupLedger ledger_;
};

/// The visible area of the screen holding `window`, else of the primary screen, else empty.
QRectF vqVisibleFrame(const QWidget* window);

}  // namespace vuzavovid
