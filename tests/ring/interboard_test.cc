#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

#include "data/boards.h"
#include "data/manager_file.h"
#include "interboard/packet.h"
#include "interboard/state.h"
#include "ring/matches.h"
#include "ring/ring_fixture.h"
#include "support/interboard_files.h"

namespace grodlin::testing {
namespace {

// The caller of board 2 and the standings of board 3, whose "Carl" he may fight.
struct InterboardMatchTest : ::testing::Test {
  Scenario s;
  ManagerRecord& caller = s.game.currentManager;
  interboard::SecretKey sk;

  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    interboard::PublicKey pk;
    crypto_sign_keypair(pk.data(), sk.data());
    std::ofstream(s.dir.path / "Interboard.toml")
        << "league = \"L\"\nhub = 3\noutbound = \"o\"\ninbound = \"i\"\n[board]\nnumber = 2\nname = \"Home\"\n"
           "address = \"1:2/2\"\n[[member]]\nnumber = 3\nname = \"Third Board\"\naddress = \"1:2/3\"\npublic_key = \""
        << interboard::toHex(pk.data(), pk.size()) << "\"\n";
    loadInterboardLeague(s.game);
    carlWith(40);
    resetForEntrance(caller);
    storeLeague(s, {&caller});
  }
  // Board 3's standings: Carl alone, with this much in his pocket.
  void carlWith(double pocket) {
    interboard::Packet p{interboard::PacketKind::standings, 3, 1, {}, "L", {}, {}, {}};
    p.standings.push_back({"Carl", 1, 1, 1, 1, 7, pocket, 100, "No one"});
    interboard::writeBoards(systemDisk(), s.dir.path, {{3, interboard::encodePacket(p, sk)}});
  }
  int fight() { return s.run([&] { fightOtherBoard(s.game); }); }
  // Keys and rolls of a bout that the caller wins in two blows, or loses to the first blow.
  void toWin() {
    s.type(std::string("3\r1\r") + anyKey + anyKey);
    s.dice.queue({0, 0});  // the two grodlers' weights
    for (int i = 0; i < 2; ++i) {
      s.type(attackKeys('7'));
      s.dice.queue({5, 0, 0});
    }
    s.dice.queue({0});
  }
  void toLose() {
    caller.hitPoints = 1;
    s.type(std::string("3\r1\r") + anyKey + anyKey + attackKeys('9') + anyKey);
    s.dice.queue({0, 0, 0, 0, 5, 8, 0});  // his blow of 2 floors the caller
  }
};

TEST_F(InterboardMatchTest, AWinIsSettledHereAtOnceAndTheOtherSideWaitsForTheExport) {
  toWin();
  EXPECT_EQ(fight(), -1);
  EXPECT_EQ(caller.pocketMoney, 50);  // his 10 and Carl's 40
  EXPECT_EQ(caller.fightsLeft, 7);  // 10, less 3 for beating a manager of his own level
  EXPECT_EQ(caller.userFightsLeft, 2);
  EXPECT_EQ(storedManager(s, 1).pocketMoney, 50);
  interboard::State state = interboard::readState(s.dir.path);
  ASSERT_EQ(state.pendingResults.size(), 1u);
  const interboard::MatchResult& r = state.pendingResults[0];
  EXPECT_EQ(r.homeBoard, 3);
  EXPECT_EQ(r.target, "Carl");
  EXPECT_EQ(r.attacker, "John Smith");
  EXPECT_TRUE(r.attackerWon);
  EXPECT_EQ(r.before.pocketMoney, 40);
  EXPECT_EQ(r.after.pocketMoney, 0);
  EXPECT_EQ(r.after.fightsLeft, 7);  // his copy's level points, untouched by a loss
  EXPECT_EQ(r.after.contender, 1);
  EXPECT_NE(s.file("pinfile.grb").find("John Smith attacked and beat Carl of Third Board"), std::string::npos);
}

TEST_F(InterboardMatchTest, NoGrudgeMatchLeftShowsTheBoardButFightsNoneAndAnUnknownBoardAborts) {
  caller.userFightsLeft = 0;
  s.type("3\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("    1  Rank     1  Contender #    1  Carl\n\nYou have no more user fights left."),
            std::string::npos)
      << s.text();
  caller.userFightsLeft = 3;
  s.clearOutput();
  s.type("9\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("Aborted."), std::string::npos);
  EXPECT_EQ(caller.userFightsLeft, 3);
  EXPECT_TRUE(interboard::readState(s.dir.path).pendingResults.empty());

  // This board's own managers are shown, and fought in a grudge match only.
  s.clearOutput();
  s.type("2\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("Board #2  Home  (this board)"), std::string::npos) << s.text();
  EXPECT_EQ(s.text().find("Enter the # of Manager"), std::string::npos) << s.text();
  EXPECT_EQ(caller.userFightsLeft, 3);
}

// Whatever the other board's standings say of a copy's pocket, a match moves only money that is
// there: nobody ends below nothing, and the result tells the home board no more than was taken.
TEST_F(InterboardMatchTest, AMatchAgainstACopyNeverMakesMoneyNegativeNorTakesMoreThanTheCopyHad) {
  struct Case {
    bool win;
    double callerPocket, carlPocket;
    double callerAfter, carlBefore, carlAfter;
  } cases[] = {
      {true, 10, -1000000, 10, 0, 0},
      {true, 10, 40, 50, 40, 0},
      {false, 10, -1000000, 0, 0, 10},
      {false, -500, 40, 0, 40, 40},
      {false, 1000, 40, 0, 40, 1040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.win) + " " + std::to_string(c.callerPocket) + " " + std::to_string(c.carlPocket));
    interboard::writeState(systemDisk(), s.dir.path, {});
    carlWith(c.carlPocket);
    resetForEntrance(caller);
    caller.pocketMoney = c.callerPocket;
    storeLeague(s, {&caller});
    s.clearOutput();
    c.win ? toWin() : toLose();
    EXPECT_EQ(fight(), c.win ? -1 : 0);
    EXPECT_EQ(caller.pocketMoney, c.callerAfter);
    EXPECT_EQ(storedManager(s, 1).pocketMoney, c.callerAfter);
    std::vector<interboard::MatchResult> results = interboard::readState(s.dir.path).pendingResults;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].attackerWon, c.win);
    EXPECT_EQ(results[0].before.pocketMoney, c.carlBefore);
    EXPECT_EQ(results[0].after.pocketMoney, c.carlAfter);
    std::string prize = "the promoter pays you $" + std::to_string(static_cast<long>(c.carlBefore)) + "!!";
    EXPECT_EQ(s.text().find(prize) != std::string::npos, c.win) << s.text();
  }
}

}  // namespace
}  // namespace grodlin::testing
