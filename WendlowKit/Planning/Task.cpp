/*
 * Sorts a task into an urgency class. It compares whole texts first and reads calendar days only
 * when the due text does not sort before today's text.
 */
#include "WendlowKit/Planning/Task.h"

#include <array>

#include "WendlowKit/Days/TripDates.h"

namespace wendlow {

namespace {

/// The first `n` user-perceived characters of a text (the whole text when it is shorter).
std::string_view prefixCharacters(std::string_view s, std::size_t n) {
  // For ASCII text, bytes and characters coincide, so the grapheme split is skipped.
  if (text::isAscii(s)) return s.substr(0, n);
  const std::vector<std::string_view> characters = text::graphemes(s);
  if (characters.size() <= n) return s;
  // The cut falls at the start of the nth grapheme, so a combined character is never split.
  return s.substr(0, static_cast<std::size_t>(characters[n].data() - s.data()));
}

}  // namespace

TaskUrgency WLTaskRules::urgency(const WLTask& task, std::string_view todayISO) {
  if (task.isDone()) return TaskUrgency::undated;
  if (!task.dueDate || task.dueDate->empty()) return TaskUrgency::undated;
  const std::string& due = *task.dueDate;
  // Whole texts are compared here, so extra text after the day counts wherever it sorts.
  if (text::canonicalCompare(due, todayISO) < 0) return TaskUrgency::overdue;
  const std::optional<CivilDay> dueDay = TripDates::parseDay(prefixCharacters(due, 10));
  if (!dueDay) return TaskUrgency::later;
  const std::optional<CivilDay> today = TripDates::parseDay(prefixCharacters(todayISO, 10));
  if (!today) return TaskUrgency::later;
  // A day difference from 0 through 7 counts as soon; 8 or more counts as later.
  return today->daysUntil(*dueDay) < 8 ? TaskUrgency::soon : TaskUrgency::later;
}

}  // namespace wendlow
