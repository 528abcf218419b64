// The real door's standings of other boards in a league of 30 boards: the list of boards, then
// the one the caller names, each paged as the match log is, the caller turning the pages.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "e2e/door.h"
#include "interboard/packet.h"
#include "interboard/state.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

TEST(BoardsScreenE2e, TheCallerPagesThroughTheListAndThroughTheBoardHeNames) {
  TempDir dir;
  std::string config =
      "league = \"Thirty\"\nhub = 1\noutbound = \"out\"\ninbound = \"in\"\n"
      "[board]\nnumber = 1\nname = \"Board 1\"\naddress = \"1:1/1\"\n";
  std::map<int, std::string> boards;
  for (int b = 2; b <= 30; ++b) {
    config += "[[member]]\nnumber = " + std::to_string(b) + "\nname = \"Board " + std::to_string(b) +
              "\"\naddress = \"1:1/" + std::to_string(b) + "\"\npublic_key = \"" + std::string(64, 'a') + "\"\n";
    interboard::Packet p{interboard::PacketKind::standings, b, 1, {2026, 12, 24, 6, 0, 0, 0}, "Thirty", {}, {}, {}};
    for (int i = 1; i <= 50; ++i) p.standings.push_back({"Visitor " + std::to_string(i), 1, 1, 1, 1, 10, 10, 0, "No one"});
    boards[b] = interboard::encodePacket(p, interboard::SecretKey{});
  }
  dir.write("Interboard.toml", config);
  interboard::writeBoards(systemDisk(), dir.path, boards);
  dir.write("DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"));

  Door door(dir.path, {dir.path.string(), "1"});
  ASSERT_TRUE(play(door, entranceSteps(true, false))) << door.output;
  door.send("B");
  // This board and 21 others, then a pause with nothing more sent.
  ASSERT_TRUE(door.expect("#  22  Board 22")) << door.output;
  ASSERT_TRUE(door.expect("Press any key to continue")) << door.output;
  EXPECT_FALSE(door.expect("Board 23", 300)) << door.output;
  door.send(" ");
  ASSERT_TRUE(door.expect("#  30  Board 30")) << door.output;
  ASSERT_TRUE(door.expect("Enter the Board #")) << door.output;
  door.send("30\r");
  ASSERT_TRUE(door.expect("Board #30")) << door.output;
  ASSERT_TRUE(door.expect("(standings of 12/24/26)")) << door.output;
  // 22 managers, a pause, 21 more, a pause, the last 7 and the question.
  for (const char* last : {"   22  Rank", "   43  Rank"}) {
    ASSERT_TRUE(door.expect(last)) << door.output;
    ASSERT_TRUE(door.expect("Press any key to continue")) << door.output;
    EXPECT_FALSE(door.expect("Rank", 300)) << door.output;
    door.send(" ");
  }
  ASSERT_TRUE(door.expect("   50  Rank")) << door.output;
  ASSERT_TRUE(door.expect("Enter the # of Manager")) << door.output;
  door.send("\r");
  ASSERT_TRUE(door.expect("Aborted.")) << door.output;
  ASSERT_TRUE(play(door, quitSteps())) << door.output;
  EXPECT_EQ(door.finish(), 0) << door.localScreen();
}

}  // namespace
}  // namespace grodlin::testing
