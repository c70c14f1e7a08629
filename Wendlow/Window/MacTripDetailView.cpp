#include "Wendlow/Window/MacTripDetailView.h"

#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>

#include "VUZavoVid/FocusInView.h"
#include "VUZavoVid/KitMetrics.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/ErrorText.h"
#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Window/MacDaySection.h"
#include "Wendlow/Window/MacDocumentDrop.h"
#include "Wendlow/Window/MacTripBody.h"
#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Clock/Locale.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Documents/WLTripDocument.h"
#include "WendlowKit/Feedback/UsageCounters.h"

namespace wendlow {

namespace {

using TextStyle = WLScaledFont::TextStyle;
using Design = WLScaledFont::Design;

constexpr int columnMaxWidth = 780;
constexpr int columnPadding = 28;

QString tripTitle(const TripSummary& summary) {
  return shownLine(summary.name.empty() ? summary.location : summary.name);
}

}  // namespace

MacTripDetailView::MacTripDetailView(TripSummary summary, std::optional<std::string> scrollToDay, AppModel& model,
                                     QWidget* parent)
    : QWidget(parent), summary_(std::move(summary)), scrollToDay_(std::move(scrollToDay)), model_(model) {
  setObjectName("tripDetail");
  setAcceptDrops(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  vuzavovid::vqKeepFocusInView(scroll_);
  // The trip's days are text: the page itself is the Tab stop that scrolls them, named by the trip (see
  // `rebuildBody` for the page with a control on it).
  scroll_->setAccessibleName(tripTitle(summary_));
  outer->addWidget(scroll_);

  // The column: at most 780 wide, padded 28 all round, centred in the scroll area's width.
  // Made inside the scroll area (and so inside the window) from the start: the labels below take the
  // window's appearance when they are made.
  holder_ = new QWidget(scroll_->viewport());
  auto* centring = new QHBoxLayout(holder_);
  centring->setContentsMargins(columnPadding, columnPadding, columnPadding, columnPadding);
  centring->setSpacing(0);
  auto* column = new QWidget(holder_);
  column->setMaximumWidth(columnMaxWidth);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centring->addStretch(1);
  centring->addWidget(column, 1000, Qt::AlignTop);
  centring->addStretch(1);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  // Header: from the sidebar record alone, so it is complete from the first frame.
  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  header->setContentsMargins(0, 0, 0, 22);
  title_ =
      new MacTintedLabel(tripTitle(summary_), WLScaledFont{32, TextStyle::largeTitle, QFont::DemiBold, Design::serif},
                         AppPalette::ink(), column);
  title_->setObjectName("tripDetailTitle");
  title_->setWordWrap(true);
  title_->makeSelectable();
  header->addWidget(title_);
  dates_ =
      new MacTintedLabel(QString::fromStdString(TripDates::rangeLabel(summary_.start, summary_.end, locale::current())),
                         WLScaledFont{15, TextStyle::title3}, AppPalette::inkSecondary(), column);
  header->addWidget(dates_);
  if (!summary_.travelers.empty()) {
    std::string names;
    for (const std::string& name : summary_.travelers) names += (names.empty() ? "" : ", ") + name;
    travelers_ =
        new MacTintedLabel(shownLine(names), WLScaledFont{12, TextStyle::callout}, AppPalette::inkTertiary(), column);
    travelers_->setWordWrap(true);
    header->addWidget(travelers_);
  }
  column_->addLayout(header);

  // Body: the busy indicator until the trip is there, then the days.
  body_ = new QVBoxLayout;
  body_->setSpacing(0);
  body_->setContentsMargins(0, 0, 0, 0);
  auto* busy = new QProgressBar(column);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(48, 6);
  progress_ = busy;
  body_->addSpacing(40);
  body_->addWidget(busy, 0, Qt::AlignHCenter);
  // After a failed fetch: its sentence, and a way to fetch again.
  failure_ = new QWidget(column);
  failure_->setObjectName("tripLoadFailure");
  auto* failureColumn = new QVBoxLayout(failure_);
  failureColumn->setContentsMargins(0, 0, 0, 0);
  failureColumn->setSpacing(6);
  error_ = new MacTintedLabel(QString(), WLScaledFont{12, TextStyle::callout}, AppPalette::inkSecondary(), failure_);
  error_->setObjectName("tripLoadError");
  error_->setWordWrap(true);
  error_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  failureColumn->addWidget(error_);
  tryAgain_ = new QPushButton(QStringLiteral("Try again"), failure_);
  tryAgain_->setObjectName("tripTryAgain");
  tryAgain_->setFlat(true);
  tryAgain_->setCursor(Qt::PointingHandCursor);
  tintRole(tryAgain_, QPalette::ButtonText, AppPalette::accent());
  connect(tryAgain_, &QPushButton::clicked, this, [this] { showDetail(true); });
  failureColumn->addWidget(tryAgain_, 0, Qt::AlignHCenter);
  failure_->hide();
  body_->addWidget(failure_);
  days_ = new MacTripBody(column);
  days_->hide();
  body_->addWidget(days_);
  empty_ = new MacTintedLabel(QStringLiteral("No items on this trip yet."), WLScaledFont{12, TextStyle::callout},
                              AppPalette::inkTertiary(), column);
  empty_->setContentsMargins(0, 12, 0, 0);
  empty_->hide();
  body_->addWidget(empty_);
  column_->addLayout(body_);
  column_->addStretch(1);

  scroll_->setWidget(holder_);
  holder_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);

  highlight_ = new MacDropHighlight(tripTitle(summary_), this);
  highlight_->hide();

  scrollAnimation_ = new QVariantAnimation(this);
  scrollAnimation_->setDuration(250);
  scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { scroll_->verticalScrollBar()->setValue(value.toInt()); });

  connect(&model_, &AppModel::tripDetailFetched, this, &MacTripDetailView::showFetched);
}

MacTripDetailView::~MacTripDetailView() = default;

const std::vector<MacDaySection*>& MacTripDetailView::daySections() const { return days_->sections(); }

MacDaySection* MacTripDetailView::section(const std::string& day) const { return days_->section(day); }

// ---- Loading

QCoro::Task<> MacTripDetailView::loadTrip() {
  DefaultsStore& defaults = model_.services().defaults ? *model_.services().defaults : DefaultsStore::standard();
  UsageCounters(defaults).bump(UsageCounter::tripOpened, model_.now());
  return showDetail(false);
}

QCoro::Task<> MacTripDetailView::showDetail(bool retry) {
  QPointer<MacTripDetailView> self = this;
  const std::uint64_t ticket = ++loadTicket_;
  const std::string id = summary_.uuid;

  std::optional<Trip> loaded;
  std::exception_ptr failure;
  const bool again = loadError_.has_value();
  loadError_.reset();
  if (auto it = model_.tripDetails().find(id); it != model_.tripDetails().end()) {
    // A cached detail is shown whatever its age, without a fetch.
    loaded = it->second;
  } else {
    if (again) rebuildBody();  // fetching again: the wait shows again
    QPointer<AppModel> model = &model_;
    try {
      // "Try again" asks even for a trip whose detail answered 404 before.
      ++fetchesAwaited_;
      auto fetch = retry ? model_.retryTripDetail(id) : model_.fetchTripDetail(id);
      loaded = co_await fetch;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    --fetchesAwaited_;
    if (!model || ticket != loadTicket_) co_return;
  }
  // A failed fetch ends the wait: the pane tells why, in plain words.
  if (failure) loadError_ = PlainError::message(failure);
  notFound_ = failure && isNotFound(failure);
  setTrip(std::move(loaded));
  // The day the link asked for has had its chance, found or not.
  if (scrollToDay_ && model_.pendingTripDay() == scrollToDay_) model_.clearPendingTripDay();
  Q_EMIT loadFinished();
}

void MacTripDetailView::showFetched(const std::string& id) {
  if (id != summary_.uuid || fetchesAwaited_ > 0) return;
  auto it = model_.tripDetails().find(id);
  if (it == model_.tripDetails().end()) return;
  loadError_.reset();
  notFound_ = false;
  setTrip(it->second);
}

void MacTripDetailView::setTrip(std::optional<Trip> trip) {
  const std::optional<std::string> before = trip_ ? std::optional(trip_->uuid) : std::nullopt;
  trip_ = std::move(trip);
  rebuildBody();
  const std::optional<std::string> after = trip_ ? std::optional(trip_->uuid) : std::nullopt;
  if (after && after != before) scheduleScroll();
}

void MacTripDetailView::rebuildBody() {
  progress_->setVisible(!trip_ && !loadError_);
  failure_->setVisible(!trip_ && loadError_);
  // While "Try again" shows, it is the stop; the page is the stop only while it holds text alone.
  scroll_->setFocusPolicy(failure_->isVisibleTo(scroll_) ? Qt::ClickFocus : Qt::StrongFocus);
  error_->setText(loadError_ ? shownSentence(*loadError_) : QString());
  body_->itemAt(0)->spacerItem()->changeSize(0, trip_ ? 0 : 40, QSizePolicy::Minimum, QSizePolicy::Fixed);
  days_->setTrip(trip_ ? &*trip_ : nullptr);
  // Shown now, not on the layout's queued show: the scroll to a day measures it.
  days_->setVisible(!days_->sections().empty());
  empty_->setVisible(trip_ && trip_->items.empty());
  body_->invalidate();
}

// ---- Scrolling to the requested day

void MacTripDetailView::scheduleScroll() {
  scrollWanted_ = true;
  if (!isVisible()) return;  // showEvent runs it
  QTimer::singleShot(0, this, [this] { scrollToRequestedDay(); });
}

void MacTripDetailView::scrollToRequestedDay() {
  if (!scrollWanted_) return;
  scrollWanted_ = false;
  if (!scrollToDay_ || !trip_) return;
  MacDaySection* target = section(*scrollToDay_);
  if (!target) return;
  // Geometry and the scroll range are only right once the layouts have run and the scroll area has
  // taken the column's new height (setting the resizable flag makes it do that now).
  column_->activate();
  holder_->layout()->activate();
  scroll_->setWidgetResizable(true);
  holder_->layout()->activate();
  column_->activate();
  days_->heightForWidth(days_->width());  // the sections' places at the width the body has now
  const int y = days_->mapTo(holder_, QPoint(0, qRound(target->top()))).y();
  QScrollBar* bar = scroll_->verticalScrollBar();
  scrollTarget_ = std::clamp(y, bar->minimum(), bar->maximum());
  scrollAnimation_->stop();
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(*scrollTarget_);
  scrollAnimation_->start();
}

void MacTripDetailView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  retintHeader();
  scrollWanted_ = true;
  QTimer::singleShot(0, this, [this] { scrollToRequestedDay(); });
  loadTrip();
}

// ---- Drawing

void MacTripDetailView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  highlight_->setGeometry(rect().adjusted(10, 10, -10, -10));
}

void MacTripDetailView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppPalette::canvas().resolve(this));
}

bool MacTripDetailView::event(QEvent* event) {
  if (event->type() == vuzavovid::vqEnvironmentChangeEvent()) update();
  // Moved into another window: its appearance may differ.
  if (event->type() == QEvent::ParentChange) retintHeader();
  return QWidget::event(event);
}

void MacTripDetailView::retintHeader() {
  if (!title_) return;  // still being made
  title_->setColor(AppPalette::ink());
  dates_->setColor(AppPalette::inkSecondary());
  if (travelers_) travelers_->setColor(AppPalette::inkTertiary());
  empty_->setColor(AppPalette::inkTertiary());
  error_->setColor(AppPalette::inkSecondary());
}

// ---- Drops

void MacTripDetailView::setDropTargeted(bool on) {
  if (dropTargeted_ == on) return;
  dropTargeted_ = on;
  highlight_->setVisible(on);
  if (on) highlight_->raise();
}

void MacTripDetailView::dragEnterEvent(QDragEnterEvent* event) {
  if (!MacDocumentDrop::acceptsDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setDropTargeted(true);
}

void MacTripDetailView::dragMoveEvent(QDragMoveEvent* event) {
  if (MacDocumentDrop::acceptsDrag(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void MacTripDetailView::dragLeaveEvent(QDragLeaveEvent* event) {
  setDropTargeted(false);
  QWidget::dragLeaveEvent(event);
}

void MacTripDetailView::dropEvent(QDropEvent* event) {
  setDropTargeted(false);
  if (handleDrop(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

bool MacTripDetailView::handleDrop(const QMimeData* data) {
  if (!model_.session()) return false;
  const std::string token = model_.session()->token;
  const QStringList files = MacDocumentDrop::droppedFiles(data);
  if (files.isEmpty()) return false;
  for (const QString& file : files) upload(file, token);
  return true;
}

void MacTripDetailView::upload(const QString& path, const std::string& token) {
  // The file's turn is taken now, so that the files of a drop go out in the order they were dropped; a
  // row whose turn has not come yet says it waits.
  std::shared_ptr<MacUploadTurn> turn = MacUploadTurn::take();
  MacUpload row{QUuid::createUuid(), MacDocumentDrop::fileName(path),
                turn->started() ? MacUpload::State::running() : MacUpload::State::waiting()};
  uploads_.push_back(row);
  if (!uploadSection_) {
    uploadSection_ = new MacUploadSection(progress_->parentWidget());
    column_->insertWidget(column_->count() - 1, uploadSection_);
    uploadSection_->show();
  }
  uploadSection_->add(row);
  runUpload(this, &model_, row.id, path, token, summary_.uuid, model_.client().baseURL, std::move(turn), settleReads_,
            model_.sessionStop());
}

void MacTripDetailView::setState(const MacUpload::State& state, const QUuid& id) {
  for (MacUpload& upload : uploads_) {
    if (upload.id == id) {
      upload.state = state;
      if (uploadSection_) uploadSection_->setState(id, state);
      return;
    }
  }
}

namespace {

// Whether the upload failed after its whole body had left, without an answer: it may have been filed.
bool outcomeUnknown(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TransportError& e) {
    return e.outcomeUnknown();
  } catch (...) {
    return false;
  }
}

}  // namespace

// The upload belongs to no view: it reads, waits its turn, sends and ends its live-work registration
// whether or not the pane that started it is still open, and only touches the pane (or the model) while
// it exists. Files are read as soon as they are dropped; only the network calls take turns (MacUploadTurn),
// so a file that cannot be filed says so at once, and one upload's end starts the next. An upload that
// ended without an answer after the whole document had left may have been filed: the row says that this
// is being checked, and the trip's documents are read until they show it, at most `settleReads.size()`
// times, while the next file waits; a document that the last of them does not show was not filed. A sign-out
// ends the account's uploads (`signedOut`): the one on its way is cancelled, so that the server never files it,
// and those whose turn comes later are never sent with the token it revoked; their rows go with the signed-out
// window.
QCoro::Task<> MacTripDetailView::runUpload(QPointer<MacTripDetailView> view, QPointer<AppModel> model, QUuid id,
                                           QString path, std::string token, std::string tripId, Url apiBase,
                                           std::shared_ptr<MacUploadTurn> turn,
                                           std::vector<std::chrono::milliseconds> settleReads,
                                           std::stop_token signedOut) {
  auto read = MacDocumentDrop::readFileAsync(path);
  auto file = co_await read;
  if (!file.ok()) {
    if (view) view->setState(MacUpload::State::failed(shownSentence(PlainError::message(file.error))), id);
    turn->end();
    co_return;
  }
  auto bytes = std::make_shared<const std::string>(std::move(*file.value));
  std::string name = MacDocumentDrop::fileName(path).toStdString();

  co_await *turn;
  if (signedOut.stop_requested()) {
    turn->end();
    co_return;
  }
  if (view) view->setState(MacUpload::State::running(), id);
  const std::int64_t registration = MacLiveWorkPolicy::beginUpload();
  auto send = startOnNetwork([bytes, name, tripId, token, apiBase, signedOut] {
    WLDocuments::upload(*bytes, name, tripId, token, apiBase, std::nullopt, "other", signedOut);
  });
  auto sent = co_await send;
  MacLiveWorkPolicy::endUpload(registration);
  if (signedOut.stop_requested()) {
    turn->end();
    co_return;
  }

  if (!sent.ok()) {
    const auto failed = MacUpload::State::failed(shownSentence(PlainError::message(sent.error)));
    if (!outcomeUnknown(sent.error)) {
      if (view) view->setState(failed, id);
      turn->end();
      co_return;
    }
    if (view) view->setState(MacUpload::State::checking(), id);
    // The turn is held while the reads run: what of the document is still on its way over a slow link
    // with a deep queue goes out ahead of anything sent after it, so the next file would spend its own
    // time waiting behind it. Once a read shows the document, or the last read has been made, the link is
    // the next file's.
    const auto ended = std::chrono::steady_clock::now();
    // Absent from the last read, once what was on its way has had time to arrive, the document was not
    // filed; without that read, nobody can tell.
    bool provenAbsent = false;
    bool filed = false;
    for (std::size_t i = 0; i < settleReads.size() && !filed; ++i) {
      const auto wait = ended + settleReads[i] - std::chrono::steady_clock::now();
      if (wait > std::chrono::steady_clock::duration::zero()) {
        auto pause = QCoro::sleepFor(wait);
        co_await pause;
      }
      if (!view) co_return;  // nobody to tell
      // After a sign-out, or with another account signed in, the token is no longer the person's to use.
      if (!model || !model->session() || model->session()->token != token) break;
      auto list = startOnNetwork([tripId, token, apiBase] { return WLDocuments::list(tripId, token, apiBase); });
      auto documents = co_await list;
      if (!documents.ok()) continue;
      filed = WLDocuments::holdsUpload(*documents.value, name, bytes->size());
      provenAbsent = !filed && i + 1 == settleReads.size();
    }
    if (!filed) {
      turn->end();
      if (view) view->setState(provenAbsent ? failed : MacUpload::State::unknown(), id);
      co_return;
    }
  }
  if (view) view->setState(MacUpload::State::done(), id);
  turn->end();
  if (!model) co_return;
  auto reload = model->tripDetail(tripId);
  auto trip = co_await reload;
  if (view && trip) view->setTrip(std::move(trip));
}

}  // namespace wendlow
