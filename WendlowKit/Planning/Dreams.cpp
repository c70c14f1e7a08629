#include "WendlowKit/Planning/Dreams.h"

namespace wendlow {

namespace {

struct KindRow {
  DreamKind kind;
  std::string_view raw;
  std::string_view symbol;
};

constexpr std::array<KindRow, 6> kinds = {{
    {DreamKind::hotel, "hotel", "bed.double"},
    {DreamKind::villa, "villa", "house"},
    {DreamKind::place, "place", "mappin.and.ellipse"},
    {DreamKind::route, "route", "point.topleft.down.to.point.bottomright.curvepath"},
    {DreamKind::restaurant, "restaurant", "fork.knife"},
    {DreamKind::experience, "experience", "sparkles"},
}};

const KindRow& row(DreamKind kind) {
  for (const KindRow& r : kinds)
    if (r.kind == kind) return r;
  return kinds[2];
}

}  // namespace

std::string_view rawValue(DreamKind kind) { return row(kind).raw; }

std::string_view symbol(DreamKind kind) { return row(kind).symbol; }

std::optional<DreamKind> dreamKindFromRaw(std::string_view raw) {
  for (const KindRow& r : kinds)
    if (r.raw == raw) return r.kind;
  return std::nullopt;
}

DreamKind Coder<DreamKind>::decode(const json::value& v) {
  return dreamKindFromRaw(text::lower(coding::readString(v))).value_or(DreamKind::place);
}

std::vector<Dream> DreamsResponse::dreamsOn(std::string_view boardID) const {
  std::vector<Dream> out;
  for (const Dream& d : dreams)
    if (text::canonicalEqual(d.boardID, boardID)) out.push_back(d);
  return out;
}

}  // namespace wendlow
