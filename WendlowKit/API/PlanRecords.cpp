/*
 * Builds the JSON of an item edit by hand. The four identifying keys are always written, and each
 * optional change only when it is set.
 */
#include "WendlowKit/API/PlanRecords.h"

namespace wendlow {

namespace {

template <class T>
void putIfPresent(json::object& o, std::string_view key, const std::optional<T>& value, json::storage_ptr sp) {
  // An absent value writes no key at all, never null, so the server leaves that property
  // unchanged.
  if (value) o.emplace(key, encodeValue(*value, sp));
}

}  // namespace

json::value ItemEditBody::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.emplace("objUuid", json::string(objUuid, sp));
  o.emplace("seq", seq);
  o.emplace("kind", json::string(kind, sp));
  o.emplace("fromTrip", json::string(fromTrip, sp));
  putIfPresent(o, "hidden", hidden, sp);
  // With clearMove true and moveToTrip "t2", the object still carries "moveToTrip": null.
  if (clearMove)
    o.emplace("moveToTrip", nullptr);
  else
    putIfPresent(o, "moveToTrip", moveToTrip, sp);
  putIfPresent(o, "travelers", travelers, sp);
  putIfPresent(o, "notes", notes, sp);
  putIfPresent(o, "notesShared", notesShared, sp);
  putIfPresent(o, "startsAtLocal", startsAtLocal, sp);
  putIfPresent(o, "endsAtLocal", endsAtLocal, sp);
  putIfPresent(o, "room", room, sp);
  putIfPresent(o, "offCalendar", offCalendar, sp);
  return json::value(std::move(o));
}

}  // namespace wendlow
