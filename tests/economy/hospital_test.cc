#include <gtest/gtest.h>

#include <string>

#include "economy/economy.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HospitalTest : public ::testing::Test {
 protected:
  int visit(int16_t level, int16_t hitPoints, double pocket, std::string_view keys) {
    ManagerRecord& m = s.game.currentManager;
    m.contender = level;
    m.hitPoints = hitPoints;
    m.pocketMoney = pocket;
    s.type(keys);
    return s.run([&] { hospital(s.game); });
  }
  bool saw(const std::string& part) const { return s.text().find(part) != std::string::npos; }

  Scenario s;
};

TEST_F(HospitalTest, HealAllAtLevelOne) {
  EXPECT_EQ(visit(1, 4, 30, "A"), -1);
  EXPECT_EQ(s.text(),
            "Your man has 6 injuries.\n\nIt will cost $4 to heal each of his injuries.\n"
            "             $24 to fully recover from all injuries.\n\n"
            "Heal [A]ll or [S]ome injuries? : A\n\n"
            "The doc gives him 2 aspirin, healing 6 injuries.\nYou know have $6\n\n");
  EXPECT_EQ(s.game.currentManager.hitPoints, 10);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 6);
  EXPECT_EQ(s.clock.sleptMs, 500);
}

// At level 30 a full heal costs more than a 16-bit number holds; a pocket of exactly that pays it.
TEST_F(HospitalTest, FullHealAtLevelThirty) {
  EXPECT_EQ(visit(30, 0, 36000, "A"), -1);
  EXPECT_TRUE(saw("Your man has 300 injuries.\n"));
  EXPECT_TRUE(saw("It will cost $120 to heal each"));
  EXPECT_TRUE(saw("             $36000 to fully recover from all injuries.\n"));
  EXPECT_TRUE(saw("healing 300 injuries.\nYou know have $0\n"));
  EXPECT_EQ(s.game.currentManager.hitPoints, 300);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0);
}

// Only the price of one injury is checked; below it the visit ends without a question.
TEST_F(HospitalTest, RefusalBelowThePriceOfOneInjury) {
  EXPECT_EQ(visit(30, 10, 119.5, " "), -1);
  EXPECT_TRUE(saw(
      "injuries.\n\n\nDo you honestly think any health insurance company would insure your lame\nGrodler?\n\n"
      "After noting the thin state of your wallet, the buxom receptionist tries\n"
      "hard not to laugh in your face and asks you to leave.\n\n"
      "Since you are a belligerent Grodlin Manager, she has you and your Grodler\n"
      "physically removed from the office by 2 goons in white lab coats.\n\n"
      "On your way out you here her say \"Come back when you have some money loser!\"\n\n"));
  EXPECT_FALSE(saw("Heal "));
  EXPECT_EQ(s.line.keys, "");
  EXPECT_EQ(s.game.currentManager.hitPoints, 10);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 119.5);
}

// With no injuries the refusal still comes when one injury's price is out of reach.
TEST_F(HospitalTest, NoInjuriesStillRefusesAnEmptyPocket) {
  EXPECT_EQ(visit(1, 10, 3, " "), -1);
  EXPECT_TRUE(saw("Your man has 0 injuries.\n"));
  EXPECT_TRUE(saw("             $0 to fully"));
  EXPECT_TRUE(saw("Grodler?\n"));
}

TEST_F(HospitalTest, HealSomeAsksAgainAboveTheInjuries) {
  EXPECT_EQ(visit(2, 5, 100, "S16\r3\r"), -1);  // 15 injuries at $8
  EXPECT_TRUE(saw(": S\n\nHow many injuries to heal? 16\nHow many injuries to heal? 3\n"
                  "The doc gives him 2 aspirin, healing 3 injuries.\n\nYou know have $76\n\n"));
  EXPECT_EQ(s.game.currentManager.hitPoints, 8);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 76);
  // A later visit shows the rest still missing at the same price.
  s.clearOutput();
  s.type("S0\r");
  EXPECT_EQ(s.run([&] { hospital(s.game); }), -1);
  EXPECT_TRUE(saw("Your man has 12 injuries.\n\nIt will cost $8 to heal"));
}

TEST_F(HospitalTest, HealSomeCountsBadAnswersAsNothing) {
  for (const char* answer : {"-4\r", "\r", "x\r"}) {
    SCOPED_TRACE(answer);
    Scenario fresh;
    fresh.game.currentManager.contender = 3;
    fresh.game.currentManager.hitPoints = 20;
    fresh.game.currentManager.pocketMoney = 50;
    fresh.type(std::string("S") + answer);
    EXPECT_EQ(fresh.run([&] { hospital(fresh.game); }), -1);
    EXPECT_NE(fresh.text().find("healing 0 injuries."), std::string::npos);
    EXPECT_EQ(fresh.game.currentManager.hitPoints, 20);
    EXPECT_EQ(fresh.game.currentManager.pocketMoney, 50);
  }
}

// A pocket that covers one injury but not the healing chosen: nothing changes, and the pocket
// line still follows.
TEST_F(HospitalTest, NotEnoughMoneyForTheHealingChosen) {
  EXPECT_EQ(visit(1, 0, 39.99, "A"), -1);
  EXPECT_TRUE(saw(": A\n\nGet out!  You don't have enough money!\nYou know have $39\n\n"));
  EXPECT_FALSE(saw("aspirin"));
  EXPECT_EQ(s.game.currentManager.hitPoints, 0);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 39.99);
}

// A grodler above his full count (back at level 30 after a lost championship) has no injuries:
// healing all neither pays out for the extra points nor takes them away, and healing some
// accepts 0 instead of asking for ever.
TEST_F(HospitalTest, HitPointsAboveTheFullCountCountAsNoInjuries) {
  EXPECT_EQ(visit(30, 310, 500, "A"), -1);
  EXPECT_TRUE(saw("Your man has 0 injuries.\n"));
  EXPECT_TRUE(saw("             $0 to fully"));
  EXPECT_EQ(s.game.currentManager.pocketMoney, 500);
  EXPECT_EQ(s.game.currentManager.hitPoints, 310);

  s.clearOutput();
  s.type("S5\r0\r");
  EXPECT_EQ(s.run([&] { hospital(s.game); }), -1);
  EXPECT_EQ(count(s.text(), "How many injuries to heal?"), 2u);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 500);
  EXPECT_EQ(s.game.currentManager.hitPoints, 310);
}

TEST(HealInjuries, PaysExactlyThePocketOrRefuses) {
  Scenario s;
  s.game.currentManager.hitPoints = 2;
  s.game.currentManager.pocketMoney = 12;
  healInjuries(s.game, 3, 12);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0);
  EXPECT_EQ(s.game.currentManager.hitPoints, 5);
  healInjuries(s.game, 1, 0.5);
  EXPECT_EQ(s.game.currentManager.hitPoints, 5);
  EXPECT_EQ(s.text(),
            "The doc gives him 2 aspirin, healing 3 injuries.\nGet out!  You don't have enough money!\n");
}

}  // namespace
}  // namespace grodlin::testing
