/*
 * Pairs up a review item's detail rows and instantiates the queue's JSON coding.
 */
#include "WendlowKit/Model/ReviewQueue.h"

namespace wendlow {

std::vector<std::pair<std::string, std::string>> ReviewItem::detailRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  // Absent details give no rows.
  if (!details) return rows;
  for (const std::vector<std::string>& row : *details)
    if (row.size() == 2) rows.emplace_back(row[0], row[1]);
  return rows;
}

WL_CODING_INSTANCE(ReviewQueue);

}  // namespace wendlow
