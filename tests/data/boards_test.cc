/*
 * Runs the inter-board league's screens against real files in a scenario's directory and checks
 * the text the caller sees. A test writes Interboard.toml, and loadInterboardLeague turns it into
 * s.game.interboard, or leaves that empty. Standings are encoded as packets and stored in
 * Interboard.boards, from which the screens and lookups read them back. The order matters: the
 * config must be on disk before it is loaded, and keys are typed ahead before the screen runs. The
 * last tests swap the game's disk for one that counts or fails reads.
 */
#include "data/boards.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "data/history.h"
#include "data/manager_file.h"
#include "entrance/menu.h"
#include "interboard/state.h"
#include "interboard/config.h"
#include "support/faulty_disk.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// This board is number 2 and the hub is number 1. The member table stands last, so a test adds
// boards by appending further [[member]] tables to this text.
const char* leagueConfig =
    "league = \"Tri-Board Grodlin\"\nhub = 1\noutbound = \"out\"\ninbound = \"in\"\n"
    "[board]\nnumber = 2\nname = \"Second Board\"\naddress = \"21:1/102\"\n"
    "[[member]]\nnumber = 1\nname = \"The Hub BBS\"\naddress = \"21:1/100\"\npublic_key = \""
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\"\n";

// The stream is a temporary, closed at the end of the statement, so the whole text is on disk
// before a load. A second call replaces the earlier file.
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
  // The added table lacks the part of the address after the slash. The error counts members from
  // 1: the hub is member[1], so board 3 is reported as member[2].
  writeConfig(s, std::string(leagueConfig) + "[[member]]\nnumber = 3\nname = \"X\"\naddress = \"21:1\"\n");
  loadInterboardLeague(s.game);
  // The good league was still loaded at this point, so a failed load must also drop what an
  // earlier one set.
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
    // Ends the command loop once the two typed keys are used up; it would otherwise wait for more
    // input.
    s.line.hangUpWhenIdle = true;
    s.run([&] { commandLoop(s.game); });
    std::string seen = s.text();
    // Comparing with joined checks both ways: the text must be there in a league and absent
    // outside one.
    EXPECT_EQ(seen.find("(BCDFGHILMPQRSTUYZ+-)") != std::string::npos, joined) << seen;
    EXPECT_EQ(seen.find("<B> Grodle Managers of other Boards") != std::string::npos, joined);
    EXPECT_EQ(seen.find("Grodle a Grodler of another Board\n") != std::string::npos, joined);
    EXPECT_EQ(seen.find("Inter-board Standings of Tri-Board Grodlin") != std::string::npos, joined);
  }
}

// A league of this board (2), the hub (1) and a third board (3), with standings on file.
struct StandingsScreen : ::testing::Test {
  Scenario s;
  interboard::SecretKey key{};

  void SetUp() override {
    writeConfig(s, std::string(leagueConfig) +
                       "[[member]]\nnumber = 3\nname = \"Third Board\"\naddress = \"21:1/103\"\npublic_key = \"" +
                       std::string(64, 'a') + "\"\n");
    loadInterboardLeague(s.game);
    // Puts one manager on file for this board, whose own row and list come from the game's data
    // and not from a stored packet.
    writeManager(s.game, s.game.currentManager);
  }
  // Board b's standings of count managers "<prefix> 1" to "<prefix> count", ranked in order.
  std::string standings(int b, int count, const std::string& prefix) {
    interboard::Packet p{interboard::PacketKind::standings, b, 4, {2026, 12, 24, 6, 0, 0, 0}, "Tri-Board Grodlin", {}, {}, {}};
    // The contender number falls from 30 as i rises and stays at 1 from i = 30 on: i = 1 gives 30,
    // i = 2 gives 29, i = 43 gives 1.
    for (int i = 1; i <= count; ++i)
      p.standings.push_back({prefix + " " + std::to_string(i), 1, 1, static_cast<int16_t>(31 - std::min(i, 30)),
                             static_cast<int16_t>(i), 10, 5, 0, "No one"});
    return interboard::encodePacket(p, key);
  }
  void store(const std::map<int, std::string>& boards) { interboard::writeBoards(systemDisk(), s.dir.path, boards); }
  // The keys are queued before the screen starts, with any key for a pause placed where the pause
  // comes. The result is empty when the caller aborts.
  std::optional<interboard::BoardStandings> look(const std::string& keys) {
    s.type(keys);
    std::optional<interboard::BoardStandings> shown;
    s.run([&] { shown = showBoardStandings(s.game); });
    return shown;
  }
};

TEST_F(StandingsScreen, TheListNamesEveryMemberBoardAndANumberShowsThatBoardsManagersInTheOrderOfItsFile) {
  // Board 9 is stored but is not in the config, so its managers must stay off the screen.
  store({{1, standings(1, 2, "Hugo")}, {3, standings(3, 1, "Carl")}, {9, standings(9, 3, "Stranger")}});
  std::optional<interboard::BoardStandings> shown = look("1\r");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->board, 1);
  // This board comes first although its number is 2. Names are padded to 40 columns: 12 letters
  // and 28 spaces, or 11 and 29.
  EXPECT_NE(s.text().find("Inter-board Standings of Tri-Board Grodlin\n\n"
                          "#   2  Second Board" + std::string(28, ' ') + "  this board      1 manager\n"
                          "#   1  The Hub BBS" + std::string(29, ' ') + "  12/24/26        2 managers\n"
                          "#   3  Third Board" + std::string(29, ' ') + "  12/24/26        1 manager\n"
                          "\nEnter the Board # whose Managers you want to see:  1\n"),
            std::string::npos)
      << s.text();
  EXPECT_NE(s.text().find("Board #1  The Hub BBS  (standings of 12/24/26)\n\n"
                          "    1  Rank     1  Contender #   30  Hugo 1\n"
                          "    2  Rank     2  Contender #   29  Hugo 2\n"),
            std::string::npos)
      << s.text();
  EXPECT_EQ(s.text().find("Stranger"), std::string::npos) << "board 9 is no member";
  EXPECT_EQ(s.text().find("Carl"), std::string::npos) << "one board at a time";

  // Without this the searches below could match text from the first look.
  s.clearOutput();
  shown = look("2\r");
  ASSERT_TRUE(shown);
  EXPECT_NE(s.text().find("Board #2  Second Board  (this board)\n\n    1  Rank     1  Contender #    1  John Smith\n"),
            std::string::npos)
      << s.text();
}

TEST_F(StandingsScreen, ANumberOfNoBoardOnTheListAborts) {
  store({{1, standings(1, 2, "Hugo")}, {9, standings(9, 3, "Stranger")}});
  // In turn: no number, a member with no standings stored, a stored board that is no member, zero,
  // and no digit at all.
  for (const char* keys : {"\r", "3\r", "9\r", "0\r", "x\r"}) {
    s.clearOutput();
    EXPECT_FALSE(look(keys)) << keys;
    EXPECT_NE(s.text().find("you want to see:  " + std::string(keys, std::strlen(keys) - 1) + "\nAborted.\n"),
              std::string::npos)
        << keys << s.text();
  }
}

// The match log's paging: 22 lines, a pause, then a pause after every 21 more.
TEST_F(StandingsScreen, LongListsAndBoardsArePagedAsTheMatchLog) {
  // 43 is 22 + 21, so the last manager falls exactly at the end of the second page, where an
  // off-by-one in the paging would show.
  store({{1, standings(1, 43, "Hugo")}});
  look(std::string("1\r") + "  ");
  std::vector<std::string> pages;
  std::string text = s.text();
  std::string board = text.substr(text.find("Board #1"));
  // Collects the text before each pause; what follows the last pause is not a page here and is
  // checked separately below.
  for (std::size_t at = 0, pause; (pause = board.find("Press any key to continue", at)) != std::string::npos;
       at = pause + 1)
    pages.push_back(board.substr(at, pause - at));
  ASSERT_EQ(pages.size(), 2u) << board;
  EXPECT_NE(pages[0].find("   22  Rank    22"), std::string::npos);
  EXPECT_EQ(pages[0].find("   23  Rank"), std::string::npos);
  EXPECT_NE(pages[1].find("   23  Rank"), std::string::npos);
  EXPECT_NE(pages[1].find("   43  Rank"), std::string::npos) << pages[1];
  EXPECT_EQ(board.substr(board.rfind("Press any key")).find("Rank"), std::string::npos) << "43 is the second page's last";
}

TEST_F(StandingsScreen, ALongListOfBoardsIsPagedToo) {
  std::string members = leagueConfig;
  for (int b = 3; b <= 30; ++b)
    members += "[[member]]\nnumber = " + std::to_string(b) + "\nname = \"Board " + std::to_string(b) +
               "\"\naddress = \"21:1/" + std::to_string(b) + "\"\npublic_key = \"" + std::string(64, 'a') + "\"\n";
  writeConfig(s, members);
  loadInterboardLeague(s.game);
  std::map<int, std::string> boards;
  // The hub gets no standings and so takes no row. If it did, board 23 would slip past the first
  // pause.
  for (int b = 3; b <= 30; ++b) boards[b] = standings(b, 1, "Visitor");
  store(boards);
  // The leading space answers the pause in the list; only then does the screen ask for the number.
  std::optional<interboard::BoardStandings> shown = look(" 30\r");
  ASSERT_TRUE(shown);
  std::string text = s.text();
  std::size_t pause = text.find("Press any key to continue");
  ASSERT_NE(pause, std::string::npos) << text;
  // This board and 21 others before the pause, the other 7 after it.
  EXPECT_NE(text.substr(0, pause).find("#  23  Board 23"), std::string::npos) << text;
  EXPECT_EQ(text.substr(0, pause).find("#  24  Board 24"), std::string::npos) << text;
  EXPECT_NE(text.find("#  30  Board 30", pause), std::string::npos) << text;
  EXPECT_NE(text.find("Board #30  Board 30  (standings of 12/24/26)"), std::string::npos) << text;
}

// The boards' file is read a packet at a time: the list reads the headings, a board its own
// packet; a cut or damaged end loses only what it holds.
TEST_F(StandingsScreen, OneBoardIsReadAloneAndADamagedEndOfTheFileLosesOnlyItself) {
  std::string big = standings(3, 5000, "Carl");
  store({{1, standings(1, 2, "Hugo")}, {3, big}});
  // No fault is set, so this disk only counts the bytes read through it.
  FaultyDisk disk;
  s.game.disk = &disk;
  std::vector<BoardEntry> boards = leagueBoards(s.game);
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(boards[2].managers, 5000u);
  // The limits allow for the size of this board's own data file plus 1000 bytes; reading board 3's
  // 5000 managers as well would go beyond them.
  long league = static_cast<long>(s.file("Grodlin.Dat").size());
  EXPECT_LT(disk.bytesRead, league + 1000) << "the list read more than the headings";
  // Starts the count afresh, so the next limit covers the lookup of board 1 alone.
  disk.bytesRead = 0;
  ASSERT_TRUE(boardStandings(s.game, 1));
  EXPECT_LT(disk.bytesRead, 1000 + league) << "board 1 was read with board 3";
  EXPECT_EQ(boardStandings(s.game, 3)->managers.size(), 5000u);

  std::string file = s.file("Interboard.boards");
  // The cuts fall one byte short of the end, ten bytes into board 3's packet, and halfway through
  // the four bytes in front of it. Each must lose board 3 and leave board 1 whole.
  for (std::size_t cut : {file.size() - 1, file.size() - big.size() + 10, file.size() - big.size() - 2}) {
    s.writeFile("Interboard.boards", file.substr(0, cut));
    boards = leagueBoards(s.game);
    ASSERT_EQ(boards.size(), 2u) << cut;
    EXPECT_EQ(boards[1].board, 1);
    EXPECT_FALSE(boardStandings(s.game, 3)) << cut;
    EXPECT_EQ(boardStandings(s.game, 1)->managers.size(), 2u);
  }
  // Overwrites the four bytes before board 3's packet with the little-endian number 2147483647,
  // far more than the file holds. The list must drop that board and keep the other two.
  std::string huge = file.substr(0, file.size() - big.size() - 4) + std::string("\xff\xff\xff\x7f", 4) + big;
  s.writeFile("Interboard.boards", huge);
  EXPECT_EQ(leagueBoards(s.game).size(), 2u);
}

TEST_F(StandingsScreen, AFailedReadOfTheBoardsFileIsARunTimeErrorNamingIt) {
  store({{1, standings(1, 2, "Hugo")}});
  // A first run without faults tells how many disk calls the list makes, which bounds the loop
  // below.
  FaultyDisk counting;
  s.game.disk = &counting;
  leagueBoards(s.game);
  bool named = false;
  // Fails the first call, then the second and so on, with a new disk each time, until the error
  // names the boards' file.
  for (int n = 1; n <= counting.calls && !named; ++n) {
    FaultyDisk failing;
    failing.goWrongAt(FaultyDisk::Fault::fail, n);
    s.game.disk = &failing;
    try {
      leagueBoards(s.game);
    } catch (const RunTimeError& e) {
      // A failure in another file read for the list names that file instead, and the loop goes on
      // to the next call.
      named = e.file == "Interboard.boards";
      if (named) {
        EXPECT_EQ(e.errorNumber, dosDiskReadError);
      }
    }
  }
  // Stays false if a failed read of the boards' file were swallowed or blamed on another file.
  EXPECT_TRUE(named);
}

TEST(InterboardLeague, TheHallOfFameShowsEveryBoardsChampions) {
  Scenario s;
  writeConfig(s, leagueConfig);
  loadInterboardLeague(s.game);
  // The line is stored with CR LF, yet must appear directly under the heading.
  std::ofstream(s.dir.path / "Interboard.hof") << "Zed of The Hub BBS, 12/24/26\r\n";
  s.type(" ");
  s.run([&] { showHallOfFame(s.game); });
  EXPECT_NE(s.text().find("Champions of every Board of Tri-Board Grodlin\nZed of The Hub BBS, 12/24/26"),
            std::string::npos)
      << s.text();
}

}  // namespace
}  // namespace grodlin::testing
