// The manager file operations on real files in a fresh folder.
#include "data/manager_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/faulty_disk.h"
#include "support/harness.h"

namespace grodlin {
namespace {

using testing::Scenario;
using testing::leagueBytes;
using testing::leagueRecords;
using testing::starterManager;

// A league on file: one starting manager per level, numbered by position, named "Manager k".
std::vector<ManagerRecord> leagueOfLevels(const std::vector<int>& levels) {
  std::vector<ManagerRecord> league;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    auto number = static_cast<int16_t>(i + 1);
    // Records are numbered from 1 while the index starts at 0. Levels are kept in the order given,
    // so {2, 7, 2} makes a league that is out of ranking order.
    ManagerRecord m = starterManager("Manager " + std::to_string(i + 1), number);
    m.contender = static_cast<int16_t>(levels[i]);
    league.push_back(m);
  }
  return league;
}

// Starts with no league file and no caller loaded; a test that needs them puts them there itself.
// Copying a record from onFile into g.currentManager is not the same as loading it through
// findOrCreateManager, and stores can treat the two differently when the manager is no longer on
// file.
struct ManagerFileTest : ::testing::Test {
  Scenario s;
  Game& g = s.game;

  void putLeague(const std::vector<ManagerRecord>& league) { s.writeFile(managerFileName, leagueBytes(league)); }
  // Decodes the file afresh on each call, so checks are about the stored bytes and not the game's
  // memory.
  std::vector<ManagerRecord> onFile() const { return leagueRecords(s.file(managerFileName)); }
  std::vector<std::string> namesOnFile() const {
    std::vector<std::string> names;
    for (const ManagerRecord& m : onFile()) names.push_back(m.name);
    return names;
  }
  // Takes a pointer to a member and gives that field of each record in file order, so one
  // comparison covers a whole column, such as the ranks {1, 2, 2}.
  std::vector<int> field(int16_t ManagerRecord::*member) const {
    std::vector<int> values;
    for (const ManagerRecord& m : onFile()) values.push_back(m.*member);
    return values;
  }
};

// --- finding or creating the caller's manager

// A new manager is one change: the welcome writes nothing, and the entrance's re-ranking appends
// his record as it stands then.
TEST_F(ManagerFileTest, FirstCallerIsStoredAfterTheWelcomeByTheReRanking) {
  s.type("x");
  EXPECT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  EXPECT_FALSE(std::filesystem::exists(s.dir.path / "Grodlin.Dat"));
  std::string seen = s.text();
  std::size_t welcome = seen.find("Welcome new Grodlin manager, John Smith!");
  ASSERT_NE(welcome, std::string::npos);
  // rfind gives the last run of ten line ends before the welcome. Finding it at 0 means the output
  // opens with exactly ten: an eleventh would move the match to 1.
  EXPECT_EQ(seen.rfind(std::string(10, '\n'), welcome), 0u);
  EXPECT_GT(seen.find("Press any key to continue"), welcome);
  EXPECT_NE(s.bytes().find("\x1b[2J"), std::string::npos);
  // The new caller is already counted although his record is not on file yet.
  EXPECT_EQ(g.managerCount, 1);

  // Changed between the welcome and the re-ranking, to show that the one record written carries
  // the state at the time of the store.
  g.currentManager.playsLeft = 3;
  g.currentManager.lastPlayDate = "06/15/24";
  s.run([&] { rerankManagers(g); });
  EXPECT_EQ(g.currentManager.managerNumber, 1);
  EXPECT_EQ(g.currentManager.rank, 1);
  ASSERT_EQ(s.file(managerFileName).size(), managerRecordSize);
  EXPECT_EQ(onFile()[0], g.currentManager);
}

TEST_F(ManagerFileTest, NewManagerHasTheStartingValues) {
  s.type("x");
  // The name is capitalised at the start of a word and after a hyphen, but not after an
  // apostrophe, hence "O'brien-Smith".
  s.console.callerName = "mary o'brien-smith";
  s.run([&] { initNewManager(g, 7); });
  EXPECT_NE(s.text().find("Welcome new Grodlin manager, Mary O'brien-Smith!"), std::string::npos);
  ManagerRecord expected = starterManager("Mary O'brien-Smith", 7);
  // The fields where a brand-new manager differs from starterManager. His rank stays 0 until a
  // re-ranking works it out.
  expected.rank = 0;
  expected.playsLeft = 0;
  expected.distractionsLeft = 1;
  expected.cheatsLeft = 1;
  expected.lastPlayDate = "09/01/91";
  EXPECT_EQ(g.currentManager, expected);
}

TEST_F(ManagerFileTest, ReturningCallerIsFoundWhateverTheLetterCaseAndNothingIsWritten) {
  putLeague(leagueOfLevels({3, 2, 1}));
  std::string before = s.file(managerFileName);
  s.console.callerName = "MANAGER 2";
  EXPECT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  EXPECT_EQ(g.currentManager, leagueOfLevels({3, 2, 1})[1]);
  EXPECT_EQ(g.managerCount, 3);
  // No output means no welcome, so the caller was taken as a returning manager.
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(s.file(managerFileName), before);
}

TEST_F(ManagerFileTest, NameLongerThanTwentyFiveIsFoundOnItsFirstTwentyFive) {
  // The first 25 characters end after "Mo". The record keeps just those, while the welcome shows
  // the full name.
  s.console.callerName = "Bartholomew Fitzgerald Montgomery";
  s.type("x");
  s.run([&] { findOrCreateManager(g); });
  EXPECT_EQ(g.currentManager.name, "Bartholomew Fitzgerald Mo");
  EXPECT_NE(s.text().find("manager, Bartholomew Fitzgerald Montgomery!"), std::string::npos);
  s.run([&] { rerankManagers(g); });
  s.clearOutput();
  // Emptied so that the name checked below has to come from the file. "MONTY" agrees with the
  // stored name in its first 25 characters and so finds the same manager.
  g.currentManager = ManagerRecord{};
  s.console.callerName = "BARTHOLOMEW FITZGERALD MONTY";
  EXPECT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  EXPECT_EQ(g.currentManager.name, "Bartholomew Fitzgerald Mo");
  EXPECT_EQ(g.managerCount, 1);
  EXPECT_EQ(s.text(), "");
}

TEST_F(ManagerFileTest, NewCallerIsAppendedAfterTheOthers) {
  putLeague(leagueOfLevels({3, 2, 1}));
  std::string before = s.file(managerFileName);
  s.type("x");
  s.run([&] { findOrCreateManager(g); });
  EXPECT_EQ(g.managerCount, 4);
  // The number is given out in advance: the file still holds three records at this point.
  EXPECT_EQ(g.currentManager.managerNumber, 4);
  EXPECT_EQ(s.file(managerFileName), before);
  g.currentManager.playsLeft = 3;
  s.run([&] { rerankManagers(g); });
  EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"Manager 1", "Manager 2", "Manager 3", "John Smith"}));
  EXPECT_EQ(onFile()[3], g.currentManager);
  // The newcomer's level 1 ties with Manager 3, so he stays behind him and shares his rank: levels
  // 3, 2, 1, 1 give ranks 1, 2, 3, 3.
  EXPECT_EQ(g.currentManager.rank, 3);
}

TEST_F(ManagerFileTest, EmptyFileMakesTheCallerManagerOne) {
  // The name is in capitals on purpose. The game must use the file that is there, whatever its
  // letter case, and not create a second one beside it.
  s.writeFile("GRODLIN.DAT", "");
  s.type("x");
  s.run([&] { findOrCreateManager(g); });
  s.run([&] { rerankManagers(g); });
  EXPECT_EQ(g.currentManager.managerNumber, 1);
  EXPECT_EQ(g.managerCount, 1);
  EXPECT_EQ(std::filesystem::file_size(s.dir.path / "GRODLIN.DAT"), managerRecordSize);
  EXPECT_FALSE(std::filesystem::exists(s.dir.path / "Grodlin.Dat"));
}

// --- counting, reading and writing records

TEST_F(ManagerFileTest, CountIgnoresARemainderAndAMissingFileCountsNone) {
  s.run([&] { countManagers(g); });
  EXPECT_EQ(g.managerCount, 0);
  std::string bytes = leagueBytes(leagueOfLevels({1, 1}));
  // A record is 99 bytes and 99 is 9 times 11, so the cuts land on exact record ends as well as
  // between them: 88 bytes count as 0, 99 and 187 as 1, 198 as 2.
  for (std::size_t cut = 0; cut <= bytes.size(); cut += 11) {
    s.writeFile(managerFileName, bytes.substr(0, cut));
    s.run([&] { countManagers(g); });
    EXPECT_EQ(g.managerCount, static_cast<int16_t>(cut / managerRecordSize)) << cut;
  }
}

TEST_F(ManagerFileTest, ReadsARecordByNumberSafely) {
  std::vector<ManagerRecord> league = leagueOfLevels({4, 5});
  // An index of 99 on file is read back as 1, while the other fields come through unchanged.
  league[1].contractIndex = 99;
  putLeague(league);
  ManagerRecord m;
  EXPECT_EQ(s.run([&] { readManager(g, 2, m); }), -1);
  EXPECT_EQ(m.name, "Manager 2");
  EXPECT_EQ(m.contender, 5);
  EXPECT_EQ(m.contractIndex, 1);
}

TEST_F(ManagerFileTest, ReadingARecordThatIsNotThereIsADiskReadError) {
  ManagerRecord m;
  // With no file at all the error is file not found; once the file exists, a number outside 1 to 2
  // is a read error. In both cases run reports 1000 plus the DOS code.
  EXPECT_EQ(s.run([&] { readManager(g, 1, m); }), 1000 + dosFileNotFound);
  putLeague(leagueOfLevels({1, 1}));
  for (int16_t k : {0, 3, -1}) EXPECT_EQ(s.run([&] { readManager(g, k, m); }), 1000 + dosDiskReadError) << k;
}

TEST_F(ManagerFileTest, AFileThatCannotBeUsedEndsTheProgram) {
  ManagerRecord m = starterManager("John Smith");
  // A folder that does not exist gives a different error from a file that cannot be opened.
  g.dataDir = s.dir.path / "gone";
  EXPECT_EQ(s.run([&] { writeManager(g, m); }), 1000 + dosPathNotFound);
  g.dataDir = s.dir.path;
  // A directory under the league's name stands in for a file the system refuses to open, for
  // counting and for writing alike.
  std::filesystem::create_directory(s.dir.path / "GRODLIN.DAT");
  EXPECT_EQ(s.run([&] { countManagers(g); }), 1000 + dosFileRefused);
  EXPECT_EQ(s.run([&] { writeManager(g, m); }), 1000 + dosFileRefused);
}

TEST_F(ManagerFileTest, WriteGoesToTheRecordsOwnNumberOrOnePastTheEnd) {
  putLeague(leagueOfLevels({1, 1}));
  ManagerRecord second = onFile()[1];
  second.pocketMoney = 500;
  s.run([&] { writeManager(g, second); });
  // Number 3 is one past the two records on file, so this write extends the file instead of
  // replacing a record.
  ManagerRecord third = starterManager("Manager 3", 3);
  s.run([&] { writeManager(g, third); });
  std::vector<ManagerRecord> league = onFile();
  ASSERT_EQ(league.size(), 3u);
  EXPECT_EQ(league[1], second);
  EXPECT_EQ(league[2], third);
}

TEST_F(ManagerFileTest, WriteWithAStaleNumberGoesWhereThatManagerNowStands) {
  putLeague(leagueOfLevels({1, 1, 1}));
  ManagerRecord moved = starterManager("Manager 3", 1);  // read as number 1 before a re-ranking
  moved.pocketMoney = 777;
  s.run([&] { writeManager(g, moved); });
  // The write also corrects the number in the record passed to it, so the caller's copy no longer
  // points at Manager 1's place.
  EXPECT_EQ(moved.managerNumber, 3);
  EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"Manager 1", "Manager 2", "Manager 3"}));
  EXPECT_EQ(onFile()[2].pocketMoney, 777);
}

TEST_F(ManagerFileTest, WriteOfAManagerWhoIsNotOnFileAppendsHimAndReplacesNoOne) {
  putLeague(leagueOfLevels({1, 1}));
  // The numbers cover places that are taken, places that cannot exist, the next free place and one
  // beyond it. The name decides, so each stranger goes to the end: the one who asks for 1 becomes
  // 3, and the one who asks for 9 becomes 8.
  for (int16_t number : {1, 2, 0, -5, 3, 9}) {
    ManagerRecord m = starterManager("Stranger " + std::to_string(number), number);
    std::size_t before = onFile().size();
    s.run([&] { writeManager(g, m); });
    EXPECT_EQ(m.managerNumber, static_cast<int16_t>(before + 1)) << number;
    EXPECT_EQ(onFile().back(), m);
  }
  std::vector<int> numbers = field(&ManagerRecord::managerNumber);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(ManagerFileTest, WriteAfterTheFileWasDeletedStartsItAnew) {
  putLeague(leagueOfLevels({2, 2, 2}));
  // Taken straight from the file's bytes, not loaded as the caller. Such a record is appended when
  // its manager is missing, while a caller who was loaded and has since gone is not written back.
  ManagerRecord third = onFile()[2];
  s.run([&] { deleteManagerFile(g); });
  EXPECT_FALSE(s.hasFile(managerFileName));
  s.run([&] { writeManager(g, third); });
  EXPECT_EQ(third.managerNumber, 1);
  EXPECT_EQ(namesOnFile(), std::vector<std::string>{"Manager 3"});
}

TEST_F(ManagerFileTest, AfterAChampionshipTheNextCallerStartsANewLeague) {
  putLeague(leagueOfLevels({31, 2}));
  EXPECT_EQ(s.run([&] { deleteManagerFile(g); }), -1);
  EXPECT_FALSE(s.hasFile(managerFileName));
  // Deleting a league that is already gone is not an error.
  EXPECT_EQ(s.run([&] { deleteManagerFile(g); }), -1);  // nothing left to delete
  s.console.callerName = "Manager 2";
  s.type("x");
  s.run([&] { findOrCreateManager(g); });
  EXPECT_NE(s.text().find("Welcome new Grodlin manager"), std::string::npos);
  EXPECT_EQ(g.currentManager.managerNumber, 1);
  // The old league had him at level 2; starting again at 1 shows that nothing was carried over.
  EXPECT_EQ(g.currentManager.contender, 1);
  EXPECT_EQ(g.managerCount, 1);
}

// --- re-ranking

// The re-ranking done as the original passes do it, record by record on the file's bytes: store
// the caller, exchange neighbours until a pass exchanges none, then rank from the top.
struct PassesOnFile {
  std::string bytes;

  ManagerRecord read(int k) const {
    RecordBytes one;
    // Places count from 1, so record k starts at byte (k - 1) * 99. k must lie between 1 and the
    // number of records.
    std::copy_n(bytes.begin() + (k - 1) * 99, 99, one.begin());
    return decodeManager(one);
  }
  void write(const ManagerRecord& m) {
    // The place comes from the record's own number, so an exchange has to renumber both records
    // before writing them.
    RecordBytes one = encodeManager(m);
    std::copy(one.begin(), one.end(), bytes.begin() + (m.managerNumber - 1) * 99);
  }
  void rerank(const ManagerRecord& current) {
    write(current);
    int count = static_cast<int>(bytes.size() / 99);
    // A pass moves a high level up by one place at most, so passes repeat until one of them
    // exchanges nothing. {2, 7, 2} becomes {7, 2, 2} in the first pass and the second finds
    // nothing to do.
    for (bool exchanged = true; exchanged;) {
      exchanged = false;
      for (int i = 2; i <= count; ++i) {
        ManagerRecord a = read(i - 1), b = read(i);
        // Equal levels are left alone. That keeps ties in their order, and exchanging them would
        // make the loop run for ever.
        if (b.contender <= a.contender) continue;
        b.managerNumber = static_cast<int16_t>(i - 1);
        a.managerNumber = static_cast<int16_t>(i);
        write(b);
        write(a);
        exchanged = true;
      }
    }
    // The counter goes up by one when the level changes, not by the number of managers passed, so
    // levels 6, 5, 5, 3, 3 rank 1, 2, 2, 3, 3. The read needs at least one record on file.
    int16_t level = read(1).contender, counter = 1;
    for (int j = 1; j <= count; ++j) {
      ManagerRecord r = read(j);
      if (r.contender != level) {
        level = r.contender;
        ++counter;
      }
      r.rank = counter;
      write(r);
    }
  }
};

TEST_F(ManagerFileTest, ReRankingOrdersByLevelKeepingTiesInTheirOrder) {
  putLeague(leagueOfLevels({2, 7, 2}));
  // The caller is Manager 1, who must follow his record down when Manager 2 overtakes him.
  g.currentManager = onFile()[0];
  s.run([&] { rerankManagers(g); });
  EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"Manager 2", "Manager 1", "Manager 3"}));
  EXPECT_EQ(field(&ManagerRecord::contender), (std::vector<int>{7, 2, 2}));
  EXPECT_EQ(field(&ManagerRecord::rank), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(field(&ManagerRecord::managerNumber), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(g.currentManager.managerNumber, 2);
  EXPECT_EQ(g.currentManager.rank, 2);
}

TEST_F(ManagerFileTest, ReRankingStoresTheCallerFirstAndReloadsHimFromHisNewPlace) {
  putLeague(leagueOfLevels({5, 5, 3, 3, 1}));
  // A reference to the game's own record, so the checks below see what the re-ranking loaded back
  // into it.
  ManagerRecord& me = g.currentManager;
  me = onFile()[4];
  me.contender = 6;  // a level advance
  me.pocketMoney = 1234.5;
  s.run([&] { rerankManagers(g); });
  EXPECT_EQ(me.managerNumber, 1);
  EXPECT_EQ(me.rank, 1);
  EXPECT_EQ(me.pocketMoney, 1234.5);
  EXPECT_EQ(onFile()[0], me);
  EXPECT_EQ(field(&ManagerRecord::rank), (std::vector<int>{1, 2, 2, 3, 3}));
  EXPECT_EQ(onFile()[1].name, "Manager 1");
  EXPECT_EQ(onFile()[1].managerNumber, 2);
}

TEST_F(ManagerFileTest, ReRankingLeavesTheFileThePassesWouldLeave) {
  // The fixed seed gives the same sixty leagues on each run, so a failing round can be repeated.
  std::mt19937 random(2001);
  for (int round = 0; round < 60; ++round) {
    std::vector<int> levels(1 + random() % 30);
    for (int& level : levels) level = 1 + static_cast<int>(random() % 6);
    std::vector<ManagerRecord> league = leagueOfLevels(levels);
    ManagerRecord current = league[random() % league.size()];
    // Levels on file go up to 6 and the caller's up to 7, so some rounds can put him above
    // everybody else.
    current.contender = static_cast<int16_t>(1 + random() % 7);
    current.fightsLeft = static_cast<int16_t>(round);
    PassesOnFile expected{leagueBytes(league)};
    expected.rerank(current);

    putLeague(league);
    g.currentManager = current;
    // The rounds share one game. Left in place, the state remembered from the previous round's
    // caller would be the base for merging this round's.
    g.currentStored = {};  // handed in whole, as the passes store it
    ASSERT_EQ(s.run([&] { rerankManagers(g); }), -1);
    ASSERT_EQ(s.file(managerFileName), expected.bytes) << "round " << round;
    EXPECT_EQ(g.currentManager, expected.read(g.currentManager.managerNumber));
    EXPECT_EQ(g.currentManager.name, current.name);
  }
}

TEST_F(ManagerFileTest, ReRankingAfterAnotherNodeMovedTheCallerReplacesNoOne) {
  putLeague(leagueOfLevels({4, 3, 2}));
  ManagerRecord& me = g.currentManager;
  me = onFile()[2];
  // Place 1 belongs to Manager 1, whom a store by number would overwrite.
  me.managerNumber = 1;  // stale: the node that moved him re-ranked since
  me.contender = 3;
  s.run([&] { rerankManagers(g); });
  EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"Manager 1", "Manager 2", "Manager 3"}));
  EXPECT_EQ(field(&ManagerRecord::contender), (std::vector<int>{4, 3, 3}));
  EXPECT_EQ(me.managerNumber, 3);
  // Levels 4, 3, 3 rank 1, 2, 2: he catches up with Manager 2 but stays behind him in the file.
  EXPECT_EQ(me.rank, 2);
}

TEST_F(ManagerFileTest, AStoreThatWaitedWhileAChampionshipEndedTheLeagueWritesNothing) {
  putLeague(leagueOfLevels({2, 2, 2}));
  s.console.callerName = "Manager 3";
  // Loading him through the game matters: it makes him a manager known to have been on file, whom
  // a later store must not append again.
  ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  std::filesystem::path lockPath = s.dir.path / leagueLockName;
  int held = ::open(lockPath.c_str(), O_RDWR);
  // The zeroed fields make the lock cover the whole file, and an open file description lock needs
  // l_pid to be zero.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  // The lock belongs to this open descriptor, not to the process, so it holds up the store in the
  // other thread too. An ordinary fcntl lock would not conflict within one process.
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);  // the winning node, about to delete the file
  testing::FaultyDisk disk;  // the real disk, with a wait of its own to watch
  // Atomic because the storing thread sets it while this one polls it.
  std::atomic<bool> waiting = false;
  disk.lockWait.onFirstWait = [&] { waiting = true; };
  g.disk = &disk;
  g.currentManager.pocketMoney = 99;
  int result = 0;
  std::thread node([&] { result = s.run([&] { writeManager(g, g.currentManager); }); });
  // The time limit keeps the test from hanging if the store finishes without ever waiting for the
  // lock.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!waiting && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  // Removed while the lock is still held and the store is meant to be waiting. Closing the
  // descriptor then releases the lock, and the store finds the league gone.
  std::filesystem::remove(s.dir.path / managerFileName);
  ::close(held);
  // result may be read only after the join, since the other thread writes it.
  node.join();
  // The game outlives disk, which is local to this test, so the pointer has to go back to the real
  // disk.
  g.disk = &systemDisk();
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(s.hasFile(managerFileName));
  s.run([&] { rerankManagers(g); });
  EXPECT_FALSE(s.hasFile(managerFileName));
}

// --- the per-entrance refill and the restart

TEST(ResetForEntranceTest, RefillsTheAllowancesOnly) {
  ManagerRecord m = starterManager("Someone", 4);
  m.contender = 7;
  m.cheatsLeft = m.distractionsLeft = m.opponentsLeft = m.userFightsLeft = 0;
  m.hitPoints = 2;
  ManagerRecord expected = m;
  expected.cheatsLeft = expected.distractionsLeft = 3;
  // Hit points are ten times the level: 7 gives 70. Money, name, number and level are not
  // refilled.
  expected.hitPoints = 70;
  expected.opponentsLeft = 10;
  expected.userFightsLeft = 3;
  resetForEntrance(m);
  EXPECT_EQ(m, expected);
  // 3300 times 10 is 33000, above the 16-bit limit of 32767, so it wraps round by 65536.
  m.contender = 3300;
  resetForEntrance(m);
  EXPECT_EQ(m.hitPoints, -32536);  // 33,000 as a 16-bit product
}

TEST_F(ManagerFileTest, RestartAsksAndResetsToTheStartingValues) {
  ManagerRecord m = starterManager("John Smith", 5);
  m.rank = 4;
  m.contender = 12;
  m.contractIndex = m.holdIndex = 9;
  m.pocketMoney = 123456;
  m.lockerMoney = 99;
  m.lastPinnedBy = "Someone Else";
  g.currentManager = m;
  // "q" is no answer to the question and leaves no trace in the output; "y" is the key that
  // counts.
  s.type("qy");
  EXPECT_EQ(s.run([&] { restartManager(g); }), -1);
  EXPECT_EQ(s.text(), "Kill character (reroll) -- are you sure? (Y or N): Yes\n\n");
  EXPECT_NE(s.bytes().find(colourSequence(Colours{0, 3, false}) + "Kill character "), std::string::npos);
  EXPECT_NE(s.bytes().find(colourSequence(Colours{0, 14, false}) + "Yes"), std::string::npos);
  // Name, number and rank survive the restart. Plays and date differ from those of a brand-new
  // manager, who has no plays left and the date 09/01/91.
  ManagerRecord expected = starterManager("John Smith", 5);
  expected.rank = 4;
  expected.playsLeft = 2;
  expected.distractionsLeft = expected.cheatsLeft = 1;
  expected.lastPlayDate = "03/05/01";
  EXPECT_EQ(g.currentManager, expected);
  // The restart changes the record in memory and leaves storing it to a later call.
  EXPECT_FALSE(s.hasFile(managerFileName));
}

TEST_F(ManagerFileTest, RestartDeclinedChangesNothing) {
  g.currentManager.contender = 12;
  ManagerRecord before = g.currentManager;
  s.type("n");
  s.run([&] { restartManager(g); });
  EXPECT_EQ(s.text(), "Kill character (reroll) -- are you sure? (Y or N): ");
  EXPECT_EQ(g.currentManager, before);
}

}  // namespace
}  // namespace grodlin
