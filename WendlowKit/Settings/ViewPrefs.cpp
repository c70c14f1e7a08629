/*
 * Normalises display preferences, labels currency codes and fills the gaps in a list of calendar
 * months. Months are compared through one index, year times twelve plus the zero-based month,
 * which both sorts them and gives the length of their span.
 */
#include "WendlowKit/Settings/ViewPrefs.h"

#include <algorithm>

namespace wendlow {

ViewPrefs ViewPrefs::normalized() const {
  ViewPrefs p = *this;
  // Out-of-range counts clamp rather than reset: 9 becomes 5 and 0 becomes 2.
  p.tripCalendarDays = std::clamp<std::int64_t>(p.tripCalendarDays, 2, 5);
  if (p.hourFormat != "24") p.hourFormat = "12";
  if (p.weightUnit != "kg") p.weightUnit = "lb";
  if (std::find(currencyChoices.begin(), currencyChoices.end(), p.currency) == currencyChoices.end())
    p.currency = "USD";
  return p;
}

namespace {

// The array is sized from currencyChoices, so each name sits at the index of its code.
constexpr std::array<std::string_view, ViewPrefs::currencyChoices.size()> currencyNames{
    "US dollar",          "Euro",          "British pound",     "Canadian dollar", "Australian dollar",
    "New Zealand dollar", "Japanese yen",  "Swiss franc",       "Mexican peso",    "Brazilian real",
    "Turkish lira",       "Swedish krona", "Norwegian krone",   "Danish krone",    "Singapore dollar",
    "Hong Kong dollar",   "Indian rupee",  "South African rand"};

std::int64_t monthIndex(const YearMonth& m) { return m.year * 12 + m.month - 1; }

}  // namespace

std::string ViewPrefs::currencyLabel(std::string_view code) {
  for (std::size_t i = 0; i < currencyChoices.size(); ++i)
    if (currencyChoices[i] == code) return std::string(code) + " \u00B7 " + std::string(currencyNames[i]);
  return std::string(code);
}

std::vector<YearMonth> fillMonthGaps(std::vector<YearMonth> months, std::int64_t capMonths) {
  if (months.size() < 2) return months;
  std::stable_sort(months.begin(), months.end(),
                   [](const YearMonth& a, const YearMonth& b) { return monthIndex(a) < monthIndex(b); });
  const std::int64_t first = monthIndex(months.front()), last = monthIndex(months.back());
  // Example: 2023-11 is index 24286 and 2024-02 is 24289, a span of 4. With a cap of 3, the sorted
  // input comes back unfilled.
  if (last - first + 1 > capMonths) return months;
  std::vector<YearMonth> out;
  out.reserve(static_cast<std::size_t>(last - first + 1));
  // Floor division keeps months before year 0 on the calendar.
  for (std::int64_t k = first; k <= last; ++k) {
    // Example: k = -1 gives year -1 and month 12, while k = 24291 (2024·12 + 3) gives year 2024
    // and month 4.
    const std::int64_t year = k >= 0 ? k / 12 : -((-k + 11) / 12);
    out.push_back({year, k - year * 12 + 1});
  }
  return out;
}

WL_CODING_INSTANCE(ViewPrefs);

}  // namespace wendlow
