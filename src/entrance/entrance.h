// The frame of one entrance: start-up from the board's command line, the daily entrance rule,
// the opening questions and news, and the ends of the program with their report.
#pragma once

#include <string>
#include <vector>

#include "data/arena.h"
#include "data/game.h"

namespace grodlin {

// The whole program after the kit's defaults: runs the start-up and the entrance. Never returns
// except by ending the program (ProgramEnd or RunTimeError).
void runEntrance(Game& g, const std::vector<std::string>& args);

// While the door waits for the league's lock (another node or the sysop's tool holds it), the
// line and the clock are watched as in a key wait: a hang-up or SIGTERM ends the call (exit 1)
// within a moment, and so do the time limit and the inactivity limit; after GRODLIN_LOCK_WAIT seconds (default 30) the
// wait gives up with the "league busy" run-time error (33) naming the lock file. The sysop hears
// of a wait once. A value that is not a number of seconds is a configuration error (exit 8).
void watchTheLineWhileWaiting(Game& g);

// After a hang-up (exit code 1) during an entrance that Sysop.log holds the entrance line of: the
// "Hung up" line and the separator in its place of the exit line, so that the sysop finds the end
// of the call even where the board stopped reading the door's standard error. Only to an existing
// log; a log that fails is given up quietly.
void logHangUp(Game& g) noexcept;

// The title screen and the credits page.
void showTitle(Game& g);
// The daily entrance counter on currentManager.
void countEntrance(Game& g);
// The daily lock or the arena welcome.
void openArena(Game& g);
// What happened since the caller was last here.
void sinceLastVisit(Game& g, const std::string& previousPlayDate);

// Asks a yes-or-no question in the opening style; true on Y.
bool askYesOrNo(Game& g, std::string_view question);

}  // namespace grodlin
