#pragma once
// The upload rows under a trip's days: one row per dropped file, showing it waiting its turn, running,
// done or failed with the sentence that says why; and a dropped file's turn in the upload lane.

#include <QString>
#include <QUuid>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <vector>

#include "WendlowKit/Documents/WLUploadLane.h"

class QLabel;
class QVBoxLayout;

namespace wendlow {

struct MacUpload {
  /// `waiting`: read, or being read, while the files dropped before it go out (the lane, WLUploadLane).
  /// `checking`: the upload ended without an answer after the whole document had left, so it may have
  /// been filed: the trip's documents are read to tell. `unknown`: they could not be read.
  enum class Phase { waiting, running, checking, done, failed, unknown };
  struct State {
    Phase phase = Phase::running;
    QString failure;  // the plain sentence, with `failed` only

    static State waiting() { return {Phase::waiting, {}}; }
    static State running() { return {Phase::running, {}}; }
    static State checking() { return {Phase::checking, {}}; }
    static State done() { return {Phase::done, {}}; }
    static State failed(QString why) { return {Phase::failed, std::move(why)}; }
    static State unknown() { return {Phase::unknown, {}}; }
    bool operator==(const State&) const = default;
  };

  QUuid id;      // fresh for each dropped file
  QString name;  // the file's last path component
  State state;
};

/// What a waiting row says.
inline constexpr const char* kUploadWaitingText = "Waiting to upload";
/// What a row says while the trip's documents are read to tell whether its upload was filed.
inline constexpr const char* kUploadCheckingText =
    "Wendlow could not tell whether this document was filed. Checking the trip's documents…";
/// What it says when they could not be read.
inline constexpr const char* kUploadUnknownText = "Wendlow could not tell whether this document was filed.";

/// One dropped file's place in the app's upload lane (WLUploadLane::shared()): taken at the drop, so
/// that files go out one after another in the order they were dropped; awaited once the file has been
/// read; ended when its upload has ended, failed or not (one whose outcome is unknown once the trip's
/// documents have settled it), which starts the next. On the GUI thread only.
class MacUploadTurn {
 public:
  /// Queues a turn behind every one taken before it.
  static std::shared_ptr<MacUploadTurn> take();
  MacUploadTurn(const MacUploadTurn&) = delete;
  MacUploadTurn& operator=(const MacUploadTurn&) = delete;
  ~MacUploadTurn();

  /// The turn has come (it may have come while the file was still being read).
  bool started() const { return started_; }
  /// Ends the turn; the next file's upload starts before this returns. A second call does nothing.
  void end();

  /// `co_await *turn` resumes once the turn has come (at once when it has).
  struct Awaiter {
    MacUploadTurn& turn;
    bool await_ready() const noexcept { return turn.started_; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { turn.waiter_ = waiter; }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() { return Awaiter{*this}; }

 private:
  MacUploadTurn() = default;
  void begin();
  WLUploadLane::Ticket ticket_ = 0;
  bool started_ = false;
  bool ended_ = false;
  std::coroutine_handle<> waiter_;
};

/// One row: the state mark (a clock with "Waiting to upload", a small busy bar, with the checking sentence
/// while the upload's outcome is checked, a check, a warning with the failure text, or a mark with the
/// sentence that the outcome could not be told), then the file name.
class MacUploadRow : public QWidget {
  Q_OBJECT
 public:
  explicit MacUploadRow(const MacUpload& upload, QWidget* parent = nullptr);
  void setState(const MacUpload::State& state);

  QUuid id() const { return id_; }
  const MacUpload::State& state() const { return state_; }
  QLabel* nameLabel() const { return name_; }
  /// The caption after the mark: the failure sentence, "Waiting to upload", or what a row whose outcome is
  /// not known says; none otherwise.
  QLabel* noteLabel() const { return note_; }
  /// The failure sentence's label; none unless the row failed.
  QLabel* failureLabel() const { return state_.phase == MacUpload::Phase::failed ? note_ : nullptr; }
  /// The symbol of the state mark; empty while running.
  QString markSymbol() const;

 private:
  void rebuildMark();
  QUuid id_;
  MacUpload::State state_;
  QWidget* mark_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* name_ = nullptr;
};

/// The section: a divider, then the rows in the order they were added.
class MacUploadSection : public QWidget {
  Q_OBJECT
 public:
  explicit MacUploadSection(QWidget* parent = nullptr);
  void add(const MacUpload& upload);
  void setState(const QUuid& id, const MacUpload::State& state);
  const std::vector<MacUploadRow*>& rows() const { return rows_; }

 private:
  QVBoxLayout* layout_ = nullptr;
  std::vector<MacUploadRow*> rows_;
};

}  // namespace wendlow
