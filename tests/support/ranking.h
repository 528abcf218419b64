// A re-ranking of decoded records, done independently of the league's byte re-ranking: for tests
// and benchmarks that build a ranked league, and as a check on the re-ranking itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/manager_record.h"

namespace grodlin::testing {

// The re-ranking done independently of the tool's, on decoded records: a stable sort by level,
// highest first, numbers set to the positions and dense ranks (levels 5, 5, 3 get ranks 1, 1, 2).
inline void decodedRanking(std::vector<ManagerRecord>& league) {
  std::stable_sort(league.begin(), league.end(),
                   [](const ManagerRecord& a, const ManagerRecord& b) { return a.contender > b.contender; });
  int16_t rank = 0;
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (i == 0 || league[i].contender != league[i - 1].contender) ++rank;
    league[i].managerNumber = static_cast<int16_t>(i + 1);
    league[i].rank = rank;
  }
}

}  // namespace grodlin::testing
