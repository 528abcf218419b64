#include <gtest/gtest.h>

#include <string>

#include "economy/economy.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

TEST(ScoreLottery, PrizesByRule) {
  struct Case { const char* drawn; const char* typed; long pairs, places, allFour, whole, total; };
  const Case cases[] = {
      {"1234", "4321", 400, 0, 10000, 0, 10400},
      {"1234", "1243", 400, 2000, 0, 0, 2400},
      {"1234", "1234", 400, 4000, 0, 100000, 104400},
      {"1111", "1111", 1600, 4000, 10000, 100000, 115600},
      {"5678", "12", 0, 0, 0, 0, 0},
      {"1123", "1111", 800, 2000, 0, 0, 2800},   // a repeated drawn digit
      {"1234", "1", 100, 1000, 0, 0, 1100},      // positions beyond the typed text match nothing
      {"1230", "123", 300, 3000, 0, 0, 3300},    // three characters never win the whole number
      {"8888", "9999", 0, 0, 0, 0, 0},           // a 9 is never drawn
      {"0000", "", 0, 0, 0, 0, 0},
      {"1212", "2121", 800, 0, 10000, 0, 10800}, // every digit typed elsewhere
      {"1200", " 0a0", 400, 1000, 0, 0, 1400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drawn) + " against \"" + c.typed + "\"");
    LotteryPrizes p = scoreLottery(c.drawn, c.typed);
    EXPECT_EQ(p.pairs, c.pairs);
    EXPECT_EQ(p.places, c.places);
    EXPECT_EQ(p.allFour, c.allFour);
    EXPECT_EQ(p.wholeNumber, c.whole);
    EXPECT_EQ(p.total(), c.total);
  }
}

class LotteryTest : public ::testing::Test {
 protected:
  int play(double pocket, std::string_view keys, std::initializer_list<int> digits) {
    s.game.currentManager.pocketMoney = pocket;
    s.type(keys);
    s.dice.queue(digits);
    return s.run([&] { lottery(s.game); });
  }
  bool saw(const std::string& part) const { return s.text().find(part) != std::string::npos; }
  Scenario s;
};

TEST_F(LotteryTest, OnePlayAsTheCallerSeesIt) {
  EXPECT_EQ(play(10.7, "N4321\r ", {1, 2, 3, 4}), -1);
  EXPECT_TRUE(saw("Welcome to the Grodlin' Lottery\n\n"
                  "Would you like instructions? (Y or N): No\n\n"
                  "You started with $10\n\nI just took your dollar. You now have $9\n\n"
                  "Please pick a 4 digit number - 4321\n\n"
                  "Your number is - 4321\nGrodlin number - 1234\n\n"
                  "You made $10400\n\nYou now have $10409\n\n"));
  EXPECT_FALSE(saw("broke"));
  EXPECT_NEAR(s.game.currentManager.pocketMoney, 10409.7, 1e-9);
  EXPECT_EQ(s.game.lotteryPlaysLeft, 2);
  EXPECT_EQ(s.dice.reseeds, 1);
  EXPECT_EQ(s.dice.asked, (std::vector<int>{9, 9, 9, 9}));
  EXPECT_EQ(s.line.keys, "");
}

// A broke caller is given the dollar, pays it for the ticket, and ends with his winnings only.
TEST_F(LotteryTest, BrokeCallerPlaysOnAFansDollar) {
  EXPECT_EQ(play(0, "N1234\r ", {1, 2, 3, 4}), -1);
  EXPECT_TRUE(saw(std::string(11, '\n') +
                  "Since you are broke a fan gave you $1.  In typical Grodlin manager fashion,\n"
                  "you take the dollar and tell him \"Get a life dweeb!\".\n\n"
                  "Welcome to the Grodlin' Lottery\n"));
  EXPECT_TRUE(saw("You started with $1\n\nI just took your dollar. You now have $0\n\n"));
  EXPECT_TRUE(saw("You made $104400\n\nYou now have $104400\n"));
  EXPECT_EQ(s.game.currentManager.pocketMoney, 104400);
}

// The gift replaces the fraction: 0.5 becomes 1, and the ticket leaves 0.
TEST_F(LotteryTest, HalfADollarBecomesNothing) {
  EXPECT_EQ(play(0.5, "N9999\r ", {0, 8, 8, 0}), -1);
  EXPECT_TRUE(saw("Since you are broke"));
  EXPECT_TRUE(saw("Grodlin number - 0880\n\nYou didn't get any of them right.\n\nYou now have $0\n"));
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0);
}

// The guess stops at 4 characters: a fifth is not taken, so the first four can win the whole number.
TEST_F(LotteryTest, GuessStopsAtFourCharacters) {
  EXPECT_EQ(play(10, "N12345\r ", {1, 2, 3, 4}), -1);
  EXPECT_TRUE(saw("Your number is - 1234\nGrodlin number - 1234\n\nYou made $104400\n"));
  EXPECT_EQ(s.game.currentManager.pocketMoney, 104409);
}

TEST_F(LotteryTest, InstructionsOnYes) {
  EXPECT_EQ(play(5, "Y\r ", {0, 0, 0, 0}), -1);
  EXPECT_TRUE(saw("(Y or N): Yes\n\nYour lottery ticket cost you $1.\n\n"
                  "You will be asked for a 4 digit number.  This number will be matched against\n"
                  "another 4 digit number selected at random by the Grodlin Lottery computer.\n\n"
                  "Payoffs are as follows:\n~~~~~~~~~~~~~~~~~~~~~~~\n$100 for each correct number\n\n"
                  "Bonus points\n~~~~~~~~~~~~\n$1,000 for each # in right place\n$10,000 for all 4 correct\n"
                  "$100,000 for all 4 in the right place\n\nYou started with $5\n"));
}

// The play only counts down; refusing a fourth play is the main menu's and the entrance's
// business, so a caller let through (sysop level or privileged) takes the counter below 0.
TEST_F(LotteryTest, EachPlayCountsDown) {
  s.game.currentManager.pocketMoney = 100;
  for (int16_t left : {2, 1, 0, -1}) {
    s.type("N1\r ");
    EXPECT_EQ(s.run([&] { lottery(s.game); }), -1);
    EXPECT_EQ(s.game.lotteryPlaysLeft, left);
  }
  EXPECT_EQ(s.dice.reseeds, 4);
}

}  // namespace
}  // namespace grodlin::testing
