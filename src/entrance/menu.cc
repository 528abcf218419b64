// The main menu: the prompt, the table of commands, the menu screen, the four pages of
// instructions and the two money commands.
#include "entrance/menu.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "data/bulletin.h"
#include "data/history.h"
#include "data/manager_file.h"
#include "data/status.h"
#include "economy/economy.h"
#include "ring/matches.h"

namespace grodlin {
namespace {

// What the prompt lists; ? is left out because showPrompt names it separately. These strings are
// only shown, so a new command needs its key here, in boardHotKeys and in menuCommands.
constexpr std::string_view hotKeys = "CDFGHILMPQRSTUYZ+-";
// With an inter-board league, one more key: the other boards' managers.
constexpr char boardsKey = 'B';
constexpr std::string_view boardHotKeys = "BCDFGHILMPQRSTUYZ+-";
// Wider than the command list: a letter or digit without a command, such as A or 7, still reaches
// carryOut and is answered with the Huh? line.
constexpr std::string_view acceptedKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890+-?";

// One main-menu command: its key, the echo and its colour, the wait after the echo, whether a
// line end follows the wait, and what it then does. Quit has no procedure: the loop asks itself.
struct MenuCommand {
  char key;
  std::string_view echo;
  int colour;
  int waitMs;
  bool newLineFirst;
  // Each procedure takes just the game; one that needs a check or another argument first gets a
  // small wrapper above the table. A null pointer marks Quit.
  void (*run)(Game&);
};

void fightCommand(Game& g) {
  // Ranked fights and user fights have separate counters, so using up one kind leaves the other
  // open. The check only reads the count and refuses at zero or below.
  if (g.currentManager.opponentsLeft <= 0)
    writeLine(g.console, 11, "You can't fight any more Grodlers.");
  else
    fightRankedMatch(g);
}

void grudgeCommand(Game& g) {
  if (g.currentManager.userFightsLeft <= 0)
    writeLine(g.console, 11, "You have no more user fights left.");
  else
    fightGrudgeMatch(g);
}

// Sysops and the privileged caller are never held to the three plays of an entrance.
void lotteryCommand(Game& g) {
  if (g.lotteryPlaysLeft > 0 || hasSysopLevel(g.console) || isPrivileged(g)) {
    lottery(g);
    return;
  }
  // The L entry has newLineFirst false, so the refusal supplies the line end that carryOut writes
  // for commands with it true.
  newLine(g.console);
  writeLine(g.console, 12, "You can only play the lottery 3 times per play");
  newLine(g.console);
}

void instructionsCommand(Game& g) {
  clearScreen(g.console);
  showInstructions(g);
}

void helpCommand(Game& g) {
  clearScreen(g.console);
  showMenu(g);
}

// showStatus also takes the record to show; this wrapper fixes it to the caller's own so that it
// fits the table.
void statusCommand(Game& g) { showStatus(g, g.currentManager); }

// Searched from the top by findCommand, so the keys must differ: a second entry with the same key
// would never be reached. The array size must follow the number of entries, since a shortfall is
// filled with blank entries whose run is null, the mark of Quit.
constexpr std::array<MenuCommand, 20> menuCommands{{
    {boardsKey, "Grodle a Grodler of another Board", 14, 500, true, fightOtherBoard},
    {'C', "Check out a Manager", 14, 500, true, examineManager},
    {'D', "Repair Damage", 14, 500, true, hospital},
    {'F', "Fight Grodlers", 14, 500, true, fightCommand},
    {'G', "Gamble", 14, 500, true, managersClub},
    {'H', "Holds Shop", 14, 500, true, holdShop},
    {'I', "Instructions", 14, 500, true, instructionsCommand},
    {'L', "Lottery", 14, 500, false, lotteryCommand},
    {'M', "Show Match Results", 14, 0, false, showMatchResults},
    {'P', "Player List", 14, 500, true, showRoster},
    {'Q', "Leave the Grodlin Arena", 11, 0, true, nullptr},
    {'R', "Grodle Another users Grodler", 14, 500, true, grudgeCommand},
    {'S', "Grodler Shop", 14, 0, true, contractShop},
    {'T', "Top Grodlers", 14, 500, true, showHallOfFame},
    {'U', "Grodlin Update", 14, 500, true, bulletinMenu},
    {'Y', "Your Status", 14, 0, true, statusCommand},
    {'Z', "Restart your Manager from scratch", 14, 500, true, restartManager},
    {'+', "Deposit cash", 14, 0, true, depositAll},
    {'-', "Withdraw cash", 14, 0, true, withdrawAll},
    {'?', "Help me", 14, 1000, true, helpCommand},
}};

// The inter-board key is a command only when the board belongs to an inter-board league.
const MenuCommand* findCommand(const Game& g, char key) {
  if (key == boardsKey && !g.interboard) return nullptr;
  for (const MenuCommand& command : menuCommands)
    if (command.key == key) return &command;
  return nullptr;
}

void showPrompt(Game& g) {
  Console& c = g.console;
  showTimeRemaining(c);
  writeText(c, 3, "Which ");
  writeText(c, 14, "(");
  writeText(c, 11, g.interboard ? boardHotKeys : hotKeys);
  writeText(c, 14, ")");
  writeText(c, 15, " ? for Help");
  writeText(c, 15, " : ");
}

// True when the caller confirms; the record goes to the file with "No one" as his last pinner.
bool confirmQuit(Game& g) {
  Console& c = g.console;
  if (askYesOrNo(c, "Are you sure you want to? ", confirmationColours)) {
    writeLine(c, 14, "Yes");
    pause(c, 250);
    newLine(c);
    // Set before the write, so that the saved record carries it. The whole current record goes to
    // the file here, including cash moved by depositAll or withdrawAll, which do not write it
    // themselves.
    g.currentManager.lastPinnedBy = "No one";
    writeManager(g, g.currentManager);
    return true;
  }
  writeLine(c, 14, "No");
  pause(c, 500);
  newLine(c);
  writeLine(c, 11, "Aborted.");
  return false;
}

// Carries out one command; returns the command character the loop goes on with.
char carryOut(Game& g, char key) {
  Console& c = g.console;
  const MenuCommand* command = findCommand(g, key);
  // Returning the unknown key is harmless to the loop: Q is in the table, so it never comes this
  // way.
  if (command == nullptr) {
    writeLine(c, 14, "Huh?  Type \"?\" for Help");
    pause(c, 1000);
    return key;
  }
  writeLine(c, command->colour, command->echo);
  if (command->waitMs > 0) pause(c, command->waitMs);
  if (command->newLineFirst) newLine(c);
  // Only a confirmed quit returns Q, which ends commandLoop. A refused one returns X, a letter
  // with no command, so the loop shows the prompt again.
  if (command->run == nullptr) return confirmQuit(g) ? 'Q' : 'X';
  command->run(g);
  return key;
}

// The menu screen: a row of two items, the left one padded so the right ones line up.
struct MenuItem {
  std::string_view key;
  std::string_view label;
};

// Display text only, with no tie to menuCommands: a changed command has to be changed here too. An
// empty second key makes a row of one item; the B row is added by showMenu.
constexpr std::array<std::array<MenuItem, 2>, 9> menuRows{{
    {{{"C", "Examine Other Managers"}, {"D", "Repair Ring Injuries"}}},
    {{{"F", "Fight ranked Grodlers"}, {"G", "Gamble for more cash"}}},
    {{{"H", "Finishing Hold Shop (buy,sell)"}, {"I", "Grodlin Instructions"}}},
    {{{"L", "Play the Grodlin Lottery"}, {"M", "Show user match results"}}},
    {{{"P", "List other Managers"}, {"R", "Grodle other Managers men"}}},
    {{{"S", "Grodler Shop (buy,sell Grodlers)"}, {"T", "Champions Hall of fame"}}},
    {{{"U", "Grodlin Update Bulletins"}, {"Y", "Your Manager's Status"}}},
    {{{"Z", "Kill Manager (start over)"}, {"+", "Put your cash in your locker"}}},
    {{{"-", "Put your cash back in your pocket"}, {"", ""}}},
}};

// The longest label with a neighbour, "Grodler Shop (buy,sell Grodlers)", has 32 characters. With
// the 4 of "<S> " before the padded 36, the right-hand key starts in column 41.
constexpr std::size_t leftLabelWidth = 36;

void writeItemKey(Console& c, std::string_view key) {
  writeText(c, 15, "<");
  writeText(c, 11, key);
  writeText(c, 15, "> ");
}

void writeMenuRow(Console& c, const std::array<MenuItem, 2>& row) {
  writeItemKey(c, row[0].key);
  if (row[1].key.empty()) {
    writeLine(c, 3, row[0].label);
    return;
  }
  std::string left(row[0].label);
  // "Examine Other Managers" has 22 characters and gets 14 spaces. A label over 36 would be
  // written whole and push its neighbour to the right; the test also keeps the unsigned
  // subtraction from wrapping.
  if (left.size() < leftLabelWidth) left.append(leftLabelWidth - left.size(), ' ');
  writeText(c, 3, left);
  writeItemKey(c, row[1].key);
  writeLine(c, 3, row[1].label);
}

// Lines of an instructions page: each text a line in colour 11, an empty text a bare line end.
void writeInstructionLines(Console& c, std::span<const std::string_view> lines) {
  for (std::string_view text : lines) {
    if (text.empty())
      newLine(c);
    else
      writeLine(c, 11, text);
  }
}

// The key wait must come first, or the page would vanish before it is read. Clearing afterwards
// gives the next page an empty screen, so only the first page clears for itself.
void endPage(Console& c) {
  pressAnyKey(c);
  clearScreen(c);
}

void writeHeading(Console& c, std::string_view heading) {
  writeLine(c, 3, heading);
  writeLine(c, 12, std::string(heading.size(), '~'));
}

constexpr std::string_view creditLine = "A manager's game of the wrestling ring for your board";

// The limits named in these pages are plain text; play goes by counters in the game and the
// manager's record, so a changed limit needs new wording here.
constexpr std::array<std::string_view, 11> pageOne{{
    "  The object of this game is to get to be the Manager of the World Grodlin",
    "Champion. You will have to start out as a new manager and get new Grodlers",
    "and better Finishing holds until your man is experienced enough to fight for",
    "the World Grodlin Championship against \"Mighty Zarn\".  You will start the ",
    "game with $10 and \"Joe Geek\".",
    "  You will get three \"entrances\" per day.  When you leave the Grodlin Arena",
    "any reason (losing too much, sick of game, used up all fights, etc.), you ",
    "will lose an entrance turn.  After 3 entrances (games), the arena's will be",
    "locked and you will have to play tomorrow.  THERE IS NO WAY TO CONTROL THIS.",
    "  You also will only be able to Fight 3 users Grodlers and have only 10 rank",
    "point fights in each entrance.",
}};

constexpr std::array<std::string_view, 19> pageTwo{{
    "[F] Fight a Match--   Only 10 per entrance.  Only fight as high ranked an",
    "                      opponent as your Grodler can handle!",
    "",
    "[U] Grodlin Update--  This is where you will be able to write a bulletin that",
    "                      will be announced to all other players every time they",
    "                      play.  Please, only write things pertaining to the game.",
    "[L] Play Lottery--    You can buy a ticket for $1 and earn up to $100,000.",
    "",
    "[D] Hospital--        Go here to fix Grodlers injuries obtained when Fighting.",
    "                      The cost depends on what level you're on.",
    "",
    "[C] Check out manager-- You may see stats of other Managers with this command,",
    "                      for a price.",
    "",
    "[R] Fight Manager--   You can battle any other Manager's Grodler with this",
    "                      command.",
    "                      You only get 3 fights per entrance.",
    "",
    "[G] Gamble --         Let's you gamble with your hard earned cash.",
}};

constexpr std::array<std::string_view, 19> pageThree{{
    "[T] Champions--       The Grodlin Hall of Fame list.  Has people on it who",
    "                      beat \"Mighty Zarn\".",
    "",
    "[I] Instructions --   Prints this file.",
    "",
    "[S] Grodlers Shop--   Buy Grodlers contracts to help you get a Title shot",
    "",
    "[Z] Kill character -- Will reroll character and you will lose an entrance.",
    "",
    "[P] Manager List--    This is a similar function to the USER LIST on BBS's.",
    "                      It will list all players in the game, their level,",
    "                      rank, etc.",
    "",
    "[M] Match Results--   Show results of matches between users of the",
    "                      Grodlin Door.",
    "",
    "[Q] Quit --           Should be pretty obvious.",
    "",
}};

constexpr std::array<std::string_view, 12> pageFour{{
    "[Y] Your Status --    Will print your stats in the game",
    "",
    "[H] Finishing Holds-- This is where you will buy your more devastating",
    "                      finishing holds, which will aid your Grodler while in",
    "                      the ring.",
    "",
    "[+] Deposit --        Put all cash in your locker",
    "",
    "[-] Withdraw --       Withdraw all cash from locker",
    "",
    "[?] Menu --           Show menu",
    "",
}};

void showFirstPage(Console& c) {
  clearScreen(c);
  writeCentredLine(c, 15, "GRODLE!!!");
  writeCentredLine(c, 11, creditLine);
  newLine(c);
  // The three colours rule out writeCentredLine, which takes one per line, so the indent is
  // counted by hand: 27 spaces before 25 characters centre the title on 80 columns.
  writeText(c, 12, std::string(27, ' ') + "<<<<<  ");
  writeText(c, 14, "INSTRUCTIONS ");
  writeLine(c, 12, ">>>>>");
  writeLine(c, 12, std::string(78, '_'));
  writeInstructionLines(c, pageOne);
  writeLine(c, 12, std::string(78, '_'));
  endPage(c);
}

}  // namespace

void commandLoop(Game& g) {
  char command = 'X';
  while (command != 'Q') {
    // Tested before each prompt, so a caller who arrives above 30, or passes it through the last
    // command, meets the championship fight before he can choose again. A confirmed quit ends the
    // loop before the next test. While the value stays above 30, the fight comes on each pass.
    if (g.currentManager.contender > 30) fightChampionship(g);
    showPrompt(g);
    command = carryOut(g, pickKey(g.console, acceptedKeys));
  }
}

void showMenu(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 12, std::string(24, ' ') + "\xC4\xC4>> ");
  writeText(c, 14, "Grodlin Main Menu");
  writeLine(c, 12, " <<\xC4\xC4");
  newLine(c);
  for (const auto& row : menuRows) writeMenuRow(c, row);
  // The same g.interboard test decides the prompt's key list and the lookup in findCommand, so the
  // row is shown exactly when the key works.
  if (g.interboard) writeMenuRow(c, {{{"B", "Grodle Managers of other Boards"}, {"", ""}}});
}

void showInstructions(Game& g) {
  Console& c = g.console;
  showFirstPage(c);
  writeHeading(c, "Commands:");
  writeInstructionLines(c, pageTwo);
  endPage(c);
  writeHeading(c, "Commands: (cont.)");
  writeInstructionLines(c, pageThree);
  endPage(c);
  writeHeading(c, "Commands: (cont.)");
  writeInstructionLines(c, pageFour);
  endPage(c);
}

void depositAll(Game& g) {
  ManagerRecord& m = g.currentManager;
  // Add first, then empty the pocket; the other order would lose the money. With an empty pocket
  // the locker stays as it is and its balance is still shown. Cash moved here is beyond
  // applyResult, which takes only from pocketMoney.
  m.lockerMoney += m.pocketMoney;
  m.pocketMoney = 0;
  writeText(g.console, 3, "$");
  writeText(g.console, 11, moneyText(m.lockerMoney));
  writeLine(g.console, 3, " now in locker.");
}

void withdrawAll(Game& g) {
  ManagerRecord& m = g.currentManager;
  m.pocketMoney += m.lockerMoney;
  m.lockerMoney = 0;
  writeText(g.console, 3, "$");
  writeText(g.console, 9, moneyText(m.pocketMoney));
  writeText(g.console, 3, " now in your pocket.  $");
  // A literal 0 holds because lockerMoney was cleared just above.
  writeText(g.console, 11, "0");
  writeLine(g.console, 3, " in your locker.");
}

}  // namespace grodlin
