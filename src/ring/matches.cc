// Placeholder until the matches are built.
#include "ring/matches.h"

namespace grodlin {

void fightRankedMatch(Game&) {}
void rankedWin(Game&) {}
void advanceLevel(Game&) {}
void fightGrudgeMatch(Game&) {}
void grudgeWin(Game&) {}
void grudgeLoss(Game&) {}
void showGrudgeWinLine(Game&) {}
void fightChampionship(Game& g) { g.currentManager.contender = 30; }

}  // namespace grodlin
