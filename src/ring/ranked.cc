// Ranked matches against the computer's grodlers, and the climb from one contender level to
// the next. The chosen ranking r makes the opponent: strength r in contract and hold (entry 16
// of both catalogues), 5 x r hit points, a prize of 60 x r dollars, and r level points.
#include <string>

#include "base/text.h"
#include "data/manager_file.h"
#include "data/arena.h"
#include "ring/bout.h"
#include "ring/introductions.h"
#include "ring/matches.h"

namespace grodlin {
namespace {

// 1 to fightsLeft; 0 when the caller typed 0, nothing or no number.
int16_t askRanking(Game& g) {
  Console& c = g.console;
  int16_t pointsLeft = g.currentManager.fightsLeft;
  for (;;) {
    writeText(c, 11, "What ranking of Grodler do you want your Grodler to fight? ");
    writeText(c, 3, pointsLeft == 1 ? std::string("(1) ") : "(1 to " + intToText(pointsLeft) + ") ");
    int16_t ranking = textToInt(readLine(c, 3));
    // 0 always leaves, also on a level whose points have somehow gone below 0.
    if (ranking == 0 || (ranking > 0 && ranking <= pointsLeft)) return ranking;
  }
}

void introduceRankedOpponent(Game& g) {
  Console& c = g.console;
  introduceOpponentsCorner(g, "In the tight pink trunks....");
  g.opponentKind = wrap16(g.dice.roll(10));
  writeText(c, 3, "Welcome....... " + std::string(rankedOpponentName(g.opponentKind)) + "!");
  newLine(c);
  newLine(c);
  writeLine(c, 3, "This match is one fall with a 10 minute time limit");
  newLine(c);
  writeText(c, 9, "Your referee is ");
  writeLine(c, 11, "Blind Melon Chittlin");
  newLine(c);
  pressAnyKey(c);
}

void setUpRankedOpponent(Game& g, int16_t ranking) {
  g.opponentRecord.hitPoints = wrap16(5 * ranking);
  g.opponentRecord.pocketMoney = 60.0 * ranking;
  g.contractCatalogue[rankedOpponentSlot].strength = ranking;
  g.holdCatalogue[rankedOpponentSlot].strength = ranking;
}

void settleRankedBout(Game& g, BoutOutcome outcome, int16_t ranking) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  newLine(c);
  if (outcome == BoutOutcome::doubleCountOut) {
    // Nothing is stored now: the next write of the caller's record takes the spent bout along.
    writeLine(c, 3, "Both Grodlers got counted out of the ring!");
  } else if (outcome == BoutOutcome::won) {
    rankedWin(g);
    caller.fightsLeft = wrap16(caller.fightsLeft - ranking);
    if (caller.fightsLeft < 1) advanceLevel(g);
    writeManager(g, caller);
  } else {
    showLossLine(g);
    writeManager(g, caller);
    pressAnyKey(c);
    clearScreen(c);
    leaveArena(g);
  }
}

}  // namespace

void fightRankedMatch(Game& g) {
  Console& c = g.console;
  g.dice.reseed();
  g.opponentRecord.contractIndex = rankedOpponentSlot;
  g.opponentRecord.holdIndex = rankedOpponentSlot;
  writeText(c, 3, "There are ");
  writeText(c, 11, intToText(g.currentManager.fightsLeft));
  writeLine(c, 3, " Grodler level points left in this level.");
  newLine(c);
  int16_t ranking = askRanking(g);
  if (ranking == 0) return;
  clearScreen(c);
  introduceCallersGrodler(g, "Here is....... ", 1000);
  introduceRankedOpponent(g);
  g.currentManager.opponentsLeft = wrap16(g.currentManager.opponentsLeft - 1);
  setUpRankedOpponent(g, ranking);
  settleRankedBout(g, fightBout(g), ranking);
}

void rankedWin(Game& g) {
  Console& c = g.console;
  writeOutsideLine(c, 3, std::string(grodlerName(g)) + " pinned " + opponentDisplayName(g) + "!!!");
  newLine(c);
  writeText(c, 3, "For winning this match the promoter pays you $");
  writeText(c, 14, realToText(g.opponentRecord.pocketMoney, 10));
  writeLine(c, 3, ".");
  g.currentManager.pocketMoney += g.opponentRecord.pocketMoney;
}

void advanceLevel(Game& g) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  caller.contender = wrap16(caller.contender + 1);
  writeLine(c, 11, "Your Grodler beat all the other Grodlers at this level!");
  newLine(c);
  writeLine(c, 3, "You advance up to Contender #" + intToText(caller.contender));
  caller.fightsLeft = wrap16(caller.contender * 10);
  caller.cheatsLeft = wrap16(caller.cheatsLeft + 1);
  caller.distractionsLeft = wrap16(caller.distractionsLeft + 1);
  rerankManagers(g);
  pressAnyKey(c);
  clearScreen(c);
}

}  // namespace grodlin
