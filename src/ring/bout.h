// The bout engine: one fight, turn by turn, between the caller's grodler and opponentRecord.
#pragma once

#include <string>

#include "entrance/game.h"

namespace grodlin {

BoutOutcome fightBout(Game& g);
std::string opponentDisplayName(const Game& g);
void showLossLine(Game& g);

}  // namespace grodlin
