// The league file "Grodlin.Dat" as a whole, without a game or a console: what the door's manager
// file operations and the sysop's tool both stand on. Every read takes the league's shared lock
// for the moment of the read; every change takes the exclusive lock, reads, changes in memory and
// replaces the file whole, atomically and durably. Nothing here waits for a person.
//
// Failures end as RunTimeError (console/program_end.h) carrying the DOS error number.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/manager_record.h"

namespace grodlin {

// The league as stored: its whole records as raw bytes, and whatever partial record follows them.
struct LeagueImage {
  bool exists = false;               // false: there is no league file (the empty league)
  std::vector<RecordBytes> records;  // record k at index k - 1
  std::string tail;                  // the bytes of a partial record at the end; kept when replaced
};

// Reads the league in dir under the shared lock.
LeagueImage readLeague(const std::filesystem::path& dir);

// Under the exclusive lock: reads the league, calls change, and when change returns true replaces
// the file with image.records followed by image.tail (clear the tail to drop it). A change of a
// league that has no file creates it. Returns what change returned.
bool updateLeague(const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change);

// Writes bytes as the file name in dir (replacing one of that name), atomically and durably: for
// the dated copies the sysop keeps.
void writeFileAtomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

}  // namespace grodlin
