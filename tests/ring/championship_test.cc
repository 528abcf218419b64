#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

#include "data/boards.h"
#include "interboard/state.h"
#include "ring/matches.h"
#include "ring/ring_fixture.h"
#include "support/interboard_files.h"

namespace grodlin::testing {
namespace {

// A manager on level 31, on file, meeting the champion.
struct ChampionshipTest : ::testing::Test {
  Scenario s;
  ManagerRecord& caller = s.game.currentManager;

  void SetUp() override {
    caller.contender = 31;
    caller.fightsLeft = 310;
    caller.hitPoints = 12;
    storeLeague(s, {&caller});
  }
  int fight() { return s.run([&] { fightChampionship(s.game); }); }
  // Exchanges in which only the caller's blow lands, each of 5 with the starting goods.
  void landBlows(int count) {
    for (int i = 0; i < count; ++i) {
      s.type(attackKeys('7'));
      s.dice.queue({5, 0, 0});
    }
  }
};

TEST_F(ChampionshipTest, RunningAwayOrLosingGoesBackToLevelThirtyOnFile) {
  struct Case { int16_t hold; const char* keys; std::initializer_list<int> rolls; };
  // The champion copies the caller's hold: Spinning Neck Breaker against Joe Geek hits for 100.
  const Case cases[] = {
      {1, "R ", {0}},
      {15, "A1 A1 A1 A1 ", {0, 0, 5, 0, 0, 0, 5, 1, 0, 0, 5, 2, 0, 0, 5, 3}},
  };
  for (const Case& c : cases) {
    Scenario t;
    ManagerRecord& me = t.game.currentManager;
    me.contender = 31;
    me.holdIndex = c.hold;
    storeLeague(t, {&me});
    t.type(std::string(anyKey) + c.keys);
    t.dice.queue(c.rolls);
    ASSERT_EQ(t.run([&] { fightChampionship(t.game); }), -1);
    EXPECT_NE(t.text().find("\nYou are a disgrace to Grodlin' Managers!  Go back to Contender level 30!\n"),
              std::string::npos);
    ManagerRecord stored = storedManager(t, 1);
    EXPECT_EQ(stored.contender, 30);
    EXPECT_EQ(stored.fightsLeft, 300);
    EXPECT_EQ(stored.hitPoints, c.hold == 1 ? 310 : -90);
  }
}

TEST_F(ChampionshipTest, TheBellRingsAtThreeHundredTenAgainstThreeHundredSixty) {
  s.type(std::string(anyKey) + "R" + anyKey);
  s.dice.queue({0});
  EXPECT_EQ(fight(), -1);
  std::string text = s.text();
  EXPECT_NE(text.find("Congratulations, John Smith!!!!!!\n"
                      "You have made it to the World's Championship!  Your Grodler is in TOP shape!\n"
                      "He still must grodle the Champ though, who equal to your man in experience,\n"
                      "and strength but has 50 more hit points.  If you lose, fight to the time,\n"
                      "limit, get counted out or disqualified, you will have to have to fight\n"
                      "the #1 contender again.\n\nGood Luck!!\n"),
            std::string::npos);
  EXPECT_NE(text.find("Joe Geek is attacked from behind by Mighty Zarn!\n"), std::string::npos);
  EXPECT_NE(text.find("Your Grodler's Hit Points Left     :  (310) "), std::string::npos);
  EXPECT_NE(text.find("Opposing Grodler's Hit Points Left :  (360) "), std::string::npos);
  EXPECT_EQ(caller.cheatsLeft, 4);  // one more each for the championship
  EXPECT_EQ(caller.distractionsLeft, 4);
  EXPECT_EQ(s.game.opponentRecord.name, "Mighty Zarn");
}

TEST_F(ChampionshipTest, RefereeDistractionsRestoreUpToThreeHundredTen) {
  s.type(std::string(anyKey) + attackKeys('7') + "D" + anyKey + "D" + anyKey + "R" + anyKey);
  s.dice.queue({0, 0, 5, 0});  // the champion's blow of 5: 305 left
  s.dice.queue({4, 4, 0});     // two recoveries of 4 with the starting contract, then away
  EXPECT_EQ(fight(), -1);
  std::string text = s.text();
  std::size_t first = text.find("Your Grodler recovers 4 hit points.\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("Your Grodler's Hit Points Left     :  (309) ", first), std::string::npos);
  EXPECT_NE(text.find("You Grodler recovers all of his hit points back!\n", first), std::string::npos);
  EXPECT_EQ(storedManager(s, 1).hitPoints, 310);
}

TEST_F(ChampionshipTest, TheFirstChampionEndsTheLeagueAndTheNextCallerStartsANewOne) {
  s.type(anyKey);
  landBlows(72);
  s.type(std::string(anyKey) + anyKey + anyKey);
  EXPECT_EQ(fight(), 0);
  const std::string entry = std::string(35, ' ') + "John Smith";
  std::string text = s.text();
  std::size_t won = text.find("Congratulations!!  Your Grodler won!  I will enter you into the History Book!\n");
  ASSERT_NE(won, std::string::npos);
  std::size_t victory = text.find("Victory_Str = " + entry + "\n", won);
  ASSERT_NE(victory, std::string::npos);
  EXPECT_NE(text.find("None have!", victory), std::string::npos);
  EXPECT_EQ(s.file("hallfame.top"), entry + "\r\n");
  EXPECT_FALSE(s.hasFile("hallfame.gbl"));
  EXPECT_FALSE(s.hasFile("Grodlin.Dat"));

  // The next caller finds no manager file and is welcomed as manager 1 of a new league.
  s.clearOutput();
  s.game.currentManager = ManagerRecord{};
  s.type(anyKey);
  ASSERT_EQ(s.run([&] { findOrCreateManager(s.game); }), -1);
  EXPECT_NE(s.text().find("Welcome new Grodlin manager, John Smith!"), std::string::npos);
  EXPECT_EQ(s.game.currentManager.managerNumber, 1);
  EXPECT_EQ(s.game.managerCount, 1);
}

// In an inter-board league the champion also goes out to every other board, and stands at once
// in this board's own inter-board hall of fame.
TEST_F(ChampionshipTest, AChampionInAnInterboardLeagueGoesToEveryBoard) {
  std::ofstream(s.dir.path / "Interboard.toml")
      << "league = \"L\"\nhub = 2\noutbound = \"o\"\ninbound = \"i\"\n[board]\nnumber = 2\nname = \"Home\"\n"
         "address = \"1:2/3\"\n";
  loadInterboardLeague(s.game);
  ASSERT_TRUE(s.game.interboard);
  s.type(anyKey);
  landBlows(72);
  s.type(std::string(anyKey) + anyKey + anyKey);
  EXPECT_EQ(fight(), 0);
  interboard::State state = interboard::readState(s.dir.path);
  ASSERT_EQ(state.pendingChampions.size(), 1u);
  EXPECT_EQ(state.pendingChampions[0].name, "John Smith");
  EXPECT_NE(s.file("Interboard.hof").find("John Smith of Home, "), std::string::npos);
  EXPECT_NE(s.text().find("Champions of every Board of L\nJohn Smith of Home"), std::string::npos) << s.text();
  EXPECT_FALSE(s.hasFile("Grodlin.Dat"));
}

// A whole career through the two procedures the main menu calls: ranked matches from level 1,
// a new entrance whenever the bouts run out, and the championship above level 30.
TEST(Career, FromLevelOneToTheHallOfFame) {
  Scenario s;
  ManagerRecord& caller = s.game.currentManager;
  caller.contractIndex = 15;
  caller.holdIndex = 15;  // 20 a blow against ranking 5, whose 25 hit points take two
  storeLeague(s, {&caller});
  int bouts = 0;
  while (caller.contender <= 30) {
    if (caller.opponentsLeft <= 0) resetForEntrance(caller);
    int16_t ranking = std::min<int16_t>(caller.fightsLeft, 5);
    s.clearOutput();
    s.type(std::to_string(ranking) + "\r" + anyKey + anyKey + attackKeys() + attackKeys());
    s.dice.queue({0, 0, bouts % 10, 5, 0, 0, 5, 0, 0});
    bool advances = ranking == caller.fightsLeft;
    if (advances) s.type(anyKey);
    ASSERT_EQ(s.run([&] { fightRankedMatch(s.game); }), -1) << "bout " << bouts;
    ASSERT_EQ(s.game.opponentRecord.hitPoints <= 0, true) << "bout " << bouts;
    ++bouts;
  }
  EXPECT_EQ(bouts, 930);
  EXPECT_EQ(storedManager(s, 1).contender, 31);
  s.type(anyKey);
  for (int i = 0; i < 72; ++i) {
    s.type(attackKeys());
    s.dice.queue({5, 0, 0});
  }
  s.type(std::string(anyKey) + anyKey + anyKey);
  EXPECT_EQ(s.run([&] { fightChampionship(s.game); }), 0);
  EXPECT_NE(s.file("hallfame.top").find("John Smith"), std::string::npos);
  EXPECT_FALSE(s.hasFile("Grodlin.Dat"));
}

}  // namespace
}  // namespace grodlin::testing
