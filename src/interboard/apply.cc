// The home side of an inter-board match.
#include "interboard/apply.h"

#include <algorithm>

#include "base/text.h"

namespace grodlin::interboard {

bool applyResult(ManagerRecord& home, const MatchResult& r) {
  ManagerRecord was = home;
  // Level and points move as a pair: if either differs from what the copy held, both stay as they
  // are at home.
  if (home.contender == r.before.contender && home.fightsLeft == r.before.fightsLeft) {
    home.contender = r.after.contender;
    home.fightsLeft = r.after.fightsLeft;
  }
  if (home.contractIndex == r.before.contractIndex) home.contractIndex = r.after.contractIndex;
  if (home.holdIndex == r.before.holdIndex) home.holdIndex = r.after.holdIndex;
  double change = r.after.pocketMoney - r.before.pocketMoney;
  // A pocket 50 below the limit gains only 50 of an 80 win; one already above the limit keeps its
  // amount instead of being cut down to it.
  if (change > 0) home.pocketMoney = std::min(home.pocketMoney + change, std::max(home.pocketMoney, moneyLimit));
  // A loss of 100 from a pocket of 30 takes 30, and a pocket at or below zero loses nothing.
  if (change < 0) home.pocketMoney -= std::min(-change, std::max(home.pocketMoney, 0.0));
  if (r.attackerWon) home.lastPinnedBy = cutTo(r.attacker, managerNameCapacity);
  return !(home == was);
}

std::string homeMatchLogLine(const MatchResult& r, const std::string& boardName) {
  std::string line = dateText(r.when) + " at " + timeText(r.when) + " - " + withoutControlBytes(r.attacker) +
                     " of " + withoutControlBytes(boardName);
  if (r.attackerWon) return line + " attacked and beat " + withoutControlBytes(r.target);
  return line + " attacked " + withoutControlBytes(r.target) + " and lost";
}

}  // namespace grodlin::interboard
