#pragma once
// The upload rows under a trip's days: one row per dropped file, showing it running, done or
// failed with the sentence that says why.

#include <QString>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace wendlow {

struct MacUpload {
  enum class Phase { running, done, failed };
  struct State {
    Phase phase = Phase::running;
    QString failure;  // the plain sentence, with `failed` only

    static State running() { return {Phase::running, {}}; }
    static State done() { return {Phase::done, {}}; }
    static State failed(QString why) { return {Phase::failed, std::move(why)}; }
    bool operator==(const State&) const = default;
  };

  QUuid id;      // fresh for each dropped file
  QString name;  // the file's last path component
  State state;
};

/// One row: the state mark (a small busy bar, a check, or a warning with the failure text), then
/// the file name.
class MacUploadRow : public QWidget {
  Q_OBJECT
 public:
  explicit MacUploadRow(const MacUpload& upload, QWidget* parent = nullptr);
  void setState(const MacUpload::State& state);

  QUuid id() const { return id_; }
  const MacUpload::State& state() const { return state_; }
  QLabel* nameLabel() const { return name_; }
  /// The failure sentence's label; none unless the row failed.
  QLabel* failureLabel() const { return failure_; }
  /// The symbol of the state mark; empty while running.
  QString markSymbol() const;

 private:
  void rebuildMark();
  QUuid id_;
  MacUpload::State state_;
  QWidget* mark_ = nullptr;
  QLabel* failure_ = nullptr;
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
