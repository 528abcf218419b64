// The manager file "Grodlin.Dat": a plain run of 99-byte records, record k at offset 99 (k - 1),
// the record at position k carrying managerNumber k. Each operation opens the file, does its one
// piece of work under an advisory lock (shared to read, exclusive to write) and closes it, so that
// several nodes of a board can play on the same file.
//
// A manager number held in memory may be stale after another node re-ranked: every write checks,
// under the lock, that the record at that place is the same manager (same name); otherwise it
// goes where that manager now stands, or is appended when he is nowhere in the file (a new
// manager, or a file that a championship on another node deleted). No write replaces another
// manager's record, and record k keeps managerNumber k.
//
// A missing file is the empty league. Other failures end the program with a DOS error number:
// reading a record that is not there 100 (disk read error), a failed write 101, a file that is
// not a plain file 5 (access denied), a missing data folder 3 (path not found).
#pragma once

#include <cstdint>
#include <vector>

#include "data/game.h"

namespace grodlin {

inline constexpr const char* managerFileName = "Grodlin.Dat";

// Sets managerCount to the number of records; 0 when the file cannot be opened.
void countManagers(Game& g);
// Copies record k (1 to managerCount) into record; a k beyond the file is error 100.
void readManager(Game& g, int16_t k, ManagerRecord& record);
// Writes the record at its managerNumber (one past the end appends). When another node has moved
// that manager since the number was read, writes where he now stands and updates managerNumber.
void writeManager(Game& g, ManagerRecord& record);
// Loads currentManager with the caller's record, creating it (and the file) when needed.
void findOrCreateManager(Game& g);
// The welcome of a new manager, and currentManager filled with the starting values.
void initNewManager(Game& g, int16_t number);
// Refills the per-entrance allowances of a record.
void resetForEntrance(ManagerRecord& record);
// Stores currentManager, sorts the file by contender (highest first, stable), renumbers, gives
// dense ranks, and reloads currentManager from its new place; all under one exclusive lock, in
// one read and one write. managerCount becomes the number of records now on file.
void rerankManagers(Game& g);
// The menu command that starts the caller's manager over, after a confirmation.
void restartManager(Game& g);
// The re-ranking on a league in memory: a stable sort by contender, highest first, managerNumber
// set to the position and dense ranks (levels 5, 5, 3 get ranks 1, 1, 2).
void rankLeague(std::vector<ManagerRecord>& league);
// Deletes the manager file: the next caller starts a new league.
void deleteManagerFile(Game& g);

}  // namespace grodlin
