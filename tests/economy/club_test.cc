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

constexpr const char* question = "How much do you want to gamble?  ";
constexpr const char* donated = "Your money has been donated to the \"Crippled Grodlers Home\" fund!  HAHA!\n";

class ClubTest : public ::testing::Test {
 protected:
  int bet(double pocket, std::string_view keys, std::initializer_list<int> draws = {}) {
    s.game.currentManager.pocketMoney = pocket;
    s.type(keys);
    s.dice.queue(draws);
    return s.run([&] { managersClub(s.game); });
  }
  Scenario s;
};

// "You won $" shows the stake, not the new pocket; nothing waits after the result.
TEST_F(ClubTest, DrawBelowEightWins) {
  EXPECT_EQ(bet(100, "50\r", {7}), -1);
  EXPECT_EQ(s.text(),
            "Welcome to the Manager's Club!  You have a 2 in 5 chance of doubling\n"
            "your money.  You have a 3 in 5 chance of losing it!\n\nYou have $100\n\n"
            "How much do you want to gamble?  50\nYou won $50!!\n");
  EXPECT_EQ(s.game.currentManager.pocketMoney, 150);
  EXPECT_EQ(s.dice.asked, std::vector<int>{20});
  EXPECT_EQ(s.clock.sleptMs, 0);
}

// A stake of the whole pocket is accepted; losing it leaves exactly 0.
TEST_F(ClubTest, DrawOfEightLoses) {
  EXPECT_EQ(bet(100.4, "100\r", {8}), -1);
  EXPECT_NE(s.text().find(std::string("You have $100\n\n") + question + "100\n" + donated), std::string::npos);
  EXPECT_NEAR(s.game.currentManager.pocketMoney, 0.4, 1e-9);
  Scenario all;
  all.game.currentManager.pocketMoney = 250;
  all.type("250\r");
  all.dice.queue({19});
  EXPECT_EQ(all.run([&] { managersClub(all.game); }), -1);
  EXPECT_EQ(all.game.currentManager.pocketMoney, 0);
}

TEST_F(ClubTest, StakeAbovePocketIsAskedAgainSilently) {
  EXPECT_EQ(bet(100, "101\r5000\r20\r", {0}), -1);
  EXPECT_NE(s.text().find(std::string(question) + "101\n" + question + "5000\n" + question + "20\nYou won $20!!\n"),
            std::string::npos);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 120);
}

// Stakes are 16-bit numbers: 32767 is the largest bet, and a larger answer wraps below 0,
// which counts as no bet.
TEST_F(ClubTest, StakesStopAt32767) {
  EXPECT_EQ(bet(50000, "32767\r", {3}), -1);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 82767);
  for (const char* answer : {"32768\r", "40000\r"}) {
    SCOPED_TRACE(answer);
    Scenario big;
    big.game.currentManager.pocketMoney = 50000;
    big.type(answer);
    EXPECT_EQ(big.run([&] { managersClub(big.game); }), -1);
    EXPECT_TRUE(big.dice.asked.empty());
    EXPECT_EQ(big.game.currentManager.pocketMoney, 50000);
  }
}

TEST_F(ClubTest, NoBetLeavesWithoutAWord) {
  for (const char* answer : {"0\r", "\r", "-20\r", "lots\r"}) {
    SCOPED_TRACE(answer);
    Scenario fresh;
    fresh.game.currentManager.pocketMoney = 80;
    fresh.type(answer);
    EXPECT_EQ(fresh.run([&] { managersClub(fresh.game); }), -1);
    EXPECT_TRUE(fresh.dice.asked.empty());
    EXPECT_EQ(fresh.game.currentManager.pocketMoney, 80);
    EXPECT_EQ(fresh.text().substr(fresh.text().rfind(question) + std::string(question).size()),
              std::string(answer, std::string(answer).size() - 1) + "\n");
  }
}

// Under a dollar every stake of 1 or more is too much: the caller can only leave.
TEST_F(ClubTest, PocketUnderADollarCanOnlyLeave) {
  EXPECT_EQ(bet(0.6, "1\r1\r\r"), -1);
  EXPECT_NE(s.text().find("You have $1\n"), std::string::npos);
  EXPECT_EQ(count(s.text(), question), 3u);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0.6);
}

// A pocket in debt (only a damaged record holds one) is below every stake, 0 included: 0 must
// still let the caller out instead of asking until the inactivity limit ends the call.
TEST_F(ClubTest, PocketInDebtCanStillLeave) {
  EXPECT_EQ(bet(-5, "5\r0\r"), -1);
  EXPECT_EQ(count(s.text(), question), 2u);
  EXPECT_TRUE(s.dice.asked.empty());
  EXPECT_EQ(s.game.currentManager.pocketMoney, -5);
  EXPECT_EQ(s.line.keys, "");
}

}  // namespace
}  // namespace grodlin::testing
