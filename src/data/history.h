// The hall of fame ("hallfame.top", "hallfame.gbl") and the match log ("pinfile.grb").
#pragma once

#include <string_view>

#include "data/game.h"

namespace grodlin {

void appendMatchLog(Game& g, bool won, std::string_view attacker, std::string_view attacked);
void recordChampion(Game& g, std::string_view name);
void showMatchResults(Game& g);
void showHallOfFame(Game& g);

}  // namespace grodlin
