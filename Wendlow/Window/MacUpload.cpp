/*
 * Builds the upload section's widgets and gives each dropped file its turn in the shared upload
 * lane. MacUploadTurn::take queues a callback in WLUploadLane. When the lane runs that callback,
 * begin marks the turn started and resumes any coroutine that awaited it. end, or the destructor,
 * hands the ticket back to the lane. MacUploadSection holds a divider followed by rows in the
 * order they were added, and sends each state change to the row with the matching id; that row
 * keeps its name label and rebuilds only its leading mark and note.
 */
#include "Wendlow/Window/MacUpload.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacTintedLabel.h"

namespace wendlow {

namespace {

using TextStyle = WLScaledFont::TextStyle;

/// A symbol drawn in one theme colour, re-drawn when the appearance changes.
class SymbolMark : public QLabel {
 public:
  SymbolMark(QString symbol, WLDynamicColor color, QWidget* parent)
      : QLabel(parent), symbol_(std::move(symbol)), color_(std::move(color)) {
    // The fixed size matches the 14-point pixmap that refresh draws, so the row's layout does not
    // shift when the symbol changes.
    setFixedSize(14, 14);
    refresh();
  }
  const QString& symbol() const { return symbol_; }

 protected:
  bool event(QEvent* event) override {
    // The colour is resolved against this widget, so a change of appearance or of parent can
    // change it; the pixmap is redrawn then rather than on every paint.
    if (event->type() == vuzavovid::vqEnvironmentChangeEvent() || event->type() == QEvent::ParentChange) refresh();
    return QLabel::event(event);
  }

 private:
  void refresh() { setPixmap(vuzavovid::vqSymbolPixmap(symbol_, 14, color_.resolve(this), devicePixelRatioF())); }
  QString symbol_;
  WLDynamicColor color_;
};

}  // namespace

std::shared_ptr<MacUploadTurn> MacUploadTurn::take() {
  // make_shared cannot reach the private constructor, so the turn is created with new.
  std::shared_ptr<MacUploadTurn> turn(new MacUploadTurn);
  // The lane holds the turn only as long as it waits: a turn that ends, or is dropped, leaves it.
  std::weak_ptr<MacUploadTurn> weak = turn;
  turn->ticket_ = WLUploadLane::shared().enqueue([weak] {
    if (auto t = weak.lock()) t->begin();
  });
  return turn;
}

// A turn dropped without being ended still returns its ticket to the lane; the ended_ guard in end
// keeps an earlier explicit end from reaching the lane twice.
MacUploadTurn::~MacUploadTurn() { end(); }

void MacUploadTurn::begin() {
  started_ = true;
  // The exchange clears waiter_ before resuming, so a stored handle is resumed at most once. When
  // no coroutine is waiting, started_ alone lets a later co_await pass straight through
  // await_ready.
  if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
}

void MacUploadTurn::end() {
  // The first call sets ended_; any later call, including the destructor's, returns here.
  if (std::exchange(ended_, true)) return;
  WLUploadLane::shared().end(ticket_);
}

MacUploadRow::MacUploadRow(const MacUpload& upload, QWidget* parent)
    : QWidget(parent), id_(upload.id), state_(upload.state) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The name goes in first so that rebuildMark can insert the mark at index 0 and the note at
  // index 1 ahead of it, with the stretch keeping everything to the left.
  name_ = new MacTintedLabel(upload.name, WLScaledFont{12, TextStyle::callout}, AppPalette::inkSecondary(), this);
  row->addWidget(name_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  rebuildMark();
}

QString MacUploadRow::markSymbol() const {
  // Only SymbolMark carries a symbol, so the busy bar used for running and checking gives an empty
  // string.
  if (auto* symbol = dynamic_cast<SymbolMark*>(mark_)) return symbol->symbol();
  return {};
}

void MacUploadRow::setState(const MacUpload::State& state) {
  // State equality compares both phase and failure text, so repeating the same failure sentence
  // does not rebuild the widgets.
  if (state == state_) return;
  state_ = state;
  rebuildMark();
}

void MacUploadRow::rebuildMark() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Deleting a widget removes it from its layout. Resetting both pointers leaves note_ null for
  // phases without a caption, which is what noteLabel and failureLabel report.
  delete mark_;
  mark_ = nullptr;
  delete note_;
  note_ = nullptr;
  switch (state_.phase) {
    case MacUpload::Phase::waiting:
      mark_ = new SymbolMark(QStringLiteral("clock"), AppPalette::inkSecondary(), this);
      note_ = new MacTintedLabel(QString::fromLatin1(kUploadWaitingText), WLScaledFont{10, TextStyle::caption},
                                 AppPalette::inkSecondary(), this);
      break;
    case MacUpload::Phase::running:
    case MacUpload::Phase::checking: {
      const bool checking = state_.phase == MacUpload::Phase::checking;
      auto* busy = new QProgressBar(this);
      // A 0..0 range turns the bar into an indeterminate busy indicator.
      busy->setRange(0, 0);
      busy->setTextVisible(false);
      busy->setFixedSize(16, 6);
      // The bar shows no text, so its accessible name is the only thing that tells running apart
      // from checking.
      busy->setAccessibleName(checking ? QStringLiteral("Checking") : QStringLiteral("Uploading"));
      mark_ = busy;
      if (checking) {
        note_ = new MacTintedLabel(QString::fromUtf8(kUploadCheckingText), WLScaledFont{10, TextStyle::caption},
                                   AppPalette::inkSecondary(), this);
        static_cast<QLabel*>(note_)->setWordWrap(true);
      }
      break;
    }
    case MacUpload::Phase::unknown:
      mark_ = new SymbolMark(QStringLiteral("exclamationmark.circle"), AppPalette::warning(), this);
      note_ = new MacTintedLabel(QString::fromUtf8(kUploadUnknownText), WLScaledFont{10, TextStyle::caption},
                                 AppPalette::warningInk(), this);
      static_cast<QLabel*>(note_)->setWordWrap(true);
      break;
    case MacUpload::Phase::done:
      mark_ = new SymbolMark(QStringLiteral("checkmark.circle.fill"), AppPalette::success(), this);
      break;
    case MacUpload::Phase::failed:
      mark_ = new SymbolMark(QStringLiteral("exclamationmark.triangle.fill"), AppPalette::warning(), this);
      note_ = new MacTintedLabel(state_.failure, WLScaledFont{10, TextStyle::caption}, AppPalette::warningInk(), this);
      static_cast<QLabel*>(note_)->setWordWrap(true);
      break;
  }
  // The mark goes at index 0, before the name. Widgets added to a parent that is already visible
  // stay hidden until they are shown.
  row->insertWidget(0, mark_, 0, Qt::AlignVCenter);
  mark_->show();
  if (note_) {
    row->insertWidget(1, note_, 0, Qt::AlignVCenter);
    note_->show();
  }
}

MacUploadSection::MacUploadSection(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(6);
  // The divider with 14 points above and below it; the section's spacing of 6 comes on top.
  auto* padded = new QWidget(this);
  auto* around = new QVBoxLayout(padded);
  around->setContentsMargins(0, 14, 0, 14);
  auto* divider = new QFrame(padded);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  around->addWidget(divider);
  layout_->addWidget(padded);
}

void MacUploadSection::add(const MacUpload& upload) {
  // Rows follow the divider, which is item 0 of the layout.
  auto* row = new MacUploadRow(upload, this);
  rows_.push_back(row);
  layout_->addWidget(row);
  row->show();
}

void MacUploadSection::setState(const QUuid& id, const MacUpload::State& state) {
  // This is a linear search that stops at the first matching id; a state for an unknown id is
  // ignored.
  for (MacUploadRow* row : rows_) {
    if (row->id() == id) {
      row->setState(state);
      return;
    }
  }
}

}  // namespace wendlow
