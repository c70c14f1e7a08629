/*
 * Tests how the app model tells of its changes: a subscriber to one field or one group of fields
 * hears only those changes, and only when the value differs, while the whole-model changed signal
 * still reports each one. It also checks the list models that mirror the trip fields. Each refresh
 * is compared against spies on Qt's row signals, while a model tester checks every step for
 * consistency. Sign-out is seen to empty the past and others lists.
 */
#include "WendlowKit/Coding/Json.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include "AppModelFixture.h"
#include "Wendlow/Core/TripListModels.h"

namespace wendlow {
namespace {

using testing::AppModelTest;
using Field = AppModel::Field;
using Group = AppModel::Group;

// A summary with fixed dates; without a name it is named "Trip " plus its id, so id "e" displays
// as "Trip e", as the last check of the reorder test expects.
TripSummary trip(std::string id, std::string name = {}) {
  TripSummary t;
  t.uuid = std::move(id);
  t.name = name.empty() ? "Trip " + t.uuid : std::move(name);
  t.start = "2026-04-01";
  t.end = "2026-04-03";
  return t;
}

std::vector<TripSummary> trips(std::initializer_list<const char*> ids) {
  std::vector<TripSummary> out;
  for (const char* id : ids) out.push_back(trip(id));
  return out;
}

// Reads the ids back in row order through IdRole, so each step can be compared with the list it
// was given.
std::vector<std::string> ids(const TripListModel& model) {
  std::vector<std::string> out;
  for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.index(r).data(IdRole).toString().toStdString());
  return out;
}

TEST_F(AppModelTest, FieldAndGroupSubscribersHearOnlyTheirChanges) {
  auto model = makeModel();
  int tripsHeard = 0, tabHeard = 0, listsHeard = 0, navigationHeard = 0;
  QObject context;
  model->onChange(Field::trips, &context, [&] { ++tripsHeard; });
  model->onChange(Field::activeTab, &context, [&] { ++tabHeard; });
  model->onChange(Group::tripLists, &context, [&] { ++listsHeard; });
  model->onChange(Group::navigation, &context, [&] { ++navigationHeard; });

  model->setTrips(trips({"a"}));
  model->setTrips(trips({"a"}));  // equal: nobody hears it
  model->setPastTrips(trips({"p"}));
  model->setActiveTab("today");
  model->setPendingTripDay(std::string("2026-04-02"));
  model->clearPendingTripDay();
  model->setLoading(true);

  EXPECT_EQ(tripsHeard, 1);
  EXPECT_EQ(tabHeard, 1);
  EXPECT_EQ(listsHeard, 2) << "trips and past trips";
  EXPECT_EQ(navigationHeard, 3) << "lane, pending day set and cleared";
  EXPECT_FALSE(model->pendingTripDay());

  // Attached only now, so it counts just the one change that follows and none of those above.
  testing::Changes legacy(*model);
  model->setTrips(trips({"b"}));
  EXPECT_EQ(legacy.of(Field::trips), 1) << "the whole-model signal still reports every change";
}

TEST_F(AppModelTest, EveryFieldBelongsToANamedGroup) {
  // Walks every key of the Field enum through Qt's meta-object, so a field added without a group
  // fails here by name.
  auto meta = QMetaEnum::fromType<Field>();
  for (int i = 0; i < meta.keyCount(); ++i)
    EXPECT_NE(AppModel::groupOf(static_cast<Field>(meta.value(i))), Group::other) << meta.key(i);
}

// The list model ends up equal to each new list, with only row-level signals (never a reset), and
// rows whose id survives keep their persistent index.
TEST_F(AppModelTest, TripListModelKeepsRowsByIdAcrossRefreshes) {
  auto model = makeModel();
  TripListModel& list = model->tripsModel();
  // Fatal mode aborts the test on the first inconsistent signal or index the list produces, at any
  // step.
  QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

  struct Step {
    std::vector<TripSummary> next;
    int inserts, removes, moves, changes;
  };
  auto renamedB = trips({"a", "b", "c"});
  renamedB[1].name = "Lisbon";
  std::vector<Step> steps = {
      {trips({"a", "b", "c"}), 3, 0, 0, 0},
      {trips({"a", "b", "c"}), 0, 0, 0, 0},  // an identical refresh touches nothing
      {renamedB, 0, 0, 0, 1},                // one changed row
      {trips({"c", "a", "b"}), 0, 0, 1, 1},  // reorder (b's rename reverted)
      {trips({"c", "x", "b"}), 1, 1, 0, 0},  // one gone, one new
      {trips({}), 0, 3, 0, 0},               // all gone
      {trips({"d", "d", "e"}), 3, 0, 0, 0},  // a repeated id keeps both rows
      {trips({"e", "d"}), 0, 1, 1, 0},
  };
  QPersistentModelIndex watched;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    std::vector<std::string> want;
    for (const auto& t : steps[s].next) want.push_back(t.uuid);
    // Taken just before step 3's reorder and checked after step 4, by which time b has moved and
    // its neighbours have changed.
    if (s == 3) watched = list.index(list.rowOf("b"));
    model->setTrips(steps[s].next);
    EXPECT_EQ(ids(list), want) << "step " << s;
    int insertedRows = 0, removedRows = 0;
    // Each insert or remove signal carries parent, first and last; rows are summed as last minus
    // first plus one, so one batch over rows 0 to 2 counts 3.
    for (const auto& args : inserted) insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    for (const auto& args : removed) removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    EXPECT_EQ(insertedRows, steps[s].inserts) << "step " << s;
    EXPECT_EQ(removedRows, steps[s].removes) << "step " << s;
    // Moves and data changes are counted as signals, not as rows.
    EXPECT_EQ(moved.count(), steps[s].moves) << "step " << s;
    EXPECT_EQ(changed.count(), steps[s].changes) << "step " << s;
    if (s == 4) {
      EXPECT_EQ(watched.data(IdRole).toString(), "b") << "b's row followed it through the reorder";
    }
  }
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(list.index(0).data(Qt::DisplayRole).toString(), "Trip e");
}

TEST_F(AppModelTest, PastAndOthersModelsFollowTheirFields) {
  auto model = makeModel();
  QAbstractItemModelTester pastTester(&model->pastTripsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester othersTester(&model->othersModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  model->setPastTrips(trips({"p1", "p2"}));
  EXPECT_EQ(ids(model->pastTripsModel()), (std::vector<std::string>{"p1", "p2"}));

  OthersGroup ana{"ana", "Ana", trips({"o1", "o2"})};
  OthersGroup ben{"ben", "Ben", trips({"o3"})};
  model->setOthers({ana, ben});
  // Attached after the first setOthers so that only the second update, where Ana loses a trip, is
  // counted.
  QSignalSpy changed(&model->othersModel(), &QAbstractItemModel::dataChanged);
  ana.trips.pop_back();
  model->setOthers({ana, ben});
  EXPECT_EQ(changed.count(), 1) << "a group whose trips changed is one changed row";
  // Ana's row now reports one trip, since o2 was popped from her two.
  EXPECT_EQ(model->othersModel().index(0).data(TripCountRole).toInt(), 1);
  EXPECT_EQ(model->othersModel().index(1).data(IdRole).toString(), "ben");

  model->signOut();
  EXPECT_EQ(model->pastTripsModel().rowCount(), 0);
  EXPECT_EQ(model->othersModel().rowCount(), 0);
}

}  // namespace
}  // namespace wendlow
