// A member board that signs what the game can never hold: each such packet is refused whole,
// the league and the other boards' standings stay as they were, and Sysop.log names the board
// and the field.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "interboard/apply.h"
#include "interboard/config.h"
#include "interboard/exchange.h"
#include "interboard/packet.h"
#include "interboard/state.h"
#include "storage/files.h"
#include "storage/league_file.h"
#include "support/harness.h"
#include "support/interboard_files.h"
#include "support/real_disk_files.h"

namespace grodlin::interboard {
namespace {

namespace fs = std::filesystem;
using grodlin::testing::TempDir;

// Reads the file as raw bytes, so two results can be compared byte for byte. A file that can't be
// opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plays both ends of the exchange: it signs packets as member board 2 with memberSk and imports
// them as the hub, board 1. gtest builds a new fixture for each test, so keys, directories and
// league start fresh.
struct HostileMemberTest : ::testing::Test {
  TempDir dir;
  PublicKey memberPk;
  SecretKey memberSk;
  Config hub;
  LocalTime now{2026, 12, 24, 18, 0, 0, 0};

  void SetUp() override {
    // sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
    // failure. It runs before each test of the fixture, so 1 has to pass too.
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(memberPk.data(), memberSk.data());
    std::ostringstream t;
    t << "league = \"Two\"\nhub = 1\noutbound = \"" << (dir.path / "out").string() << "\"\ninbound = \""
      << (dir.path / "in").string() << "\"\n[board]\nnumber = 1\nname = \"Board 1\"\naddress = \"1:1/1\"\n"
      << "[[member]]\nnumber = 2\nname = \"Board 2\"\naddress = \"1:1/2\"\npublic_key = \""
      << toHex(memberPk.data(), memberPk.size()) << "\"\n";
    hub = parseConfig(t.str(), "hub.toml", dir.path);
    fs::create_directories(dir.path / "in");
    // Carl starts as the "before" side of win() has him, at level 4 with 31 points and 100 in his
    // pocket, so the result fits the stored record.
    ManagerRecord carl;
    carl.name = "Carl", carl.contender = 4, carl.fightsLeft = 31, carl.pocketMoney = 100;
    updateLeague(dir.path, [&](LeagueImage& image) {
      image.records.push_back(encodeManager(carl));
      return true;
    });
  }

  static Standing bob() { return {"Bob", 3, 4, 7, 1, 55, 1234.25, 99, "No one"}; }
  // Bob of board 2 beat Carl: Carl's copy went from level 4 to 3 and lost his pocket.
  MatchResult win() const { return {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {3, 30, 1, 1, 0}}; }

  // Builds a packet that is valid as it stands, with just the list of its own kind filled, so a
  // test that spoils one field knows what caused the refusal.
  Packet packet(PacketKind kind, uint32_t sequence) const {
    Packet p{kind, 2, sequence, now, "Two", {}, {}, {}};
    if (kind == PacketKind::standings) p.standings = {bob(), {"Dan", 1, 1, 1, 2, 10, 10, 0, "No one"}};
    if (kind == PacketKind::results) p.results = {win()};
    if (kind == PacketKind::champions) p.champions = {{"Bob", now}};
    return p;
  }

  // Signs the packet after the caller has changed it, so the signature matches the bad value and
  // the refusal has to come from the field itself. The temporary stream closes at the end of its
  // statement, so the file is complete before importPackets looks for it.
  ExchangeReport import(const Packet& p) {
    std::ofstream(dir.path / "in" / packetFileName(p.board, p.sequence), std::ios::binary) << encodePacket(p, memberSk);
    return importPackets(systemDisk(), hub, dir.path, now);
  }
};

TEST_F(HostileMemberTest, EveryFieldOutsideTheGamesRangesIsRefusedWithTheBoardAndTheField) {
  struct Case {
    const char* field;  // as the refusal names it
    PacketKind kind;
    std::function<void(Packet&)> change;
  };
  // The standings cases spoil the second entry, Dan, and leave Bob valid in front of him; a reader
  // that kept the good entries would fail the check for empty standings. The level is tried right
  // at its edges: 0 and 3277 lie one step outside 1 to 3276.
  const Case cases[] = {
      {"level 32767", PacketKind::standings, [](Packet& p) { p.standings[1].contender = 32767; }},
      {"level -5", PacketKind::standings, [](Packet& p) { p.standings[1].contender = -5; }},
      {"level 0", PacketKind::standings, [](Packet& p) { p.standings[1].contender = 0; }},
      {"level 3277", PacketKind::standings, [](Packet& p) { p.standings[1].contender = 3277; }},
      {"money in pocket -1000000", PacketKind::standings, [](Packet& p) { p.standings[1].pocketMoney = -1e6; }},
      {"money in the locker 1e+17", PacketKind::standings, [](Packet& p) { p.standings[1].lockerMoney = 1e17; }},
      {"level points 0", PacketKind::standings, [](Packet& p) { p.standings[1].fightsLeft = 0; }},
      {"rank -1", PacketKind::standings, [](Packet& p) { p.standings[1].rank = -1; }},
      {"grodler 16", PacketKind::standings, [](Packet& p) { p.standings[1].contractIndex = 16; }},
      {"hold 0", PacketKind::standings, [](Packet& p) { p.standings[1].holdIndex = 0; }},
      {"level after 32767", PacketKind::results, [](Packet& p) { p.results[0].after.contender = 32767; }},
      {"level after -7", PacketKind::results, [](Packet& p) { p.results[0].after.contender = -7; }},
      {"money in pocket after 1.7014118346", PacketKind::results,
       [](Packet& p) { p.results[0].after.pocketMoney = 1e39; }},  // the largest 6-byte real
      {"level before 0", PacketKind::results, [](Packet& p) { p.results[0].before.contender = 0; }},
      {"level points after -3", PacketKind::results, [](Packet& p) { p.results[0].after.fightsLeft = -3; }},
      {"money in pocket before -1", PacketKind::results, [](Packet& p) { p.results[0].before.pocketMoney = -1; }},
      {"hold after 16", PacketKind::results, [](Packet& p) { p.results[0].after.holdIndex = 16; }},
      {"home board 0", PacketKind::results, [](Packet& p) { p.results[0].homeBoard = 0; }},
      {"the date of his win", PacketKind::champions, [](Packet& p) { p.champions[0].when.month = 13; }},
  };
  std::string league = slurp(dir.path / leagueFileName);
  // Runs on through the whole test: the 19 refused packets take 1 to 19, and the valid ones at the
  // end go in as 20, 21 and 22.
  uint32_t sequence = 1;
  for (const Case& c : cases) {
    Packet p = packet(c.kind, sequence++);
    c.change(p);
    ExchangeReport report = import(p);
    EXPECT_EQ(report.refused, 1) << c.field;
    std::string log = slurp(dir.path / sysopLogName);
    // The log grows with each case, so the search runs from the end to find the newest refusal. If
    // there is none, rfind gives npos and substr throws, which also fails the test.
    std::string lastLine = log.substr(log.rfind("league: refused"));
    EXPECT_NE(lastLine.find("board 2's "), std::string::npos) << lastLine;
    EXPECT_NE(lastLine.find(c.field), std::string::npos) << lastLine;
    EXPECT_EQ(slurp(dir.path / leagueFileName), league) << c.field;
    EXPECT_TRUE(readStandings(dir.path).empty()) << c.field;
    EXPECT_FALSE(fs::exists(dir.path / hallOfFameFileName)) << c.field;
  }
  // The same packets within the ranges are applied.
  for (PacketKind kind : {PacketKind::standings, PacketKind::results, PacketKind::champions})
    EXPECT_EQ(import(packet(kind, sequence++)).refused, 0);
  // One entry, although the packet listed both Bob and Dan: the count is not one per manager.
  EXPECT_EQ(readStandings(dir.path).size(), 1u);
  EXPECT_EQ(decodeManager(readLeague(dir.path).records.at(0)).contender, 3);
}

// The place of a bad field in the refusal: which entry, and whose.
TEST_F(HostileMemberTest, TheRefusalNamesTheEntry) {
  // Index 1 in the list is "entry 2" in the message, which counts from one.
  Packet p = packet(PacketKind::standings, 1);
  p.standings[1].contender = -5;
  Packet got;
  std::string problem;
  EXPECT_FALSE(decodePacket(encodePacket(p, memberSk), memberPk, got, problem));
  EXPECT_EQ(problem, "board 2's standings, entry 2 (Dan): level -5 is outside 1 to 3276");
  // A result has no single owner, so the message names both players, the sending board's Bob
  // first.
  p = packet(PacketKind::results, 2);
  p.results[0].after.pocketMoney = -10;
  EXPECT_FALSE(decodePacket(encodePacket(p, memberSk), memberPk, got, problem));
  EXPECT_EQ(problem, "board 2's results, entry 1 (Bob against Carl): money in pocket after -10 is outside 0 to "
                     "9007199254740992");
}

// A board's own record out of range still goes out, as the nearest value the game holds, so that
// the other boards never refuse all of its standings for one odd manager.
TEST_F(HostileMemberTest, ThisBoardsOwnOddRecordsGoOutWithinTheRanges) {
  ManagerRecord odd;
  odd.name = "Odd", odd.contender = -5, odd.rank = -2, odd.fightsLeft = -40;
  odd.pocketMoney = -1e6, odd.lockerMoney = 1e30, odd.contractIndex = 99;
  Packet header{PacketKind::standings, 2, 1, now, "Two", {}, {}, {}};
  Packet got;
  std::string problem;
  // These two checks are ASSERTs because the lines below read standings[0], which must exist.
  ASSERT_TRUE(decodePacket(encodeStandings(header, {encodeManager(odd)}, memberSk), memberPk, got, problem)) << problem;
  ASSERT_EQ(got.standings.size(), 1u);
  const Standing& s = got.standings[0];
  EXPECT_EQ(s.contender, 1);
  EXPECT_EQ(s.rank, 0);
  EXPECT_EQ(s.fightsLeft, 1);
  EXPECT_EQ(s.pocketMoney, 0);
  EXPECT_EQ(s.lockerMoney, moneyLimit);
  // An index out of range falls back to 1, not to the top of its range: 99 becomes 1, while the
  // locker's 1e30 is cut to moneyLimit.
  EXPECT_EQ(s.contractIndex, 1);
}

// Money won on top of a pocket near the top stays within what the game holds.
TEST(ApplyResultLimitTest, MoneyWonNeverCarriesAPocketPastTheTop) {
  // Here the visitor Bob lost, and Carl's copy went from 0 to moneyLimit in the pocket, a gain of
  // moneyLimit. Added to the moneyLimit - 5 he holds at home, it would pass the top by moneyLimit
  // - 5.
  MatchResult lost{1, "Carl", "Bob", false, {}, {4, 31, 1, 1, 0}, {4, 31, 1, 1, moneyLimit}};
  ManagerRecord home;
  home.contender = 4, home.fightsLeft = 31, home.pocketMoney = moneyLimit - 5;
  // The result still counts as applied: the pocket is cut to the top and the match isn't turned
  // away.
  EXPECT_TRUE(applyResult(home, lost));
  EXPECT_EQ(home.pocketMoney, moneyLimit);
}

}  // namespace
}  // namespace grodlin::interboard
