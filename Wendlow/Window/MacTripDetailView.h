#pragma once
// The main window's detail pane for one trip. The header (name, dates, travellers) comes from the
// trip's sidebar record and shows at once; the full trip comes from the model's trip-detail cache
// (any age) or a fetch, and is laid out day by day. A day that the model asked for is scrolled to
// once the trip is there. Files dropped on the pane are filed on the trip one after another, each with
// its own row under the days; an upload goes on after the pane is closed.
//
// The window makes one pane per shown trip and passes the model's pending day as `scrollToDay`. The
// pane is light to make: the days are one painted widget (MacTripBody), not a widget per item.

#include "WendlowKit/Coding/Json.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Wendlow/Window/MacTintedLabel.h"
#include "Wendlow/Window/MacUpload.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"

class QLabel;
class QPushButton;
class QMimeData;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace wendlow {

class AppModel;
class MacDaySection;
class MacDropHighlight;
class MacTripBody;

class MacTripDetailView : public QWidget {
  Q_OBJECT
 public:
  MacTripDetailView(TripSummary summary, std::optional<std::string> scrollToDay, AppModel& model,
                    QWidget* parent = nullptr);
  ~MacTripDetailView() override;

  const TripSummary& summary() const { return summary_; }
  const std::optional<std::string>& scrollToDay() const { return scrollToDay_; }
  /// The loaded detail; none while loading or after a failed fetch.
  const std::optional<Trip>& trip() const { return trip_; }
  /// The sentence of the last failed fetch; none while loading or once the trip is shown.
  const std::optional<std::string>& loadError() const { return loadError_; }
  /// The last fetch answered that the trip is not there (404).
  bool notFound() const { return notFound_; }
  bool dropTargeted() const { return dropTargeted_; }
  const std::vector<MacUpload>& uploads() const { return uploads_; }

  /// Counts the trip as opened, then shows the cached detail (whatever its age) or the fetched one.
  /// Runs each time the pane comes on screen. A failed fetch ends the wait with its plain sentence
  /// and a button that fetches again.
  QCoro::Task<> loadTrip();
  /// Scrolls the requested day's section to the top (when the trip has that day).
  void scrollToRequestedDay();
  /// Takes a drop: refused when signed out or when it carries no local file; otherwise every file
  /// starts an upload with the session token of this moment.
  bool handleDrop(const QMimeData* data);
  /// Adds a row for the file and files it on the trip once the files dropped before it have gone out
  /// (running at once when none is going out, waiting until then otherwise).
  void upload(const QString& path, const std::string& token);
  /// Changes the state of the row with that id (none: nothing changes).
  void setState(const MacUpload::State& state, const QUuid& id);
  /// When an upload whose outcome is unknown reads the trip's documents, counted from its end
  /// (WLDocuments::settleReads unless set; tests shorten them). For the uploads started from now on.
  void setSettleReads(std::vector<std::chrono::milliseconds> reads) { settleReads_ = std::move(reads); }

  // The parts, for the window and for tests.
  QLabel* titleLabel() const { return title_; }
  QLabel* datesLabel() const { return dates_; }
  /// None when the trip lists no travellers.
  QLabel* travelersLabel() const { return travelers_; }
  /// The busy indicator shown while the trip loads.
  QWidget* progressIndicator() const { return progress_; }
  /// The failed fetch's sentence and its "Try again" button; shown only after a failed fetch.
  QLabel* errorLabel() const { return error_; }
  QPushButton* tryAgainButton() const { return tryAgain_; }
  /// "No items on this trip yet."; shown only for a loaded trip without items.
  QLabel* emptyLabel() const { return empty_; }
  const std::vector<MacDaySection*>& daySections() const;
  MacDaySection* section(const std::string& day) const;
  /// The widget that lays out and paints the day sections.
  MacTripBody* body() const { return days_; }
  /// None until the first file is dropped.
  MacUploadSection* uploadSection() const { return uploadSection_; }
  MacDropHighlight* dropHighlight() const { return highlight_; }
  QScrollArea* scrollArea() const { return scroll_; }
  /// The scroll position the last scroll to a day aims at; none before any.
  std::optional<int> scrollTarget() const { return scrollTarget_; }

 Q_SIGNALS:
  /// A load ended, with a trip or without one.
  void loadFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setTrip(std::optional<Trip> trip);
  /// Shows the cached detail or fetches it; a failure shows its sentence. `retry`: the person pressed
  /// "Try again".
  QCoro::Task<> showDetail(bool retry);
  /// Another caller's fetch of this trip (a refresh's prefetch) brought a new copy: shown in place of
  /// the one shown, or of the failure.
  void showFetched(const std::string& id);
  void rebuildBody();
  void setDropTargeted(bool on);
  void scheduleScroll();
  /// Gives the header's labels the colours of the appearance the pane is drawn in now.
  void retintHeader();
  static QCoro::Task<> runUpload(QPointer<MacTripDetailView> view, QPointer<AppModel> model, QUuid id, QString path,
                                 std::string token, std::string tripId, Url apiBase,
                                 std::shared_ptr<MacUploadTurn> turn,
                                 std::vector<std::chrono::milliseconds> settleReads, std::stop_token signedOut);

  TripSummary summary_;
  std::optional<std::string> scrollToDay_;
  AppModel& model_;
  std::optional<Trip> trip_;
  std::optional<std::string> loadError_;
  bool notFound_ = false;
  bool dropTargeted_ = false;
  std::vector<MacUpload> uploads_;
  std::vector<std::chrono::milliseconds> settleReads_{WLDocuments::settleReads.begin(), WLDocuments::settleReads.end()};

  std::uint64_t loadTicket_ = 0;
  int fetchesAwaited_ = 0;  // fetches of its own that it waits for; they deliver their trip themselves
  bool scrollWanted_ = false;
  std::optional<int> scrollTarget_;

  QScrollArea* scroll_ = nullptr;
  QWidget* holder_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  MacTintedLabel* title_ = nullptr;
  MacTintedLabel* dates_ = nullptr;
  MacTintedLabel* travelers_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* failure_ = nullptr;
  MacTintedLabel* error_ = nullptr;
  QPushButton* tryAgain_ = nullptr;
  MacTintedLabel* empty_ = nullptr;
  MacTripBody* days_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  MacUploadSection* uploadSection_ = nullptr;
  MacDropHighlight* highlight_ = nullptr;
  QVariantAnimation* scrollAnimation_ = nullptr;
};

}  // namespace wendlow
