/*
 * Fights a manager of another board from a league built on disk for each test. SetUp writes the
 * league file and board 3's signed standings, loads them and stores the caller; fight then plays
 * the match on typed keys and queued dice. What counts is the caller's record, in memory and on
 * file, and the result left pending for the other board.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

#include "data/boards.h"
#include "data/manager_file.h"
#include "interboard/packet.h"
#include "interboard/state.h"
#include "ring/matches.h"
#include "ring/ring_fixture.h"

namespace grodlin::testing {
namespace {

// The caller of board 2 and the standings of board 3, whose "Carl" he may fight.
struct InterboardMatchTest : ::testing::Test {
  Scenario s;
  // Refers into s, so s must stay declared before it.
  ManagerRecord& caller = s.game.currentManager;

  void SetUp() override {
    // sodium_init gives 1 when the library is already initialised, as it is for a second test in
    // one process; only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    interboard::PublicKey pk;
    interboard::SecretKey sk;
    crypto_sign_keypair(pk.data(), sk.data());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before loadInterboardLeague reads it.
    std::ofstream(s.dir.path / "Interboard.toml")
        << "league = \"L\"\nhub = 3\noutbound = \"o\"\ninbound = \"i\"\n[board]\nnumber = 2\nname = \"Home\"\n"
           "address = \"1:2/2\"\n[[member]]\nnumber = 3\nname = \"Third Board\"\naddress = \"1:2/3\"\npublic_key = \""
        << interboard::toHex(pk.data(), pk.size()) << "\"\n";
    loadInterboardLeague(s.game);
    interboard::Packet p{interboard::PacketKind::standings, 3, 1, {}, "L", {}, {}, {}};
    p.standings.push_back({"Carl", 1, 1, 1, 1, 7, 40, 100, "No one"});
    // Signed with the secret half of the pair whose public half the league file lists for board 3.
    interboard::writeBoards(systemDisk(), s.dir.path, {{3, interboard::encodePacket(p, sk)}});
    resetForEntrance(caller);
    storeLeague(s, {&caller});
  }
  int fight() { return s.run([&] { fightOtherBoard(s.game); }); }
};

TEST_F(InterboardMatchTest, AWinIsSettledHereAtOnceAndTheOtherSideWaitsForTheExport) {
  s.type(std::string("3\r1\r") + anyKey + anyKey);
  s.dice.queue({0, 0});  // the two grodlers' weights
  for (int i = 0; i < 2; ++i) {
    s.type(attackKeys('7'));
    // The 5 is the caller's blow, the last 0 Carl's miss.
    s.dice.queue({5, 0, 0});
  }
  s.dice.queue({0});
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

TEST_F(InterboardMatchTest, NoGrudgeMatchLeftMeansNoMatchAndAnUnknownBoardAborts) {
  caller.userFightsLeft = 0;
  // No key is queued: the refusal comes before the question for a board.
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("You have no more user fights left."), std::string::npos);
  caller.userFightsLeft = 3;
  s.clearOutput();
  s.type("9\r");
  EXPECT_EQ(fight(), -1);
  EXPECT_NE(s.text().find("Aborted."), std::string::npos);
  EXPECT_EQ(caller.userFightsLeft, 3);
  EXPECT_TRUE(interboard::readState(s.dir.path).pendingResults.empty());
}

}  // namespace
}  // namespace grodlin::testing
