// The bout engine: one fight, turn by turn, between the caller's grodler and opponentRecord.
//
// Before fightBout the match sets opponentRecord's contractIndex, holdIndex and hitPoints (and
// its name for a named opponent), and opponentKind. The bout changes, in memory only, the two
// sides' hitPoints and the caller's cheatsLeft and distractionsLeft; it writes no file. Every
// random number comes from g.dice, so that tests can script each roll.
#pragma once

#include <string>

#include "data/game.h"

namespace grodlin {

// Plays turns until a side is down or the caller runs away; the screen has just been cleared
// when it returns.
BoutOutcome fightBout(Game& g);
// The ranked opponent's name for opponentKind 0 to 9, otherwise opponentRecord's name.
std::string opponentDisplayName(const Game& g);
// One of the five lines that tell how the caller's grodler lost.
void showLossLine(Game& g);

// The steps of a turn, open to the tests.
// One exchange of blows after the caller picked a move ('1' to '9', 'A' to 'C').
void attackOpponent(Game& g, char move);
// The opponent's pin, one exchange in 50 in which his blow lands.
void opponentPinAttempt(Game& g);
// The manager's cheat: the grodler recovers hit points up to the level's ceiling.
void distractReferee(Game& g);
// The manager's steel chair on the opponent's head.
void sneakIntoRing(Game& g);
// The caller's grodler leaves the ring; it may cost hit points, never the last two.
void runAway(Game& g);

// The strengths of a side's contract and hold (an index outside the catalogue reads as entry 1).
int16_t contractStrength(const Game& g, const ManagerRecord& side);
int16_t holdStrength(const Game& g, const ManagerRecord& side);

}  // namespace grodlin
