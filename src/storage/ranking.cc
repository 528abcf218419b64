// The re-ranking of a decoded league.
#include "storage/ranking.h"

namespace grodlin {

void rankLeague(std::vector<ManagerRecord>& league) {
  // Sorting positions rather than records keeps the sort cheap for a large league.
  std::vector<uint32_t> order(league.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return league[a].contender > league[b].contender; });
  std::vector<ManagerRecord> sorted;
  sorted.reserve(league.size());
  for (uint32_t i : order) sorted.push_back(std::move(league[i]));
  league.swap(sorted);
  uint64_t counter = 1;
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (i > 0 && league[i].contender != league[i - 1].contender) ++counter;
    league[i].managerNumber = held(i + 1);
    league[i].rank = held(counter);
  }
}

}  // namespace grodlin
