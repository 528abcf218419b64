// The championship: a manager above level 30 fights "Mighty Zarn", his own grodler over again
// with 50 more hit points. A win enters him into the hall of fame and ends the league; anything
// else sends him back to level 30.
#include "base/text.h"
#include "data/history.h"
#include "interboard/config.h"
#include "interboard/state.h"
#include "data/manager_file.h"
#include "data/arena.h"
#include "ring/bout.h"
#include "ring/matches.h"

namespace grodlin {
namespace {

constexpr int16_t challengerHitPoints = 310;
constexpr int16_t championHitPoints = 360;
constexpr int16_t fallbackLevel = 30;

void announceChampionship(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 3, "Congratulations, ");
  writeOutsideText(c, 11, g.currentManager.name);
  writeLine(c, 11, "!!!!!!");
  writeLine(c, 3, "You have made it to the World's Championship!  Your Grodler is in TOP shape!");
  writeLine(c, 3, "He still must grodle the Champ though, who equal to your man in experience,");
  writeLine(c, 3, "and strength but has 50 more hit points.  If you lose, fight to the time,");
  writeLine(c, 3, "limit, get counted out or disqualified, you will have to have to fight");
  writeLine(c, 3, "the #1 contender again.");
  newLine(c);
  writeLine(c, 11, "Good Luck!!");
  newLine(c);
  pressAnyKey(c);
  clearScreen(c);
}

// The champion has the caller's own contract and hold; the caller gets one more of each trick.
void setUpChampion(Game& g) {
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& champion = g.opponentRecord;
  champion.hitPoints = championHitPoints;
  caller.hitPoints = challengerHitPoints;
  caller.cheatsLeft = wrap16(caller.cheatsLeft + 1);
  caller.distractionsLeft = wrap16(caller.distractionsLeft + 1);
  champion.name = "Mighty Zarn";
  champion.holdIndex = caller.holdIndex;
  champion.contractIndex = caller.contractIndex;
  g.opponentKind = namedOpponent;
}

// The first champion's entry is the caller's last screen of this league: the file goes with
// every record in it, his own included, and the entrance ends.
[[noreturn]] void crownChampion(Game& g) {
  Console& c = g.console;
  newLine(c);
  writeLine(c, 11, "Congratulations!!  Your Grodler won!  I will enter you into the History Book!");
  recordChampion(g, g.currentManager.name);
  // The championship ends this board's league only; the other boards hear of the champion, in
  // the same change as the end of the league, and this board's inter-board hall of fame after it.
  interboard::Champion champion{g.currentManager.name, c.clock.now()};
  deleteManagerFile(g, [&](LeagueSession& league) {
    if (g.interboard) interboard::queueChampion(*g.disk, g.dataDir, league, champion);
  });
  if (g.interboard)
    appendTextLine(*g.disk, g.dataDir, interboard::hallOfFameFileName,
                   interboard::hallOfFameLine(champion, g.interboard->self.name));
  showHallOfFame(g);
  pressAnyKey(c);
  clearScreen(c);
  leaveArena(g);
}

}  // namespace

void fightChampionship(Game& g) {
  announceChampionship(g);
  setUpChampion(g);
  if (fightBout(g) == BoutOutcome::won) crownChampion(g);
  // A run away counts as a loss.
  ManagerRecord& caller = g.currentManager;
  newLine(g.console);
  writeLine(g.console, 11, "You are a disgrace to Grodlin' Managers!  Go back to Contender level 30!");
  caller.contender = fallbackLevel;
  caller.fightsLeft = wrap16(fallbackLevel * 10);
  writeManager(g, caller);
}

}  // namespace grodlin
