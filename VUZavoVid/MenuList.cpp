/*
 * Implements a pickable option list in three layers. VQMenuListModel holds the options, the
 * selection, the query, the highlight and the type-ahead state, and turns keys into an outcome:
 * handled, pick or cancel. VQMenuRowsView keeps its own copy of the filtered options. It
 * recomputes the headings-and-rows layout on each paint, hit test or size query, and it passes
 * mouse and key input to the model through its VQMenuList. VQMenuList builds the search field (or
 * a static label), the rows and the scroll area. It feeds navigation keys from the search field to
 * the model, reports picks and cancels through the handlers and then the signals, and scrolls the
 * highlighted row into view after every change.
 */
#include "VUZavoVid/MenuList.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "VUZavoVid/Glyphs.h"
#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Shadow.h"

namespace vuzavovid {

// ---- VQMenuListModel

VQMenuListModel::VQMenuListModel(std::vector<VQMenuItem> options, std::optional<QVariant> selection,
                                 int searchThreshold)
    : options_(std::move(options)), selection_(std::move(selection)), searchThreshold_(searchThreshold) {}

// A preview query and highlight let a static rendering show a chosen state without anyone typing.
void VQMenuListModel::setPreview(std::optional<QString> query, std::optional<QVariant> highlight) {
  previewQuery_ = std::move(query);
  previewHighlight_ = std::move(highlight);
}

QString VQMenuListModel::effectiveQuery() const {
  // A preview that is set, even to an empty string, replaces the typed query.
  return menu_rules::normalizeQuery(previewQuery_ ? *previewQuery_ : query_);
}

std::vector<VQMenuItem> VQMenuListModel::filtered() const { return VQMenuRules::filter(options_, effectiveQuery()); }

// Every call filters the options again; disabled options stay visible but are never navigable.
std::vector<VQMenuItem> VQMenuListModel::navigable() const {
  std::vector<VQMenuItem> out;
  for (auto& option : filtered()) {
    if (!option.disabled) out.push_back(std::move(option));
  }
  return out;
}

void VQMenuListModel::appear() { highlighted_ = VQMenuRules::initialHighlight(filtered(), selection_); }

// With no highlight, or with a highlight the current filter has removed, the start index lies just
// outside the list: Down then lands on the first option and Up on the last. The clamp stops at
// either end instead of wrapping, so with 5 options at index 3, Page Down (step 8) gives 11, which
// is clamped to 4.
void VQMenuListModel::move(int step) {
  const auto values = navigable();
  if (values.empty()) return;
  const int n = int(values.size());
  int index = step > 0 ? -1 : n;
  if (highlighted_) {
    for (int i = 0; i < n; ++i) {
      if (values[size_t(i)].value == *highlighted_) {
        index = i;
        break;
      }
    }
  }
  highlighted_ = values[size_t(std::clamp(index + step, 0, n - 1))].value;
}

void VQMenuListModel::home() {
  const auto values = navigable();
  if (!values.empty()) highlighted_ = values.front().value;
}

void VQMenuListModel::end() {
  const auto values = navigable();
  if (!values.empty()) highlighted_ = values.back().value;
}

// The highlight counts as a pick only while it is still navigable under the current query; a
// filtered-out or disabled value gives nothing.
std::optional<QVariant> VQMenuListModel::pickable() const {
  if (!highlighted_) return std::nullopt;
  for (const auto& option : navigable()) {
    if (option.value == *highlighted_) return option.value;
  }
  return std::nullopt;
}

// Each new query moves the highlight to the first navigable match, or clears it when nothing
// matches.
void VQMenuListModel::setQuery(const QString& query) {
  query_ = query;
  const auto values = navigable();
  highlighted_ = values.empty() ? std::nullopt : std::optional<QVariant>(values.front().value);
}

// The value is looked up among all options, not only filtered ones; a disabled or unknown value
// leaves the highlight unchanged.
void VQMenuListModel::hover(const QVariant& value) {
  for (const auto& option : options_) {
    if (option.value == value) {
      if (!option.disabled) highlighted_ = value;
      return;
    }
  }
}

// Type-ahead works only when there is no search field. Any modifier other than Shift or Keypad
// declines it, so shortcuts pass on. Only the first code point of the text counts, and it must be
// a letter or digit. An accepted key returns true even when nothing matches, so it is consumed.
bool VQMenuListModel::typeAhead(const QString& text, Qt::KeyboardModifiers modifiers, menu_rules::TimePoint now) {
  if (showsSearch()) return false;
  if (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
  const QList<uint> chars = text.toUcs4();
  if (chars.isEmpty() || !QChar::isLetterOrNumber(chars.front())) return false;
  // The UCS-4 units are read as char32_t, and only the first code point is kept, so a
  // multi-character text adds one character to the buffer.
  const QString first = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 1);
  // The previous time goes in together with now, so the buffer can be continued or started afresh
  // depending on the gap between keys.
  typeAhead_ = menu_rules::typeAheadBuffer(typeAhead_, first, typeAheadAt_, now);
  typeAheadAt_ = now;
  if (auto match = VQMenuRules::typeAheadMatch(navigable(), typeAhead_, highlighted_)) highlighted_ = match;
  return true;
}

VQMenuListModel::KeyOutcome VQMenuListModel::key(int key, const QString& text, Qt::KeyboardModifiers modifiers,
                                                 menu_rules::TimePoint now) {
  KeyOutcome outcome;
  // Every listed key counts as handled; other keys leave the decision to typeAhead.
  outcome.handled = true;
  switch (key) {
    case Qt::Key_Down:
      move(1);
      break;
    case Qt::Key_Up:
      move(-1);
      break;
    case Qt::Key_PageDown:
      // Page keys move 8 navigable options at a time and stop at the ends like the arrows.
      move(8);
      break;
    case Qt::Key_PageUp:
      move(-8);
      break;
    case Qt::Key_Home:
      home();
      break;
    case Qt::Key_End:
      end();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter with nothing pickable yields an outcome with neither a pick nor a cancel, which the
      // caller treats as a plain highlight update.
      outcome.pick = pickable();
      break;
    case Qt::Key_Escape:
      outcome.cancel = true;
      break;
    default:
      outcome.handled = typeAhead(text, modifiers, now);
  }
  return outcome;
}

// ---- rows

namespace {

// One layout pass: items in top-to-bottom order, each spanning the full given width, in the rows
// view's coordinates.
struct RowsLayout {
  struct Item {
    enum class Kind { noMatches, heading, row } kind;
    QRectF rect;
    QString text;
    int option = -1;  // index into the filtered options
  };
  std::vector<Item> items;
  qreal height = 0;
  qreal naturalWidth = 0;
};

}  // namespace

class VQMenuRowsView : public QWidget {
 public:
  // Created without a parent; it gets one when it is put into the scroll area or the list's
  // layout.
  explicit VQMenuRowsView(VQMenuList* list) : QWidget(), list_(list) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // A copy of the model's filtered options; row items index into it, so VQMenuList must refresh it
  // whenever the query changes.
  std::vector<VQMenuItem> filtered;

  // Row height is max(minimum, text block + 2 × vertical padding): a 19-pixel label alone gives 19
  // + 16 = 35, which is raised to 40. A detail line of 16 gives 19 + 1 + 16 + 16 = 52. Sheets use
  // more padding and a taller minimum.
  RowsLayout computeLayout(qreal width) const {
    RowsLayout out;
    const qreal rowFont = vqScaled(15, this);
    const qreal groupFont = vqScaled(12, this);
    const bool sheet = list_->sheet();
    const qreal padV = sheet ? 11 : 8;
    const qreal minH = sheet ? 50 : 40;
    qreal y = 0;
    // An empty filter gives a single "No matches" item and no rows.
    if (filtered.empty()) {
      const QFontMetricsF fm(vqFont(14));
      const qreal h = std::ceil(fm.height()) + 20;
      out.items.push_back({RowsLayout::Item::Kind::noMatches, QRectF(0, y, width, h), QObject::tr("No matches")});
      y += h;
      out.naturalWidth = fm.horizontalAdvance(QObject::tr("No matches")) + 24;
    }
    const QFontMetricsF label(vqFont(rowFont, QFont::DemiBold));
    const QFontMetricsF detail(vqFont(rowFont - 2));
    QFont headingFont = vqFont(groupFont, QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFontMetricsF heading(headingFont);
    for (size_t i = 0; i < filtered.size(); ++i) {
      const auto& option = filtered[i];
      // A heading is inserted only when the group differs from the previous option's group, so
      // options of one group share a heading only when they are adjacent, and an ungrouped option
      // never gets one.
      if (option.group && (i == 0 || filtered[i - 1].group != option.group)) {
        const qreal h = std::ceil(heading.height()) + 14;
        out.items.push_back({RowsLayout::Item::Kind::heading, QRectF(0, y, width, h), option.group->toUpper()});
        y += h;
      }
      qreal content = std::ceil(label.height());
      qreal w = label.horizontalAdvance(option.label);
      if (option.detail) {
        content += 1 + std::ceil(detail.height());
        w = std::max(w, detail.horizontalAdvance(*option.detail));
      }
      const qreal h = std::max(minH, content + 2 * padV);
      out.items.push_back({RowsLayout::Item::Kind::row, QRectF(0, y, width, h), option.label, int(i)});
      y += h;
      // Natural width adds 24 for the 12-pixel side insets, 12 for the gap and 16 for the check
      // mark, the same amounts paintEvent uses.
      out.naturalWidth = std::max(out.naturalWidth, std::ceil(w) + 24 + 12 + 16);
    }
    out.height = y;
    return out;
  }

  QSize sizeHint() const override {
    // Item heights do not depend on the width, so measuring at 200 gives the true height; the
    // width is never less than 160.
    const RowsLayout l = computeLayout(200);
    return QSize(int(std::ceil(std::max<qreal>(l.naturalWidth, 160))), int(std::ceil(l.height)));
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return int(std::ceil(computeLayout(w).height)); }

  // Both lookups rebuild the layout at the current width and scan it; only rows match, never
  // headings or the "No matches" line.
  std::optional<QRect> rectOf(const QVariant& value) const {
    for (const auto& item : computeLayout(width()).items) {
      if (item.kind == RowsLayout::Item::Kind::row && filtered[size_t(item.option)].value == value) {
        return item.rect.toAlignedRect();
      }
    }
    return std::nullopt;
  }

  const VQMenuItem* optionAt(QPointF pos) const {
    for (const auto& item : computeLayout(width()).items) {
      if (item.kind == RowsLayout::Item::Kind::row && item.rect.contains(pos)) return &filtered[size_t(item.option)];
    }
    return nullptr;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The environment is read at each paint, so a change shows at the next repaint.
    const VQResolved r = VQEnvironment::of(this).resolved();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& model = list_->model();
    const auto highlight = model.drawnHighlight();
    const qreal rowFont = vqScaled(15, this);
    for (const auto& item : computeLayout(width()).items) {
      switch (item.kind) {
        case RowsLayout::Item::Kind::noMatches:
          p.setFont(vqFont(14));
          p.setPen(r.t.muted);
          p.drawText(item.rect.adjusted(12, 10, -12, -10), Qt::AlignLeft | Qt::AlignVCenter, item.text);
          break;
        case RowsLayout::Item::Kind::heading: {
          QFont f = vqFont(vqScaled(12, this), QFont::DemiBold);
          f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
          p.setFont(f);
          p.setPen(r.t.muted);
          p.drawText(item.rect.adjusted(12, 10, -12, -4), Qt::AlignLeft | Qt::AlignVCenter, item.text);
          break;
        }
        case RowsLayout::Item::Kind::row: {
          const auto& option = filtered[size_t(item.option)];
          const bool selected = model.selection() && *model.selection() == option.value;
          const bool highlighted = highlight && *highlight == option.value;
          p.save();
          // Disabled rows are drawn at 45% opacity; save and restore keep that from spreading to
          // the next item.
          if (option.disabled) p.setOpacity(0.45);
          // The selection's fill takes precedence over the highlight's, so a row that is both
          // selected and highlighted shows only the accent fill.
          if (selected) {
            p.fillPath(vqRoundedPath(item.rect, 9), r.t.accentSoft);
          } else if (highlighted) {
            p.fillPath(vqRoundedPath(item.rect, 9), r.t.hover);
          }
          QRectF text = item.rect.adjusted(12, 0, -12, 0);
          if (selected) {
            // The check sits in a 16 × 16 square at the right edge of the text area, and the label
            // loses that width plus a 12-pixel gap.
            const QRectF check(text.right() - 16, item.rect.center().y() - 8, 16, 16);
            vqStrokeGlyph(p, VQGlyph::check, check, 2.4, r.t.accentInk);
            text.setRight(check.left() - 12);
          }
          const QFont labelFont = vqFont(rowFont, selected ? QFont::DemiBold : QFont::Normal);
          const QFontMetricsF lm(labelFont);
          const QFont detailFont = vqFont(rowFont - 2);
          const QFontMetricsF dm(detailFont);
          qreal blockH = std::ceil(lm.height());
          if (option.detail) blockH += 1 + std::ceil(dm.height());
          // The label and the optional detail are centred together as one block on the row's
          // centre line.
          qreal y = item.rect.center().y() - blockH / 2;
          p.setFont(labelFont);
          p.setPen(selected ? r.t.accentInk : r.t.ink);
          p.drawText(QRectF(text.left(), y, text.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     lm.elidedText(option.label, Qt::ElideRight, text.width()));
          if (option.detail) {
            y += std::ceil(lm.height()) + 1;
            p.setFont(detailFont);
            p.setPen(selected ? r.t.accentInk : r.t.muted);
            p.drawText(QRectF(text.left(), y, text.width(), dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       dm.elidedText(*option.detail, Qt::ElideRight, text.width()));
          }
          p.restore();
          break;
        }
      }
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (const VQMenuItem* option = optionAt(event->position())) {
      // The model is updated only when the pointer reaches a different row, so moving within a row
      // does not repaint or scroll again.
      if (!list_->model().highlighted() || *list_->model().highlighted() != option->value) {
        list_->model_.hover(option->value);
        list_->highlightChanged();
      }
    }
    QWidget::mouseMoveEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      // A pick happens on release, not press, and only over an enabled row; it is reported through
      // handleOutcome as a pick of that value.
      if (const VQMenuItem* option = optionAt(event->position()); option && !option->disabled) {
        const QVariant value = option->value;
        list_->handleOutcome({true, value, false});
        return;
      }
    }
    QWidget::mouseReleaseEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const auto outcome = list_->model_.key(event->key(), event->text(), event->modifiers(), list_->clock_());
    if (!outcome.handled) {
      // Unhandled keys are ignored so they go on to the parent widgets.
      event->ignore();
      return;
    }
    event->accept();
    list_->handleOutcome(outcome);
  }

 private:
  // Not owned; the rows view lives inside this list.
  VQMenuList* list_;
};

namespace {

// The search field's frame: fill, border and focus ring.
class SearchFrame : public QWidget {
 public:
  explicit SearchFrame(QWidget* parent) : QWidget(parent) {}
  bool active = false;
  // The field leaves 2 pixels at the top and sides and 6 at the bottom; the frame's layout margins
  // in VQMenuList repeat these amounts plus the inner padding.
  QRectF fieldRect() const { return QRectF(rect()).adjusted(2, 2, -2, -6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const VQEnvironment env = VQEnvironment::of(this);
    const VQResolved r = env.resolved();
    // A static rendering always draws the focused look.
    const bool on = active || env.staticRender;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = fieldRect();
    if (on) {
      // The 6-pixel ring is stroked first, and the field is then filled over its inner half, so
      // only 3 pixels of ring show outside the field.
      p.setPen(QPen(r.t.accentSoft, 6));
      p.drawPath(vqRoundedPath(f, 8));
    }
    p.fillPath(vqRoundedPath(f, 8), r.t.bg);
    const qreal w = r.lineWidth();
    p.setPen(QPen(on ? r.t.accent : r.lineColor(), w));
    p.setBrush(Qt::NoBrush);
    // The border is inset by half its width so it stays inside the field, and the radius is
    // reduced by the same amount to keep the corners concentric.
    p.drawPath(vqRoundedPath(f.adjusted(w / 2, w / 2, -w / 2, -w / 2), 8 - w / 2));
  }
};

}  // namespace

// ---- VQMenuList

VQMenuList::VQMenuList(std::vector<VQMenuItem> options, std::optional<QVariant> selection, QString label, bool sheet,
                       int searchThreshold, PickHandler onPick, CancelHandler onCancel,
                       std::optional<QString> previewQuery, std::optional<QVariant> previewHighlight, QWidget* parent)
    : QWidget(parent),
      model_(std::move(options), std::move(selection), searchThreshold),
      label_(std::move(label)),
      sheet_(sheet),
      onPick_(std::move(onPick)),
      onCancel_(std::move(onCancel)),
      clock_([] { return menu_rules::Clock::now(); }) {
  // The preview must be set before the first filtered() call below, so the rows are built from the
  // preview query.
  model_.setPreview(std::move(previewQuery), std::move(previewHighlight));
  setAccessibleName(label_);
  setAttribute(Qt::WA_TranslucentBackground);
  // Read once from the parent: the choice between a live line edit and a plain label is never
  // revisited.
  const bool staticRender = VQEnvironment::of(parent).staticRender;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // When the model shows a search field, a static rendering gets a label showing the preview text
  // in place of an editable field.
  if (model_.showsSearch()) {
    auto* frame = new SearchFrame(this);
    searchFrame_ = frame;
    auto* fl = new QHBoxLayout(frame);
    fl->setContentsMargins(2 + 10, 2 + 8, 2 + 10, 6 + 8);
    if (staticRender) {
      auto* text = new QLabel(frame);
      text->setTextFormat(Qt::PlainText);
      fl->addWidget(text);
    } else {
      search_ = new QLineEdit(frame);
      search_->setFrame(false);
      search_->setPlaceholderText(tr("Search"));
      search_->setAccessibleName(tr("Search %1").arg(label_));
      search_->setAttribute(Qt::WA_TranslucentBackground);
      search_->installEventFilter(this);
      // After each edit the rows' copy is refreshed and re-measured so the scroll range follows
      // it, and then the new first match is scrolled into view.
      connect(search_, &QLineEdit::textChanged, this, [this](const QString& q) {
        model_.setQuery(q);
        rows_->filtered = model_.filtered();
        rows_->updateGeometry();
        rows_->adjustSize();
        highlightChanged();
      });
      fl->addWidget(search_);
    }
    layout->addWidget(frame);
  }

  rows_ = new VQMenuRowsView(this);
  rows_->filtered = model_.filtered();
  if (staticRender) {
    layout->addWidget(rows_);
  } else {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the rows follow the viewport's width; the horizontal bar stays off
    // because rows elide their text instead.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(rows_);
    rows_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // With a search field, the keys go to the field and reach the model through eventFilter, so
    // the rows take no focus; without one, the rows take the focus themselves.
    rows_->setFocusPolicy(model_.showsSearch() ? Qt::NoFocus : Qt::StrongFocus);
    layout->addWidget(scroll_, 1);
  }
  applyEnvironment();
}

QWidget* VQMenuList::rowsView() const { return rows_; }

std::optional<QRect> VQMenuList::rowRect(const QVariant& value) const { return rows_->rectOf(value); }

// The height is the rows' plus the search frame's; the width is at least 200.
QSize VQMenuList::sizeHint() const {
  QSize rows = rows_->sizeHint();
  int h = rows.height();
  if (searchFrame_) h += searchFrame_->sizeHint().height();
  return QSize(std::max(rows.width(), 200), h);
}

void VQMenuList::applyEnvironment() {
  const VQEnvironment env = VQEnvironment::of(this);
  const VQResolved r = env.resolved();
  const QFont searchFont = vqFont(vqScaled(14, this));
  if (search_) {
    search_->setFont(searchFont);
    QPalette pal = search_->palette();
    pal.setColor(QPalette::Text, r.t.ink);
    pal.setColor(QPalette::PlaceholderText, r.t.muted);
    pal.setColor(QPalette::Base, Qt::transparent);
    search_->setPalette(pal);
  } else if (searchFrame_) {
    if (auto* text = searchFrame_->findChild<QLabel*>()) {
      text->setFont(searchFont);
      // The static label shows the preview query in ink, or the "Search" placeholder in the muted
      // colour when there is no query.
      const QString preview = model_.previewQuery().value_or(QString());
      const bool hasQuery = !preview.isEmpty();
      text->setText(hasQuery ? preview : tr("Search"));
      QPalette pal = text->palette();
      pal.setColor(QPalette::WindowText, hasQuery ? r.t.ink : r.t.muted);
      text->setPalette(pal);
    }
  }
  update();
}

void VQMenuList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyEnvironment();
  // The environment is applied on every show, but the initial highlight, the focus and the first
  // scroll happen on the first show only.
  if (!appeared_) {
    appeared_ = true;
    model_.appear();
    if (search_) {
      search_->setFocus(Qt::OtherFocusReason);
    } else if (scroll_) {
      rows_->setFocus(Qt::OtherFocusReason);
    }
    highlightChanged();
  }
}

bool VQMenuList::event(QEvent* event) {
  if (event->type() == vqEnvironmentChangeEvent()) {
    applyEnvironment();
    // The environment event is consumed here after the colours and fonts are re-applied.
    return true;
  }
  return QWidget::event(event);
}

bool VQMenuList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Only navigation, Enter and Escape are taken from the search field; Home, End and text keys
      // stay with the line edit for editing.
      switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
          handleOutcome(model_.key(key->key(), key->text(), key->modifiers(), clock_()));
          return true;
        default:
          break;
      }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      // search_ exists only alongside searchFrame_, which is only ever assigned a SearchFrame, and
      // focus in or out of the field switches its focus ring.
      static_cast<SearchFrame*>(searchFrame_)->active = event->type() == QEvent::FocusIn;
      searchFrame_->update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void VQMenuList::handleOutcome(const VQMenuListModel::KeyOutcome& outcome) {
  // Cancel is checked before pick; in each case the handler runs first and then the signal.
  if (outcome.cancel) {
    if (onCancel_) onCancel_();
    Q_EMIT canceled();
    return;
  }
  if (outcome.pick) {
    const QVariant value = *outcome.pick;
    if (onPick_) onPick_(value);
    Q_EMIT picked(value);
    return;
  }
  highlightChanged();
}

void VQMenuList::highlightChanged() {
  rows_->update();
  if (!scroll_ || !model_.highlighted()) return;
  if (auto rect = rows_->rectOf(*model_.highlighted())) {
    // The least movement that shows the whole row.
    QScrollBar* bar = scroll_->verticalScrollBar();
    // QRect::bottom() is inclusive, hence + 1. A row from 120 to 160 with the bar at 0 and a
    // 100-pixel viewport needs 160 > 100, so the bar moves to 60, just far enough to show the
    // whole row.
    const int top = rect->top(), bottom = rect->bottom() + 1;
    const int viewH = scroll_->viewport()->height();
    if (top < bar->value()) {
      bar->setValue(top);
    } else if (bottom > bar->value() + viewH) {
      bar->setValue(bottom - viewH);
    }
  }
}

}  // namespace vuzavovid
