/*
 * Plays ranked matches from the question for a ranking to the stored record. Each test puts the
 * caller on file, types a ranking and the keys of the bout, and queues the rolls in the order in
 * which the match draws them: two weights, the opponent, then the rolls of each action. Comparing
 * the caller in memory with storedManager shows which endings write the file: a win and a loss do,
 * a double count-out does not.
 */
#include <gtest/gtest.h>

#include "ring/matches.h"
#include "ring/ring_fixture.h"

namespace grodlin::testing {
namespace {

// A single raw byte, not a UTF-8 sequence, so a bar of n hit points is a string of n of these.
constexpr char block = '\xB2';

// The caller on file, ready for a ranked match.
struct RankedTest : ::testing::Test {
  Scenario s;
  // Setting a field through this changes only the loaded record; the file keeps what storeLeague
  // wrote until the match stores the caller.
  ManagerRecord& caller = s.game.currentManager;

  int fight() { return s.run([&] { fightRankedMatch(s.game); }); }
  // The ranking typed, then the keys of the two introduction screens.
  void chooseRanking(const std::string& ranking) { s.type(ranking + "\r" + anyKey + anyKey); }
};

TEST_F(RankedTest, QuestionNamesTheRangeAndAsksAgainOutsideIt) {
  storeLeague(s, {&caller});
  // With one point left the range reads "(1)" and not "(1 to 1)". The 0 in the expected text is
  // the echo of the typed answer.
  caller.fightsLeft = 1;
  s.type("0\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("There are 1 Grodler level points left in this level.\n\n"
                          "What ranking of Grodler do you want your Grodler to fight? (1) 0\n"),
            std::string::npos);

  s.clearOutput();
  caller.fightsLeft = 30;
  // 31 is above the range and -2 below it, so each brings the question back; 0 leaves. That makes
  // three questions in all.
  s.type("31\r-2\r0\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_EQ(occurrences(s.text(), "What ranking of Grodler do you want your Grodler to fight? (1 to 30) "), 3);
}

TEST_F(RankedTest, NoNumberLeavesWithNothingSpent) {
  storeLeague(s, {&caller});
  // An empty answer and one of letters count as 0 and leave without asking again.
  for (const char* answer : {"0\r", "\r", "abc\r"}) {
    s.type(answer);
    EXPECT_EQ(fight(), -1);
  }
  EXPECT_EQ(caller.opponentsLeft, 10);
  EXPECT_EQ(caller.fightsLeft, 10);
  EXPECT_EQ(s.text().find("Introoo"), std::string::npos);
}

TEST_F(RankedTest, RankingSevenFromTheIntroductionsToThePrize) {
  storeLeague(s, {&caller});
  caller.contractIndex = 15;
  caller.holdIndex = 15;  // strength 20: 14 a blow against strength 7
  chooseRanking("7");
  // A weight is 220 plus its roll, the caller's first: 220 + 10 = 230, then 220 + 0.
  s.dice.queue({10, 0, 1});  // weights 230 and 220, The Masked Avenger
  // The opponent has 5 x 7 = 35 hit points. Blows of 14 take him to 21, to 7 and then out, so the
  // third round is the last.
  for (int i = 0; i < 3; ++i) {
    s.type(attackKeys('3'));
    s.dice.queue({5, 0, 0});
  }
  EXPECT_EQ(fight(), -1);
  std::string text = s.text();
  EXPECT_NE(text.find("Introooooooducing......\n\nWearing white, yellow and brown jockey shorts....\n\n"
                      "Weighing in at a whopping 230 pounds\n\n"
                      "Led to ring by his manager \"John Smith\"......\n\nHe hails from Springfield\n\n"
                      "Here is....... Man Mountain Zarn I\n"),
            std::string::npos);
  EXPECT_NE(text.find("And his opponent, in the corner to my left......\n\nIn the tight pink trunks....\n\n"
                      "He weighs 220 pounds\n\nWelcome....... The Masked Avenger!\n\n"
                      "This match is one fall with a 10 minute time limit\n\n"
                      "Your referee is Blind Melon Chittlin\n"),
            std::string::npos);
  EXPECT_NE(text.find("Opposing Grodler's Hit Points Left :  (035) " + std::string(35, block) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("He suplex's The Masked Avenger, He inflicts 14 hit points damage!"), std::string::npos);
  EXPECT_NE(text.find("Man Mountain Zarn pinned The Masked Avenger!!!\n\n"
                      "For winning this match the promoter pays you $420.\n"),
            std::string::npos);
  // The ranking becomes the opponent's strength in the slot that both catalogues keep for him.
  EXPECT_EQ(s.game.contractCatalogue[rankedOpponentSlot].strength, 7);
  EXPECT_EQ(s.game.holdCatalogue[rankedOpponentSlot].strength, 7);
  EXPECT_EQ(s.clock.sleptMs, 1000);
  // Only the introductions re-seed here; an exchange of blows does not, however many rounds there
  // are.
  EXPECT_EQ(s.dice.reseeds, 1);

  ManagerRecord stored = storedManager(s, 1);
  // The prize is 60 for each ranking point: 7 x 60 = 420, on top of his 10.
  EXPECT_EQ(stored.pocketMoney, 430);
  // A win takes the opponent's ranking off the level points, 10 - 7 = 3. As some are left, he
  // stays contender 1.
  EXPECT_EQ(stored.fightsLeft, 3);
  EXPECT_EQ(stored.opponentsLeft, 9);
  EXPECT_EQ(stored.contender, 1);
  // Compares the whole record, so a field changed in memory after the store would show up here.
  EXPECT_EQ(stored, caller);
}

TEST_F(RankedTest, WinningTheLastPointsAdvancesAndReranks) {
  caller.contender = 4;
  // Exactly the ranking he is about to beat: 12 - 12 leaves nothing, which is what advances him.
  caller.fightsLeft = 12;
  caller.hitPoints = 40;
  caller.holdIndex = 15;
  ManagerRecord lower = starterManager("Beta", 2);
  storeLeague(s, {&lower, &caller});  // the caller second, behind a level-1 manager
  chooseRanking("12");
  s.dice.queue({0, 0, 4, 4});  // the steel chair: 20 x 4 takes all 60 hit points
  s.type(std::string("S") + anyKey + anyKey);
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("For winning this match the promoter pays you $720.\n"
                          "Your Grodler beat all the other Grodlers at this level!\n\n"
                          "You advance up to Contender #5\n"),
            std::string::npos);
  EXPECT_EQ(caller.contender, 5);
  EXPECT_EQ(caller.fightsLeft, 50);
  EXPECT_EQ(caller.cheatsLeft, 4);
  EXPECT_EQ(caller.distractionsLeft, 3);  // one spent on the chair, one more for the level
  // storeLeague had made him number 2. The re-ranking puts him ahead of Beta and must renumber the
  // loaded record as well as the file.
  EXPECT_EQ(caller.managerNumber, 1);
  ManagerRecord stored = storedManager(s, 1);
  EXPECT_EQ(stored.name, "John Smith");
  EXPECT_EQ(stored.contender, 5);
  EXPECT_EQ(stored.fightsLeft, 50);
  EXPECT_EQ(storedManager(s, 2).name, "Beta");
}

TEST_F(RankedTest, DoubleCountOutSpendsABoutAndStoresNothing) {
  storeLeague(s, {&caller});
  caller.fightsLeft = 10;
  chooseRanking("3");
  // Two weights and the opponent, then the 1 that turns running away into a double count-out.
  s.dice.queue({0, 0, 0, 1});
  s.type(std::string("R") + anyKey);
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("\nBoth Grodlers got counted out of the ring!\n"), std::string::npos);
  EXPECT_EQ(caller.opponentsLeft, 9);
  EXPECT_EQ(caller.fightsLeft, 10);
  EXPECT_EQ(caller.pocketMoney, 10);
  // The bout is spent in memory only; the file still has the 10 from before the match.
  EXPECT_EQ(storedManager(s, 1).opponentsLeft, 10);
}

TEST_F(RankedTest, ALossStoresTheRecordAndEndsTheEntrance) {
  storeLeague(s, {&caller});
  chooseRanking("10");
  s.dice.queue({0, 0, 0, 0, 0, 1, 0, 3});  // his blow of 10 floors the caller; "submitted"
  s.type(attackKeys('1') + anyKey);
  // 0 and not -1: the loss ends the program instead of returning to the caller of
  // fightRankedMatch, so the record has to be on file by then.
  EXPECT_EQ(fight(), 0);
  EXPECT_NE(s.text().find("Joe Geek got his eyes gouged, he takes 10 hit points damage!"), std::string::npos);
  EXPECT_NE(s.text().find("\nYour Grodler submitted!\n"), std::string::npos);
  ManagerRecord stored = storedManager(s, 1);
  EXPECT_EQ(stored.hitPoints, 0);
  EXPECT_EQ(stored.opponentsLeft, 9);
  // A loss costs a bout but neither level points nor money.
  EXPECT_EQ(stored.fightsLeft, 10);
  EXPECT_EQ(stored.pocketMoney, 10);
}

}  // namespace
}  // namespace grodlin::testing
