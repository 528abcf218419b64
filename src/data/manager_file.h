// The manager file "Grodlin.Dat": a plain run of 99-byte records, record k at offset 99 (k - 1),
// the record at position k carrying managerNumber k. Each operation opens the file, does its one
// piece of work under an advisory lock (shared to read, exclusive to write) and closes it, so that
// several nodes of a board can play on the same file.
#pragma once

#include <cstdint>

#include "entrance/game.h"

namespace grodlin {

inline constexpr const char* managerFileName = "Grodlin.Dat";

// Sets managerCount to the number of records; 0 when the file cannot be opened.
void countManagers(Game& g);
// Copies record k (1 to managerCount) into record.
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
// dense ranks, and reloads currentManager from its new place.
void rerankManagers(Game& g);
// The menu command that starts the caller's manager over, after a confirmation.
void restartManager(Game& g);
// Deletes the manager file: the next caller starts a new league.
void deleteManagerFile(Game& g);

}  // namespace grodlin
