/*
 * Matches between two managers of the same league are tested here, from the prompt for a number to
 * what the manager file and the match log hold afterwards. Some tests play the whole of
 * fightGrudgeMatch with typed keys and queued dice; others put Alpha in the ring and call
 * grudgeWin or grudgeLoss directly. The league has to be stored before either, since records are
 * read from the file. Most checks then read the file again, because a right value in memory does
 * not prove that it was written.
 */
#include <gtest/gtest.h>

#include "ring/matches.h"
#include "ring/ring_fixture.h"

namespace grodlin::testing {
namespace {

// A league of three: the caller John Smith (1), Alpha (2) and Beta (3).
struct GrudgeTest : ::testing::Test {
  Scenario s;
  ManagerRecord& caller = s.game.currentManager;
  ManagerRecord& opponent = s.game.opponentRecord;
  // Alpha and Beta are local copies. A test changes them first and stores them afterwards; a later
  // change would not reach the file.
  ManagerRecord alpha = starterManager("Alpha", 2);
  ManagerRecord beta = starterManager("Beta", 3);

  void storeAll() { storeLeague(s, {&caller, &alpha, &beta}); }
  // Alpha in the ring, as the match reads him from the file.
  void alphaInTheRing() {
    storeAll();
    // Replaces the whole opponent record, so a test may adjust the opponent only after this call.
    opponent = storedManager(s, 2);
    s.game.opponentKind = namedOpponent;
  }
  // -1 means that the match came back to its caller; a lost match gives 0 instead, as the loss
  // test below expects.
  int fight() { return s.run([&] { fightGrudgeMatch(s.game); }); }
  int win() { return s.run([&] { grudgeWin(s.game); }); }
  std::string matchLog() const { return s.file("pinfile.grb"); }
};

TEST_F(GrudgeTest, OwnNumberAndNumbersPastTheLeagueAskAgainAndZeroAborts) {
  storeAll();
  // 1 is the caller himself and 4 is one past the league of three, so each brings the prompt back.
  // The 0 answers the third prompt.
  s.type("1\r4\r0\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_EQ(occurrences(s.text(), "Enter the # of Manager whose Grodler you want to fight:  "), 3);
  EXPECT_NE(s.text().find("0\nAborted.\n"), std::string::npos);
  // An aborted match costs no fight and leaves no log.
  EXPECT_EQ(caller.userFightsLeft, 3);
  EXPECT_FALSE(s.hasFile("pinfile.grb"));
}

// Another node re-ranks while the caller sits at the menu: Alpha climbs to the top, the caller
// now stands at 2 while his record in memory still says 1.
TEST_F(GrudgeTest, TheCallersOwnRecordUnderANewNumberIsAskedAgain) {
  storeAll();
  Scenario alphasNode;
  // Two scenarios on one data directory act as two nodes: they share the files, while each keeps
  // its own records in memory.
  alphasNode.game.dataDir = s.dir.path;
  alphasNode.game.currentManager = storedManager(s, 2);
  // Changed in memory alone; the re-ranking below has to carry the new level into the file for
  // Alpha to overtake the others.
  alphasNode.game.currentManager.contender = 5;
  rerankManagers(alphasNode.game);
  ASSERT_EQ(storedManager(s, 2).name, "John Smith");
  ASSERT_EQ(caller.managerNumber, 1);
  // Taken after the re-ranking, so that the comparison below covers just what the refused match
  // might write.
  std::string league = s.file("Grodlin.Dat");
  // 2 differs from the number in the caller's memory but now leads to his own record, so comparing
  // numbers would let him fight himself.
  s.type("2\r0\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_EQ(occurrences(s.text(), "Enter the # of Manager whose Grodler you want to fight:  "), 2);
  EXPECT_NE(s.text().find("0\nAborted.\n"), std::string::npos);
  EXPECT_EQ(s.text().find("Introooooooducing"), std::string::npos);
  EXPECT_EQ(caller.userFightsLeft, 3);
  EXPECT_EQ(s.file("Grodlin.Dat"), league);
  // His stale number is Alpha's now, and Alpha may be fought.
  s.clearOutput();
  // The reverse case: 1 equals the caller's number in memory, yet the record behind it is Alpha's,
  // so it must not be refused.
  s.type("1\r");
  s.dice.queue({0, 0});
  s.type(std::string(anyKey) + anyKey + "R" + anyKey);
  EXPECT_EQ(fight(), -1);
  EXPECT_EQ(opponent.name, "Alpha");
  EXPECT_NE(s.text().find("is attacked from behind by Alpha!"), std::string::npos);
}

TEST_F(GrudgeTest, ALeagueDeletedByAnotherNodeAsksAgainInsteadOfFailing) {
  storeAll();
  // The number 2 was valid when the league was stored, but its record can no longer be read. That
  // has to bring the prompt back, and the 0 then ends the match normally.
  std::filesystem::remove(s.dir.path / managerFileName);
  s.type("2\r0\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("0\nAborted.\n"), std::string::npos);
}

TEST_F(GrudgeTest, DoubleCountOutAgainstARefilledOpponentStoresNothing) {
  alpha.contender = 5;
  // Alpha is on file with 3 hit points, but the turn screen below shows 50, ten for each of his
  // five levels. The unchanged file proves that this refill stays in memory.
  alpha.hitPoints = 3;
  storeAll();
  std::string before = s.file("Grodlin.Dat");
  s.type(std::string("2\r") + anyKey + anyKey + "R" + anyKey);
  s.dice.queue({0, 5, 0});  // weights 220 and 225, no damage outside the ring
  EXPECT_EQ(fight(), -1);
  std::string text = s.text();
  EXPECT_NE(text.find(" Here is....... Joe Geek I\n"), std::string::npos);
  EXPECT_NE(text.find("In the blue trunks....\n\nHe weighs 225 pounds\n\nWelcome....... Joe Geek II\n\n"
                      "This match is one fall with a 20 minute time limit\n\n"
                      "The referee is Blind Joe Fumblethorp\n"),
            std::string::npos);
  EXPECT_NE(text.find("Joe Geek is attacked from behind by Alpha!"), std::string::npos);
  EXPECT_NE(text.find("Opposing Grodler's Hit Points Left :  (050) "), std::string::npos);
  EXPECT_NE(text.find("\nWhile scuffling both Grodlers got counted outside the ring!\n"), std::string::npos);
  EXPECT_EQ(s.clock.sleptMs, 1000);
  // The fight is used up in memory, while the file, compared below, still holds the old record.
  EXPECT_EQ(caller.userFightsLeft, 2);
  EXPECT_EQ(caller.pocketMoney, 10);
  EXPECT_EQ(s.file("Grodlin.Dat"), before);
  EXPECT_FALSE(s.hasFile("pinfile.grb"));
}

TEST_F(GrudgeTest, WinningUpwardExchangesLevelAndLevelPoints) {
  caller.contender = 5;
  caller.fightsLeft = 20;
  alpha.contender = 8;
  alpha.fightsLeft = 44;
  alphaInTheRing();
  // The roll picks the wording of the win and nothing else; 1 is the line with "cry uncle".
  s.dice.queue({1});
  EXPECT_EQ(win(), -1);
  EXPECT_EQ(s.text(),
            "Your Grodler made Alpha cry uncle!\n"
            "For winning this grudge match the promoter pays you $10!!\n"
            "\n"
            "You go up to Contender #8!\n"
            "He goes down to Contender #5!\n");
  // Level and level points move as a pair: 8 with 44 comes to the caller, 5 with 20 goes to Alpha.
  // Neither man gets a full set of points for his new level.
  EXPECT_EQ(storedManager(s, 1).contender, 8);
  EXPECT_EQ(storedManager(s, 1).fightsLeft, 44);
  EXPECT_EQ(storedManager(s, 2).contender, 5);
  EXPECT_EQ(storedManager(s, 2).fightsLeft, 20);
}

TEST_F(GrudgeTest, WinningOnTheSameLevelOrBelowCostsThreeTimesHisLevel) {
  struct Case { int16_t hisLevel; int16_t left; const char* line; };
  // The cost is three times the loser's level, not the winner's: level 3 takes 9 from 20 and
  // leaves 11, level 5 takes 15 and leaves 5.
  const Case cases[] = {
      {3, 11, "After seeing Joe Geek in action, 9 other Grodler's refuse to Grodle him!\n"},
      {5, 5, "After seeing Joe Geek in action, 15 other Grodler's refuse to Grodle him!\n"},
  };
  for (const Case& c : cases) {
    // Each case needs its own league, because the win changes the records and writes them back.
    Scenario t;
    ManagerRecord& me = t.game.currentManager;
    me.contender = 5;
    me.fightsLeft = 20;
    ManagerRecord him = starterManager("Alpha", 2);
    him.contender = c.hisLevel;
    storeLeague(t, {&me, &him});
    t.game.opponentRecord = him;
    t.dice.queue({0});
    ASSERT_EQ(t.run([&] { grudgeWin(t.game); }), -1);
    EXPECT_EQ(me.fightsLeft, c.left);
    EXPECT_EQ(me.contender, 5);
    EXPECT_NE(t.text().find(c.line), std::string::npos);
    EXPECT_EQ(storedManager(t, 1).fightsLeft, c.left);
  }
}

TEST_F(GrudgeTest, UsingUpTheLevelPointsConcedesAndAdvances) {
  caller.contender = 4;
  // Three times level 4 is 12, so the points land on exactly 0, which already counts as used up.
  caller.fightsLeft = 12;
  alpha.contender = 4;
  alphaInTheRing();
  s.dice.queue({2});
  // The advance to the next level waits for a key; the wins without an advance above need none.
  s.type(anyKey);
  EXPECT_EQ(win(), -1);
  EXPECT_NE(s.text().find("Alpha got Disqualified!\n"), std::string::npos);
  EXPECT_NE(s.text().find("After seeing Joe Geek in action, the other Grodlers on this level\n"
                          "concede their matches with him!\n"
                          "Your Grodler beat all the other Grodlers at this level!\n"),
            std::string::npos);
  EXPECT_EQ(caller.contender, 5);
  // A new level starts with ten points for each step: 5 gives 50.
  EXPECT_EQ(caller.fightsLeft, 50);
  // The beaten manager's record was written before the re-ranking moved the league.
  ManagerRecord first = storedManager(s, 1);
  ManagerRecord second = storedManager(s, 2);
  EXPECT_EQ(first.name, "John Smith");
  EXPECT_EQ(first.contender, 5);
  EXPECT_EQ(second.name, "Alpha");
  EXPECT_EQ(second.lastPinnedBy, "John Smith");
  EXPECT_EQ(second.pocketMoney, 0);
  EXPECT_EQ(matchLog(), "03/05/01 at 21:30 - John Smith attacked and beat Alpha\r\n");
}

TEST_F(GrudgeTest, TheWinnerSignsTheBetterGrodlerAndStealsTheBetterHold) {
  // A higher index is the better one. Both of Alpha's are higher, so the two managers exchange
  // them: 9 for 3 and 6 for 2.
  caller.contractIndex = 3;
  caller.holdIndex = 2;
  alpha.contractIndex = 9;
  alpha.holdIndex = 6;
  alpha.pocketMoney = 123456;  // more than a 16-bit number holds, shown in full
  alpha.lastPinnedBy = "No one";
  alphaInTheRing();
  s.dice.queue({4});
  EXPECT_EQ(win(), -1);
  EXPECT_NE(s.text().find("For winning this grudge match the promoter pays you $123456!!\n"), std::string::npos);
  EXPECT_NE(s.text().find("His Grodler signs with you!\nBilly Bonebreaker steals his Finishing hold!\n"),
            std::string::npos);
  ManagerRecord me = storedManager(s, 1);
  ManagerRecord him = storedManager(s, 2);
  EXPECT_EQ(me.contractIndex, 9);
  EXPECT_EQ(me.holdIndex, 6);
  // The promoter's payment is the loser's own pocket money: 10 + 123456, while Alpha is left with
  // 0.
  EXPECT_EQ(me.pocketMoney, 123466);
  EXPECT_EQ(him.contractIndex, 3);
  EXPECT_EQ(him.holdIndex, 2);
  EXPECT_EQ(him.pocketMoney, 0);
  EXPECT_EQ(him.lastPinnedBy, "John Smith");
  // The whole record is compared, so writing the other two must not touch a single field of
  // Beta's.
  EXPECT_EQ(storedManager(s, 3), beta);
}

TEST_F(GrudgeTest, WinLinesAreCutToFiftyCharacters) {
  const std::string name = "Bartholomew Quincy-Adamss";  // 25 characters
  // The limit counts the fixed words and the name together. The first line has 27 characters
  // before the name and keeps 23 of its 25; the third is only 43 long and stays whole. The last is
  // cut right after a space, which is kept.
  const std::string lines[] = {
      "1,2,3! Your grodler pinned Bartholomew Quincy-Adam",
      "Your Grodler made Bartholomew Quincy-Adamss cry un",
      "Bartholomew Quincy-Adamss got Disqualified!",
      "Bartholomew Quincy-Adamss got counted out of the r",
      "Another victory. He put Bartholomew Quincy-Adamss ",
  };
  opponent.name = name;
  for (int roll = 0; roll < 5; ++roll) {
    s.clearOutput();
    s.dice.queue({roll});
    ASSERT_EQ(s.run([&] { showGrudgeWinLine(s.game); }), -1);
    EXPECT_EQ(s.text(), lines[roll] + "\n");
  }
}

TEST_F(GrudgeTest, ALossHandsOverTheMoneyAndTheBetterGoodsAndEndsTheEntrance) {
  caller.contender = 2;
  caller.hitPoints = 1;
  caller.pocketMoney = 1000;
  caller.contractIndex = 5;
  caller.holdIndex = 8;
  alpha.contractIndex = 2;
  alpha.holdIndex = 2;
  alpha.fightsLeft = 5;  // 6 points taken: Alpha goes up a level
  alpha.pocketMoney = 50;
  storeAll();
  s.type(std::string("2\r") + anyKey + anyKey + attackKeys('9') + anyKey);
  // In order: two weights, the caller's blow, the pin roll, Alpha's blow, its wording and the line
  // for the loss. Moving one of them shifts the meaning of the rest.
  s.dice.queue({0, 0, 0, 0, 5, 8, 0});  // his blow of 2 floors the caller; "pinned for a 3 count"
  EXPECT_EQ(fight(), 0);
  EXPECT_NE(s.text().find("\nYour Grodler got pinned for a 3 count!\n"
                          "He took The Masked Mangler!!\n"
                          "He took your Finishing Hold!!!\n"),
            std::string::npos);
  ManagerRecord me = storedManager(s, 1);
  ManagerRecord him = storedManager(s, 2);
  EXPECT_EQ(me.pocketMoney, 0);
  // The loser's 1000 is added to Alpha's own 50.
  EXPECT_EQ(him.pocketMoney, 1050);
  EXPECT_EQ(me.contractIndex, 2);
  EXPECT_EQ(me.holdIndex, 2);
  EXPECT_EQ(him.contractIndex, 5);
  EXPECT_EQ(him.holdIndex, 8);
  EXPECT_EQ(me.lastPinnedBy, "Alpha");
  // Unlike after a double count-out, the fight used up is on file here, since a loss stores the
  // caller's record.
  EXPECT_EQ(me.userFightsLeft, 2);
  EXPECT_EQ(him.contender, 2);
  // Three times the caller's level 2 is 6, more than the 5 points Alpha had, so he moves up to
  // level 2 with a fresh 20. The missing point is not taken from those.
  EXPECT_EQ(him.fightsLeft, 20);
  EXPECT_EQ(him.hitPoints, 10);  // refilled before the bout, untouched by it
  EXPECT_EQ(matchLog(), "03/05/01 at 21:30 - John Smith attacked Alpha and lost\r\n");
}

TEST_F(GrudgeTest, ALossCostsTheWinnerLevelPointsWithoutAnAdvance) {
  caller.contender = 2;
  alpha.fightsLeft = 10;
  alphaInTheRing();
  s.dice.queue({1});
  ASSERT_EQ(s.run([&] { grudgeLoss(s.game); }), -1);
  // The goods are equal, so nothing changes hands and the loss line stands alone.
  EXPECT_EQ(s.text(), "Your Grodler got counted out of the ring!\n");
  EXPECT_EQ(s.clock.sleptMs, 0);
  ManagerRecord him = storedManager(s, 2);
  EXPECT_EQ(him.contender, 1);
  // 10 - 3 times 2 leaves 4, so Alpha stays on level 1. The cost again follows the loser's level,
  // which here is the caller's.
  EXPECT_EQ(him.fightsLeft, 4);
  EXPECT_EQ(him.contractIndex, 1);
}

}  // namespace
}  // namespace grodlin::testing
