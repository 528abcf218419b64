/*
 * Checks how a board joins a league through Interboard.toml and what its callers then see: the
 * menu key, the other boards' standings and the shared hall of fame. Each test writes files into
 * its own scenario folder, loads the league into the game, runs a screen and compares the text the
 * caller was shown. The league must be loaded before the screen runs, because the screens take the
 * league's name and boards from it.
 */
#include "data/boards.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/history.h"
#include "data/manager_file.h"
#include "entrance/menu.h"
#include "interboard/state.h"
#include "interboard/config.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// This board is number 2 and the only member listed is the hub, number 1. The text ends with a
// member table, so a test can append another one.
const char* leagueConfig =
    "league = \"Tri-Board Grodlin\"\nhub = 1\noutbound = \"out\"\ninbound = \"in\"\n"
    "[board]\nnumber = 2\nname = \"Second Board\"\naddress = \"21:1/102\"\n"
    "[[member]]\nnumber = 1\nname = \"The Hub BBS\"\naddress = \"21:1/100\"\npublic_key = \""
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\"\n";

void writeConfig(const Scenario& s, const std::string& text) {
  std::ofstream(s.dir.path / "Interboard.toml") << text;
}

TEST(InterboardLeague, AGoodFileJoinsTheLeagueAndABadOneIsToldAndLeftOut) {
  Scenario s;
  loadInterboardLeague(s.game);
  EXPECT_FALSE(s.game.interboard);
  writeConfig(s, leagueConfig);
  loadInterboardLeague(s.game);
  ASSERT_TRUE(s.game.interboard);
  EXPECT_EQ(s.game.interboard->self.name, "Second Board");
  // The game still holds the league from the good file, so this load must drop it as well as log
  // the error. The log counts members from one: the appended table is member[2].
  writeConfig(s, std::string(leagueConfig) + "[[member]]\nnumber = 3\nname = \"X\"\naddress = \"21:1\"\n");
  loadInterboardLeague(s.game);
  EXPECT_FALSE(s.game.interboard);
  EXPECT_NE(s.file("Sysop.log").find("Interboard.toml: member[2].address: '21:1' is not an address"),
            std::string::npos)
      << s.file("Sysop.log");
}

TEST(InterboardLeague, TheMenuHasItsKeyOnlyInALeague) {
  for (bool joined : {false, true}) {
    Scenario s;
    if (joined) {
      writeConfig(s, leagueConfig);
      loadInterboardLeague(s.game);
    }
    s.type("?B");
    // The keys hold no quit, so the caller hanging up once they are used is what ends the command
    // loop.
    s.line.hangUpWhenIdle = true;
    s.run([&] { commandLoop(s.game); });
    std::string seen = s.text();
    // Comparing with joined tests both ways: the text must be there in a league and absent outside
    // one.
    EXPECT_EQ(seen.find("(BCDFGHILMPQRSTUYZ+-)") != std::string::npos, joined) << seen;
    EXPECT_EQ(seen.find("<B> Grodle Managers of other Boards") != std::string::npos, joined);
    EXPECT_EQ(seen.find("Grodle a Grodler of another Board\n") != std::string::npos, joined);
    EXPECT_EQ(seen.find("Inter-board Standings of Tri-Board Grodlin") != std::string::npos, joined);
  }
}

TEST(InterboardLeague, TheStandingsShowEveryBoardNamedAndItsManagersInTheOrderOfItsFile) {
  Scenario s;
  writeConfig(s, leagueConfig);
  loadInterboardLeague(s.game);
  // Puts John Smith in the manager file, which gives this board its own row in the standings.
  writeManager(s.game, s.game.currentManager);
  interboard::Packet p{interboard::PacketKind::standings, 1, 4, {2026, 12, 24, 6, 0, 0, 0}, "Tri-Board Grodlin", {}, {}, {}};
  p.standings.push_back({"Hugo", 1, 1, 12, 2, 10, 5, 0, "No one"});
  // A negative contender number and a five-digit rank test the column widths. Both managers carry
  // 1 after the name, yet the rows are numbered 1 and 2, by position.
  p.standings.push_back({"Ida", 1, 1, -3, 25152, 10, 5, 0, "No one"});
  interboard::SecretKey key{};
  interboard::writeBoards(systemDisk(), s.dir.path, {{1, interboard::encodePacket(p, key)}});
  s.run([&] { showBoardStandings(s.game, otherBoards(s.game)); });
  // This board comes first although its number is higher than the hub's.
  EXPECT_NE(s.text().find("Board #2  Second Board  (this board)\n"
                          "    1  Rank     1  Contender #    1  John Smith\n"
                          "\n"
                          "Board #1  The Hub BBS  (standings of 12/24/26)\n"
                          "    1  Rank     2  Contender #   12  Hugo\n"
                          "    2  Rank 25152  Contender #   -3  Ida\n"),
            std::string::npos)
      << s.text();
}

TEST(InterboardLeague, TheHallOfFameShowsEveryBoardsChampions) {
  Scenario s;
  writeConfig(s, leagueConfig);
  loadInterboardLeague(s.game);
  std::ofstream(s.dir.path / "Interboard.hof") << "Zed of The Hub BBS, 12/24/26\r\n";
  s.type(" ");
  s.run([&] { showHallOfFame(s.game); });
  EXPECT_NE(s.text().find("Champions of every Board of Tri-Board Grodlin\nZed of The Hub BBS, 12/24/26"),
            std::string::npos)
      << s.text();
}

}  // namespace
}  // namespace grodlin::testing
