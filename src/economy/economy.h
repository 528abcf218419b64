// Where money is spent and won: the shops, the hospital, the Manager's Club and the lottery.
// Every procedure works on currentManager in memory; none of them writes a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/game.h"

namespace grodlin {

// The two shops (main-menu S and H): list, buy and sell the goods of entries 1 to 15.
void contractShop(Game& g);
void holdShop(Game& g);
// The steps of each shop, on currentManager.
void listContracts(Game& g);
void listHolds(Game& g);
void buyContract(Game& g);
void buyHold(Game& g);
void sellContract(Game& g);
void sellHold(Game& g);

// The hospital (main-menu D): sells back the hit points missing from the level's full count.
void hospital(Game& g);
// The payment step: takes cost from the pocket and adds count to the hit points, or refuses
// when the pocket holds less than the cost.
void healInjuries(Game& g, int16_t count, double cost);

// The Manager's Club (main-menu G): one bet of up to 32767 dollars from the pocket.
void managersClub(Game& g);

// One play of the one-dollar lottery. Counts g.lotteryPlaysLeft down (below 0 too); the callers
// check the limit of plays before calling.
void lottery(Game& g);

// The prizes of one lottery play, in dollars, by rule.
struct LotteryPrizes {
  long pairs = 0;       // $100 for every equal pair of drawn and typed positions
  long places = 0;      // $1,000 for every position equal in both
  long allFour = 0;     // $10,000 when every drawn digit is typed at some other position
  long wholeNumber = 0; // $100,000 when the typed text is the drawn number
  long total() const { return pairs + places + allFour + wholeNumber; }
};
LotteryPrizes scoreLottery(std::string_view drawn, std::string_view typed);

}  // namespace grodlin
