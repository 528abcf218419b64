// A match result on the home board: the home manager's side of a match that a caller of another
// board fought against the copy of him in his board's standings. Each change of the copy is made
// only where the home record still holds what the copy held: his level and level points
// together, his contract, his hold; money taken is at most what he has now, and money won never
// carries his pocket past the most the game holds.
#pragma once

#include "interboard/packet.h"
#include "storage/manager_record.h"

namespace grodlin::interboard {

// Changes home as the result says, as far as it still holds; true when anything changed.
bool applyResult(ManagerRecord& home, const MatchResult& result);

// The match log's line for the result as the home board keeps it, the other board named.
std::string homeMatchLogLine(const MatchResult& result, const std::string& boardName);

}  // namespace grodlin::interboard
