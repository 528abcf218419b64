// The three kinds of match built on the bout engine: ranked, grudge and the championship.
#pragma once

#include "entrance/game.h"

namespace grodlin {

void fightRankedMatch(Game& g);
void rankedWin(Game& g);
void advanceLevel(Game& g);

void fightGrudgeMatch(Game& g);
void grudgeWin(Game& g);
void grudgeLoss(Game& g);
void showGrudgeWinLine(Game& g);

void fightChampionship(Game& g);

}  // namespace grodlin
