/*
 * Checks a call to the door from its drop file and settings, through the opening questions and the
 * menu, to the exit code, the stored manager record and Sysop.log. A test puts a drop file in the
 * scenario's folder, queues the caller's keys and starts runEntrance; the program's end travels as
 * an exception, which the scenario's run gives back as an exit code, or as -1 when the code simply
 * returned. The manager file, the log and the game state stay between runs of one scenario, so
 * repeated entrances add up like visits on one day. The last tests call single steps directly:
 * counting an entrance, the since-last-visit screen, the wait for the lock, the exit report and
 * the title.
 */
#include "entrance/entrance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/text.h"
#include "data/manager_file.h"
#include "entrance/exit_report.h"
#include "support/faulty_disk.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// Keys that take a newcomer through the title, the credits, the welcome, three "no"s, the
// bulletin and match-results pauses, the since-last-visit pause and a confirmed quit.
constexpr const char* newcomerKeys = "   NNN   QY";

std::string dropFile(std::string_view first, std::string_view last, int level, std::string_view port = "COM1",
                     int minutes = 60) {
  std::string lines[] = {"THE TEST BOARD", "Sam", "Sysop", std::string(port), "38400 BAUD,N,8,1", "0",
                         std::string(first), std::string(last), "Springfield", "1", std::to_string(level),
                         std::to_string(minutes), "-1"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct EntranceTest : ::testing::Test {
  Scenario s;
  // Has to stay below s, because members are initialised in the order of their declaration and
  // this one reads the scenario's folder.
  std::vector<std::string> args{s.dir.path.string(), "1"};

  void SetUp() override {
    s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 10));
  }
  // Gives the exit code. A refused entrance ends with exitNormal just like a played one, so a test
  // that cares which of the two happened must also look at the text or at the stored record.
  int enter(std::string_view keys = newcomerKeys) {
    s.type(keys);
    return s.run([&] { runEntrance(s.game, args); });
  }
  // Reads record k, counted from 1, back from the manager file and not from currentManager, so a
  // change made only in memory does not show: after a deposit cut off by a hang-up it still gives
  // $10 in the pocket and 0 in the locker.
  ManagerRecord stored(int16_t k = 1) {
    countManagers(s.game);
    ManagerRecord m;
    readManager(s.game, k, m);
    return m;
  }
};

TEST_F(EntranceTest, ANewcomerIsStoredLoggedAndLeavesInOrder) {
  EXPECT_EQ(enter(), exitNormal);
  ManagerRecord m = stored();
  EXPECT_EQ(m.name, "John Smith");
  EXPECT_EQ(m.managerNumber, 1);
  EXPECT_EQ(m.rank, 1);
  EXPECT_EQ(m.playsLeft, 3);
  EXPECT_EQ(m.lastPlayDate, "03/05/01");
  EXPECT_EQ(m.lastPinnedBy, "No one");
  EXPECT_EQ(s.file("Sysop.log"), "On 03/05/01 at 21:30 John Smith Grodled.\r\n"
                                 "Off 03/05/01 at 21:30 John Smith Grodled.\r\n" +
                                     std::string(57, '-') + "\r\n");
  std::string seen = s.text();
  EXPECT_NE(seen.find("Welcome new Grodlin manager, John Smith!"), std::string::npos);
  EXPECT_NE(seen.find("Welcome to the The Test Board Grodlin Arena"), std::string::npos);
  EXPECT_NE(seen.find("Current Manager : John Smith!"), std::string::npos);
  // The screen shows the starter record's date although the stored record already carries today's,
  // so the old date has to be kept aside before the entrance is counted.
  EXPECT_NE(seen.find("Since you were last here on 09/01/91"), std::string::npos);
  EXPECT_NE(seen.find("You're done Grodlin for now"), std::string::npos);
  EXPECT_TRUE(s.line.closed);
}

// The counter is set to 3 by the first entrance of a day and goes down by one with each further
// one: 3, 2, 1. The fourth brings it to 0, and that is what locks the door.
TEST_F(EntranceTest, TheFourthEntranceOfADayIsLockedOut) {
  for (int i = 0; i < 3; ++i) {
    s.clearOutput();
    ASSERT_EQ(enter(), exitNormal);
  }
  EXPECT_NE(s.text().find("# of plays left today          :  0\n"), std::string::npos);  // the third's status
  s.clearOutput();
  EXPECT_EQ(stored().playsLeft, 1);
  EXPECT_EQ(enter(" " " " "  "), exitNormal);
  EXPECT_NE(s.text().find("Hey Manager!  The Arena's are locked!  Come back tomorrow\nfor more action in the ring!"),
            std::string::npos);
  EXPECT_EQ(stored().playsLeft, 1);  // the refused entrance's count is not stored
}

TEST_F(EntranceTest, APrivilegedCallerIsNeverLockedOut) {
  s.writeFile("DORINFO1.DEF", dropFile("zorp", "QUABB", 10));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(enter(), exitNormal) << "entrance " << i + 1;
  // Five entrances count 3, 2, 1, 0, -1: the privilege lifts the refusal, not the counting. Had
  // the fourth been refused, nothing more would have been stored and the record would still say 1.
  EXPECT_EQ(stored().playsLeft, -1);
  s.game.privilegedName.clear();  // the setting can name no one
  EXPECT_EQ(enter("    "), exitNormal);
  EXPECT_NE(s.text().find("The Arena's are locked!"), std::string::npos);
}

TEST_F(EntranceTest, ARestartedManagerHasOneMoreEntranceThatDay) {
  ASSERT_EQ(enter("   NNN   ZYQY"), exitNormal);  // the first entrance ends in a restart
  // A plain first entrance stores 3, but the restart leaves 2. The next entrance therefore counts
  // to 1 and is let in, and the one after it counts to 0 and is refused.
  EXPECT_EQ(stored().playsLeft, 2);
  ASSERT_EQ(enter("  NNN   QY"), exitNormal);
  EXPECT_EQ(s.text().find("The Arena's are locked!"), std::string::npos);
  EXPECT_EQ(stored().playsLeft, 1);
  s.clearOutput();
  EXPECT_EQ(enter("   "), exitNormal);
  EXPECT_NE(s.text().find("The Arena's are locked!"), std::string::npos);
}

TEST_F(EntranceTest, SysopLevelKeepsItsMinutesAndAlwaysHasThreeEntrances) {
  s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 255));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(enter(), exitNormal);
  EXPECT_EQ(stored().playsLeft, 3);
  EXPECT_EQ(s.console.minutesLeft, 60);
  // One level below the sysop's 255 the caller is an ordinary one, and his 60 minutes are cut to
  // 15.
  s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 254));
  enter();
  EXPECT_EQ(s.console.minutesLeft, 15);
  // The board's own limit is never lengthened: a caller with 5 minutes left keeps 5.
  s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 254, "COM1", 5));
  enter();
  EXPECT_EQ(s.console.minutesLeft, 5);
}

TEST_F(EntranceTest, CommandLineChoosesTheNode) {
  // The name is in lower case and the parameter below is "7x": the drop file is found whatever its
  // case, and the digit at the front is enough to choose the node.
  s.writeFile("dorinfo7.def", dropFile("ANN", "LEE", 10));
  args = {s.dir.path.string(), "7x"};
  EXPECT_EQ(enter(), exitNormal);
  EXPECT_EQ(stored().name, "Ann Lee");
  args = {s.dir.path.string(), "7", "extra"};  // three parameters: node 1
  EXPECT_EQ(enter(), exitNormal);
  // A second record proves that node 1's drop file was read; with node 7 Ann Lee would have come
  // back to her own record 1.
  EXPECT_EQ(stored(2).name, "John Smith");
}

TEST_F(EntranceTest, MissingDropFileOrFolderEndsBeforeAnythingElse) {
  args = {(s.dir.path / "nowhere").string(), "1"};
  EXPECT_EQ(enter(), exitDirectoryError);
  args = {s.dir.path.string(), "2"};
  EXPECT_EQ(enter(), exitDropFileMissing);
  EXPECT_FALSE(s.hasFile("Sysop.log"));
}

// Without a text in openProblem, a line that does not open counts as a missing driver: the message
// goes to the local log, the caller's side gets no byte, and the code is 0. With such a text the
// same failure ends in exitConfigurationError.
TEST_F(EntranceTest, NoUsableLineIsRefusedLocallyWithCodeZero) {
  s.line.openResult = false;
  EXPECT_EQ(enter(), exitNormal);
  EXPECT_EQ(s.line.log, "grodlin node 1: Sorry, Fossil not detected!\n"
                        "grodlin node 1: You need to use a fossil driver such as BNU or X00 to run Grodle\n");
  EXPECT_EQ(s.line.screen, "");
  EXPECT_EQ(s.bytes(), "");
  EXPECT_FALSE(s.hasFile("Sysop.log"));
}

// A setting in the environment for the length of a test.
struct ScopedSetting {
  // The destructor takes the variable out of the environment even when a failed ASSERT leaves the
  // test early, so the setting cannot reach the next test. It removes the variable and does not
  // bring back an earlier value.
  ScopedSetting(const char* name, const char* value) : name(name) { ::setenv(name, value, 1); }
  ~ScopedSetting() { ::unsetenv(name); }
  // Only the pointer is kept and it is used again in the destructor, so the name must outlive the
  // object, as a string literal does.
  const char* name;
};

TEST_F(EntranceTest, ASettingOrLineThatCannotBeUsedEndsWithEightBeforeAnythingElse) {
  args = {s.dir.path.string(), "3"};
  s.writeFile("DORINFO3.DEF", dropFile("JOHN", "SMITH", 10));
  for (const char* setting : {"GRODLIN_SYSOP_LEVEL", "GRODLIN_NAME_FIELD"}) {
    // Lives for one round of the loop, so the second setting is tried with the first one already
    // removed.
    ScopedSetting bad(setting, "abc");
    s.line.log.clear();
    EXPECT_EQ(enter(), exitConfigurationError) << setting;
    // Settings are checked before the line is opened, so the complaint can only go to the local
    // log.
    EXPECT_FALSE(s.line.opened);
    // Position 0 means that the complaint is the first thing logged, which is why the log is
    // emptied in each round.
    EXPECT_EQ(s.line.log.find("grodlin node 3: " + std::string(setting) + "=abc: "), 0u) << s.line.log;
  }
  s.line.openResult = false;
  s.line.openProblem = "GRODLIN_LINE=fd:9: descriptor 9 is not open";
  s.line.log.clear();
  EXPECT_EQ(enter(), exitConfigurationError);
  EXPECT_EQ(s.line.log, "grodlin node 3: GRODLIN_LINE=fd:9: descriptor 9 is not open\n");  // no driver message
  EXPECT_FALSE(s.hasFile("Sysop.log"));
  EXPECT_FALSE(s.hasFile("Grodlin.Dat"));
}

TEST_F(EntranceTest, TheSysopLevelSettingGivesALowerLevelTheSysopsPrivileges) {
  // The setting is a lower bound that includes its own value: level 90 keeps 60 minutes and three
  // entrances, level 89 gets 15 minutes.
  ScopedSetting level("GRODLIN_SYSOP_LEVEL", "90");
  s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 90));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(enter(), exitNormal);
  // The count tells the two apart: an ordinary caller would have gone 3, 2, 1 and been refused the
  // fourth time, leaving 1 here.
  EXPECT_EQ(stored().playsLeft, 3);
  EXPECT_EQ(s.console.minutesLeft, 60);
  s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 89));
  enter();
  EXPECT_EQ(s.console.minutesLeft, 15);
}

TEST_F(EntranceTest, ADoor32CallerReachesTheLineAsTheFileSays) {
  // With the other drop file gone, what the test sees can only come from door32.sys.
  std::filesystem::remove(s.dir.path / "DORINFO1.DEF");
  s.writeFile("door32.sys", "2\r\n7\r\n115200\r\nSome Board\r\n3\r\nJohn Smith\r\nSLAMMER\r\n10\r\n50\r\n1\r\n4\r\n");
  args = {(s.dir.path / "door32.sys").string()};
  EXPECT_EQ(enter(), exitNormal);
  EXPECT_FALSE(s.line.request.localMode);
  EXPECT_EQ(s.line.request.commType, 2);
  EXPECT_EQ(s.line.request.handle, 7);
  EXPECT_EQ(s.line.request.emulation, 1);
  EXPECT_EQ(stored().name, "Slammer");
  EXPECT_NE(s.text().find("Welcome to the This Board Grodlin Arena"), std::string::npos);
  // 38 characters are the whole first line up to its CR: 21 up to the name, 8 for "Slammer ", 8
  // for "Grodled." and the CR.
  EXPECT_EQ(s.file("Sysop.log").substr(0, 38), "On 03/05/01 at 21:30 Slammer Grodled.\r");
}

TEST_F(EntranceTest, TheOffLineIsWrittenOnlyToAnExistingLog) {
  s.type(" ");
  EXPECT_EQ(s.run([&] {
    runEntrance(s.game, args);
  }), exitInactivity);  // stops at the title, after the On line
  std::filesystem::remove(s.dir.path / "Sysop.log");
  // The game still holds the entrance cut short above, so there is something to log off, yet the
  // missing file is not created again.
  EXPECT_EQ(s.run([&] { leaveArena(s.game); }), exitNormal);
  EXPECT_FALSE(s.hasFile("Sysop.log"));
}

TEST_F(EntranceTest, CarrierLossStoresNothingAndLogsNoExit) {
  // Makes the caller vanish once the queued keys are used up. Without it the same wait would run
  // into the inactivity limit and end with exitInactivity.
  s.line.hangUpWhenIdle = true;
  EXPECT_EQ(enter(" "), exitCarrierLost);
  EXPECT_FALSE(s.hasFile("Grodlin.Dat"));
  EXPECT_EQ(s.file("Sysop.log"), "On 03/05/01 at 21:30 John Smith Grodled.\r\n");
}

// After a hang-up the program leaves the "Hung up" line and the separator where the exit line
// would have been, once, and only while the entrance is logged without its exit line.
TEST_F(EntranceTest, AHangUpIsLoggedOnceInPlaceOfTheExitLine) {
  s.line.hangUpWhenIdle = true;
  EXPECT_EQ(enter(" "), exitCarrierLost);
  // Running into the lost carrier writes no line about it; that is left to this call. The second
  // call must add nothing.
  logHangUp(s.game);
  logHangUp(s.game);
  std::string hungUp = "Hung up 03/05/01 at 21:30 John Smith Grodled.\r\n" + std::string(57, '-') + "\r\n";
  EXPECT_EQ(s.file("Sysop.log"), "On 03/05/01 at 21:30 John Smith Grodled.\r\n" + hungUp);
  Scenario quits;
  quits.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 10));
  quits.type(newcomerKeys);
  EXPECT_EQ(quits.run([&] { runEntrance(quits.game, {quits.dir.path.string(), "1"}); }), exitNormal);
  logHangUp(quits.game);  // a hang-up after the exit line is no news
  EXPECT_EQ(quits.file("Sysop.log").find("Hung up"), std::string::npos);
}

// The exit line is the last thing an orderly end writes: when Sysop.log cannot take it (a full
// or failing disk), the run-time error still ends the call, and its report says that the
// league's change was made and kept, as it is.
TEST_F(EntranceTest, AnExitLineTheLogCannotTakeSaysTheLeaguesChangeIsKept) {
  FaultyDisk disk;
  s.game.disk = &disk;
  ASSERT_EQ(enter(), exitNormal);
  auto lastWrite = std::find(disk.log.rbegin(), disk.log.rend(), "write");
  ASSERT_NE(lastWrite, disk.log.rend());
  // The distance from the reverse end is the write's position counted from 1: with ten entries and
  // the last "write" at index 7, it is 8. The run above serves to find this number, since the exit
  // line is the last write of an orderly end.
  int offLine = static_cast<int>(disk.log.rend() - lastWrite);
  for (int error : {ENOSPC, EIO}) {
    Scenario again;
    // The position fits only if this run makes the same disk calls as the first, so it starts from
    // an empty folder with the same drop file and the same keys.
    again.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", 10));
    again.game.disk = &disk;
    disk.goWrongAt(FaultyDisk::Fault::fail, offLine, error);
    disk.log.clear();
    again.type(newcomerKeys);
    // Caught here and not through the scenario's run, because the fields of the error are checked.
    // If the program ends in the ordinary way, failure stays zeroed and the check of errorNumber
    // fails.
    RunTimeError failure{};
    try {
      runEntrance(again.game, {again.dir.path.string(), "1"});
    } catch (const RunTimeError& e) {
      failure = e;
    } catch (const ProgramEnd&) {
    }
    again.game.disk = &systemDisk();
    // A full disk and a failing one are reported under the same error number.
    EXPECT_EQ(failure.errorNumber, dosDiskWriteError);
    EXPECT_TRUE(failure.leagueStored);
    EXPECT_EQ(leagueRecords(again.file("Grodlin.Dat")).at(0).name, "John Smith");
    EXPECT_EQ(again.file("Sysop.log"), "On 03/05/01 at 21:30 John Smith Grodled.\r\n");
  }
}

TEST_F(EntranceTest, CarrierLossAtTheMenuKeepsTheRecordAsLastStored) {
  s.line.hangUpWhenIdle = true;
  EXPECT_EQ(enter("   NNN   +"), exitCarrierLost);  // the deposit is made in memory only
  EXPECT_NE(s.text().find("$10 now in locker."), std::string::npos);
  ManagerRecord m = stored();
  EXPECT_EQ(m.pocketMoney, 10);
  EXPECT_EQ(m.lockerMoney, 0);
  EXPECT_EQ(m.playsLeft, 3);  // the entrance was counted by the re-ranking
  EXPECT_EQ(s.file("Sysop.log"), "On 03/05/01 at 21:30 John Smith Grodled.\r\n");
}

TEST(OpeningQuestions, AreAskedOnlyWhenTheyApply) {
  struct Case { int16_t contender; double pocket; uint16_t level; bool instructions; bool lottery; };
  const Case cases[] = {{1, 10, 10, true, true}, {2, 10, 10, false, true}, {1, 0, 10, true, false},
                        {1, 0, 255, true, true}};
  for (const Case& c : cases) {
    Scenario s;
    s.writeFile("DORINFO1.DEF", dropFile("JOHN", "SMITH", c.level));
    ManagerRecord m = starterManager("John Smith");
    m.contender = c.contender;
    m.pocketMoney = c.pocket;
    // An earlier day than the scenario's, so the count starts again at 3 and the caller is not
    // locked out.
    m.lastPlayDate = "01/01/01";
    writeManager(s.game, m);
    s.type("  NNN   QY");
    // A folder alone, without a node, means node 1.
    s.run([&] { runEntrance(s.game, {s.dir.path.string()}); });
    std::string seen = s.text();
    EXPECT_NE(seen.find("Want to see the Champions list? (Y or N): No"), std::string::npos);
    EXPECT_EQ(seen.find("Would you like instructions? (Y or N): ") != std::string::npos, c.instructions);
    // An empty pocket hides the lottery question from an ordinary caller, but level 255 is asked
    // even with $0.
    EXPECT_EQ(seen.find("Want to play the Grodlin lottery for $1? (Y or N): ") != std::string::npos, c.lottery);
  }
}

TEST(CountEntrance, GivesThreeADayAndTheSysopAlwaysThree) {
  Scenario s;
  ManagerRecord& m = s.game.currentManager;
  m.lastPlayDate = "09/01/91";
  // What was left from another day does not matter: the date differs, so the first count gives 3,
  // not -1. After that the date matches and the count goes down without stopping at 0.
  m.playsLeft = 0;
  const int16_t expected[] = {3, 2, 1, 0, -1};
  for (int16_t plays : expected) {
    countEntrance(s.game);
    EXPECT_EQ(m.playsLeft, plays);
    EXPECT_EQ(m.lastPlayDate, "03/05/01");
  }
  s.console.securityLevel = 300;
  countEntrance(s.game);
  EXPECT_EQ(m.playsLeft, 3);
}

// The date is handed in, since the record may already hold today's. For the blank pinner no key is
// queued, so that call must neither print nor pause.
TEST(SinceLastVisit, IsSkippedForABlankPinner) {
  Scenario s;
  s.game.currentManager.lastPinnedBy = " ";
  sinceLastVisit(s.game, "01/02/03");
  EXPECT_EQ(s.bytes(), "");
  s.game.currentManager.lastPinnedBy = "Al Capp";
  s.type(" ");
  sinceLastVisit(s.game, "01/02/03");
  EXPECT_NE(s.text().find("Since you were last here on 01/02/03\n\nYour Grodler was pinned by Al Capp\n"),
            std::string::npos);
}

// While the league's lock is waited for, the line check runs: a caller gone is exit 1, and the
// minutes of the wait count as inactivity. A wait limit that is no number is a setting's error.
TEST(LockWait, WatchesTheLineAndCountsInactivityAndTakesItsLimitFromTheSetting) {
  Scenario s;
  testing::FaultyDisk disk;  // a disk of its own, so that the real one's wait stays as it is
  s.game.disk = &disk;
  ::setenv("GRODLIN_LOCK_WAIT", "2.5", 1);
  // -1 says that the function returned: it only sets the limit and the callback on the disk, and
  // the line is checked when the callback runs.
  ASSERT_EQ(s.run([&] { watchTheLineWhileWaiting(s.game); }), -1);
  EXPECT_EQ(disk.lockWait.limitSeconds, 2.5);
  int code = -1;
  // Each round stands for one minute of waiting. The bound of ten turns a missing timeout into a
  // failed check instead of an endless loop.
  for (int minute = 0; minute < 10 && code == -1; ++minute) {
    s.clock.advance(60000);
    code = s.run([&] { disk.lockWait.whileWaiting(); });
  }
  EXPECT_EQ(code, exitInactivity);
  // Sets the counter anew after the timeout, so that the next end comes from the lost carrier.
  s.console.inactivityCounter = 5;
  s.line.carrierUp = false;
  EXPECT_EQ(s.run([&] { disk.lockWait.whileWaiting(); }), exitCarrierLost);
  ::setenv("GRODLIN_LOCK_WAIT", "soon", 1);
  EXPECT_EQ(s.run([&] { watchTheLineWhileWaiting(s.game); }), exitConfigurationError);
  ::unsetenv("GRODLIN_LOCK_WAIT");
}

TEST(ExitReport, NamesTheCodeAndItsReason) {
  struct Case { int code; const char* reason; };
  const Case cases[] = {{0, "Normal Exit"},           {1, "Carrier Lost!"},
                        {2, "Time Limit Exceeded"},   {3, "User inactivity timeout"},
                        {5, "Dorinfo?.Def not found"}, {6, "Directory read/change error"},
                        {7, "Output to caller stalled"}, {8, "Configuration error"}};
  for (const Case& c : cases) {
    // The blank after \x0f is part of the text and also ends the escape: in front of words such as
    // "Address" the letters A, d and d would otherwise be read as further hex digits.
    EXPECT_EQ(exitReportText(ProgramOutcome{c.code}),
              "\x0f Program terminated\r\n\x0f Halt code = " + std::to_string(c.code) + "\r\n\x0f " + c.reason + "\r\n");
  }
  // A code without a known reason leaves the third line out altogether.
  EXPECT_EQ(exitReportText(ProgramOutcome{9}), "\x0f Program terminated\r\n\x0f Halt code = 9\r\n");
  EXPECT_EQ(exitReportText(ProgramOutcome{101, true, 4660, 42}),
            "\x0f Program terminated\r\n\x0f Run-time error occurred\r\n\x0f Exitcode = 101\r\n"
            "\x0f Address of error:\r\n\x0f   Segment: 4660\r\n\x0f   Offset:  42\r\n");
  EXPECT_EQ(exitReportText(ProgramOutcome{12, true, 4660, 42, "Grodlin.Lck", "is a symbolic link"}),
            "\x0f Program terminated\r\n\x0f Run-time error occurred\r\n\x0f Exitcode = 12\r\n"
            "\x0f Address of error:\r\n\x0f   Segment: 4660\r\n\x0f   Offset:  42\r\n"
            "\x0f File: Grodlin.Lck is a symbolic link\r\n");
  EXPECT_EQ(exitReportText(ProgramOutcome{101, true, 4660, 42, "", "", true}),
            "\x0f Program terminated\r\n\x0f Run-time error occurred\r\n\x0f Exitcode = 101\r\n"
            "\x0f Address of error:\r\n\x0f   Segment: 4660\r\n\x0f   Offset:  42\r\n"
            "\x0f The league's change was made; the disk did not confirm it is kept\r\n");
  ProgramOutcome lostLine{101, true, 4660, 42, "Sysop.log", "no space left on device"};
  lostLine.leagueStored = true;
  EXPECT_EQ(exitReportText(lostLine),
            "\x0f Program terminated\r\n\x0f Run-time error occurred\r\n\x0f Exitcode = 101\r\n"
            "\x0f Address of error:\r\n\x0f   Segment: 4660\r\n\x0f   Offset:  42\r\n"
            "\x0f File: Sysop.log no space left on device\r\n"
            "\x0f The league's change was made and is kept; only this line is lost\r\n");
}

TEST(Title, HasSevenBlockLettersLinesOfSixtyOneCharacters) {
  Scenario s;
  s.type(" ");
  showTitle(s.game);
  std::string seen = s.text();
  int rows = 0;
  std::size_t at = 0;
  while ((at = seen.find('\n', at)) != std::string::npos) {
    std::size_t next = seen.find('\n', at + 1);
    // Takes the text between two line ends: in "\nab\ncd" the first row starts at 1 and is 2 long.
    // After the last line end next is npos, the length becomes huge, and substr cuts it at the end
    // of the text.
    std::string row = seen.substr(at + 1, next - at - 1);
    // Rows are recognised by the block character, a single byte here, so the size in bytes is also
    // the width in columns.
    if (row.find('\xdb') != std::string::npos) {
      ++rows;
      EXPECT_EQ(row.size(), 61u);
    }
    at = next == std::string::npos ? next : at + 1;
    if (next == std::string::npos) break;
  }
  EXPECT_EQ(rows, 7);
  EXPECT_NE(seen.find("\"Professional Wrestling Manager Door\""), std::string::npos);
}

}  // namespace
}  // namespace grodlin::testing
