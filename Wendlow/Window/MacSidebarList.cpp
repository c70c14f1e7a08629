/*
 * Shows the sidebar model's rows in a single-selection list view and turns clicks, activations and
 * keyboard moves into lane switches, past toggles or a new chosen row. Any change of the listed
 * AppModel fields rebuilds the rows. The chosen id lives in `selection_`, and `syncView` applies
 * it to the view again after each rebuild, so the highlight follows the id rather than a row
 * number. `syncing_` is raised while code changes the rows or the selection, so the
 * `currentChanged` handler does not mistake those changes for the person's choice. Every choice
 * reaches the model through `setPoint`, a public function its owner may replace.
 */
#include "Wendlow/Window/MacSidebarList.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/AppStyle.h"

namespace wendlow {

namespace {

using Kind = SidebarRow::Kind;

// Draws a row: the title (a lane row's after its symbol, with its count at the trailing edge), with the dates or
// the place count of trip and board rows on a second line.
class SidebarDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Pixels between a lane's symbol and its title.
  static constexpr int symbolGap = 8;
  // A lane's symbol is as tall as a capital letter and a half of the row's font.
  static int symbolSize(const QFont& font) { return qRound(QFontMetricsF(font).capHeight() * 1.5) + 1; }

  // Each kind gets its own height, so the view must not assume uniform item sizes: headers are one
  // line plus 12, trips and boards two lines plus 10, hints their wrapped text plus 10, and the
  // rest one line plus 10.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto kind = static_cast<Kind>(index.data(MacSidebarModel::KindRole).toInt());
    QFontMetrics fm(option.font);
    int line = fm.height();
    switch (kind) {
      case Kind::header:
        return {option.rect.width(), line + 12};
      case Kind::trip:
      case Kind::board:
        return {option.rect.width(), 2 * line + 10};
      case Kind::hint: {
        // The text width is the row less the 12-pixel margins on each side that `paint` keeps,
        // never under 80. While the view reports no width yet, 220 is used: a 200-wide row
        // measures its hint at 176.
        int width = std::max(80, option.rect.width() > 0 ? option.rect.width() - 24 : 220);
        // The 1000-pixel box leaves the height open, so the bounding rectangle gives the wrapped
        // text's full height.
        QRect r = fm.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, index.data().toString());
        return {option.rect.width(), r.height() + 10};
      }
      default:
        return {option.rect.width(), line + 10};
    }
  }

  // Paints the selection wash and keyboard focus ring first, then the text in the layout that
  // matches the row's kind.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* view = option.widget;
    auto kind = static_cast<Kind>(index.data(MacSidebarModel::KindRole).toInt());
    bool current = index.data(MacSidebarModel::CurrentRole).toBool();
    p->save();
    if (option.state & QStyle::State_Selected) {
      p->setPen(Qt::NoPen);
      p->setBrush(AppPalette::accentWash().resolve(view));
      p->drawRoundedRect(option.rect.adjusted(4, 1, -4, -1), 6, 6);
    }
    // The list shows the keyboard focus on its current row.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
      AppStyle::drawFocusRing(*p, QRectF(option.rect.adjusted(2, 0, -2, 0)), view);
    QColor ink = AppPalette::ink().resolve(view);
    QColor tertiary = AppPalette::inkTertiary().resolve(view);
    QColor accent = AppPalette::accent().resolve(view);
    QColor color = ink;
    if (kind == Kind::header || kind == Kind::hint) color = tertiary;
    // Only the current lane is accented; other lanes keep the plain ink set above.
    if (kind == Kind::pastToggle || (kind == Kind::lane && current)) color = accent;
    // The model's font carries the weight and, for headers, a smaller size. A font whose point
    // size is not positive, such as one set in pixels, takes the view's size instead.
    QFont font = index.data(Qt::FontRole).value<QFont>();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : option.font.pointSizeF());
    p->setFont(font);
    p->setPen(color);
    // The same 12-pixel side inset that `sizeHint` subtracts for hints, plus 4 above and below.
    QRect r = option.rect.adjusted(12, 4, -12, -4);
    QString title = index.data().toString();
    if (kind == Kind::hint) {
      p->drawText(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, title);
    } else if (kind == Kind::trip || kind == Kind::board) {
      QFontMetrics fm(font);
      // The title takes the first line, elided to fit. The date range or place count goes
      // underneath at 85% size in tertiary ink.
      QRect top(r.left(), r.top(), r.width(), fm.height());
      p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(title, Qt::ElideRight, r.width()));
      QFont small = option.font;
      small.setPointSizeF(option.font.pointSizeF() * 0.85);
      p->setFont(small);
      p->setPen(tertiary);
      // The second line starts 2 pixels under the title line and takes the rest of the row.
      QRect bottom(r.left(), top.bottom() + 2, r.width(), r.bottom() - top.bottom() - 2);
      p->drawText(bottom, Qt::AlignLeft | Qt::AlignTop, index.data(MacSidebarModel::SubtitleRole).toString());
    } else {
      const QString symbol = index.data(MacSidebarModel::SymbolRole).toString();
      if (!symbol.isEmpty()) {
        const int size = symbolSize(option.font);
        // Centred vertically: in a 20-pixel rect a 12-pixel symbol starts 4 pixels down.
        const QRect box(r.left(), r.top() + (r.height() - size) / 2, size, size);
        p->drawPixmap(box.topLeft(),
                      vuzavovid::vqSymbolPixmap(symbol, size, color, view ? view->devicePixelRatioF() : 1.0));
        // The title then starts after the symbol and the gap, and any count is right-aligned in
        // the same narrowed rect.
        r.setLeft(box.right() + 1 + symbolGap);
      }
      p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, title);
      QVariant count = index.data(MacSidebarModel::CountRole);
      if (count.isValid()) {
        QFont digits = option.font;
        digits.setPointSizeF(option.font.pointSizeF() * 0.85);
        digits.setStyleHint(QFont::Monospace);
        p->setFont(digits);
        p->setPen(tertiary);
        p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::number(count.toLongLong()));
      }
    }
    p->restore();
  }
};

}  // namespace

MacSidebarList::MacSidebarList(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("sidebar");
  rows_ = new MacSidebarModel(this);
  view_ = new QListView(this);
  view_->setObjectName("sidebarList");
  view_->setAccessibleName(QStringLiteral("Sidebar"));
  view_->setProperty(AppStyle::ownFocusProperty, true);
  view_->setModel(rows_);
  // The delegate is owned by the view and goes with it.
  view_->setItemDelegate(new SidebarDelegate(view_));
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setUniformItemSizes(false);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  // A click on a trip row can also move the current index; `activateRow` compares ids, so the
  // second report does not call `setPoint` again.
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
  connect(view_, &QListView::activated, this, [this](const QModelIndex& index) { activateRow(index.row()); });
  // Only trip and board rows are selectable, so arrow keys passing over lane rows, the toggle,
  // headers or hints change nothing.
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
    // Keyboard moves over trip and board rows choose them, as clicks do.
    if (syncing_ || !index.isValid() || !(rows_->flags(index) & Qt::ItemIsSelectable)) return;
    activateRow(index.row());
  });

  // The default moves the model's lane first, then shows the chosen row in this list.
  setPoint = [this](const std::string& lane, const std::optional<std::string>& selection) {
    model_.setActiveTab(lane);
    setSelection(selection);
  };
  // Each listed field triggers a full rebuild of its own when it changes.
  for (auto field :
       {AppModel::Field::activeTab, AppModel::Field::loading, AppModel::Field::trips, AppModel::Field::pastTrips,
        AppModel::Field::others, AppModel::Field::dreams, AppModel::Field::hub})
    model_.onChange(field, this, [this] { rebuild(); });
  // Builds the first rows before any change is reported.
  rebuild();
}

void MacSidebarList::rebuild() {
  // Replacing the rows can move the current index. Without the flag, that move would count as a
  // keyboard choice and call `activateRow`.
  syncing_ = true;
  rows_->replaceRows(MacSidebarModel::rowsFor(MacSidebarModel::inputFrom(model_)));
  syncing_ = false;
  // The chosen id is applied again. If no selectable row has it now, the view shows no selection,
  // but `selection_` keeps the id for a later rebuild.
  syncView();
  // Another lane's list opens at its top, wherever the last one was scrolled to.
  if (model_.activeTab() != shownLane_) {
    shownLane_ = model_.activeTab();
    view_->scrollToTop();
  }
}

// Does not call `setPoint`, so nothing is reported back to the model.
void MacSidebarList::setSelection(const std::optional<std::string>& id) {
  selection_ = id;
  syncView();
}

void MacSidebarList::syncView() {
  syncing_ = true;
  // -1 covers both no chosen id and an id that no trip or board row has.
  int row = selection_ ? rows_->selectableRow(*selection_) : -1;
  auto* sel = view_->selectionModel();
  if (row < 0) {
    sel->clearSelection();
  } else {
    QModelIndex index = rows_->index(row);
    // The current index is set only when that row is not already selected, so an unchanged
    // selection causes no further signals.
    if (!sel->isSelected(index)) sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  syncing_ = false;
}

void MacSidebarList::activateRow(int row) {
  // `rowAt` returns null for a row out of range, such as -1 from an invalid index.
  const SidebarRow* r = rows_->rowAt(row);
  if (!r) return;
  switch (r->kind) {
    case Kind::lane:
      selectLane(r->id);
      break;
    case Kind::pastToggle:
      togglePast();
      break;
    case Kind::trip:
    case Kind::board:
      // The lane stays as it is; only the chosen row changes.
      if (selection_ != r->id) setPoint(model_.activeTab(), r->id);
      // Puts the highlight back on `selection_`, even when a replaced `setPoint` did not call
      // `setSelection`.
      syncView();
      break;
    default:
      syncView();  // headers and hints never become the selection
      break;
  }
}

// Switching lanes always clears the chosen row.
void MacSidebarList::selectLane(const std::string& lane) { setPoint(lane, std::nullopt); }

// From "past" this goes to "travel"; from any other lane it goes to "past". The chosen row is kept
// either way.
void MacSidebarList::togglePast() { setPoint(model_.activeTab() == "past" ? "travel" : "past", selection_); }

}  // namespace wendlow
