// The Manager's Club: one bet per visit, a stake of up to 32767 dollars from the pocket, won at
// two chances in five. Money moves only in the pocket.
#include "base/text.h"
#include "economy/economy.h"

namespace grodlin {
namespace {

constexpr int drawSides = 20;
constexpr int winningDraws = 8;  // draws 0 to 7 win

// The stake, asked again while it is above the pocket. It is a 16-bit number, so no stake is
// above 32767; a negative one counts as 0. A stake of 0 always leaves, even from a pocket in
// debt (a damaged record), where it too would be above the pocket and hold the caller here
// until the inactivity limit ended the call unsaved.
double askStake(Game& g) {
  double stake = 0;
  do {
    writeText(g.console, 11, "How much do you want to gamble?  ");
    int16_t typed = textToInt(readLine(g.console, 6));
    stake = typed < 0 ? 0 : typed;
  } while (stake != 0 && stake > g.currentManager.pocketMoney);
  return stake;
}

void welcome(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  writeLine(c, 11, "Welcome to the Manager's Club!  You have a 2 in 5 chance of doubling");
  writeLine(c, 11, "your money.  You have a 3 in 5 chance of losing it!");
  newLine(c);
  writeText(c, 3, "You have $");
  writeLine(c, 11, moneyText(g.currentManager.pocketMoney));
  newLine(c);
}

}  // namespace

// The result stays on the screen under the menu's next prompt: no pause here.
void managersClub(Game& g) {
  welcome(g);
  double stake = askStake(g);
  if (stake == 0) return;
  if (g.dice.roll(drawSides) < winningDraws) {
    writeText(g.console, 3, "You won $");
    writeText(g.console, 11, moneyText(stake));
    writeLine(g.console, 3, "!!");
    g.currentManager.pocketMoney += stake;
  } else {
    writeLine(g.console, 11, "Your money has been donated to the \"Crippled Grodlers Home\" fund!  HAHA!");
    g.currentManager.pocketMoney -= stake;
  }
}

}  // namespace grodlin
