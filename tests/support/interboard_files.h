// The inter-board files read through the real disk, as the tests look at what a run left.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "interboard/state.h"
#include "storage/disk.h"

namespace grodlin::interboard {

inline State readState(const std::filesystem::path& dir) { return readState(systemDisk(), dir); }
inline std::map<int, std::string> readBoards(const std::filesystem::path& dir) { return readBoards(systemDisk(), dir); }
inline std::vector<BoardStandings> readStandings(const std::filesystem::path& dir) {
  return readStandings(systemDisk(), dir);
}

}  // namespace grodlin::interboard
