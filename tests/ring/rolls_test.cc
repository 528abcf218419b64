// The order of the ring's dice: every roll with its n, and every re-seeding of the generator
// from the time of day, through whole matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ring/matches.h"
#include "ring/ring_fixture.h"

namespace grodlin::testing {
namespace {

// Forwards to the scenario's scripted dice and notes each event: "seed" or "roll n".
struct RecordingDice final : Dice {
  explicit RecordingDice(Dice& inner) : inner(inner) {}
  int roll(int n) override {
    events.push_back("roll " + std::to_string(n));
    return inner.roll(n);
  }
  void reseed() override {
    events.push_back("seed");
    inner.reseed();
  }
  Dice& inner;
  std::vector<std::string> events;
};

// The scenario's game over the recording dice.
struct RingRolls : ::testing::Test {
  Scenario s;
  RecordingDice dice{s.dice};
  Game game{s.console, dice};

  void SetUp() override {
    game.dataDir = s.game.dataDir;
    game.contractCatalogue = s.game.contractCatalogue;
    game.holdCatalogue = s.game.holdCatalogue;
    game.currentManager = s.game.currentManager;
  }
};

TEST_F(RingRolls, RankedMatchWithEveryActionOfTheBout) {
  storeLeague(s, {&game.currentManager});
  game.managerCount = s.game.managerCount;
  game.currentManager.hitPoints = 10;
  s.type(std::string("3\r") + anyKey + anyKey);
  s.dice.queue({0, 0, 0});                 // weights, opponent 0
  s.type(std::string("D") + anyKey);       // recovery roll 0
  s.dice.queue({0});
  s.type(std::string("S") + anyKey);       // chair roll 0
  s.dice.queue({0});
  s.type(attackKeys('2'));                 // a miss, his 3 lands with a pin attempt of 0
  s.dice.queue({0, 34, 1, 0, 0});
  s.type(std::string("R") + anyKey);       // 1 hit point lost outside the ring
  s.dice.queue({2, 1});
  ASSERT_EQ(s.run([&] { fightRankedMatch(game); }), -1);
  EXPECT_EQ(dice.events, (std::vector<std::string>{
                             "seed", "roll 79", "roll 79", "roll 10",      // the introductions
                             "seed", "roll 5",                            // distract the referee
                             "seed", "roll 5",                            // sneak into the ring
                             "roll 6", "roll 50", "roll 6", "roll 12",    // the exchange
                             "seed", "roll 2",                            // the pin attempt
                             "roll 3", "roll 6",                          // run away at 7 hit points
                         }));
  EXPECT_EQ(game.currentManager.hitPoints, 6);
  EXPECT_NE(s.text().find("Both Grodlers got counted out of the ring!"), std::string::npos);
}

TEST_F(RingRolls, GrudgeMatchWonWithOneBlow) {
  ManagerRecord alpha = starterManager("Alpha", 2);
  game.currentManager.holdIndex = 15;  // strength 20: 100 with a roll of 5
  storeLeague(s, {&game.currentManager, &alpha});
  game.managerCount = s.game.managerCount;
  s.type(std::string("2\r") + anyKey + anyKey + attackKeys('9'));
  s.dice.queue({0, 0, 5, 0, 0, 3});  // weights, a 100 against his miss, "counted out"
  ASSERT_EQ(s.run([&] { fightGrudgeMatch(game); }), -1);
  EXPECT_EQ(dice.events, (std::vector<std::string>{"seed", "roll 79", "roll 79", "roll 6", "roll 50",
                                                   "roll 6", "roll 5"}));
  EXPECT_NE(s.text().find("Alpha got counted out of the ring!\n"), std::string::npos);
}

TEST_F(RingRolls, ChampionshipNeverReseedsOnItsOwn) {
  game.currentManager.contender = 31;
  storeLeague(s, {&game.currentManager});
  s.type(std::string(anyKey) + "R" + anyKey);
  s.dice.queue({0});
  ASSERT_EQ(s.run([&] { fightChampionship(game); }), -1);
  EXPECT_EQ(dice.events, std::vector<std::string>{"roll 3"});
}

}  // namespace
}  // namespace grodlin::testing
