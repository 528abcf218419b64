// The manager file "Grodlin.Dat": a plain run of 99-byte records, record k at offset 99 (k - 1),
// the record at position k carrying managerNumber k. Each operation is one locked session of the
// league's file layer (league_file.h): shared to read, exclusive to change, every change atomic
// and durable, so that several nodes of a board and the sysop's tool can work on the same file.
//
// currentManager and opponentRecord carry their bytes as last read or stored (Game's
// currentStored and opponentStored). A store of one of them finds the manager where his place
// says or, when another node has moved him, by name; when no record bears his name but the one
// at his place differs from what he read only in the name, the sysop renamed him, and the store
// keeps the new name. It changes on file only the fields that the entrance changed (an edit by
// the sysop meanwhile stands), and writes nothing when he is no longer on file (deleted, renamed
// and changed besides, or the league ended). Only a new manager's first store appends one; a
// record the game never read from the file (a tool's or a test's own) is stored where his name
// stands or appended. No write replaces another manager's record, and record k keeps
// managerNumber k.
//
// A league holds at most 32,767 managers: past that a new caller is turned away with a message.
// A larger file from elsewhere is played with numbers held at 32,767, never negative ones.
//
// A missing file is the empty league. Other failures end the program with a DOS error number:
// reading a record that is not there 100 (disk read error), a failed write 101, a file that is
// not a plain file or may not be written 5 (access denied), a missing data folder 3.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "data/game.h"
#include "storage/league_file.h"
#include "storage/ranking.h"

namespace grodlin {

inline constexpr const char* managerFileName = leagueFileName;

// Sets managerCount to the number of records; 0 when the file cannot be opened.
void countManagers(Game& g);
// Copies record k (1 to managerCount) into record; a k beyond the file is error 100.
void readManager(Game& g, int16_t k, ManagerRecord& record);
// Stores the record where that manager stands (see above) and updates it to what the file now
// holds: managerNumber, and any field changed meanwhile by another program.
void writeManager(Game& g, ManagerRecord& record);
// The same, with alongside called under the change's lock before the store: what it changes beside
// the league is one change with the store (it may ask for the league's next generation).
void writeManager(Game& g, ManagerRecord& record, const std::function<void(LeagueSession&)>& alongside);
// Loads currentManager with the caller's record; a new caller gets the welcome and a new record
// in memory only, which the entrance's re-ranking stores (with the file, when there is none) in
// one change. A full league turns a new caller away and ends the entrance.
void findOrCreateManager(Game& g);
// The welcome of a new manager, and currentManager filled with the starting values.
void initNewManager(Game& g, int16_t number);
// Refills the per-entrance allowances of a record.
void resetForEntrance(ManagerRecord& record);
// Stores currentManager, sorts the file by contender (highest first, stable), renumbers, gives
// dense ranks, and reloads currentManager from its new place; all under one exclusive lock, in
// one read and one write. managerCount becomes the number of records now on file. A new manager
// whom a league that filled up meanwhile has no room for is turned away, nothing written.
void rerankManagers(Game& g);
// The menu command that starts the caller's manager over, after a confirmation.
void restartManager(Game& g);
// Deletes the manager file: the next caller starts a new league. With alongside called first under
// the same lock: what it changes beside the league (it may ask for the league's next generation)
// is one change with the end of the league.
void deleteManagerFile(Game& g, const std::function<void(LeagueSession&)>& alongside = {});

}  // namespace grodlin
