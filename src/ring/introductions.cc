/*
 * Prints the announcer's patter before a bout in two halves, the caller's side first and then the
 * opponent's corner. Both halves draw a weight from g.dice, so a scripted test must allow one roll
 * for each, in that order. The first half waits for a key and clears the screen, while the second
 * leaves its text standing for more lines.
 */
#include "ring/introductions.h"

#include <string>

#include "base/text.h"

namespace grodlin {
namespace {

// 220 to 298 pounds.
std::string weight(Game& g) { return intToText(wrap16(220 + g.dice.roll(79))); }

void showShortsAndWeight(Game& g) {
  Console& c = g.console;
  newLine(c);
  writeText(c, 3, "Wearing ");
  writeText(c, 15, "white");
  writeText(c, 3, ",");
  writeText(c, 14, " yellow ");
  writeText(c, 3, "and ");
  writeText(c, 6, "brown");
  writeLine(c, 3, " jockey shorts....");
  newLine(c);
  writeText(c, 3, "Weighing in at a whopping ");
  writeText(c, 14, weight(g));
  writeLine(c, 3, " pounds");
  newLine(c);
}

// The manager's name and city come from the console's caller details, not from currentManager.
void showManagerAndHome(Console& c) {
  writeText(c, 3, "Led to ring by his manager \"");
  writeOutsideText(c, 15, properCase(c.callerName));
  writeLine(c, 3, "\"......");
  newLine(c);
  writeText(c, 3, "He hails from ");
  writeOutsideLine(c, 14, properCase(c.callerCity));
  newLine(c);
}

}  // namespace

void introduceCallersGrodler(Game& g, std::string_view hereIs, int pauseMs) {
  Console& c = g.console;
  writeLine(c, 9, "Introooooooducing......");
  showShortsAndWeight(g);
  showManagerAndHome(c);
  writeText(c, 3, hereIs);
  pause(c, pauseMs);
  writeLine(c, 15, std::string(grodlerName(g)) + " I");
  newLine(c);
  pressAnyKey(c);
  clearScreen(c);
}

// Stops after the weight without a key press, so the match code can add the opponent's name and do
// its own waiting.
void introduceOpponentsCorner(Game& g, std::string_view trunks) {
  Console& c = g.console;
  writeLine(c, 3, "And his opponent, in the corner to my left......");
  newLine(c);
  writeLine(c, 3, trunks);
  newLine(c);
  writeText(c, 3, "He weighs ");
  writeText(c, 14, weight(g));
  writeLine(c, 3, " pounds");
  newLine(c);
}

}  // namespace grodlin
