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
