#pragma once
// A list model over records with an identity: replacing its rows with a new list emits row-level
// removals, moves, inserts and changes, so a view keeps its selection, scroll position and expanded
// state for every row whose id survives the change.

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace wendlow {

/// `KeyOf` maps a row to its identity text; rows compare with `==` to decide whether an unmoved row
/// changed.
template <class Row, class KeyOf>
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  const std::vector<Row>& rows() const { return rows_; }
  const Row* rowAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
  }
  /// The first row with that identity, or -1.
  int rowOf(const std::string& key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (KeyOf{}(rows_[i]) == key) return static_cast<int>(i);
    return -1;
  }

  /// Makes the rows equal to `next`, one removal, move, insert or change at a time.
  void replaceRows(std::vector<Row> next) {
    // 1. Rows whose identity is gone (or that occur more often than in `next`) leave, last first.
    std::vector<bool> keep(rows_.size(), false);
    std::vector<bool> used(next.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      for (std::size_t j = 0; j < next.size(); ++j)
        if (!used[j] && KeyOf{}(next[j]) == KeyOf{}(rows_[i])) {
          used[j] = keep[i] = true;
          break;
        }
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
      if (keep[static_cast<std::size_t>(i)]) {
        --i;
        continue;
      }
      int last = i;
      while (i >= 0 && !keep[static_cast<std::size_t>(i)]) --i;
      beginRemoveRows({}, i + 1, last);
      rows_.erase(rows_.begin() + i + 1, rows_.begin() + last + 1);
      endRemoveRows();
    }
    // 2. Walk the new order: a row already in place may change, a later row moves up, a new row enters.
    for (std::size_t i = 0; i < next.size(); ++i) {
      const std::string key = KeyOf{}(next[i]);
      int at = -1;
      for (std::size_t j = i; j < rows_.size(); ++j)
        if (KeyOf{}(rows_[j]) == key) {
          at = static_cast<int>(j);
          break;
        }
      int row = static_cast<int>(i);
      if (at < 0) {
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, std::move(next[i]));
        endInsertRows();
        continue;
      }
      if (at != row) {
        beginMoveRows({}, at, at, {}, row);
        Row moved = std::move(rows_[static_cast<std::size_t>(at)]);
        rows_.erase(rows_.begin() + at);
        rows_.insert(rows_.begin() + row, std::move(moved));
        endMoveRows();
      }
      if (!(rows_[i] == next[i])) {
        rows_[i] = std::move(next[i]);
        Q_EMIT dataChanged(index(row), index(row));
      }
    }
  }

 private:
  std::vector<Row> rows_;
};

}  // namespace wendlow
