/*
 * Answers the views' queries for the trip and group list models. Each row is looked up by index
 * through the keyed base, each role reads one field of that row as a QString, and roleNames adds
 * the names QML binds to.
 */
#include "Wendlow/Core/TripListModels.h"

namespace wendlow {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QVariant TripListModel::data(const QModelIndex& index, int role) const {
  // An invalid index, or a row the base does not give, yields an empty QVariant for every role.
  const TripSummary* t = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!t) return {};
  switch (role) {
    case Qt::DisplayRole:
      // A trip with an empty name shows its location instead: name "" and location "Lisbon"
      // display "Lisbon".
      return qs(t->name.empty() ? t->location : t->name);
    case IdRole:
      return qs(t->uuid);
    case NameRole:
      return qs(t->name);
    case LocationRole:
      return qs(t->location);
    case StartRole:
      return qs(t->start);
    case EndRole:
      return qs(t->end);
    default:
      return {};
  }
}

QHash<int, QByteArray> TripListModel::roleNames() const {
  // Starting from the base's names keeps Qt's standard roles, such as "display", beside the added
  // ones.
  auto names = QAbstractListModel::roleNames();
  names.insert(
      {{IdRole, "uuid"}, {NameRole, "name"}, {LocationRole, "location"}, {StartRole, "start"}, {EndRole, "end"}});
  return names;
}

QVariant OthersListModel::data(const QModelIndex& index, int role) const {
  const OthersGroup* g = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!g) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return qs(g->name);
    case IdRole:
      return qs(g->slug);
    case TripCountRole:
      // Returned as an int so that QML reads a number.
      return static_cast<int>(g->trips.size());
    default:
      return {};
  }
}

QHash<int, QByteArray> OthersListModel::roleNames() const {
  auto names = QAbstractListModel::roleNames();
  names.insert({{IdRole, "slug"}, {NameRole, "name"}, {TripCountRole, "tripCount"}});
  return names;
}

}  // namespace wendlow
