/*
 * Checks three screens by what the caller receives: a manager's status, the roster of the league,
 * and the look at another manager that costs $30. Each test builds a Scenario, changes the records
 * on file, the current manager or the count in memory, runs the screen on the scenario's game, and
 * compares its output. The status test compares raw bytes with their colour codes, the others
 * compare plain text. Several tests make the file and the memory disagree on purpose, to pin down
 * which of the two a screen goes by.
 */
#include "data/status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/manager_file.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

const std::string cyan = "\x1b[0;0;36;40m";
// The leading 0 resets earlier attributes. It is what ends the blinking of the hit points when
// yellow follows them.
const std::string yellow = "\x1b[0;1;33;40m";
const std::string lightCyan = "\x1b[0;1;36;40m";
const std::string blinkingLightBlue = "\x1b[1;5;34;40m";

// Builds one ordinary row. Labels come already padded to 31 columns, and the separator carries any
// "#" or "$", so that sign is yellow and not in the value's colour. The hit points row has more
// colour changes and is spelled out by hand.
std::string statusBytes(std::string_view label, std::string_view separator, std::string_view value) {
  return cyan + std::string(label) + yellow + std::string(separator) + lightCyan + std::string(value) + "\r\n";
}

TEST(StatusScreen, SixteenLinesByteForByte) {
  Scenario s;
  ManagerRecord r = starterManager("Alpha Beta", 2);
  r.rank = 3;
  r.contractIndex = 2;
  r.holdIndex = 3;
  r.contender = 5;
  r.hitPoints = 17;
  r.distractionsLeft = 1;
  r.cheatsLeft = 0;
  r.fightsLeft = 42;
  r.opponentsLeft = 7;
  // A negative count is shown as it stands, not raised to zero.
  r.userFightsLeft = -1;
  // Shown in whole dollars with the thousands grouped: 1234567.6 rounds up to 1,234,568.
  r.pocketMoney = 1234567.6;
  r.lockerMoney = 0;
  r.lastPinnedBy = "Gamma";
  showStatus(s.game, r);
  std::string expected = "\x1b[2J\x1b[H" + statusBytes("Manager' name                  ", ":  ", "Alpha Beta") +
                         statusBytes("Manager #                      ", ":  ", "2") +
                         statusBytes("Contender #                    ", ":  ", "5") +
                         statusBytes("Rank                           ", ":  #", "3") +
                         statusBytes("Grodler's Name                 ", ":  ", "The Axman") +
                         statusBytes("Finishing Hold                 ", ":  ", "Flying Drop Kick") +
                         statusBytes("Fight(s) left                  ", ":  ", "42") +
                         statusBytes("Money in pocket                ", ":  $", "1,234,568") +
                         statusBytes("Money in locker                ", ":  $", "0") +
                         statusBytes("# of plays left today          ", ":  ", "2") +
                         statusBytes("Manager Cheats left            ", ":  ", "0") +
                         statusBytes("Referee distractions left      ", ":  ", "1") +
                         statusBytes("Opponents Left until next level", ":  ", "7") +
                         statusBytes("User Fights Left today         ", ":  ", "-1") + cyan +
                         "Hit points remaining(total)    " + yellow + ":  " + blinkingLightBlue + "17" + yellow +
                         " (" + cyan + "50" + yellow + ")\r\n" +
                         statusBytes("Last Manager pinned by         ", ":  ", "Gamma");
  EXPECT_EQ(s.bytes(), expected);
  EXPECT_TRUE(s.line.keys.empty());
  EXPECT_TRUE(s.line.waits.empty());
}

// A league of managers on file, numbered 1 to n in order.
void putOnFile(Scenario& s, std::vector<ManagerRecord> records) {
  for (ManagerRecord& r : records) writeManager(s.game, r);
  // The count in memory is set apart from the file, so a test can change either one afterwards to
  // make them disagree.
  s.game.managerCount = static_cast<int16_t>(records.size());
}

// Gives the manager full health for his contender number, ten points for each: contender 5 has 50,
// the total the status screen shows in brackets.
ManagerRecord manager(std::string name, int16_t number, int16_t rank, int16_t contender) {
  ManagerRecord r = starterManager(std::move(name), number);
  r.rank = rank;
  r.contender = contender;
  r.hitPoints = static_cast<int16_t>(contender * 10);
  return r;
}

const char* const rosterHeader = "                              -->>  Grodlin  <<--\nRoster of Active Managers\n\n";

// Beta and Gamma share rank and contender number, so the expected text also shows that equals each
// keep a line of their own.
TEST(Roster, OneLinePerManagerInFileOrder) {
  Scenario s;
  putOnFile(s, {manager("Alpha", 1, 1, 12), manager("Beta", 2, 2, 5), manager("Gamma", 3, 2, 5)});
  showRoster(s.game);
  EXPECT_EQ(s.text(), std::string(rosterHeader) +
                          "Rank:  1  Contender #: 12  Manager #  1  Manager Name: Alpha\n"
                          "Rank:  2  Contender #:  5  Manager #  2  Manager Name: Beta\n"
                          "Rank:  2  Contender #:  5  Manager #  3  Manager Name: Gamma\n");
  EXPECT_EQ(s.line.clears, 1);
}

// The real disk, except that once the league has been opened, another node deletes its last
// manager (the file is cut by one record) before the league is opened again.
struct LeagueShrinkingDisk final : Disk {
  Disk& real = systemDisk();
  int leagueOpens = 0;
  int open(const std::filesystem::path& path, int flags, FileMode mode) override {
    // The counter moves only when the file name matches, because && stops at the first false. The
    // cut falls just before the second opening goes through, so that opening already meets the
    // shorter file; later ones cut nothing more.
    if (path.filename() == leagueFileName && ++leagueOpens == 2) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) {
        // Takes one whole record off the end: a league of three is left with two.
        EXPECT_EQ(::truncate(path.c_str(), st.st_size - managerRecordSize), 0);
      }
    }
    return real.open(path, flags, mode);
  }
  int close(int fd) override { return real.close(fd); }
  FileCount read(int fd, void* into, std::size_t size, FileOffset offset) override { return real.read(fd, into, size, offset); }
  FileCount write(int fd, const void* from, std::size_t size, FileOffset offset) override {
    return real.write(fd, from, size, offset);
  }
  int flush(int fd) override { return real.flush(fd); }
  int flushFolder(const std::filesystem::path& dir) override { return real.flushFolder(dir); }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override { return real.rename(from, to); }
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override { return real.exchange(a, b); }
  int resize(int fd, FileOffset size) override { return real.resize(fd, size); }
  int remove(const std::filesystem::path& path) override { return real.remove(path); }
  int lock(int fd, bool exclusive) override { return real.lock(fd, exclusive); }
  int status(int fd, FileStatus& st) override { return real.status(fd, st); }
  int setMode(int fd, FileMode mode) override { return real.setMode(fd, mode); }
};

// The roster is the league as one look at it finds it: a manager deleted on another node while
// the roster is drawn is never a record read past the end of the file (run-time error 100).
TEST(Roster, ALeagueShortenedMeanwhileIsShownAsOneLookFindsIt) {
  Scenario s;
  putOnFile(s, {manager("Alpha", 1, 1, 12), manager("Beta", 2, 2, 5), manager("Gamma", 3, 2, 5)});
  LeagueShrinkingDisk disk;
  // Put in place after the records are written, so the openings made by writing do not count
  // towards the second one.
  s.game.disk = &disk;
  EXPECT_EQ(s.run([&] { showRoster(s.game); }), -1);
  // Gamma is the record a second opening would lose. Finding him, with the count still 3, means
  // the roster was drawn from what the first opening found.
  EXPECT_NE(s.text().find("Manager Name: Gamma"), std::string::npos) << s.text();
  EXPECT_EQ(s.game.managerCount, 3);
}

TEST(Roster, AnEmptyLeagueShowsOnlyTheHeader) {
  Scenario s;
  showRoster(s.game);
  EXPECT_EQ(s.text(), rosterHeader);
}

// The caller is manager 2, with exactly the $30 a look costs. His record in memory has contender 3
// and the one on file contender 1, so a test can tell which is shown. Alpha is stored hurt and
// with his daily allowances used up.
struct ExamineTest : ::testing::Test {
  Scenario s;
  void SetUp() override {
    ManagerRecord injured = manager("Alpha", 1, 1, 2);
    injured.hitPoints = 3;
    injured.cheatsLeft = 0;
    injured.distractionsLeft = 0;
    injured.opponentsLeft = 1;
    injured.userFightsLeft = 0;
    putOnFile(s, {injured, manager("John Smith", 2, 2, 1), manager("Gamma", 3, 2, 1)});
    s.game.currentManager = manager("John Smith", 2, 2, 3);
    s.game.currentManager.pocketMoney = 30;
    s.clearOutput();
  }
  // Queues the keys first, then runs the screen, which takes its answers from them.
  int examine(std::string_view keys) {
    s.type(keys);
    return s.run([&] { examineManager(s.game); });
  }
};

TEST_F(ExamineTest, TooLittleMoneyIsRefusedBeforeTheRoster) {
  s.game.currentManager.pocketMoney = 29.4;
  EXPECT_EQ(examine(""), -1);
  EXPECT_EQ(s.text(), "You can't afford to do that!\n");
  // No clearing of the screen means the refusal came before the roster was drawn.
  EXPECT_EQ(s.line.clears, 0);
  EXPECT_DOUBLE_EQ(s.game.currentManager.pocketMoney, 29.4);
}

TEST_F(ExamineTest, AnswersOutsideTheLeagueAbortWithoutCharge) {
  // Zero, an empty answer, text that is no number, one past the league of three, and a negative
  // number followed by zero.
  for (const char* keys : {"0\r", "\r", "x1\r", "4\r", "-2\r0\r"}) {
    SCOPED_TRACE(keys);
    // Keeps each answer's output apart, and leaves that of the last one for the check after the
    // loop.
    s.clearOutput();
    EXPECT_EQ(examine(keys), -1);
    std::string text = s.text();
    EXPECT_TRUE(text.ends_with("\nAborted.\n")) << text;
    EXPECT_EQ(text.find("cost you"), std::string::npos);
    EXPECT_DOUBLE_EQ(s.game.currentManager.pocketMoney, 30);
  }
  // The negative number was asked again.
  std::string text = s.text();
  EXPECT_NE(text.find("examine : -2\nEnter number of Manager to examine : 0\n"), std::string::npos);
}

TEST_F(ExamineTest, SayingNoShowsNothingAndCostsNothing) {
  EXPECT_EQ(examine("1\rn"), -1);
  std::string text = s.text();
  EXPECT_TRUE(text.ends_with("\n\nAre you aware of the fact that it'll cost you $30 [Y/N] : ")) << text;
  EXPECT_DOUBLE_EQ(s.game.currentManager.pocketMoney, 30);
}

TEST_F(ExamineTest, APaidLookShowsTheInjuredManagerRefilledAndLeavesTheFile) {
  std::string before = s.file(managerFileName);
  EXPECT_EQ(examine("1\ry"), -1);
  std::string text = s.text();
  EXPECT_NE(text.find("Manager Name: Gamma\n\nEnter number of Manager to examine : 1\n\n"
                      "Are you aware of the fact that it'll cost you $30 [Y/N] : Yes\n\n"),
            std::string::npos);
  // Cuts away the roster, so the checks below look at the status alone. Without a status screen,
  // substr throws and the test fails.
  std::string status = text.substr(text.find("Manager' name"));
  EXPECT_NE(status.find("Manager' name                  :  Alpha\n"), std::string::npos);
  // The file holds 0, 0, 1 and 0 for these allowances and 3 hit points; the screen shows them
  // refilled, with 20 hit points for contender 2.
  EXPECT_NE(status.find("Manager Cheats left            :  3\n"
                        "Referee distractions left      :  3\n"
                        "Opponents Left until next level:  10\n"
                        "User Fights Left today         :  3\n"
                        "Hit points remaining(total)    :  20 (20)\n"),
            std::string::npos);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0);
  // Neither the refilled values nor the caller's payment reach the file here; the charge shows in
  // memory alone.
  EXPECT_EQ(s.file(managerFileName), before);
}

// While the caller sat at the menu, another node changed the league: the count in memory is stale.
TEST_F(ExamineTest, ALeagueChangedByAnotherNodeIsReadAsItNowIs) {
  ASSERT_EQ(s.game.managerCount, 3);
  std::filesystem::remove(s.dir.path / managerFileName);  // a championship won there
  EXPECT_EQ(examine("2\r"), -1);
  EXPECT_TRUE(s.text().ends_with("examine : 2\nAborted.\n")) << s.text();
  EXPECT_DOUBLE_EQ(s.game.currentManager.pocketMoney, 30);
  EXPECT_EQ(s.game.managerCount, 0);

  putOnFile(s, {manager("Alpha", 1, 1, 2), manager("Beta", 2, 1, 2), manager("Gamma", 3, 1, 2), manager("Delta", 4, 1, 2)});
  // Four records on file against a count of 1: answer 4 is accepted only if the league is counted
  // afresh. The look is still affordable because the aborted one above cost nothing.
  s.game.managerCount = 1;  // a new manager joined there
  s.clearOutput();
  EXPECT_EQ(examine("4\ry"), -1);
  EXPECT_NE(s.text().find("Manager #  4  Manager Name: Delta\n"), std::string::npos);
  EXPECT_NE(s.text().find("Manager' name                  :  Delta\n"), std::string::npos);
}

TEST_F(ExamineTest, LookingAtOneselfShowsTheStoredRecordNotTheOneInMemory) {
  s.game.currentManager.pocketMoney = 35;
  EXPECT_EQ(examine("2\ry"), -1);
  std::string status = s.text().substr(s.text().find("Manager' name"));
  // Contender 1 and $10 are the stored values; memory holds contender 3 and $35. The payment comes
  // off the memory side, leaving 35 - 30 = 5.
  EXPECT_NE(status.find("Contender #                    :  1\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Money in pocket                :  $10\n"), std::string::npos) << status;
  EXPECT_DOUBLE_EQ(s.game.currentManager.pocketMoney, 5);
}

}  // namespace
}  // namespace grodlin::testing
