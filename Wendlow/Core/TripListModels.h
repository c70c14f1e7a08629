#pragma once
// The list models of the sidebar's trip lists: the upcoming trips, the past trips (rows keyed by the
// trip's uuid) and the groups of trips planned for other people (rows keyed by the group's slug).
// AppModel owns one of each and keeps them equal to its fields.

#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Core/KeyedListModel.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

struct TripKey {
  std::string operator()(const TripSummary& t) const { return t.uuid; }
};
struct OthersGroupKey {
  std::string operator()(const OthersGroup& g) const { return g.slug; }
};

/// Roles shared by the trip list models.
enum TripListRole {
  IdRole = Qt::UserRole + 1,  // uuid (trips) or slug (groups)
  NameRole,
  LocationRole,
  StartRole,
  EndRole,
  TripCountRole,  // groups only
};

class TripListModel final : public KeyedListModel<TripSummary, TripKey> {
  Q_OBJECT
 public:
  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
};

class OthersListModel final : public KeyedListModel<OthersGroup, OthersGroupKey> {
  Q_OBJECT
 public:
  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
};

}  // namespace wendlow
