/*
 * Drives the main menu's command loop and the screens it opens with a scripted caller, then checks
 * what reached the terminal, how long the game slept and what was stored. A Scenario holds the
 * game, the caller's line and a clock: a test sets its fields, queues keys, runs the code and
 * reads the output. That output comes in two forms, text() without colour codes and with plain
 * line ends, and bytes() as sent, with escape sequences and \r\n. run() gives 1 where the caller
 * hangs up at a key wait and -1 where the code under test ends by itself.
 */
#include "entrance/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "data/manager_file.h"
#include "storage/manager_record.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// No colour change falls inside this stretch of the prompt, so the same string is found in text()
// and in bytes().
constexpr std::string_view promptEnd = "? for Help : ";

// What the caller saw after the first prompt.
std::string afterFirstPrompt(const Scenario& s) {
  std::string text = s.text();
  std::size_t at = text.find(promptEnd);
  // Cuts after the first prompt, so later prompts stay in the result. If no prompt came, the
  // result is an empty string.
  return at == std::string::npos ? std::string() : text.substr(at + promptEnd.size());
}

// A caller whose commands stop at their refusals: no money, no bouts, no lottery plays left.
void refuseEverything(Scenario& s) {
  // One field for each refusal: money stops C, opponents F, user fights R and lottery plays L.
  s.game.currentManager.pocketMoney = 0;
  s.game.currentManager.opponentsLeft = 0;
  s.game.currentManager.userFightsLeft = 0;
  s.game.lotteryPlaysLeft = 0;
}

// Types one key, then hangs up at the next key wait: the loop ends with the carrier lost.
int runOneKey(Scenario& s, std::string_view key) {
  s.type(key);
  // Must be set before the run, which would otherwise reach a key wait with nothing left to read.
  // An empty key string queues nothing, so the hang-up then comes at the first wait.
  s.line.hangUpWhenIdle = true;
  return s.run([&] { commandLoop(s.game); });
}

TEST(CommandLoop, EveryKeyEchoesItsCommandAndWaits) {
  // The echo's colour, and whether a line end follows it before the command's own screen (M goes
  // straight to its screen; L's refusal starts with the line end itself).
  const std::string yellow = "\x1b[0;1;33;40m";
  const std::string lightCyan = "\x1b[0;1;36;40m";
  struct Case { const char* key; const char* echo; long waitMs; bool quit = false; bool blankLine = true; };
  // The lower-case y and q must act as their capitals. With the test of the Huh? answer below, the
  // whole alphabet is covered: 16 letters here, 10 there.
  const Case cases[] = {
      {"C", "Check out a Manager", 500}, {"D", "Repair Damage", 500},
      {"F", "Fight Grodlers", 500},      {"G", "Gamble", 500},
      {"H", "Holds Shop", 500},          {"I", "Instructions", 500},
      {"L", "Lottery", 500},             {"M", "Show Match Results", 0, false, false},
      {"P", "Player List", 500},         {"Q", "Leave the Grodlin Arena", 0, true},
      {"R", "Grodle Another users Grodler", 500}, {"S", "Grodler Shop", 0},
      {"T", "Top Grodlers", 500},        {"U", "Grodlin Update", 500},
      {"Y", "Your Status", 0},           {"Z", "Restart your Manager from scratch", 500},
      {"+", "Deposit cash", 0},          {"-", "Withdraw cash", 0},
      {"?", "Help me", 1000},            {"y", "Your Status", 0},
      {"q", "Leave the Grodlin Arena", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Scenario s;
    refuseEverything(s);
    // Q gives 1 as well: its question waits for a key, so the caller hangs up there before the
    // loop can end by quitting.
    EXPECT_EQ(runOneKey(s, c.key), 1);
    EXPECT_EQ(afterFirstPrompt(s).substr(0, std::string(c.echo).size() + 1), std::string(c.echo) + "\n");
    // The clock adds up the sleeps of the whole run, so an extra pause anywhere before the hang-up
    // fails here.
    EXPECT_EQ(s.clock.sleptMs, c.waitMs);
    std::string echo = (c.quit ? lightCyan : yellow) + c.echo + "\r\n";
    std::size_t at = s.bytes().find(promptEnd);
    ASSERT_NE(at, std::string::npos);
    // Takes two bytes more than the echo to see whether a blank line follows. For G the echo is 12
    // bytes of colour, 6 of text and 2 of line end, so 22 bytes are cut and the last two must be
    // \r\n; for M they must differ.
    std::string seen = s.bytes().substr(at + promptEnd.size(), echo.size() + 2);
    EXPECT_EQ(seen.substr(0, echo.size()), echo);
    EXPECT_EQ(seen.substr(echo.size()) == "\r\n", c.blankLine);
  }
}

TEST(CommandLoop, AcceptedKeysThatAreNoCommandAnswerHuh) {
  for (char key : std::string("ABEJKNOVWX0123456789")) {
    SCOPED_TRACE(key);
    Scenario s;
    EXPECT_EQ(runOneKey(s, std::string(1, key)), 1);
    // 25 characters reach past both line ends, so the blank line after the answer is checked too.
    EXPECT_EQ(afterFirstPrompt(s).substr(0, 25), "Huh?  Type \"?\" for Help\n\n");
    EXPECT_EQ(s.clock.sleptMs, 1000);
  }
}

TEST(CommandLoop, KeysOutsideTheAcceptedSetAreIgnored) {
  Scenario s;
  // The first three keys must leave no trace: an echo of one of them would stand between the
  // prompt and the answer to the 7.
  EXPECT_EQ(runOneKey(s, "!*\r7"), 1);
  EXPECT_EQ(afterFirstPrompt(s).substr(0, 24), "Huh?  Type \"?\" for Help\n");
}

TEST(CommandLoop, RefusalsOfSpentAllowances) {
  struct Case { const char* key; const char* refusal; };
  // Each text starts at the echo, which also fixes that just a blank line separates the echo from
  // the refusal.
  const Case cases[] = {
      {"F", "Fight Grodlers\n\nYou can't fight any more Grodlers.\n"},
      {"R", "Grodle Another users Grodler\n\nYou have no more user fights left.\n"},
      {"L", "Lottery\n\nYou can only play the lottery 3 times per play\n\n"},
      {"C", "Check out a Manager\n\nYou can't afford to do that!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Scenario s;
    refuseEverything(s);
    runOneKey(s, c.key);
    EXPECT_EQ(afterFirstPrompt(s).substr(0, std::string(c.refusal).size()), c.refusal);
  }
}

TEST(CommandLoop, SysopsAndThePrivilegedCallerAreNotHeldToTheLotteryLimit) {
  for (int who = 0; who < 2; ++who) {
    Scenario s;
    s.game.lotteryPlaysLeft = 0;
    // The two exemptions are tried one at a time, with no plays left: level 255, then a caller
    // name equal to the game's privileged name.
    if (who == 0) s.console.securityLevel = 255;
    else s.console.callerName = s.game.privilegedName;
    runOneKey(s, "L");
    EXPECT_EQ(afterFirstPrompt(s).find("You can only play the lottery"), std::string::npos) << who;
  }
}

TEST(CommandLoop, ThePromptWarnsInTheLastMinutes) {
  struct Case { int16_t minutes; const char* warning; };
  // The steps lie at 3 and 1 inclusive: 3 and 2 give the first warning, 1 and 0 the second, 4
  // none.
  const Case cases[] = {
      {4, nullptr},
      {3, "\x1b[1;5;31;40mLess than 3 minutes left!!!\r\n"},
      {2, "\x1b[1;5;31;40mLess than 3 minutes left!!!\r\n"},
      {1, "\x1b[1;5;37;46mLess than a minute left!!!\r\n"},
      {0, "\x1b[1;5;37;46mLess than a minute left!!!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    Scenario s;
    s.console.minutesLeft = c.minutes;
    // With no key typed the loop stops at its first prompt, so bytes() holds one prompt and can be
    // compared whole.
    EXPECT_EQ(runOneKey(s, ""), 1);
    // The warning blinks (the 5 in its colour) and sets no colour back itself; the 0 that opens
    // the next sequence ends the blinking.
    std::string expected = "\r\n\x1b[0;0;36;40mTime remaining \x1b[0;1;33;40m: \x1b[0;1;36;40m" +
                           std::to_string(c.minutes) + "\r\n" + (c.warning ? c.warning : "") +
                           "\x1b[0;0;36;40mWhich \x1b[0;1;33;40m(\x1b[0;1;36;40mCDFGHILMPQRSTUYZ+-"
                           "\x1b[0;1;33;40m)\x1b[0;1;37;40m ? for Help : ";
    EXPECT_EQ(s.bytes(), expected);
  }
}

TEST(CommandLoop, AManagerAboveLevelThirtyMeetsTheChampionBeforeThePrompt) {
  // Level 30 still gets the prompt and 31 does not. Both runs end with 1, since the champion's
  // screen also waits for a key.
  for (int16_t level : {30, 31}) {
    Scenario s;
    s.game.currentManager.contender = level;
    EXPECT_EQ(runOneKey(s, ""), 1);
    std::string text = s.text();
    EXPECT_EQ(text.starts_with("Congratulations, John Smith!!!!!!\n"), level == 31) << level;
    EXPECT_EQ(text.find("Time remaining") == std::string::npos, level == 31) << level;
  }
}

TEST(CommandLoop, QuitAskedTwiceAbortsThenStoresTheManager) {
  Scenario s;
  s.writeFile(managerFileName, "");
  s.game.currentManager.lastPinnedBy = "Big Bad Bruno";
  // Asks to quit, says no, asks again, says yes. The loop then ends by itself, hence -1 without a
  // hang-up.
  s.type("qNQy");
  EXPECT_EQ(s.run([&] { commandLoop(s.game); }), -1);
  std::string seen = afterFirstPrompt(s);
  EXPECT_NE(seen.find("Leave the Grodlin Arena\n\nAre you sure you want to? (Y or N): No\n\nAborted.\n"
                      "\nTime remaining : 120\n"),
            std::string::npos);
  EXPECT_NE(seen.find("Are you sure you want to? (Y or N): Yes\n\n"), std::string::npos);
  // The echo of Q waits 0 ms in the table above, so all 750 ms come after the two answers.
  EXPECT_EQ(s.clock.sleptMs, 500 + 250);
  EXPECT_EQ(s.game.currentManager.lastPinnedBy, "No one");
  std::string stored = s.file(managerFileName);
  // An ASSERT, because the copy below takes its length from stored and has no bound of its own.
  ASSERT_EQ(stored.size(), managerRecordSize);
  RecordBytes bytes;
  std::copy(stored.begin(), stored.end(), bytes.begin());
  EXPECT_EQ(decodeManager(bytes).lastPinnedBy, "No one");
  EXPECT_EQ(decodeManager(bytes).name, "John Smith");
}

TEST(MoneyCommands, MoveEverythingAndReportTheNewTotals) {
  Scenario s;
  s.game.currentManager.pocketMoney = 12.6;
  s.game.currentManager.lockerMoney = 30;
  depositAll(s.game);
  // The second call finds an empty pocket, moves nothing and reports the same total. 12.6 + 30 is
  // kept as 42.6 and shown rounded as $43.
  depositAll(s.game);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0);
  EXPECT_DOUBLE_EQ(s.game.currentManager.lockerMoney, 42.6);
  withdrawAll(s.game);
  withdrawAll(s.game);
  EXPECT_DOUBLE_EQ(s.game.currentManager.pocketMoney, 42.6);
  EXPECT_EQ(s.game.currentManager.lockerMoney, 0);
  EXPECT_EQ(s.text(),
            "$43 now in locker.\n$43 now in locker.\n"
            "$43 now in your pocket.  $0 in your locker.\n$43 now in your pocket.  $0 in your locker.\n");
  // Moving cash changes the manager in memory and leaves storing to a later step.
  EXPECT_FALSE(s.hasFile(managerFileName));
}

TEST(MenuScreen, NineRowsInTwoColumns) {
  Scenario s;
  showMenu(s.game);
  std::string text = s.text();
  EXPECT_EQ(s.line.clears, 1);
  EXPECT_EQ(text.substr(0, 24 + 5), std::string(24, ' ') + "\xC4\xC4>> ");
  EXPECT_NE(text.find("Grodlin Main Menu <<\xC4\xC4\n\n<C> Examine Other Managers              <D> Repair Ring Injuries\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n<S> Grodler Shop (buy,sell Grodlers)    <T> Champions Hall of fame\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 39), "\n<-> Put your cash back in your pocket\n");
  // Title, blank line and nine rows make 11 line ends.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
}

TEST(Instructions, FourPagesEachEndedByAKeyAndAClear) {
  Scenario s;
  s.type("abcd");
  EXPECT_EQ(s.run([&] { showInstructions(s.game); }), -1);
  EXPECT_TRUE(s.line.keys.empty());
  std::string text = s.text();
  const std::string rule(78, '_');
  std::size_t first = text.find(rule);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("<<<<<  INSTRUCTIONS >>>>>\n" + rule + "\n  The object of this game"), std::string::npos);
  EXPECT_NE(text.find("point fights in each entrance.\n" + rule + "\n"), std::string::npos);
  EXPECT_NE(text.find("\nCommands:\n~~~~~~~~~\n[F] Fight a Match--"), std::string::npos);
  EXPECT_NE(text.find("\nCommands: (cont.)\n~~~~~~~~~~~~~~~~~\n[T] Champions--"), std::string::npos);
  EXPECT_NE(text.find("\nCommands: (cont.)\n~~~~~~~~~~~~~~~~~\n[Y] Your Status"), std::string::npos);
  EXPECT_NE(text.find("[?] Menu --           Show menu\n\n\n"), std::string::npos);
  std::size_t pages = 0;
  // Steps one past each match, so the search goes on to the next page's line.
  for (std::size_t at = 0; (at = text.find("Press any key to continue\n", at)) != std::string::npos; ++at) ++pages;
  EXPECT_EQ(pages, 4u);
  // One clear opens the first page and one follows each of the four keys.
  EXPECT_EQ(s.line.clears, 5);
  EXPECT_EQ(s.bytes().substr(s.bytes().size() - 7), "\x1b[2J\x1b[H");
}

}  // namespace
}  // namespace grodlin::testing
