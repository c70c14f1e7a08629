#include "WendlowKit/Planning/LifeList.h"

namespace wendlow {

using coding::readOrKeep;

WantedDream WantedDream::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  WantedDream d;
  coding::decodeField(o, d, req(&WantedDream::dreamId, "dreamId"));
  readOrKeep(o, "boardId", d.boardId);
  readOrKeep(o, "boardTitle", d.boardTitle);
  coding::decodeField(o, d, req(&WantedDream::title, "title"));
  readOrKeep(o, "location", d.location);
  readOrKeep(o, "imageUrl", d.imageUrl);
  readOrKeep(o, "kind", d.kind);
  coding::decodeField(o, d, lenient(&WantedDream::visited, "visited"));
  readOrKeep(o, "matchable", d.matchable);
  return d;
}

WantedDream::Standing WantedDream::standing() const {
  if (visited) return Standing::lived(*visited);
  return matchable ? Standing::notYet() : Standing::unchecked();
}

LifeList LifeList::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  LifeList l;
  readOrKeep(o, "lived", l.lived);
  readOrKeep(o, "wanted", l.wanted);
  readOrKeep(o, "counts", l.counts);
  coding::decodeField(o, l, lenient(&LifeList::span, "span"));
  readOrKeep(o, "hasHistory", l.hasHistory);
  return l;
}

}  // namespace wendlow
