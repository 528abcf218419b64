// The bout engine. A turn shows both sides' hit points and the four actions, carries out the
// caller's choice and then decides: the opponent's side is tested first, so a turn that floors
// both grodlers is a win.
#include "ring/bout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "console/console.h"

namespace grodlin {
namespace {

// Runs one bout between the caller's grodler and an opponent as text on the console. fightBout
// repeats turns until decide names an outcome: chooseAction draws the screen and reads a key,
// carryOut passes it to one of four actions, and decide looks at the hit points left. The actions
// return nothing; they change hit points and counters in the shared Game, whose two records must
// be filled before the bout starts. Strengths come from the catalogues by each side's index, and
// the dice supply the rest.
struct AttackMove {
  char key;
  std::string_view label;   // as the move menu shows it
  std::string_view before;  // the blow's text before the opponent's name
  std::string_view after;   // and after it
};

// showMoveMenu computes indexes into this table, so the order matters. The first nine labels are
// padded to 13 characters to line up the next column; the last three end their line and need none.
// The move changes only the text, not the damage.
constexpr std::array<AttackMove, 12> attackMoves{{
    {'1', "Eye gouge    ", "He gouges ", "`s eyes, He inflicts "},
    {'2', "Body slam    ", "He body slams ", ", He inflicts "},
    {'3', "Suplex       ", "He suplex's ", ", He inflicts "},
    {'4', "Clothesline  ", "He clotheslines ", ", He inflicts "},
    {'5', "Backbreaker  ", "He uses a backbreaker on ", ", He inflicts "},
    {'6', "Atomic drop  ", "He atomic drops ", ", He inflicts "},
    {'7', "Elbow drop   ", "He drops an elbow on ", ", He inflicts "},
    {'8', "Back drop    ", "He back drops ", ", He inflicts "},
    {'9', "Power slam   ", "He power slams ", ", He inflicts "},
    {'A', "Bearhug", "He bearhugs ", ", He inflicts "},
    {'B', "Karate Kick", "He Karate kicks ", ", He inflicts "},
    {'C', "Sucker punch", "He Sucker Punches ", ", He inflicts "},
}};

// The opponent's blow as it lands on the caller's grodler, by a roll of 12.
constexpr std::array<std::string_view, 12> counterBlows{
    " got his eyes gouged, he takes ",
    " got body slammed, he takes ",
    " got suplexed, he takes ",
    " got clotheslined, he takes ",
    " got atomic dropped, he takes ",
    " got punched in the head, he takes ",
    " had an elbow dropped on him, he takes ",
    " got back dropped, he takes ",
    " got powerslammed, he takes ",
    " got bearhugged, he takes ",
    " got thrown out of the ring, he takes ",
    " got sucker punched, he takes ",
};

// Indexed 1 to 5.
constexpr std::array<std::string_view, 6> lossLines{
    "",
    "Your Grodler got pinned for a 3 count!",
    "Your Grodler got counted out of the ring!",
    "Your Grodler was put to sleep!",
    "Your Grodler submitted!",
    "Your Grodler got disqualified.",
};

// The roll of 50 on which a landed blow of the opponent becomes a pin attempt.
constexpr int pinChance = 34;
constexpr char darkShade = '\xB2';

// An unknown key falls back to the first move, so the reference is always valid; it points into
// the constant table.
const AttackMove& findMove(char key) {
  for (const AttackMove& move : attackMoves)
    if (move.key == key) return move;
  return attackMoves[0];
}

// An index outside 1 to rankedOpponentSlot is read as 1, so a damaged record still finds a slot.
int catalogueIndex(int16_t index) { return index < 1 || index > rankedOpponentSlot ? 1 : index; }

bool namedOpponentInRing(const Game& g) { return g.opponentKind == namedOpponent; }

// A blow: the striker's hold strength times the roll, divided by the receiver's contract
// strength with the remainder dropped. A strength below 1 divides as 1, so a damaged catalogue
// slot can never divide by zero.
int16_t blow(int16_t holdForce, int roll, int16_t receiverContract) {
  // Hold 30 and roll 5 against contract 40 give 150 / 40 = 3. With roll 1 the result is 0, which
  // callersBlow and opponentsBlow treat as a miss.
  return wrap16(holdForce * roll / std::max<int>(1, receiverContract));
}

// Hit points may drop below zero, as in 7 - 12 = -5, and are not clamped: decide tests for 0 or
// less.
void take(int16_t& hitPoints, int damage) { hitPoints = wrap16(hitPoints - damage); }

// "007", "050", "310"; "000" for 0 or below.
std::string threeDigits(int16_t hitPoints) {
  std::string number = realToText(hitPoints, 10);
  while (number.size() < 3) number.insert(number.begin(), '0');
  return number;
}

// One block per hit point, but never more blocks than the screen is wide: the 310 of the
// championship would otherwise take four rows, and a damaged record (a level of 3000 refills to
// 30000 hit points) screen after screen.
constexpr int widestBar = 80;

void showHitPointLine(Console& c, std::string_view label, int16_t hitPoints, int blockColour) {
  writeText(c, 11, label);
  writeText(c, 14, " (");
  writeText(c, 3, threeDigits(hitPoints));
  writeText(c, 14, ") ");
  int blocks = std::min<int>(hitPoints, widestBar);
  for (int i = 0; i < blocks; ++i) writeText(c, blockColour, std::string_view(&darkShade, 1));
}

void showAction(Console& c, std::string_view key, std::string_view rest) {
  writeText(c, 11, "[");
  writeText(c, 9, key);
  writeText(c, 11, "]");
  writeLine(c, 3, rest);
}

// The screen of a turn up to the chosen action, which it returns.
char chooseAction(Game& g) {
  Console& c = g.console;
  newLine(c);
  showHitPointLine(c, "Your Grodler's Hit Points Left     : ", g.currentManager.hitPoints, 3);
  newLine(c);
  showHitPointLine(c, "Opposing Grodler's Hit Points Left : ", g.opponentRecord.hitPoints, 9);
  newLine(c);
  newLine(c);
  showAction(c, "A", "ttack your Opponent");
  showAction(c, "R", "un away");
  showAction(c, "D", "istract referee");
  showAction(c, "S", "neak into ring");
  showTimeRemaining(c);
  writeText(c, 3, "Which? ");
  writeText(c, 11, ": ");
  setColour(c, 14);
  // carryOut and decide act on the key returned here, so a new action has to be added there as
  // well.
  char action = pickKey(c, "ARDS");
  writeLine(c, 14, std::string_view(&action, 1));
  return action;
}

// Three lines of four columns: 1 4 7 A, 2 5 8 B, 3 6 9 C.
void showMoveMenu(Console& c) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The table runs down the columns while the screen is written by rows: row 1, column 3 gives
      // index 10, the move with key B.
      const AttackMove& move = attackMoves[column * 3 + row];
      writeText(c, 9, std::string_view(&move.key, 1));
      writeText(c, 3, "  - ");
      if (column < 3)
        writeText(c, 11, move.label);
      else
        writeLine(c, 11, move.label);
    }
  }
}

void attack(Game& g) {
  Console& c = g.console;
  newLine(c);
  setColour(c, 3);
  writeText(c, 3, "Have " + std::string(grodlerName(g)) + " use which hold");
  writeLine(c, 11, ":");
  newLine(c);
  showMoveMenu(c);
  newLine(c);
  setColour(c, 3);
  writeText(c, 3, "Try which hold? ");
  writeText(c, 11, "(");
  writeText(c, 9, "1,2,3,4,5,6,7,8,9,A,B,C");
  writeText(c, 11, ")");
  writeText(c, 3, ": ");
  char move = pickKey(c, "123456789ABC");
  writeLine(c, 14, std::string_view(&move, 1));
  newLine(c);
  attackOpponent(g, move);
  pressAnyKey(c);
  clearScreen(c);
}

void carryOut(Game& g, char action) {
  switch (action) {
    case 'A': attack(g); break;
    case 'R': runAway(g); break;
    case 'D': distractReferee(g); break;
    default: sneakIntoRing(g); break;
  }
}

// Step 7 of a turn: the opponent's side first.
bool decide(const Game& g, char action, BoutOutcome& outcome) {
  // The order of the tests settles ties: with both sides at 0 or below the bout is won, and
  // running away is a double count-out only while both still stand. When no test holds, outcome
  // stays untouched and the bout goes on.
  if (g.opponentRecord.hitPoints <= 0) {
    outcome = BoutOutcome::won;
  } else if (g.currentManager.hitPoints <= 0) {
    outcome = BoutOutcome::lost;
  } else if (action == 'R') {
    outcome = BoutOutcome::doubleCountOut;
  } else {
    return false;
  }
  return true;
}

void callersBlow(Game& g, const AttackMove& move, int16_t damage) {
  Console& c = g.console;
  // Zero comes from a roll of 0 or a quotient below 1. A negative value, possible after wrap16,
  // must not add hit points to the opponent.
  if (damage <= 0) {
    writeLine(c, 3, "Your Grodler missed...");
    return;
  }
  writeOutsideText(c, 3, std::string(move.before) + opponentDisplayName(g) + std::string(move.after));
  writeText(c, 11, intToText(damage));
  writeLine(c, 3, " hit points damage!");
  take(g.opponentRecord.hitPoints, damage);
}

// attackOpponent throws pinRoll for every exchange, but a miss returns before it is looked at. The
// damage of a pin comes on top of the blow's.
void opponentsBlow(Game& g, int16_t damage, int pinRoll) {
  Console& c = g.console;
  if (damage <= 0) {
    writeOutsideLine(c, 3, opponentDisplayName(g) + " just stood there and posed for the crowd!");
    return;
  }
  std::string_view text = counterBlows[static_cast<std::size_t>(g.dice.roll(12))];
  writeText(c, 3, std::string(grodlerName(g)) + std::string(text));
  writeText(c, 11, intToText(damage));
  writeLine(c, 3, " hit points damage!");
  take(g.currentManager.hitPoints, damage);
  if (pinRoll == pinChance) opponentPinAttempt(g);
}

void refuseDistraction(Console& c) {
  newLine(c);
  writeLine(c, 11, "The referee figures you're trying to distract him and ignores you.");
  newLine(c);
  writeLine(c, 11, "He's getting real PO'ed at you and threatens to disqualify your man.");
}

// The recovery stops at the level's ceiling of contender x 10 hit points.
void recover(Game& g, int16_t recovery) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  // At contender 5 the ceiling is 50. From 38 a recovery of 9 gives 47; one of 12 reaches 50
  // exactly and already takes the second branch.
  int16_t ceiling = wrap16(caller.contender * 10);
  newLine(c);
  if (caller.hitPoints + recovery < ceiling) {
    writeText(c, 3, "Your Grodler recovers ");
    writeText(c, 11, realToText(recovery, 10));
    writeLine(c, 3, " hit points.");
    caller.hitPoints = wrap16(caller.hitPoints + recovery);
  } else {
    writeLine(c, 11, "You Grodler recovers all of his hit points back!");
    caller.hitPoints = ceiling;
  }
}

// Only text: despite the slap the caller loses no hit points, and no counter is spent.
void refuseSneak(Game& g) {
  Console& c = g.console;
  writeLine(c, 11, "The referee was looking..You can't help your Grodler.");
  if (namedOpponentInRing(g))
    writeLine(c, 11, "The opponent slaps you up side your pointed head.");
  else
    writeOutsideLine(c, 11, opponentDisplayName(g) + " slaps you up side your pointed head.");
  newLine(c);
}

void bashWithChair(Game& g, int16_t damage) {
  Console& c = g.console;
  writeLine(c, 11, "While " + std::string(grodlerName(g)) + " distracts the referee, you nonchalantly");
  if (namedOpponentInRing(g)) {
    writeLine(c, 11, "sneak into the ring with a steel chair and bash the opponent on his head.");
  } else {
    writeOutsideLine(c, 11, "sneak into the ring with a steel chair and bash " + opponentDisplayName(g));
    writeLine(c, 11, "on the head.");
  }
  newLine(c);
  writeLine(c, 11, "As the fans boo, you stroll back out of the ring like nothing happened ");
  writeLine(c, 11, "with a look of innocence on your face that would con the Pope.");
  newLine(c);
  writeText(c, 3, "You inflicted ");
  writeText(c, 11, intToText(damage));
  writeLine(c, 3, " hit points damage!");
  take(g.opponentRecord.hitPoints, damage);
}

}  // namespace

int16_t contractStrength(const Game& g, const ManagerRecord& side) {
  return g.contractCatalogue[static_cast<std::size_t>(catalogueIndex(side.contractIndex))].strength;
}

int16_t holdStrength(const Game& g, const ManagerRecord& side) {
  return g.holdCatalogue[static_cast<std::size_t>(catalogueIndex(side.holdIndex))].strength;
}

// Kinds 0 to 9 are named by rankedOpponentName, whatever the record says; any other kind shows the
// record's own name.
std::string opponentDisplayName(const Game& g) {
  if (g.opponentKind >= 0 && g.opponentKind <= 9) return std::string(rankedOpponentName(g.opponentKind));
  return g.opponentRecord.name;
}

// Sets no hit points itself, so both records and opponentKind have to be ready on entry. At least
// one turn is played, even if a side enters with none left. The starting value of outcome is never
// returned, because the loop ends only after decide has set it.
BoutOutcome fightBout(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 3, std::string(grodlerName(g)) + " is attacked from behind by ");
  writeOutsideText(c, 11, opponentDisplayName(g));
  writeLine(c, 3, "!");
  BoutOutcome outcome = BoutOutcome::doubleCountOut;
  for (;;) {
    char action = chooseAction(g);
    carryOut(g, action);
    if (decide(g, action, outcome)) return outcome;
  }
}

void attackOpponent(Game& g, char move) {
  // The rolls are drawn in the order caller, pin, opponent; swapping them would change what the
  // same seed leads to. A roll of 6 runs from 0 to 5, and 0 makes that side miss whatever its
  // strength.
  int a = g.dice.roll(6);
  int pinRoll = g.dice.roll(50);
  int b = g.dice.roll(6);
  const ManagerRecord& caller = g.currentManager;
  const ManagerRecord& opponent = g.opponentRecord;
  int16_t callers = blow(holdStrength(g, caller), a, contractStrength(g, opponent));
  int16_t opponents = blow(holdStrength(g, opponent), b, contractStrength(g, caller));
  // Both blows are struck, also when the caller's has already floored the opponent.
  callersBlow(g, findMove(move), callers);
  opponentsBlow(g, opponents, pinRoll);
}

void opponentPinAttempt(Game& g) {
  Console& c = g.console;
  g.dice.reseed();
  // roll(2) gives 0 or 1, so the pin either costs nothing or the full hold strength; unlike a
  // blow, it is not divided by the contract strength.
  int damage = g.dice.roll(2) * holdStrength(g, g.opponentRecord);
  std::string grodler(grodlerName(g));
  writeLine(c, 12, "The other Grodler tries pin " + grodler + "!");
  writeText(c, 3, grodler + " takes ");
  writeText(c, 14, intToText(wrap16(damage)));
  writeLine(c, 3, " hit points damage!");
  take(g.currentManager.hitPoints, damage);
}

void runAway(Game& g) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  newLine(c);
  writeLine(c, 3, "The Grodlers take the action outside the ring");
  newLine(c);
  if (g.dice.roll(3) == 2 && caller.hitPoints > 2) {
    // From 10 hit points the roll runs from 0 to 8 and at least 2 are left, so the encounter never
    // floors the grodler. The test above keeps the argument at 2 or more.
    int damage = g.dice.roll(caller.hitPoints - 1);
    if (damage > 0) {
      writeText(c, 3, "Your Grodler took ");
      writeText(c, 14, intToText(wrap16(damage)));
      writeLine(c, 3, " hit points damage in the encounter.");
    }
    take(caller.hitPoints, damage);
    writeText(c, 3, "Your Grodler has ");
    writeText(c, 14, intToText(caller.hitPoints));
    writeLine(c, 3, " hit points left.");
  }
  pressAnyKey(c);
  clearScreen(c);
}

void distractReferee(Game& g) {
  Console& c = g.console;
  ManagerRecord& caller = g.currentManager;
  // This action draws on cheatsLeft, while sneakIntoRing draws on distractionsLeft. With none left
  // the turn passes without any change to the hit points.
  if (caller.cheatsLeft <= 0) {
    refuseDistraction(c);
  } else {
    caller.cheatsLeft = wrap16(caller.cheatsLeft - 1);
    g.dice.reseed();
    // Contract strength times 0 to 4: strength 12 and a roll of 3 give 36 points, which recover
    // then holds to the ceiling.
    int16_t recovery = wrap16(contractStrength(g, caller) * g.dice.roll(5));
    newLine(c);
    writeLine(c, 11, "You distract the referee long enough to allow your Grodler to cheap shot");
    writeLine(c, 11, "his opponent and catch his breath...");
    recover(g, recovery);
  }
  pressAnyKey(c);
  clearScreen(c);
}

void sneakIntoRing(Game& g) {
  ManagerRecord& caller = g.currentManager;
  if (caller.distractionsLeft <= 0) {
    refuseSneak(g);
  } else {
    caller.distractionsLeft = wrap16(caller.distractionsLeft - 1);
    g.dice.reseed();
    // The chair ignores the opponent's contract strength: hold 15 and a roll of 4 take the full 60
    // points, where attackOpponent would divide. A roll of 0 still uses up the try.
    bashWithChair(g, wrap16(holdStrength(g, caller) * g.dice.roll(5)));
  }
  pressAnyKey(g.console);
  clearScreen(g.console);
}

void showLossLine(Game& g) {
  // The roll of 0 to 4 is moved up by one because entry 0 is blank. The line is picked by chance
  // alone and does not reflect how the bout was lost.
  int line = g.dice.roll(5) + 1;
  writeLine(g.console, 11, lossLines[static_cast<std::size_t>(line)]);
}

}  // namespace grodlin
