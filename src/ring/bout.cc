// Placeholder until the bout engine is built.
#include "ring/bout.h"

namespace grodlin {

BoutOutcome fightBout(Game&) { return BoutOutcome::doubleCountOut; }
std::string opponentDisplayName(const Game& g) { return g.opponentRecord.name; }
void showLossLine(Game&) {}

}  // namespace grodlin
