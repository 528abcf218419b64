// The one-dollar lottery: a typed 4-digit number against a drawn one of digits 0 to 8, with
// prizes for matching digits and bonuses for places and full matches. A caller with less than a
// dollar is given one by a fan, so nobody is turned away.
#include <array>
#include <string>

#include "base/text.h"
#include "economy/economy.h"

namespace grodlin {
namespace {

// Sets how many digits are drawn, the limit handed to readLine and the bound of the scoring loops.
// The prompt and the instructions spell out the 4 in their own text, so they do not follow a
// change here.
constexpr std::size_t numberLength = 4;
constexpr int digitSides = 9;  // digits 0 to 8; a 9 is never drawn

struct InstructionLine {
  int colour;  // 0 for an empty line
  std::string_view text;
};

constexpr std::array<InstructionLine, 15> instructions{{
    {15, "Your lottery ticket cost you $1."},
    {0, ""},
    {11, "You will be asked for a 4 digit number.  This number will be matched against"},
    {11, "another 4 digit number selected at random by the Grodlin Lottery computer."},
    {0, ""},
    {15, "Payoffs are as follows:"},
    {12, "~~~~~~~~~~~~~~~~~~~~~~~"},
    {11, "$100 for each correct number"},
    {0, ""},
    {15, "Bonus points"},
    {12, "~~~~~~~~~~~~"},
    {11, "$1,000 for each # in right place"},
    {11, "$10,000 for all 4 correct"},
    {11, "$100,000 for all 4 in the right place"},
    {0, ""},
}};

// Joins separate rolls as text, so a leading 0 is kept and digits may repeat: rolls of 0, 7, 0 and
// 3 give "0703".
std::string drawNumber(Dice& dice) {
  dice.reseed();
  std::string drawn;
  for (std::size_t i = 0; i < numberLength; ++i) drawn += intToText(static_cast<int16_t>(dice.roll(digitSides)));
  return drawn;
}

// Has to run before payTicket, which takes the dollar without checking the pocket. A pocket of
// 0.40 becomes 1 here and 0 after the ticket; 1 or more is left as it is.
void fansGift(Game& g) {
  if (g.currentManager.pocketMoney >= 1) return;
  g.currentManager.pocketMoney = 1;  // the gift replaces any fraction already there
  for (int i = 0; i < 11; ++i) newLine(g.console);
  writeLine(g.console, 11, "Since you are broke a fan gave you $1.  In typical Grodlin manager fashion,");
  writeLine(g.console, 11, "you take the dollar and tell him \"Get a life dweeb!\".");
  newLine(g.console);
}

void offerInstructions(Console& c) {
  if (!askYesOrNo(c, "Would you like instructions? ", openingQuestionColours, 14)) {
    writeLine(c, 11, "No");
    newLine(c);
    return;
  }
  writeLine(c, 11, "Yes");
  newLine(c);
  for (const InstructionLine& line : instructions) {
    // The empty text decides, so the colour of such a row is not used.
    if (line.text.empty()) newLine(c);
    else writeCentredLine(c, line.colour, line.text);
  }
}

std::string dollars(double amount) { return realToText(amount, 10); }

void payTicket(Game& g) {
  Console& c = g.console;
  writeText(c, 3, "You started with $");
  writeLine(c, 14, dollars(g.currentManager.pocketMoney));
  newLine(c);
  g.currentManager.pocketMoney -= 1;
  writeText(c, 3, "I just took your dollar. You now have $");
  writeLine(c, 14, dollars(g.currentManager.pocketMoney));
  newLine(c);
}

// Returns the text as typed, with no check for digits or length. Short or empty text does no harm
// to the scoring, whose loops stop at the typed size.
std::string readGuess(Console& c) {
  writeText(c, 3, "Please pick a 4 digit number - ");
  setColour(c, 14);
  std::string typed = readLine(c, static_cast<int>(numberLength));
  newLine(c);
  setColour(c, 3);
  return typed;
}

void showNumbers(Console& c, const std::string& typed, const std::string& drawn) {
  writeText(c, 3, "Your number is - ");
  writeLine(c, 11, typed);
  writeText(c, 3, "Grodlin number - ");
  writeLine(c, 11, drawn);
  newLine(c);
}

// Expects the winnings to be in the pocket already: it adds nothing and shows the balance as it
// stands.
void report(Game& g, long winnings) {
  Console& c = g.console;
  if (winnings == 0) {
    writeLine(c, 12, "You didn't get any of them right.");
  } else {
    writeText(c, 3, "You made $");
    writeLine(c, 11, dollars(static_cast<double>(winnings)));
  }
  newLine(c);
  writeText(c, 3, "You now have $");
  writeLine(c, 11, dollars(g.currentManager.pocketMoney));
  newLine(c);
  pressAnyKey(c);
  clearScreen(c);
}

// True when drawn position i holds a character typed at some other position.
bool typedElsewhere(std::string_view drawn, std::string_view typed, std::size_t i) {
  for (std::size_t j = 0; j < typed.size() && j < numberLength; ++j)
    if (j != i && typed[j] == drawn[i]) return true;
  return false;
}

}  // namespace

// Every equal pair of drawn and typed positions pays, so repeated digits multiply: drawn 1123
// against typed 1145 has four pairs of 1s for 400, plus 2000 for the first two places.
LotteryPrizes scoreLottery(std::string_view drawn, std::string_view typed) {
  LotteryPrizes prizes;
  // Starting from the length keeps a short or empty drawn text from earning the bonus merely
  // because no position failed.
  bool allElsewhere = drawn.size() == numberLength;
  for (std::size_t i = 0; i < drawn.size() && i < numberLength; ++i) {
    for (std::size_t j = 0; j < typed.size() && j < numberLength; ++j)
      if (drawn[i] == typed[j]) prizes.pairs += 100;
    if (i < typed.size() && drawn[i] == typed[i]) prizes.places += 1000;
    // One position without a partner elsewhere settles it for good. Drawn 1234 against typed 4321
    // passes; typed 1234 does not, since its digits match only in their own places.
    allElsewhere = allElsewhere && typedElsewhere(drawn, typed, i);
  }
  if (allElsewhere) prizes.allFour = 10000;
  if (typed == drawn) prizes.wholeNumber = 100000;
  return prizes;
}

// The number is drawn before the caller is asked, so the guess cannot influence it. The play count
// is lowered here but not tested here.
void lottery(Game& g) {
  g.lotteryPlaysLeft = wrap16(g.lotteryPlaysLeft - 1L);
  clearScreen(g.console);
  std::string drawn = drawNumber(g.dice);
  fansGift(g);
  writeCentredLine(g.console, 3, "Welcome to the Grodlin' Lottery");
  newLine(g.console);
  offerInstructions(g.console);
  payTicket(g);
  std::string typed = readGuess(g.console);
  showNumbers(g.console, typed, drawn);
  long winnings = scoreLottery(drawn, typed).total();
  // Added before report, which reads the pocket for its closing balance.
  g.currentManager.pocketMoney += static_cast<double>(winnings);
  report(g, winnings);
}

}  // namespace grodlin
