// The inter-board league in the game: its configuration read at the start of an entrance, and the
// inter-board standings screen, every board's managers under the board's name.
#pragma once

#include <vector>

#include "data/game.h"
#include "interboard/state.h"

namespace grodlin {

// Reads the league folder's inter-board configuration into g.interboard. A bad file is told to
// the sysop (and Sysop.log) with the file, the key and the reason, and the local league plays alone.
void loadInterboardLeague(Game& g);

// The other boards' standings as their last packets brought them.
std::vector<interboard::BoardStandings> otherBoards(const Game& g);

// The standings screen: this board's own managers from the league file, then every other board's.
// It changes nothing and does not wait for a key.
void showBoardStandings(Game& g, const std::vector<interboard::BoardStandings>& boards);

}  // namespace grodlin
