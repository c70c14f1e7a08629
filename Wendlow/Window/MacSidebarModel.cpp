/*
 * Turns a snapshot of the app model into the sidebar's flat list of rows and serves those rows to
 * Qt views. `inputFrom` points at the model's lists through spans and pointers instead of copying
 * them, so its result must be used before the model changes. `rowsFor` builds every row from that
 * input, and `MacSidebarList` passes the result to `replaceRows`. Keys built from a prefix and an
 * id let rows keep their identity across refreshes. `data` and `flags` then answer per row and
 * role, and a trip's dates are formatted only when a role asks for them, through `subtitleOf`.
 */
#include "Wendlow/Window/MacSidebarModel.h"

#include <QFont>

#include <unicode/locid.h>

#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Glance/GlanceFormat.h"

namespace wendlow {

MacSidebarModel::Input MacSidebarModel::inputFrom(const AppModel& model) {
  Input in;
  in.activeTab = model.activeTab();
  in.loading = model.loading();
  in.trips = model.trips();
  in.pastTrips = model.pastTrips();
  in.others = model.others();
  // These two are optional in the model: a pointer to the held value, or null while there is none.
  in.dreams = model.dreams() ? &*model.dreams() : nullptr;
  in.hub = model.hub() ? &*model.hub() : nullptr;
  in.now = model.now();
  // The day boundaries in `tripsThisWeek` are taken in the clock service's zone.
  in.zone = model.services().clock->zone();
  return in;
}

std::vector<TripSummary> MacSidebarModel::tripsThisWeek(std::span<const TripSummary> trips, Instant now,
                                                        const TimeZone& zone) {
  // ISO day strings compare in date order, so plain string comparison below works as a date
  // comparison.
  const std::string today = GlanceFormat::dayISO(now, zone);
  // 604800 seconds is seven days, so the horizon is the day one week ahead, itself included.
  const std::string horizon = GlanceFormat::dayISO(now + std::chrono::seconds(604800), zone);
  std::vector<TripSummary> out;
  for (const auto& t : trips) {
    // A trip with no end counts as its start day only. A trip starting on the horizon day is kept;
    // one whose last day was yesterday is dropped.
    const std::string& last = t.end.empty() ? t.start : t.end;
    if (t.start <= horizon && last >= today) out.push_back(t);
  }
  return out;
}

std::vector<TripSummary> MacSidebarModel::laneTrips(const std::string& lane, const std::vector<TripSummary>& trips,
                                                    const std::vector<TripSummary>& pastTrips,
                                                    const std::vector<OthersGroup>& others, Instant now,
                                                    const TimeZone& zone) {
  // "dreams" and "ask" list no trips. Any lane not named here, "travel" included, lists the
  // upcoming trips.
  if (lane == "past") return pastTrips;
  if (lane == "others") {
    std::vector<TripSummary> out;
    for (const auto& g : others) out.insert(out.end(), g.trips.begin(), g.trips.end());
    return out;
  }
  if (lane == "dreams" || lane == "ask") return {};
  if (lane == "today") return tripsThisWeek(trips, now, zone);
  return trips;
}

std::string MacSidebarModel::placesText(std::int64_t count) {
  // 1 gives "1 place", 0 gives "0 places", 3 gives "3 places".
  return count == 1 ? "1 place" : std::to_string(count) + " places";
}

namespace {

SidebarRow header(std::string key, std::string title) {
  SidebarRow r;
  r.kind = SidebarRow::Kind::header;
  // The prefixes keep header, hint, lane, trip and board keys from colliding.
  r.key = "h:" + key;
  r.title = std::move(title);
  return r;
}

SidebarRow hint(std::string section, std::string text) {
  SidebarRow r;
  r.kind = SidebarRow::Kind::hint;
  r.key = "hint:" + section;
  r.title = std::move(text);
  return r;
}

SidebarRow tripRow(const std::string& section, const TripSummary& t) {
  SidebarRow r;
  r.kind = SidebarRow::Kind::trip;
  // The section is part of the key, so one trip uuid listed under two groups still gives two
  // distinct keys.
  r.key = "t:" + section + ":" + t.uuid;
  r.id = t.uuid;
  // A trip with no name is shown by its location.
  r.title = t.name.empty() ? t.location : t.name;
  r.start = t.start;
  r.end = t.end;
  return r;
}

}  // namespace

std::vector<SidebarRow> MacSidebarModel::rowsFor(const Input& in) {
  std::vector<SidebarRow> rows;
  rows.push_back(header("lanes", "Lanes"));
  for (const auto& lane : sidebarLanes) {
    SidebarRow r;
    r.kind = SidebarRow::Kind::lane;
    r.key = std::string("l:") + lane.id;
    r.id = lane.id;
    r.title = lane.title;
    r.current = in.activeTab == lane.id;
    std::optional<std::int64_t> count;
    // "travel" counts upcoming trips, while "others" counts groups, not trips. "today" shows the
    // hub's badge only once the hub is loaded.
    if (r.id == "travel") count = static_cast<std::int64_t>(in.trips.size());
    if (r.id == "others") count = static_cast<std::int64_t>(in.others.size());
    if (r.id == "today" && in.hub) count = in.hub->badge;
    // A count of zero or less shows no count at all.
    if (count && *count > 0) r.count = count;
    rows.push_back(std::move(r));
  }

  const std::string& lane = in.activeTab;
  if (lane == "others") {
    // With no groups yet, a header and a hint stand in, saying either that loading is under way or
    // what the lane is for.
    if (in.others.empty()) {
      rows.push_back(header("others", "For Others"));
      rows.push_back(hint("others", in.loading ? "Loading…" : "Trips you plan for other people show here"));
    }
    for (const auto& g : in.others) {
      // Each group gets its own header, keyed by its slug.
      rows.push_back(header("g:" + g.slug, g.name));
      for (const auto& t : g.trips) rows.push_back(tripRow("g:" + g.slug, t));
    }
  } else if (lane == "ask") {
    rows.push_back(header("ask", "Ask AI"));
    rows.push_back(hint("ask", "Answers use only your own trips. A trip it names opens here."));
  } else if (lane == "dreams") {
    rows.push_back(header("boards", "Boards"));
    if (in.dreams && !in.dreams->boards.empty()) {
      for (const auto& b : in.dreams->boards) {
        SidebarRow r;
        r.kind = SidebarRow::Kind::board;
        r.key = "b:" + b.id;
        r.id = b.id;
        r.title = b.title;
        r.subtitle = placesText(b.dreamCount);
        rows.push_back(std::move(r));
      }
    } else {
      // A null dreams pointer means not loaded yet; a loaded response with no boards gets the
      // empty-lane hint.
      rows.push_back(hint("boards", in.dreams ? "Places you want to go show here" : "Loading…"));
    }
  } else {
    std::string title = lane == "past" ? "Past" : lane == "today" ? "This week" : "Upcoming";
    rows.push_back(header("lane", title));
    // The lane's trips as they stand in the input; only "This week" picks its own.
    std::vector<TripSummary> thisWeek;
    // "today" picks its own week's trips below, while every other lane lists the upcoming trips.
    std::span<const TripSummary> list = lane == "past" ? in.pastTrips : in.trips;
    if (lane == "today") {
      thisWeek = tripsThisWeek(in.trips, in.now, in.zone);
      list = thisWeek;
    }
    // An empty list gets one hint row: loading takes precedence, then a message specific to
    // "today", then the general one.
    if (list.empty())
      rows.push_back(hint("lane", in.loading        ? "Loading…"
                                  : lane == "today" ? "No trips this week"
                                                    : "Nothing here yet"));
    for (const auto& t : list) rows.push_back(tripRow(lane, t));
  }

  // The toggle appears only on "travel" and "past", and only when there are past trips to switch
  // to.
  if (!in.pastTrips.empty() && (lane == "travel" || lane == "past")) {
    SidebarRow r;
    r.kind = SidebarRow::Kind::pastToggle;
    r.key = "toggle";
    r.title = lane == "past" ? "Show upcoming" : "Show past trips";
    rows.push_back(std::move(r));
  }
  return rows;
}

QVariant MacSidebarModel::data(const QModelIndex& index, int role) const {
  const SidebarRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!r) return {};
  switch (role) {
    case Qt::DisplayRole:
      return shownLine(r->title);
    // Rows with no second line are read by their title alone.
    case Qt::AccessibleTextRole: {
      // A row is read as it shows: a trip's title and dates (trips of one title differ by their dates), a board's
      // title and place count.
      const std::string second = subtitleOf(*r);
      if (second.empty()) return spokenText(shownLine(r->title));
      return spokenText(shownLine(r->title) + QStringLiteral(", ") + shownLine(second));
    }
    case KindRole:
      return static_cast<int>(r->kind);
    case IdRole:
      return QString::fromStdString(r->id);
    case SubtitleRole:
      return shownLine(subtitleOf(*r));
    case CountRole:
      return r->count ? QVariant::fromValue<qlonglong>(*r->count) : QVariant();
    case CurrentRole:
      return r->current;
    case SymbolRole:
      // Only lane rows have a symbol.
      return r->kind == SidebarRow::Kind::lane ? QVariant(laneSymbol(r->id)) : QVariant();
    // Starts from the default font; headers are 0.85 of its size, and lanes are demi-bold only
    // while current.
    case Qt::FontRole: {
      QFont f;
      if (r->kind == SidebarRow::Kind::lane) f.setWeight(r->current ? QFont::DemiBold : QFont::Normal);
      if (r->kind == SidebarRow::Kind::trip || r->kind == SidebarRow::Kind::board ||
          r->kind == SidebarRow::Kind::pastToggle)
        f.setWeight(QFont::Medium);
      if (r->kind == SidebarRow::Kind::header) {
        f.setPointSizeF(f.pointSizeF() * 0.85);
        f.setWeight(QFont::DemiBold);
      }
      return f;
    }
    case Qt::ForegroundRole: {
      // Always resolved for the light appearance. The list's delegate takes its colours from the
      // view instead.
      Appearance a = Appearance::light;
      switch (r->kind) {
        case SidebarRow::Kind::lane:
          return r->current ? AppPalette::accent().resolve(a) : AppPalette::ink().resolve(a);
        case SidebarRow::Kind::pastToggle:
          return AppPalette::accent().resolve(a);
        case SidebarRow::Kind::hint:
        case SidebarRow::Kind::header:
          return AppPalette::inkTertiary().resolve(a);
        default:
          return AppPalette::ink().resolve(a);
      }
    }
    default:
      return {};
  }
}

QString MacSidebarModel::laneSymbol(const std::string& lane) {
  for (const SidebarLane& l : sidebarLanes)
    if (lane == l.id) return QString::fromLatin1(l.symbol);
  return {};
}

std::string MacSidebarModel::subtitleOf(const SidebarRow& row) {
  // The default locale is read once, at the first call; later changes to it are not picked up.
  static const icu::Locale locale = icu::Locale::getDefault();
  if (row.kind == SidebarRow::Kind::trip) return TripDates::rangeLabel(row.start, row.end, locale);
  return row.subtitle;
}

Qt::ItemFlags MacSidebarModel::flags(const QModelIndex& index) const {
  const SidebarRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!r) return Qt::NoItemFlags;
  switch (r->kind) {
    case SidebarRow::Kind::trip:
    case SidebarRow::Kind::board:
      // Only trips and boards can be selected. Lanes and the toggle respond to clicks without ever
      // holding the highlight, and headers and hints get no flags.
      return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case SidebarRow::Kind::lane:
    case SidebarRow::Kind::pastToggle:
      return Qt::ItemIsEnabled;
    default:
      return Qt::NoItemFlags;
  }
}

int MacSidebarModel::selectableRow(const std::string& id) const {
  for (int i = 0; i < rowCount(); ++i) {
    const SidebarRow* r = rowAt(i);
    // Returns the first match, so a trip uuid listed under two groups selects its first row.
    if ((r->kind == SidebarRow::Kind::trip || r->kind == SidebarRow::Kind::board) && r->id == id) return i;
  }
  return -1;
}

}  // namespace wendlow
