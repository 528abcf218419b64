// The arena's way in and out as the sysop's log records it, and the orderly end of an entrance
// that every room may take (the ring ends the entrance when the caller has nothing left to do).
#pragma once

#include <string>
#include <string_view>

#include "data/game.h"
#include "storage/files.h"

namespace grodlin {



// "On"/"Off" + date, time and the caller, as the sysop's log records an entrance.
std::string sysopLogLine(Game& g, std::string_view onOrOff);

// The orderly end of an entrance: the exit line, the closing screen, exit code 0.
[[noreturn]] void leaveArena(Game& g);

}  // namespace grodlin
