// The door's stores on a league that another program changes between the read and the store: the
// sysop's tool editing or deleting managers, another node re-ranking or ending the league.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/league_file.h"
#include "data/manager_file.h"
#include "support/harness.h"
#include "support/real_disk_files.h"

namespace grodlin {
namespace {

using testing::leagueBytes;
using testing::Scenario;
using testing::starterManager;
using namespace std::string_literals;

// The levels are 4, 3 and 2, so the league starts in level order with each manager's number equal
// to his place. A test can predict a move from them: "Manager 2" needs more than 4 to pass
// "Manager 1".
std::vector<ManagerRecord> threeManagers() {
  std::vector<ManagerRecord> league;
  for (int16_t k = 1; k <= 3; ++k) {
    league.push_back(starterManager("Manager " + std::to_string(k), k));
    league.back().contender = static_cast<int16_t>(5 - k);
  }
  return league;
}

// Changes one manager's record on file, as the sysop's tool does, under the league's lock.
void sysopEdits(const Scenario& s, const std::string& name, const std::function<void(ManagerRecord&)>& edit) {
  // Every record is decoded, but only those with the given name are encoded again. A name that
  // nobody has leaves the records as they were, without an error.
  updateLeague(s.dir.path, [&](LeagueImage& image) {
    for (RecordBytes& r : image.records) {
      ManagerRecord m = decodeManager(r);
      if (m.name != name) continue;
      edit(m);
      r = encodeManager(m);
    }
    return true;
  });
}

// Reads the file anew and searches by name, because a re-ranking may have changed the manager's
// number. When nobody has the name, the result is a default record, so the caller's comparison of
// values has to notice it.
ManagerRecord onFile(const Scenario& s, const std::string& name) {
  for (const RecordBytes& r : readLeague(s.dir.path).records) {
    if (decodeManager(r).name == name) return decodeManager(r);
  }
  return {};
}

// Starts with three managers on file and "Manager 2" entered as the caller, his record held in
// g.currentManager. Tests that loop over several cases call SetUp again to put the file and the
// caller's record back, while the Scenario and its Game stay the same.
struct ManagerFileSharingTest : ::testing::Test {
  Scenario s;
  Game& g = s.game;
  void SetUp() override {
    s.writeFile(managerFileName, leagueBytes(threeManagers()));
    s.console.callerName = "Manager 2";
    ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  }
};

// The two ways the caller's record gets on file: alone, or as part of a re-ranking. Tests loop
// over both because the same merging rules must hold for each.
const std::pair<const char*, void (*)(Game&)> storesOfTheCaller[] = {
    {"writeManager", [](Game& g) { writeManager(g, g.currentManager); }},
    {"rerankManagers", [](Game& g) { rerankManagers(g); }},
};

// A store merges field by field. The sysop changes the locker to 500 and the level from 3 to 7,
// the caller his pocket money and fights. Neither touches the other's fields, so all four changes
// must stand.
TEST_F(ManagerFileSharingTest, ASysopsEditMeanwhileStandsBesideTheCallersChanges) {
  for (auto [storeName, store] : storesOfTheCaller) {
    SetUp();
    sysopEdits(s, "Manager 2", [](ManagerRecord& m) {
      m.lockerMoney = 500;
      m.contender = 7;
    });
    g.currentManager.pocketMoney = 77;
    g.currentManager.fightsLeft = 4;
    ASSERT_EQ(s.run([&] { store(g); }), -1) << storeName;
    // The record in memory must take over the sysop's values too, not just the file, since the
    // caller plays on with it and stores it again.
    for (const ManagerRecord& m : {onFile(s, "Manager 2"), g.currentManager}) {
      EXPECT_EQ(m.lockerMoney, 500) << storeName;
      EXPECT_EQ(m.contender, 7) << storeName;
      EXPECT_EQ(m.pocketMoney, 77) << storeName;
      EXPECT_EQ(m.fightsLeft, 4) << storeName;
    }
    // The next store does not take the edit back.
    ASSERT_EQ(s.run([&] { writeManager(g, g.currentManager); }), -1);
    EXPECT_EQ(onFile(s, "Manager 2").lockerMoney, 500) << storeName;
    ManagerRecord other = onFile(s, "Manager 1");  // moved down by the re-ranking, otherwise untouched
    // After the re-ranking, "Manager 2" with level 7 stands above "Manager 1" with level 4. Number
    // and rank are put back to 1 so that the comparison covers the remaining fields.
    other.managerNumber = other.rank = 1;
    EXPECT_EQ(other, threeManagers()[0]) << storeName;
  }
}

// The merge belongs to whichever record is handed to writeManager, not just to the caller's own.
// The sysop's 900 in the locker survives, although the opponent was read before that edit.
TEST_F(ManagerFileSharingTest, TheGrudgeOpponentsRecordMergesTheSameWay) {
  ASSERT_EQ(s.run([&] { readManager(g, 3, g.opponentRecord); }), -1);
  resetForEntrance(g.opponentRecord);
  sysopEdits(s, "Manager 3", [](ManagerRecord& m) { m.lockerMoney = 900; });
  g.opponentRecord.pocketMoney = 0;
  g.opponentRecord.lastPinnedBy = "Manager 2";
  ASSERT_EQ(s.run([&] { writeManager(g, g.opponentRecord); }), -1);
  ManagerRecord stored = onFile(s, "Manager 3");
  EXPECT_EQ(stored.lockerMoney, 900);
  EXPECT_EQ(stored.pocketMoney, 0);
  EXPECT_EQ(stored.lastPinnedBy, "Manager 2");
  // Storing the opponent must leave the caller's record on file alone.
  EXPECT_EQ(onFile(s, "Manager 2"), g.currentManager);
}

// In memory the caller still has number 2, but that place now holds "Manager 1". The store has to
// go by the name; going by the number would overwrite the wrong manager.
TEST_F(ManagerFileSharingTest, AStoreFindsTheCallerWhereAnotherNodeMovedHim) {
  std::vector<ManagerRecord> moved = threeManagers();
  std::swap(moved[0], moved[1]);  // another node's re-ranking put him first
  moved[0].managerNumber = 1;
  moved[1].managerNumber = 2;
  s.writeFile(managerFileName, leagueBytes(moved));
  g.currentManager.pocketMoney = 31;
  ASSERT_EQ(s.run([&] { writeManager(g, g.currentManager); }), -1);
  // The store also corrects the number in memory, from 2 to 1.
  EXPECT_EQ(g.currentManager.managerNumber, 1);
  moved[0].pocketMoney = 31;
  // Comparing the whole file shows that the pocket money is the one thing that changed and that no
  // record was added.
  EXPECT_EQ(s.file(managerFileName), leagueBytes(moved));
}

TEST_F(ManagerFileSharingTest, AManagerWhoIsGoneIsNotWrittenBack) {
  const std::pair<const char*, std::function<void(Scenario&)>> departures[] = {
      {"deleted by the sysop",
       [](Scenario& s) {
         updateLeague(s.dir.path, [](LeagueImage& image) {
           // Index 1 is "Manager 2", the caller. "Manager 3" moves up into his place but differs
           // in level as well as in name, so he must not be taken for the caller renamed.
           image.records.erase(image.records.begin() + 1);
           return true;
         });
       }},
      {"the league ended", [](Scenario& s) { std::filesystem::remove(s.dir.path / managerFileName); }},
      {"a new league", [](Scenario& s) { s.writeFile(managerFileName, leagueBytes({starterManager("Someone")})); }},
  };
  for (const auto& [how, depart] : departures) {
    for (auto [storeName, store] : storesOfTheCaller) {
      SetUp();
      depart(s);
      // A missing file is noted as "(none)", so a store that created the file again would be
      // caught as well.
      std::string before = s.hasFile(managerFileName) ? s.file(managerFileName) : "(none)";
      // Gives the store a change to write; without one, an unchanged file would prove little.
      g.currentManager.contender = 9;
      ASSERT_EQ(s.run([&] { store(g); }), -1) << how << ", " << storeName;
      // A second store must not bring him back either, after the first has found him gone.
      ASSERT_EQ(s.run([&] { writeManager(g, g.currentManager); }), -1);
      EXPECT_EQ(s.hasFile(managerFileName) ? s.file(managerFileName) : "(none)", before) << how << ", " << storeName;
    }
  }
}

// The sysop renames the caller while he plays: every later store finds him at his place, keeps
// the new name and adds the caller's changes. Renamed and changed otherwise too, he is another
// manager, and the caller's record is gone.
TEST_F(ManagerFileSharingTest, ARenameWhilePlayingKeepsTheCallersStoresAndTheNewName) {
  for (auto [storeName, store] : storesOfTheCaller) {
    SetUp();
    // Only the name changes, so the record at place 2 still matches the caller in everything else
    // and is recognised as his.
    sysopEdits(s, "Manager 2", [](ManagerRecord& m) { m.name = "Renamed Two"; });
    g.currentManager.pocketMoney = 77;
    ASSERT_EQ(s.run([&] { store(g); }), -1) << storeName;
    EXPECT_EQ(onFile(s, "Renamed Two").pocketMoney, 77) << storeName;
    // The new name has to reach memory, as the stores below look for him again after he has moved
    // to another place.
    EXPECT_EQ(g.currentManager.name, "Renamed Two") << storeName;
    g.currentManager.contender = 9;  // the second store moves him to the top
    ASSERT_EQ(s.run([&] { rerankManagers(g); }), -1);
    ASSERT_EQ(s.run([&] { writeManager(g, g.currentManager); }), -1);
    EXPECT_EQ(onFile(s, "Renamed Two").contender, 9) << storeName;
    EXPECT_EQ(g.currentManager.managerNumber, 1) << storeName;
    // Still three records: the old name was not added as a new manager.
    EXPECT_EQ(readLeague(s.dir.path).records.size(), 3u);
  }
  for (auto [storeName, store] : storesOfTheCaller) {
    SetUp();
    // Now two fields differ, the name and the pocket money, so the caller's 77 must not be stored
    // over this record.
    sysopEdits(s, "Manager 2", [](ManagerRecord& m) {
      m.name = "Someone Else";
      m.pocketMoney = 5;
    });
    std::string before = s.file(managerFileName);
    g.currentManager.pocketMoney = 77;
    ASSERT_EQ(s.run([&] { store(g); }), -1) << storeName;
    EXPECT_EQ(s.file(managerFileName), before) << storeName;
  }
}

// The league fills up between a new caller's welcome and his first store: he is turned away then,
// and nothing is written.
TEST_F(ManagerFileSharingTest, ALeagueThatFillsUpAfterTheWelcomeTurnsTheNewCallerAway) {
  std::string bytes;
  // One short of 32767, the highest number an int16_t can hold, so there is still room for one
  // when the caller is welcomed.
  for (int k = 1; k <= 32766; ++k) {
    RecordBytes one = encodeManager(starterManager("Manager " + std::to_string(k), static_cast<int16_t>(k)));
    bytes.append(one.begin(), one.end());
  }
  s.writeFile(managerFileName, bytes);
  s.console.callerName = "Just In Time";
  // The "x" is for the new caller's welcome, the space for the pause when he is turned away.
  s.type("x ");
  ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  // Someone else takes the last place before the caller's first store.
  RecordBytes last = encodeManager(starterManager("Manager 32767", 32767));
  bytes.append(last.begin(), last.end());
  s.writeFile(managerFileName, bytes);
  EXPECT_EQ(s.run([&] { rerankManagers(g); }), exitNormal);
  EXPECT_NE(s.text().find("Sorry, the Grodlin league is full"), std::string::npos);
  EXPECT_EQ(s.file(managerFileName), bytes);
}

// A record from elsewhere may carry a name length above 25 over NUL padding.
TEST_F(ManagerFileSharingTest, ANamePaddedPastItsLengthStillFindsTheCaller) {
  RecordBytes padded = encodeManager(starterManager("John Smith", 1));
  // The first byte is the name's length. It claims 40 characters where "John Smith" has 10, so the
  // name read back may have NULs behind it.
  padded[0] = 40;
  std::string bytes(padded.begin(), padded.end());
  s.writeFile(managerFileName, bytes + leagueBytes({starterManager("Manager 2", 2)}));
  s.console.callerName = "JOHN SMITH";
  ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  // A count of 2 shows that he was found, in spite of the padding and the capitals, and not added
  // as a third manager.
  EXPECT_EQ(g.managerCount, 2);
  EXPECT_EQ(g.currentManager.managerNumber, 1);
  g.currentManager.pocketMoney = 12;
  ASSERT_EQ(s.run([&] { rerankManagers(g); }), -1);
  EXPECT_EQ(readLeague(s.dir.path).records.size(), 2u);
  EXPECT_EQ(decodeManager(readLeague(s.dir.path).records[0]).pocketMoney, 12);
  // The s suffix keeps the NULs inside the literal, which a plain C string would end at. NULs at
  // the end are ignored, but a character after a NUL makes it another name.
  EXPECT_TRUE(sameName("John Smith\0\0\0"s, "John Smith"));
  EXPECT_FALSE(sameName("John Smith\0X"s, "John Smith"));
}

TEST_F(ManagerFileSharingTest, AFullLeagueTurnsANewCallerAwayAndKeepsItsMembers) {
  std::string bytes;
  // The counter is an int because an int16_t could not go past 32767 to end the loop.
  for (int k = 1; k <= 32767; ++k) {
    RecordBytes one = encodeManager(starterManager("Manager " + std::to_string(k), static_cast<int16_t>(k)));
    bytes.append(one.begin(), one.end());
  }
  s.writeFile(managerFileName, bytes);
  s.console.callerName = "One Too Many";
  s.type(" ");
  EXPECT_EQ(s.run([&] { findOrCreateManager(g); }), exitNormal);
  EXPECT_NE(s.text().find("Sorry, the Grodlin league is full: 32767 managers are playing."), std::string::npos);
  // A league that is already full is noticed before the welcome, so the one key typed is for the
  // message that turns him away.
  EXPECT_EQ(s.text().find("Welcome new Grodlin manager"), std::string::npos);
  EXPECT_EQ(s.file(managerFileName), bytes);
  // A full league still lets its members in, up to the very last number.
  s.console.callerName = "Manager 32767";
  ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  EXPECT_EQ(g.currentManager.managerNumber, 32767);
  EXPECT_EQ(g.managerCount, 32767);
}

}  // namespace
}  // namespace grodlin
