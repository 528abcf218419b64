/*
 * Single bouts are played here with scripted keys and dice, and checked by hit points, remaining
 * tricks, screen output and outcome. Some tests call one action directly, such as attackOpponent
 * or runAway; others go through fightBout, which shows the turn screen, reads the action and
 * decides when the bout is over. Rolls are used up in the order the code asks for them, so a queue
 * has to follow that order exactly. The dice also record the size of each roll asked for, which
 * lets a test prove that a roll was not made.
 */
#include "ring/bout.h"

#include <gtest/gtest.h>

#include "ring/ring_fixture.h"

namespace grodlin::testing {
namespace {

// One raw byte outside ASCII, so a bar of n blocks is n characters long and std::string(n, block)
// builds it.
constexpr char block = '\xB2';

struct BoutTest : ::testing::Test {
  Scenario s;
  // Both references point into s, so s has to be declared before them. They show the state the
  // game code leaves behind, without another lookup.
  ManagerRecord& caller = s.game.currentManager;
  ManagerRecord& opponent = s.game.opponentRecord;

  BoutOutcome fight() {
    // The starting value is also a real outcome, so it means something only together with the -1
    // check, which shows that fightBout came back and set it.
    BoutOutcome outcome = BoutOutcome::doubleCountOut;
    EXPECT_EQ(s.run([&] { outcome = fightBout(s.game); }), -1);
    return outcome;
  }
};

TEST_F(BoutTest, StartingGoodsMissAStrongOpponentWhoseBlowsReachFiveTimesHisRanking) {
  // The second argument is the ranking, and a ranked opponent starts with five hit points for each
  // step of it: 6 gives the 30 checked below.
  rankedOpponent(s, 6, 1);
  s.dice.queue({5, 0, 5, 3});  // the best roll of the caller, the best of the opponent
  caller.hitPoints = 40;
  ASSERT_EQ(s.run([&] { attackOpponent(s.game, '2'); }), -1);
  EXPECT_EQ(s.text(),
            "Your Grodler missed...\n"
            "Joe Geek got clotheslined, he takes 30 hit points damage!\n");
  EXPECT_EQ(opponent.hitPoints, 30);
  EXPECT_EQ(caller.hitPoints, 10);
  // The order of rolls in one exchange: the caller's blow of 6, the pin roll of 50, the opponent's
  // blow of 6 and, since that blow landed, one of 12 for its wording. Here the blow is 5 times
  // ranking 6, so 40 hit points become 10.
  EXPECT_EQ(s.dice.asked, (std::vector<int>{6, 50, 6, 12}));
}

TEST_F(BoutTest, HoldTwentyAgainstRankingOneStrikesInStepsOfTwenty) {
  rankedOpponent(s, 1, 9);
  caller.holdIndex = 15;  // strength 20
  for (int a = 0; a < 6; ++a) {
    s.clearOutput();
    // Refilled each time round, and high enough that the hardest blow, 5 times 20, stays far from
    // flooring him.
    opponent.hitPoints = 500;
    // Three rolls are enough: the opponent's blow is 0, so no wording is rolled for it.
    s.dice.queue({a, 0, 0});
    ASSERT_EQ(s.run([&] { attackOpponent(s.game, 'B'); }), -1);
    int damage = 20 * a;
    EXPECT_EQ(opponent.hitPoints, 500 - damage);
    std::string first = damage == 0 ? "Your Grodler missed...\n"
                                    : "He Karate kicks Big Jim Granite, He inflicts " + std::to_string(damage) +
                                          " hit points damage!\n";
    EXPECT_EQ(s.text(), first + "Big Jim Granite just stood there and posed for the crowd!\n") << a;
  }
}

TEST_F(BoutTest, EyeGougeLineKeepsItsBacktick) {
  rankedOpponent(s, 1, 1);
  caller.holdIndex = 10;  // strength 12
  s.dice.queue({1, 0, 0});
  ASSERT_EQ(s.run([&] { attackOpponent(s.game, '1'); }), -1);
  EXPECT_EQ(s.text().substr(0, s.text().find('\n')),
            "He gouges The Masked Avenger`s eyes, He inflicts 12 hit points damage!");
}

TEST_F(BoutTest, PinAttemptOnlyOnRollThirtyFourOfALandedBlow) {
  rankedOpponent(s, 3, 0);
  caller.hitPoints = 30;
  // The pin roll is drawn before the opponent's blow is known. His blow of 1 times ranking 3 takes
  // 3 and the pin that follows takes 3 more, so 30 becomes 24.
  s.dice.queue({0, 34, 1, 11, 1});  // blow 3, pin roll 34, the pin's roll of 2 is 1
  ASSERT_EQ(s.run([&] { attackOpponent(s.game, '5'); }), -1);
  EXPECT_EQ(s.text(),
            "Your Grodler missed...\n"
            "Joe Geek got sucker punched, he takes 3 hit points damage!\n"
            "The other Grodler tries pin Joe Geek!\n"
            "Joe Geek takes 3 hit points damage!\n");
  EXPECT_EQ(caller.hitPoints, 24);
  EXPECT_EQ(s.dice.reseeds, 1);

  // A pin roll of 34 with a blow of 0 is no pin attempt.
  s.clearOutput();
  s.dice.asked.clear();
  s.dice.queue({0, 34, 0});
  ASSERT_EQ(s.run([&] { attackOpponent(s.game, '5'); }), -1);
  // Without a landed blow neither the roll for the wording nor the pin's roll of 2 is asked for.
  EXPECT_EQ(s.dice.asked, (std::vector<int>{6, 50, 6}));
  EXPECT_EQ(caller.hitPoints, 24);
}

TEST_F(BoutTest, AWinningBlowIsStillAnsweredAndTheOpponentIsTestedFirst) {
  rankedOpponent(s, 1, 1);
  caller.holdIndex = 15;
  caller.hitPoints = 5;
  s.type(attackKeys('4'));
  // The opponent has 5 hit points, so the caller's 20 already takes him to -15, but he still
  // strikes back for 5 and brings the caller to 0. With both men down, testing the opponent first
  // makes this a win.
  s.dice.queue({1, 0, 5, 2});  // 20 for the caller, 5 for the opponent
  EXPECT_EQ(fight(), BoutOutcome::won);
  EXPECT_EQ(opponent.hitPoints, -15);
  EXPECT_EQ(caller.hitPoints, 0);
  std::string text = s.text();
  EXPECT_NE(text.find("He clotheslines The Masked Avenger, He inflicts 20 hit points damage!\n"
                      "Joe Geek got suplexed, he takes 5 hit points damage!\n"),
            std::string::npos);
}

TEST_F(BoutTest, TurnScreenShowsThreeDigitHitPointsAndOneBlockEachUpToAScreenWide) {
  // The number is padded to at least three digits and never cut, so 30000 shows all five, while a
  // negative count shows as 000. The bar is held between 0 and 80 blocks.
  struct Case { int16_t hitPoints; const char* number; int blocks; };
  // The championship's 310 and a damaged record's 30000 stop at 80 blocks, the width of a screen.
  const Case cases[] = {{5, "005", 5},     {50, "050", 50},     {80, "080", 80}, {310, "310", 80},
                        {30000, "30000", 80}, {0, "000", 0}, {-3, "000", 0}};
  for (const Case& c : cases) {
    // A new scenario for each case keeps an earlier case's output from satisfying the searches
    // below.
    Scenario t;
    t.game.currentManager.hitPoints = c.hitPoints;
    t.game.opponentRecord.hitPoints = 7;
    t.game.opponentKind = 3;
    t.type(std::string("R") + anyKey);
    t.dice.queue({0});
    BoutOutcome outcome{};
    ASSERT_EQ(t.run([&] { outcome = fightBout(t.game); }), -1);
    // Hit points are tested after the action, so a caller who starts at 0 or below loses even
    // though he ran away.
    EXPECT_EQ(outcome, c.hitPoints > 0 ? BoutOutcome::doubleCountOut : BoutOutcome::lost);
    // The line break closes the expected text, so a bar with one block too many fails as well.
    std::string own = "Your Grodler's Hit Points Left     :  (" + std::string(c.number) + ") " +
                      std::string(static_cast<std::size_t>(c.blocks), block) + "\n";
    EXPECT_NE(t.text().find(own), std::string::npos) << c.hitPoints;
    EXPECT_NE(t.text().find("Opposing Grodler's Hit Points Left :  (007) " + std::string(7, block) + "\n"),
              std::string::npos);
    // The caller's blocks are cyan, the opponent's light blue.
    EXPECT_NE(t.bytes().find(colourSequence({0, 9, false}) + std::string(7, block)), std::string::npos);
    // With no blocks the search text would be the bare colour sequence, which proves nothing about
    // a bar.
    if (c.blocks > 0) {
      std::string blocks(static_cast<std::size_t>(c.blocks), block);
      EXPECT_NE(t.bytes().find(colourSequence({0, 3, false}) + blocks), std::string::npos);
    }
  }
}

TEST_F(BoutTest, TurnScreenOffersTheFourActionsAndTheMoveMenu) {
  rankedOpponent(s, 1, 5);
  // The hold is typed in lower case and must come back as C in the output below.
  s.type(attackKeys('c') + "R" + anyKey);
  // Three zeros for an exchange in which both men miss, then one for running away.
  s.dice.queue({0, 0, 0, 0});
  fight();
  std::string text = s.text();
  std::size_t start = text.find("Joe Geek is attacked");
  ASSERT_NE(start, std::string::npos);
  // The comparison stops before the time line, which is checked together with the menu further
  // down.
  EXPECT_EQ(text.substr(start, text.find("Time") - start),
            "Joe Geek is attacked from behind by The Computer Geek!\n"
            "\n"
            "Your Grodler's Hit Points Left     :  (010) " + std::string(10, block) + "\n"
            "Opposing Grodler's Hit Points Left :  (005) " + std::string(5, block) + "\n"
            "\n"
            "[A]ttack your Opponent\n"
            "[R]un away\n"
            "[D]istract referee\n"
            "[S]neak into ring\n"
            "\n");
  EXPECT_NE(text.find("Time remaining : 120\nWhich? : A\n\nHave Joe Geek use which hold:\n\n"
                      "1  - Eye gouge    4  - Clothesline  7  - Elbow drop   A  - Bearhug\n"
                      "2  - Body slam    5  - Backbreaker  8  - Back drop    B  - Karate Kick\n"
                      "3  - Suplex       6  - Atomic drop  9  - Power slam   C  - Sucker punch\n"
                      "\nTry which hold? (1,2,3,4,5,6,7,8,9,A,B,C): C\n\n"
                      "Your Grodler missed...\n"),
            std::string::npos);
}

TEST_F(BoutTest, TimeWarningsAtThreeMinutesAndBelowTwo) {
  // The colour is part of the search text, so these have to be looked for in bytes() and not in
  // text(), where the colour sequences do not appear.
  const std::string three = colourSequence({0, 12, true}) + "Less than 3 minutes left!!!";
  const std::string one = colourSequence({3, 15, true}) + "Less than a minute left!!!";
  for (int16_t minutes : {4, 3, 2, 1}) {
    Scenario t;
    t.console.minutesLeft = minutes;
    t.game.opponentRecord.hitPoints = 5;
    t.type(std::string("R") + anyKey);
    t.dice.queue({0});
    ASSERT_EQ(t.run([&] { fightBout(t.game); }), -1);
    EXPECT_NE(t.text().find("Time remaining : " + std::to_string(minutes) + "\n"), std::string::npos);
    // At 4 minutes neither warning shows, at 3 and 2 the first, at 1 the second alone. The first
    // already appears with exactly 3 minutes left, whatever its words say.
    EXPECT_EQ(t.bytes().find(three) != std::string::npos, minutes == 2 || minutes == 3) << minutes;
    EXPECT_EQ(t.bytes().find(one) != std::string::npos, minutes < 2) << minutes;
  }
}

TEST_F(BoutTest, ABoutStartingAtZeroHitPointsLastsOneAction) {
  rankedOpponent(s, 1, 2);
  caller.hitPoints = 0;
  caller.holdIndex = 15;
  s.type(std::string("S") + anyKey);
  // The chair's roll of 0 takes nothing off the opponent, so the caller is still at 0 after his
  // one action and loses.
  s.dice.queue({0});
  EXPECT_EQ(fight(), BoutOutcome::lost);

  // Unless that action floors the opponent.
  s.type(std::string("S") + anyKey);
  s.dice.queue({1});
  EXPECT_EQ(fight(), BoutOutcome::won);
  // 5 - 20 = -15: the opponent came into this second bout with the hit points the first one left
  // him, and the caller is still at 0. fightBout refills neither man.
  EXPECT_EQ(opponent.hitPoints, -15);
}

TEST_F(BoutTest, RunningAwayNeverCostsTheLastTwoHitPoints) {
  rankedOpponent(s, 2, 4);
  for (int16_t hitPoints : {1, 2}) {
    caller.hitPoints = hitPoints;
    s.clearOutput();
    s.dice.asked.clear();
    // A 2 is the roll that leads to damage outside the ring, as the bout further down shows. With
    // one or two hit points left it must not, so the damage roll is never asked for.
    s.dice.queue({2});
    s.type(anyKey);
    ASSERT_EQ(s.run([&] { runAway(s.game); }), -1);
    EXPECT_EQ(caller.hitPoints, hitPoints);
    EXPECT_EQ(s.dice.asked, std::vector<int>{3});
    EXPECT_EQ(s.text().find("hit points"), std::string::npos);
  }
  caller.hitPoints = 10;
  s.type(std::string("R") + anyKey);
  // The 2 brings on damage and the 8 is its amount: 10 - 8 leaves exactly the two hit points that
  // running away cannot take.
  s.dice.queue({2, 8});
  EXPECT_EQ(fight(), BoutOutcome::doubleCountOut);
  EXPECT_EQ(caller.hitPoints, 2);
  EXPECT_NE(s.text().find("The Grodlers take the action outside the ring\n\n"
                          "Your Grodler took 8 hit points damage in the encounter.\n"
                          "Your Grodler has 2 hit points left.\n"),
            std::string::npos);

  // A damage of 0 says only what is left.
  s.clearOutput();
  // The bout above left him at 2, where no damage would be rolled, so he has to be raised again
  // for the 0 to be reached.
  caller.hitPoints = 10;
  s.dice.queue({2, 0});
  s.type(anyKey);
  ASSERT_EQ(s.run([&] { runAway(s.game); }), -1);
  EXPECT_EQ(s.text().find("took"), std::string::npos);
  EXPECT_NE(s.text().find("Your Grodler has 10 hit points left.\n"), std::string::npos);
}

TEST_F(BoutTest, RefereeDistractionRecoversUpToTheLevelCeiling) {
  caller.contractIndex = 3;  // strength 3
  caller.contender = 2;      // ceiling 20
  struct Case { int16_t before; int roll; int16_t after; const char* line; };
  // The gain is the roll times strength 3, cut at the ceiling of 20. From 5 a roll of 4 gives 17;
  // from 8 it gives exactly 20, which already counts as recovering everything. A caller above the
  // ceiling is brought down to it: 25 becomes 20.
  const Case cases[] = {
      {5, 0, 5, "Your Grodler recovers 0 hit points.\n"},
      {5, 4, 17, "Your Grodler recovers 12 hit points.\n"},
      {8, 4, 20, "You Grodler recovers all of his hit points back!\n"},
      {20, 0, 20, "You Grodler recovers all of his hit points back!\n"},
      {25, 1, 20, "You Grodler recovers all of his hit points back!\n"},
  };
  for (const Case& c : cases) {
    s.clearOutput();
    caller.hitPoints = c.before;
    caller.cheatsLeft = 2;
    s.dice.queue({c.roll});
    s.type(anyKey);
    ASSERT_EQ(s.run([&] { distractReferee(s.game); }), -1);
    EXPECT_EQ(caller.hitPoints, c.after) << c.before;
    // distractReferee draws on cheatsLeft, while sneakIntoRing draws on distractionsLeft; the two
    // counters are easy to mix up. A trick is spent even when the roll is 0.
    EXPECT_EQ(caller.cheatsLeft, 1);
    EXPECT_NE(s.text().find("You distract the referee long enough to allow your Grodler to cheap shot\n"
                            "his opponent and catch his breath...\n\n" + std::string(c.line)),
              std::string::npos);
  }
}

TEST_F(BoutTest, SpentTricksAreRefusedAndCostNothing) {
  rankedOpponent(s, 2, 7);
  caller.cheatsLeft = 0;
  caller.distractionsLeft = 0;
  caller.hitPoints = 4;
  // One key for the pause after each refusal.
  s.type(std::string(anyKey) + anyKey);
  ASSERT_EQ(s.run([&] {
    distractReferee(s.game);
    sneakIntoRing(s.game);
  }), -1);
  EXPECT_NE(s.text().find(
            "\nThe referee figures you're trying to distract him and ignores you.\n\n"
            "He's getting real PO'ed at you and threatens to disqualify your man.\n"),
            std::string::npos);
  EXPECT_NE(s.text().find("The referee was looking..You can't help your Grodler.\n"
                          "Pretty Boy Joe Pudwhistle slaps you up side your pointed head.\n"),
            std::string::npos);
  // A refused trick must neither roll nor reseed. A stray roll would shift the results of whatever
  // follows.
  EXPECT_TRUE(s.dice.asked.empty());
  EXPECT_EQ(s.dice.reseeds, 0);
  EXPECT_EQ(caller.hitPoints, 4);
  EXPECT_EQ(opponent.hitPoints, 10);
  EXPECT_EQ(caller.cheatsLeft, 0);
  EXPECT_EQ(caller.distractionsLeft, 0);

  // A named opponent is "the opponent".
  s.clearOutput();
  // The counters are still 0, so this is the same refusal; just the way the opponent is addressed
  // changes.
  s.game.opponentKind = namedOpponent;
  s.type(anyKey);
  ASSERT_EQ(s.run([&] { sneakIntoRing(s.game); }), -1);
  EXPECT_NE(s.text().find("The opponent slaps you up side your pointed head.\n"), std::string::npos);
}

TEST_F(BoutTest, SteelChairWithARollOfZeroStillSpendsADistraction) {
  rankedOpponent(s, 2, 8);
  caller.distractionsLeft = 1;
  s.dice.queue({0});
  s.type(anyKey);
  ASSERT_EQ(s.run([&] { sneakIntoRing(s.game); }), -1);
  EXPECT_EQ(caller.distractionsLeft, 0);
  EXPECT_EQ(opponent.hitPoints, 10);
  // A chair attack that goes ahead reseeds the dice once, whatever its roll, unlike the refusal
  // tested above.
  EXPECT_EQ(s.dice.reseeds, 1);
  EXPECT_NE(s.text().find("While Joe Geek distracts the referee, you nonchalantly\n"
                          "sneak into the ring with a steel chair and bash Iron Monty Babb\n"
                          "on the head.\n\n"
                          "As the fans boo, you stroll back out of the ring like nothing happened \n"
                          "with a look of innocence on your face that would con the Pope.\n\n"
                          "You inflicted 0 hit points damage!\n"),
            std::string::npos);

  // With the best hold and a roll of 4 the chair takes 80.
  s.clearOutput();
  // The first attack used up the single distraction, so without this the chair would be refused.
  caller.distractionsLeft = 1;
  caller.holdIndex = 15;
  s.game.opponentKind = namedOpponent;
  opponent.hitPoints = 100;
  s.dice.queue({4});
  s.type(anyKey);
  ASSERT_EQ(s.run([&] { sneakIntoRing(s.game); }), -1);
  // The damage is the roll times the strength of the hold: 4 times 20 from 100.
  EXPECT_EQ(opponent.hitPoints, 20);
  EXPECT_NE(s.text().find("sneak into the ring with a steel chair and bash the opponent on his head.\n"),
            std::string::npos);
}

TEST_F(BoutTest, LossLinesByRoll) {
  const char* lines[] = {"Your Grodler got pinned for a 3 count!", "Your Grodler got counted out of the ring!",
                         "Your Grodler was put to sleep!", "Your Grodler submitted!",
                         "Your Grodler got disqualified."};
  // The roll is the index into the table, so the order of the lines matters. Comparing the whole
  // output also shows that nothing else is printed.
  for (int roll = 0; roll < 5; ++roll) {
    s.clearOutput();
    s.dice.queue({roll});
    ASSERT_EQ(s.run([&] { showLossLine(s.game); }), -1);
    EXPECT_EQ(s.text(), std::string(lines[roll]) + "\n");
  }
}

}  // namespace
}  // namespace grodlin::testing
