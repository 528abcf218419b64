// The hospital: sells the grodler's missing hit points back as injuries, at a price per injury
// that grows with the contender level. Money moves only in the pocket.
#include <cstdint>
#include <string>

#include "base/text.h"
#include "economy/economy.h"

namespace grodlin {
namespace {

// The hit points missing from the level's full count. A grodler above his full count (back at
// level 30 after a lost championship) has no injuries: he is neither charged nor paid for the
// extra points, so the hospital can never put money into the pocket.
int16_t injuriesOf(const ManagerRecord& m) {
  int16_t injuries = wrap16(m.contender * 10L - m.hitPoints);
  return injuries < 0 ? int16_t{0} : injuries;
}

// k injuries at the given price each, in a width no level can overflow.
double healingCost(int16_t k, int16_t costPerInjury) {
  return static_cast<double>(static_cast<long>(k) * costPerInjury);
}

void showFigures(Console& c, int16_t injuries, int16_t costPerInjury) {
  writeText(c, 3, "Your man has ");
  writeText(c, 11, intToText(injuries));
  writeLine(c, 3, " injuries.");
  newLine(c);
  writeText(c, 3, "It will cost $");
  writeText(c, 9, intToText(costPerInjury));
  writeLine(c, 3, " to heal each of his injuries.");
  writeText(c, 3, "             $");
  writeText(c, 11, std::to_string(static_cast<long>(injuries) * costPerInjury));
  writeLine(c, 3, " to fully recover from all injuries.");
  newLine(c);
}

void refuse(Console& c) {
  newLine(c);
  writeLine(c, 11, "Do you honestly think any health insurance company would insure your lame");
  writeLine(c, 11, "Grodler?");
  newLine(c);
  writeLine(c, 9, "After noting the thin state of your wallet, the buxom receptionist tries");
  writeLine(c, 9, "hard not to laugh in your face and asks you to leave.");
  newLine(c);
  writeLine(c, 3, "Since you are a belligerent Grodlin Manager, she has you and your Grodler");
  writeLine(c, 3, "physically removed from the office by 2 goons in white lab coats.");
  newLine(c);
  writeLine(c, 11, "On your way out you here her say \"Come back when you have some money loser!\"");
  newLine(c);
  pressAnyKey(c);
}

char askHealing(Console& c) {
  writeText(c, 3, "Heal ");
  writeText(c, 11, "[");
  writeText(c, 9, "A");
  writeText(c, 11, "]");
  writeText(c, 3, "ll or ");
  writeText(c, 11, "[");
  writeText(c, 9, "S");
  writeText(c, 11, "]");
  writeText(c, 3, "ome injuries? ");
  writeText(c, 15, ": ");
  return pickKey(c, "AS");
}

// The number of injuries to heal, asked again while it is above the injuries.
int16_t askCount(Console& c, int16_t injuries) {
  int16_t k = 0;
  do {
    writeText(c, 11, "How many injuries to heal? ");
    k = textToInt(readLine(c, 3));
    if (k < 0) k = 0;
  } while (k > injuries);
  return k;
}

void showPocket(Game& g) {
  writeText(g.console, 11, "You know have $");
  writeLine(g.console, 3, realToText(g.currentManager.pocketMoney, 10));
  pause(g.console, 500);
  newLine(g.console);
}

}  // namespace

void healInjuries(Game& g, int16_t count, double cost) {
  ManagerRecord& m = g.currentManager;
  if (m.pocketMoney < cost) {
    writeLine(g.console, 11, "Get out!  You don't have enough money!");
    return;
  }
  m.pocketMoney -= cost;
  m.hitPoints = wrap16(m.hitPoints + count);
  writeText(g.console, 3, "The doc gives him 2 aspirin, healing ");
  writeText(g.console, 11, intToText(count));
  writeLine(g.console, 3, " injuries.");
}

void hospital(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  int16_t injuries = injuriesOf(g.currentManager);
  int16_t costPerInjury = wrap16(g.currentManager.contender * 4L);
  showFigures(c, injuries, costPerInjury);
  // Only the price of one injury is checked, whatever the number of injuries.
  if (costPerInjury > g.currentManager.pocketMoney) {
    refuse(c);
    return;
  }
  char choice = askHealing(c);
  writeLine(c, 14, std::string(1, choice));
  newLine(c);
  int16_t k = choice == 'A' ? injuries : askCount(c, injuries);
  healInjuries(g, k, healingCost(k, costPerInjury));
  if (choice == 'S') newLine(c);
  showPocket(g);
}

}  // namespace grodlin
