// Grudge matches: the caller's grodler against the stored grodler of another manager. The
// winner takes the loser's pocket money and any better contract or hold, and moves on the level
// ladder; both records are written back before anything can re-rank the manager file, and every
// decided match adds a line to the match log.
#include <array>
#include <string>
#include <utility>

#include "base/text.h"
#include "data/history.h"
#include "data/manager_file.h"
#include "data/status.h"
#include "data/arena.h"
#include "ring/bout.h"
#include "ring/introductions.h"
#include "ring/matches.h"

namespace grodlin {
namespace {

constexpr std::size_t grudgeLineCapacity = 50;

std::string_view opponentsGrodlerName(const Game& g) {
  int index = g.opponentRecord.contractIndex;
  if (index < 1 || index > rankedOpponentSlot) index = 1;
  return g.contractCatalogue[static_cast<std::size_t>(index)].name;
}

// Names compare as the record holds them: on their first 25 characters.
bool sameManager(const ManagerRecord& a, const ManagerRecord& b) {
  return cutTo(a.name, managerNameCapacity) == cutTo(b.name, managerNameCapacity);
}

// The other manager's number, with his record read into opponentRecord; 0 or below to abort.
// Another node may have re-ranked the file while the caller sat at the menu or at this question,
// so his own number in memory may be stale: the count is taken again after his answer, and the
// caller's own record is recognised by its name, under whatever number it now stands, and asked
// again as his own number is.
int16_t chooseOpponent(Game& g) {
  Console& c = g.console;
  for (;;) {
    writeText(c, 11, "Enter the # of Manager whose Grodler you want to fight:  ");
    int16_t number = textToInt(readLine(c, 3));
    countManagers(g);
    if (number > g.managerCount) continue;
    if (number <= 0) return number;
    readManager(g, number, g.opponentRecord);
    if (!sameManager(g.opponentRecord, g.currentManager)) return number;
  }
}

// The caller is on the same level as the opponent or higher: the win costs him level points.
void winOnLevel(Game& g) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  int16_t refusing = wrap16(3 * g.opponentRecord.contender);
  caller.fightsLeft = wrap16(caller.fightsLeft - refusing);
  std::string seeing = "After seeing " + std::string(grodlerName(g)) + " in action, ";
  if (caller.fightsLeft > 0) {
    writeText(c, 3, seeing);
    writeText(c, 11, intToText(refusing));
    writeLine(c, 3, " other Grodler's refuse to Grodle him!");
  } else {
    writeLine(c, 11, seeing + "the other Grodlers on this level");
    writeLine(c, 11, "concede their matches with him!");
  }
}

// The opponent stood higher: the two exchange level and level points.
void winUpward(Game& g) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& opponent = g.opponentRecord;
  std::swap(caller.contender, opponent.contender);
  std::swap(caller.fightsLeft, opponent.fightsLeft);
  writeText(c, 3, "You go up to Contender #");
  writeText(c, 11, intToText(caller.contender));
  writeLine(c, 3, "!");
  writeText(c, 3, "He goes down to Contender #");
  writeText(c, 11, intToText(opponent.contender));
  writeLine(c, 3, "!");
}

// The winner takes a better contract and a better hold (a higher index), giving his own.
void takeBetterGoods(Game& g) {
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& opponent = g.opponentRecord;
  if (opponent.contractIndex > caller.contractIndex) {
    writeLine(g.console, 11, "His Grodler signs with you!");
    std::swap(caller.contractIndex, opponent.contractIndex);
  }
  if (opponent.holdIndex > caller.holdIndex) {
    writeLine(g.console, 11, std::string(grodlerName(g)) + " steals his Finishing hold!");
    std::swap(caller.holdIndex, opponent.holdIndex);
  }
}

void loseGoods(Game& g) {
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& opponent = g.opponentRecord;
  if (opponent.contractIndex < caller.contractIndex) {
    writeLine(g.console, 11, "He took " + std::string(grodlerName(g)) + "!!");
    pause(g.console, 1000);
    std::swap(caller.contractIndex, opponent.contractIndex);
  }
  if (opponent.holdIndex < caller.holdIndex) {
    writeLine(g.console, 11, "He took your Finishing Hold!!!");
    pause(g.console, 1000);
    std::swap(caller.holdIndex, opponent.holdIndex);
  }
}

// The opponent's win costs him 3 x the caller's level in level points; he may go up one level.
void opponentGainsLevelPoints(Game& g) {
  ManagerRecord& opponent = g.opponentRecord;
  opponent.fightsLeft = wrap16(opponent.fightsLeft - 3 * g.currentManager.contender);
  if (opponent.fightsLeft <= 0) {
    opponent.contender = wrap16(opponent.contender + 1);
    opponent.fightsLeft = wrap16(opponent.contender * 10);
  }
}

void settleGrudgeBout(Game& g, BoutOutcome outcome) {
  Console& c = g.console;
  newLine(c);
  if (outcome == BoutOutcome::doubleCountOut) {
    writeLine(c, 3, "While scuffling both Grodlers got counted outside the ring!");
  } else if (outcome == BoutOutcome::won) {
    grudgeWin(g);
  } else {
    grudgeLoss(g);
    pressAnyKey(c);
    clearScreen(c);
    leaveArena(g);
  }
}

}  // namespace

void introduceGrudgeOpponent(Game& g) {
  Console& c = g.console;
  introduceOpponentsCorner(g, "In the blue trunks....");
  writeText(c, 3, "Welcome....... ");
  pause(c, 500);
  writeLine(c, 15, std::string(opponentsGrodlerName(g)) + " II");
  newLine(c);
  writeLine(c, 3, "This match is one fall with a 20 minute time limit");
  newLine(c);
  writeText(c, 3, "The referee is ");
  writeLine(c, 15, "Blind Joe Fumblethorp");
  newLine(c);
  pressAnyKey(c);
}

void fightGrudgeMatch(Game& g) {
  Console& c = g.console;
  g.dice.reseed();
  showRoster(g);
  if (chooseOpponent(g) <= 0) {
    writeLine(c, 11, "Aborted.");
    return;
  }
  resetForEntrance(g.opponentRecord);
  clearScreen(c);
  newLine(c);
  introduceCallersGrodler(g, " Here is....... ", 500);
  introduceGrudgeOpponent(g);
  g.opponentKind = namedOpponent;
  BoutOutcome outcome = fightBout(g);
  g.currentManager.userFightsLeft = wrap16(g.currentManager.userFightsLeft - 1);
  settleGrudgeBout(g, outcome);
}

void settleGrudgeWin(Game& g) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& opponent = g.opponentRecord;
  showGrudgeWinLine(g);
  writeText(c, 3, "For winning this grudge match the promoter pays you $");
  writeText(c, 14, realToText(opponent.pocketMoney, 10));
  writeLine(c, 3, "!!");
  caller.pocketMoney += opponent.pocketMoney;
  opponent.pocketMoney = 0;
  newLine(c);
  if (caller.contender >= opponent.contender)
    winOnLevel(g);
  else
    winUpward(g);
  takeBetterGoods(g);
  opponent.lastPinnedBy = cutTo(caller.name, managerNameCapacity);
}

void grudgeWin(Game& g) {
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& opponent = g.opponentRecord;
  settleGrudgeWin(g);
  // Both records go out before anything re-ranks: the opponent's number is only good until then.
  writeManager(g, opponent);
  writeManager(g, caller);
  if (caller.fightsLeft < 1) advanceLevel(g);
  appendMatchLog(g, true, caller.name, opponent.name);
}

void settleGrudgeLoss(Game& g) {
  ManagerRecord& caller = g.currentManager;
  ManagerRecord& opponent = g.opponentRecord;
  showLossLine(g);
  opponent.pocketMoney += caller.pocketMoney;
  caller.pocketMoney = 0;
  opponentGainsLevelPoints(g);
  loseGoods(g);
  caller.lastPinnedBy = cutTo(opponent.name, managerNameCapacity);
}

void grudgeLoss(Game& g) {
  settleGrudgeLoss(g);
  writeManager(g, g.currentManager);
  writeManager(g, g.opponentRecord);
  appendMatchLog(g, false, g.currentManager.name, g.opponentRecord.name);
}

void showGrudgeWinLine(Game& g) {
  const std::string& name = g.opponentRecord.name;
  std::array<std::string, 6> lines{
      "",
      "1,2,3! Your grodler pinned " + name + "!",
      "Your Grodler made " + name + " cry uncle!",
      name + " got Disqualified!",
      name + " got counted out of the ring!",
      "Another victory. He put " + name + " to sleep!",
  };
  int line = g.dice.roll(5) + 1;
  writeOutsideLine(g.console, 11, cutTo(lines[static_cast<std::size_t>(line)], grudgeLineCapacity));
}

}  // namespace grodlin
