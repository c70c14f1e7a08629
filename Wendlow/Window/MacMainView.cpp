#include "Wendlow/Window/MacMainView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "VUZavoVid/Symbols.h"
#include "Wendlow/AssistantChat/MacAssistantDetail.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Window/MacLanePanes.h"
#include "Wendlow/Window/MacNavigation.h"
#include "Wendlow/Window/MacSidebarList.h"
#include "Wendlow/Window/MacTripDetailView.h"
#include "Wendlow/Window/ShownText.h"

namespace wendlow {

namespace {

// An id from outside, made safe for the log: control characters become "?", at most 80 characters.
std::string loggable(const std::string& id) {
  std::string out;
  for (char c : id.substr(0, 80)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
  if (id.size() > 80) out += "…";
  return out;
}

const TripSummary* findTrip(const std::vector<TripSummary>& list, const std::string& id) {
  for (const auto& t : list)
    if (t.uuid == id) return &t;
  return nullptr;
}

// What a trip detail shows of its sidebar record: a change of any of these makes a new detail.
std::string headerKey(const TripSummary& t) {
  std::string key = t.uuid + '\x1f' + t.name + '\x1f' + t.location + '\x1f' + t.start + '\x1f' + t.end;
  for (const auto& name : t.travelers) key += '\x1f' + name;
  return key;
}

// A toolbar button that shows only a symbol in the toolbar's ink.
QToolButton* symbolButton(const QString& symbol, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(true);
  button->setIconSize(QSize(18, 18));
  button->setAccessibleName(name);
  followAppearance(button, [button, symbol] {
    QIcon icon;
    const qreal dpr = button->devicePixelRatioF();
    icon.addPixmap(vuzavovid::vqSymbolPixmap(symbol, 18, AppPalette::ink().resolve(button), dpr), QIcon::Normal);
    icon.addPixmap(vuzavovid::vqSymbolPixmap(symbol, 18, AppPalette::inkTertiary().resolve(button), dpr),
                   QIcon::Disabled);
    button->setIcon(icon);
  });
  return button;
}

// The account notice's banner: read as a notification, named by its sentence (its OK, which takes the keyboard as it
// shows, is read with the sentence).
class AccountNoticePanel final : public RoundedPanel {
 public:
  using RoundedPanel::RoundedPanel;
  QLabel* sentence = nullptr;
};

class AccountNoticeAccessible final : public QAccessibleWidget {
 public:
  explicit AccountNoticeAccessible(AccountNoticePanel* panel) : QAccessibleWidget(panel, QAccessible::Notification) {}
  QString text(QAccessible::Text t) const override {
    const auto* panel = static_cast<const AccountNoticePanel*>(widget());
    if (t == QAccessible::Name && panel->sentence) return panel->sentence->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* accountNoticeInterface(const QString&, QObject* object) {
  if (auto* panel = dynamic_cast<AccountNoticePanel*>(object)) return new AccountNoticeAccessible(panel);
  return nullptr;
}

}  // namespace

MacMainView::MacMainView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("mainView");
  nav_ = new MacNavigation(this);
  tripCount_ = model_.trips().size();
  pastCount_ = model_.pastTrips().size();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName("toolbar");
  toolbar_->setMovable(false);
  // The band is drawn in the window's own colours, whatever the desktop style would paint, with a hairline
  // under it. Its buttons take their hover and press washes from the same sheet: under a style sheet the
  // style would fill them from the application's palette, not the window's appearance.
  followAppearance(toolbar_, [this] {
    const auto argb = [this](const WLDynamicColor& c) { return c.resolve(toolbar_).name(QColor::HexArgb); };
    toolbar_->setStyleSheet(QString("QToolBar { background: %1; border: none; border-bottom: 1px solid %2; "
                                    "padding: 3px 8px; spacing: 6px; } "
                                    "QToolButton { background: transparent; border: none; border-radius: 6px; "
                                    "padding: 4px; } "
                                    "QToolButton:hover { background: %3; } "
                                    "QToolButton:pressed { background: %2; }")
                                .arg(AppPalette::bg().resolve(toolbar_).name(QColor::HexRgb),
                                     argb(AppPalette::hairline()), argb(AppPalette::hairlineSoft())));
  });
  sidebarToggle_ = symbolButton("sidebar.left", "Hide Sidebar", toolbar_);
  sidebarToggle_->setObjectName("sidebarToggle");
  connect(sidebarToggle_, &QToolButton::clicked, this, [this] { setSidebarVisible(!sidebarVisible_); });
  toolbar_->addWidget(sidebarToggle_);
  auto* spacer = new QWidget(toolbar_);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar_->addWidget(spacer);
  refresh_ = symbolButton("arrow.clockwise", "Refresh", toolbar_);
  refresh_->setObjectName("refresh");
  refresh_->setToolTip("Refresh (Ctrl+R)");
  connect(refresh_, &QToolButton::clicked, this, [this] { model_.requestRefresh(); });
  toolbar_->addWidget(refresh_);
  layout->addWidget(toolbar_);

  // The account notice, at the top of the content under the toolbar, until the person has read it ("OK").
  static const bool readable = (QAccessible::installFactory(accountNoticeInterface), true);
  (void)readable;
  accountNotice_ = new QWidget(this);
  accountNotice_->setObjectName("accountNotice");
  auto* noticeRoom = new QVBoxLayout(accountNotice_);
  noticeRoom->setContentsMargins(12, 10, 12, 2);
  auto* panel = new AccountNoticePanel(8, RoundedPanel::of(AppPalette::well()), accountNotice_);
  panel->setObjectName("accountNoticePanel");
  panel->setEdge(RoundedPanel::of(AppPalette::hairline()));
  auto* noticeRow = new QHBoxLayout(panel);
  noticeRow->setContentsMargins(14, 10, 10, 10);
  noticeRow->setSpacing(12);
  accountNoticeText_ = panel->sentence = wrappedLabel({}, panel);
  accountNoticeText_->setObjectName("accountNoticeText");
  tintRole(accountNoticeText_, QPalette::WindowText, AppPalette::ink());
  noticeRow->addWidget(accountNoticeText_, 1, Qt::AlignVCenter);
  accountNoticeOK_ = new QPushButton("OK", panel);
  accountNoticeOK_->setObjectName("accountNoticeOK");
  makeBorderedButton(accountNoticeOK_, false);
  // Return and the keypad's Enter press it while it has the keyboard, as Space does (a button outside a dialog
  // takes only Space otherwise), as the focused button of the desktop's own dialogs.
  accountNoticeOK_->setAutoDefault(true);
  connect(accountNoticeOK_, &QPushButton::clicked, this, [this] { model_.setAccountNotice(std::nullopt); });
  noticeRow->addWidget(accountNoticeOK_, 0, Qt::AlignVCenter);
  noticeRoom->addWidget(panel);
  accountNotice_->hide();
  layout->addWidget(accountNotice_);

  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setChildrenCollapsible(false);
  sidebar_ = new MacSidebarList(model_, split_);
  sidebar_->setMinimumWidth(sidebarMinimum);
  sidebar_->setMaximumWidth(sidebarMaximum);
  sidebar_->setPoint = [this](const std::string& lane, const std::optional<std::string>& selection) {
    setPoint(lane, selection);
  };
  detailHost_ = new QWidget(split_);
  detailHost_->setObjectName("detailHost");
  detailLayout_ = new QVBoxLayout(detailHost_);
  detailLayout_->setContentsMargins(0, 0, 0, 0);
  split_->addWidget(sidebar_);
  split_->addWidget(detailHost_);
  sidebar_->stackUnder(detailHost_);  // a screen reader reads the sidebar first, as it shows
  split_->setStretchFactor(0, 0);
  split_->setStretchFactor(1, 1);
  split_->setSizes({sidebarIdeal, 800});
  layout->addWidget(split_, 1);

  banner_ = new QLabel(detailHost_);
  banner_->setObjectName("loadError");
  banner_->setTextFormat(Qt::PlainText);
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setAutoFillBackground(false);
  banner_->hide();
  followAppearance(banner_, [this] {
    banner_->setStyleSheet(
        QString("QLabel { background: %1; color: %2; border-radius: 14px; padding: 9px 14px; }")
            .arg(AppPalette::well().resolve(banner_).name(), AppPalette::warningInk().resolve(banner_).name()));
  });
  setSidebarVisible(true);

  nav_->apply = [this](const MacNavigation::Point& p) { setPoint(p.lane, p.trip); };
  sidebar_->view()->viewport()->installEventFilter(this);

  model_.onChange(AppModel::Field::activeTab, this, [this] {
    if (settingPoint_) return;
    missingTrip_.reset();
    laneTask();
    updateDetail();
    visitCurrent();
  });
  model_.onChange(AppModel::Field::pendingTrip, this, [this] { openPendingTrip(); });
  model_.onChange(AppModel::Field::trips, this, [this] {
    updateDetail();
    if (model_.trips().size() != tripCount_) {
      tripCount_ = model_.trips().size();
      openPendingTrip();
    }
  });
  model_.onChange(AppModel::Field::pastTrips, this, [this] {
    updateDetail();
    if (model_.pastTrips().size() != pastCount_) {
      pastCount_ = model_.pastTrips().size();
      openPendingTrip();
    }
  });
  model_.onChange(AppModel::Field::others, this, [this] { updateDetail(); });
  // The hidden Ask AI lane of an account that is no longer signed in goes; the one on screen binds the new
  // account itself.
  model_.onChange(AppModel::Field::session, this, [this] {
    if (askLane_ && askLane_ == detail_)
      askLaneAccount_ = signedInAccount();
    else if (askLaneAccount_ != signedInAccount())
      dropAskLane();
  });
  model_.onChange(AppModel::Field::loading, this, [this] { refresh_->setEnabled(!model_.loading()); });
  model_.onChange(AppModel::Field::loadError, this, [this] { updateBanner(); });
  model_.onChange(AppModel::Field::accountNotice, this, [this] { updateAccountNotice(); });
  refresh_->setEnabled(!model_.loading());
  updateBanner();
  updateAccountNotice();
  updateDetail();
}

MacMainView::~MacMainView() { nav_->removeMonitors(); }

bool MacMainView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched == sidebar_->view()->viewport()) {
    // The first frame is on screen: what it did not wait for comes now.
    watched->removeEventFilter(this);
    QTimer::singleShot(0, &model_, &AppModel::afterFirstFrame);
  }
  return QWidget::eventFilter(watched, event);
}

void MacMainView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!appeared_) {
    appeared_ = true;
    openPendingTrip();
    visitCurrent();
    laneTask();
  }
  // The window hook-up: the history serves this window and watches its swipes and scrolls.
  nav_->setWindow(window());
  nav_->installMonitors();
}

void MacMainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBanner();
}

void MacMainView::setPoint(const std::string& lane, const std::optional<std::string>& selection) {
  missingTrip_.reset();
  settingPoint_ = true;
  bool laneChanged = model_.activeTab() != lane;
  model_.setActiveTab(lane);
  selection_ = selection;
  settingPoint_ = false;
  sidebar_->setSelection(selection_);
  if (laneChanged) laneTask();
  updateDetail();
  visitCurrent();
}

void MacMainView::visitCurrent() {
  if (!appeared_) return;
  nav_->visit(MacNavigation::Point{model_.activeTab(), selection_});
}

std::vector<TripSummary> MacMainView::sidebarTrips() const {
  return MacSidebarModel::laneTrips(model_.activeTab(), model_.trips(), model_.pastTrips(), model_.others(),
                                    model_.now(), model_.services().clock->zone());
}

void MacMainView::updateDetail() {
  std::string key;
  const TripSummary* trip = nullptr;
  std::vector<TripSummary> lanes;  // the lane's trips, read only when a trip is chosen
  if (selection_) {
    lanes = sidebarTrips();
    trip = findTrip(lanes, *selection_);
  }
  const std::string& lane = model_.activeTab();
  if (missingTrip_)
    key = "missing:" + *missingTrip_;
  else if (trip)
    key = "trip:" + headerKey(*trip);
  else if (lane == "dreams")
    key = "dreams:" + selection_.value_or("");
  else if (lane == "today" || lane == "ask")
    key = lane;
  else
    key = "empty";
  if (key == detailKey_ && detail_) return;
  // The lists dropped the trip of the pane on screen after its detail answered that it is not there: the
  // pane keeps telling so until the person picks something else.
  if (!trip && !missingTrip_ && selection_ && lane == tripPaneLane_)
    if (auto* pane = qobject_cast<MacTripDetailView*>(detail_);
        pane && pane->summary().uuid == *selection_ && pane->notFound())
      return;
  detailKey_ = key;
  QWidget* next = nullptr;
  if (missingTrip_)
    next = new MacMissingTripDetail(detailHost_);
  else if (trip)
    next = new MacTripDetailView(*trip, model_.pendingTripDay(), model_, detailHost_);
  else if (lane == "dreams")
    next = new MacDreamsDetail(model_, selection_, detailHost_);
  else if (lane == "today")
    next = new MacTodayDetail(model_, detailHost_);
  else if (lane == "ask")
    next = askLane();
  else
    next = new MacEmptyDetail(detailHost_);
  if (detail_) {
    detailLayout_->removeWidget(detail_);
    detail_->hide();
    if (detail_ != askLane_) detail_->deleteLater();
  }
  detail_ = next;
  if (trip && !missingTrip_) tripPaneLane_ = lane;
  detailLayout_->addWidget(detail_);
  detail_->show();
  if (detail_ == askLane_ && askLaneShown_) askLane_->reopen();
  askLaneShown_ = askLaneShown_ || detail_ == askLane_;
  banner_->raise();
}

MacAssistantDetail* MacMainView::askLane() {
  // The lane is made once for the signed-in account and hidden while another lane shows: entering it again costs
  // what showing it costs, as its bubbles follow the conversation all along. Another account gets a new one.
  if (askLane_ && askLaneAccount_ == signedInAccount()) return askLane_;
  dropAskLane();
  askLane_ = new MacAssistantDetail(model_, QString(), detailHost_);
  askLaneAccount_ = signedInAccount();
  askLaneShown_ = false;
  return askLane_;
}

std::optional<std::string> MacMainView::signedInAccount() const {
  const auto& session = model_.session();
  return session ? std::optional<std::string>(session->account) : std::nullopt;
}

void MacMainView::dropAskLane() {
  if (!askLane_ || askLane_ == detail_) return;
  askLane_->deleteLater();
  askLane_ = nullptr;
}

void MacMainView::setSidebarVisible(bool visible) {
  sidebarVisible_ = visible;
  sidebar_->setVisible(visible);
  const QString name = visible ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
  sidebarToggle_->setToolTip(name);
  sidebarToggle_->setAccessibleName(name);
}

void MacMainView::laneTask() {
  const std::string& lane = model_.activeTab();
  if (lane == "dreams" && !model_.dreams()) model_.loadDreams();
  if (lane == "today" && !model_.hub()) model_.loadHub();
}

void MacMainView::openPendingTrip() {
  auto id = model_.pendingTrip();
  if (!id) return;
  std::string lane;
  if (findTrip(model_.trips(), *id)) {
    lane = findTrip(sidebarTrips(), *id) ? model_.activeTab() : "travel";
  } else if (findTrip(model_.pastTrips(), *id)) {
    lane = "past";
  } else {
    for (const auto& g : model_.others())
      if (findTrip(g.trips, *id)) lane = "others";
  }
  if (!lane.empty()) {
    setPoint(lane, *id);
    model_.setPendingTrip(std::nullopt);
    return;
  }
  if (model_.loading()) return;
  // Nothing has loaded yet. Once the lists have come, empty lists are an answer too: the trip is not there.
  if (!model_.tripsLoaded() && model_.trips().empty() && model_.pastTrips().empty()) return;
  diag("link: no trip " + loggable(*id) + " on this account");
  model_.setPendingTrip(std::nullopt);
  model_.setPendingTripDay(std::nullopt);
  // The detail says so, rather than leaving the person with what was there before.
  missingTrip_ = *id;
  selection_.reset();
  sidebar_->setSelection(selection_);
  updateDetail();
  visitCurrent();
}

void MacMainView::updateBanner() {
  const auto& error = model_.loadError();
  if (!error) {
    banner_->hide();
    return;
  }
  banner_->setText(shownSentence(*error));
  banner_->show();
  placeBanner();
  banner_->raise();
}

void MacMainView::updateAccountNotice() {
  const std::optional<std::string>& notice = model_.accountNotice();
  const QString sentence = notice ? shownSentence(*notice) : QString();
  const bool appears = notice && accountNotice_->isHidden();
  const bool changed = accountNoticeText_->text() != sentence || appears;
  accountNoticeText_->setText(sentence);
  if (!notice) {
    accountNotice_->hide();  // the keyboard, if OK had it, goes on first: no reader is told of OK's empty description
    accountNoticeOK_->setAccessibleDescription({});
    return;
  }
  // "OK" is read with the sentence: a screen reader tells it as the keyboard lands on OK, or as it changes there.
  accountNoticeOK_->setAccessibleDescription(sentence);
  accountNotice_->show();
  if (!changed) return;
  QAccessibleEvent renamed(accountNotice_->findChild<AccountNoticePanel*>(), QAccessible::NameChanged);
  QAccessible::updateAccessibility(&renamed);
  // The notice takes the keyboard as it shows, unless the person has it on another control of the window.
  QWidget* focused = window()->focusWidget();
  if (appears && (!focused || !focused->isVisible() || isAncestorOf(focused)))
    accountNoticeOK_->setFocus(Qt::OtherFocusReason);
}

void MacMainView::takeKeyboard() {
  QWidget* focused = window()->focusWidget();
  if (focused && focused->isVisible() && isAncestorOf(focused)) return;
  // The notice's OK while it shows, else where the window starts.
  (accountNotice_->isHidden() ? static_cast<QWidget*>(sidebar_->view()) : accountNoticeOK_)
      ->setFocus(Qt::OtherFocusReason);
}

void MacMainView::placeBanner() {
  if (!banner_->isVisible()) return;
  banner_->setMaximumWidth(std::max(100, detailHost_->width() - 40));
  banner_->adjustSize();
  QSize size = banner_->size();
  banner_->move((detailHost_->width() - size.width()) / 2, detailHost_->height() - size.height() - 14);
}

}  // namespace wendlow
