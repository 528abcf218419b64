// The inter-board match: a manager of another board, as his board's last standings hold him,
// fought like a grudge opponent. The caller's side is stored at once; the other side waits in the
// inter-board files as a result for the next export, and is applied on the home board when it
// arrives there.
#include <algorithm>
#include <optional>
#include <string>

#include "base/text.h"
#include "data/arena.h"
#include "data/boards.h"
#include "data/history.h"
#include "data/manager_file.h"
#include "interboard/config.h"
#include "interboard/state.h"
#include "ring/bout.h"
#include "ring/introductions.h"
#include "ring/matches.h"

namespace grodlin {
namespace {

using interboard::BoardStandings;
using interboard::Standing;

// The most money a board's standings may give a manager (2^53 dollars, which a double holds to
// the dollar).
constexpr double moneyLimit = 9007199254740992.0;

// Money as a cross-board match may move it: never below nothing, never above the most a packet
// may carry, whatever the other board's standings said.
double stakeOf(double money) { return money > 0 ? std::min(money, moneyLimit) : 0; }

// The number is a place in the standings counted from 1, so 1 gives managers[0]. Zero must be
// refused before the subtraction, which would otherwise turn it into an index of -1.
const Standing* chooseManager(Game& g, const BoardStandings& board) {
  writeText(g.console, 11, "Enter the # of Manager whose Grodler you want to fight:  ");
  int16_t number = textToInt(readLine(g.console, 5));
  if (number <= 0 || static_cast<std::size_t>(number) > board.managers.size()) return nullptr;
  return &board.managers[static_cast<std::size_t>(number - 1)];
}

// The copy from the standings, refreshed as for an entrance; it is never stored here.
ManagerRecord copyOf(const Standing& s) {
  ManagerRecord r;
  r.name = s.name;
  r.contractIndex = s.contractIndex, r.holdIndex = s.holdIndex;
  r.contender = s.contender, r.rank = s.rank, r.fightsLeft = s.fightsLeft;
  r.pocketMoney = stakeOf(s.pocketMoney), r.lockerMoney = stakeOf(s.lockerMoney);
  r.lastPinnedBy = s.lastPinnedBy;
  resetForEntrance(r);
  return r;
}

// Holds what a settlement can change on the opponent's side, apart from lastPinnedBy. The values
// are matched by position, so their order must stay that of HeldFields.
interboard::HeldFields heldOf(const ManagerRecord& r) {
  return {r.contender, r.fightsLeft, r.contractIndex, r.holdIndex, r.pocketMoney};
}

// The caller's store and the result queued for the other board, as one change of the league.
void storeWithResult(Game& g, int homeBoard, bool won, const interboard::HeldFields& before) {
  interboard::MatchResult result{homeBoard, g.opponentRecord.name, g.currentManager.name, won,
                                 g.console.clock.now(), before, heldOf(g.opponentRecord)};
  writeManager(g, g.currentManager,
               [&](LeagueSession& league) { interboard::queueResult(*g.disk, g.dataDir, league, result); });
}

void settle(Game& g, BoutOutcome outcome, int homeBoard, const interboard::HeldFields& before) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  std::string opponent = g.opponentRecord.name + " of " + g.interboard->boardName(homeBoard);
  newLine(c);
  if (outcome == BoutOutcome::doubleCountOut) {
    writeLine(c, 3, "While scuffling both Grodlers got counted outside the ring!");
  } else if (outcome == BoutOutcome::won) {
    settleGrudgeWin(g);
    storeWithResult(g, homeBoard, true, before);
    if (caller.fightsLeft < 1) advanceLevel(g);
    appendMatchLog(g, true, caller.name, opponent);
  } else {
    settleGrudgeLoss(g);
    storeWithResult(g, homeBoard, false, before);
    appendMatchLog(g, false, caller.name, opponent);
    pressAnyKey(c);
    clearScreen(c);
    leaveArena(g);
  }
}

}  // namespace

void fightOtherBoard(Game& g) {
  Console& c = g.console;
  std::optional<BoardStandings> board = showBoardStandings(g);
  if (!board) return;
  if (g.currentManager.userFightsLeft <= 0) {
    newLine(c);
    writeLine(c, 11, "You have no more user fights left.");
    return;
  }
  // This board's own managers are fought in a grudge match.
  if (board->board == g.interboard->self.number) return;
  newLine(c);
  const Standing* standing = chooseManager(g, *board);
  if (standing == nullptr) {
    writeLine(c, 11, "Aborted.");
    return;
  }
  g.dice.reseed();
  g.opponentRecord = copyOf(*standing);
  g.opponentStored = StoredRecord{};
  interboard::HeldFields before = heldOf(g.opponentRecord);
  clearScreen(c);
  newLine(c);
  introduceCallersGrodler(g, " Here is....... ", 500);
  introduceGrudgeOpponent(g);
  g.opponentKind = namedOpponent;
  BoutOutcome outcome = fightBout(g);
  g.currentManager.userFightsLeft = wrap16(g.currentManager.userFightsLeft - 1);
  // A loss gives the copy what the caller has, never a debt.
  if (outcome == BoutOutcome::lost) g.currentManager.pocketMoney = stakeOf(g.currentManager.pocketMoney);
  settle(g, outcome, board->board, before);
}

}  // namespace grodlin
