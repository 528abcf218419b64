#include "interboard/exchange.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fstream>
#include <sstream>

#include "interboard/config.h"
#include "interboard/state.h"
#include "storage/league_file.h"
#include "support/faulty_disk.h"
#include "support/harness.h"

namespace grodlin::interboard {
namespace {

namespace fs = std::filesystem;
using grodlin::testing::FaultyDisk;
using grodlin::testing::SimulatedCrash;
using grodlin::testing::TempDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string configText(int self, int other, const PublicKey& otherKey, const fs::path& root) {
  std::ostringstream t;
  t << "league = \"Two\"\nhub = 1\noutbound = \"" << (root / "out").string() << "\"\ninbound = \""
    << (root / "in").string() << "\"\n[board]\nnumber = " << self << "\nname = \"Board " << self
    << "\"\naddress = \"1:1/" << self << "\"\n[[member]]\nnumber = " << other << "\nname = \"Board " << other
    << "\"\naddress = \"1:1/" << other << "\"\npublic_key = \"" << toHex(otherKey.data(), otherKey.size()) << "\"\n";
  return t.str();
}

// Board 1 (the hub, home of Carl) and board 2, whose caller fought Carl; no mailer between them:
// the test carries the packets itself, in any order and as often as it likes.
struct ExchangeTest : ::testing::Test {
  TempDir hubDir, memberDir;
  PublicKey hubPk, memberPk;
  SecretKey hubSk, memberSk;
  Config hub, member;
  LocalTime now{2026, 12, 24, 18, 0, 0, 0};

  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(hubPk.data(), hubSk.data());
    crypto_sign_keypair(memberPk.data(), memberSk.data());
    hub = parseConfig(configText(1, 2, memberPk, hubDir.path), "hub.toml", hubDir.path);
    member = parseConfig(configText(2, 1, hubPk, memberDir.path), "member.toml", memberDir.path);
    fs::create_directories(hubDir.path / "in");
    ManagerRecord carl;
    carl.name = "Carl", carl.contender = 4, carl.fightsLeft = 31, carl.pocketMoney = 100;
    updateLeague(hubDir.path, [&](LeagueImage& image) {
      image.records.push_back(encodeManager(carl));
      return true;
    });
  }

  // Everything board 2 has sent so far, by file name.
  std::map<std::string, std::string> memberPackets() {
    std::map<std::string, std::string> packets;
    for (const auto& e : fs::recursive_directory_iterator(memberDir.path / spoolFolderName)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      if (e.is_regular_file()) packets[e.path().filename().string()] = s.str();
    }
    return packets;
  }

  void deliver(const std::string& name, const std::string& bytes) {
    std::ofstream(hubDir.path / "in" / name, std::ios::binary) << bytes;
  }

  double carlsMoney() { return decodeManager(readLeague(hubDir.path).records.at(0)).pocketMoney; }
};

TEST_F(ExchangeTest, ResultsApplyOnceWhateverTheOrderAndHoweverOftenTheyArrive) {
  Disk& disk = systemDisk();
  queueResult(disk, memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  queueResult(disk, memberDir.path, {1, "Carl", "Bob", false, now, {4, 31, 1, 1, 0}, {4, 31, 1, 1, 7}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  std::map<std::string, std::string> sent = memberPackets();
  ASSERT_EQ(sent.size(), 4u);  // two standings, two results
  EXPECT_TRUE(readState(memberDir.path).pendingResults.empty());
  // The newest first, and each twice (a mailer resends).
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) deliver(it->first, it->second);
  ExchangeReport first = importPackets(disk, hub, hubDir.path, now);
  EXPECT_EQ(first.refused, 0);
  EXPECT_EQ(carlsMoney(), 7);  // 100 taken, then 7 won
  for (const auto& [name, bytes] : sent) deliver(name, bytes);
  ExchangeReport again = importPackets(disk, hub, hubDir.path, now);
  EXPECT_EQ(again.refused, 4);
  EXPECT_EQ(carlsMoney(), 7);
  EXPECT_TRUE(fs::is_empty(hubDir.path / "in"));
  // The older standings that came last do not replace the newer ones.
  std::vector<BoardStandings> boards = readStandings(hubDir.path);
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_NE(statusText(hub, hubDir.path).find("already applied"), std::string::npos);
}

TEST_F(ExchangeTest, AChampionOfAnyBoardEntersEveryBoardsHallOfFame) {
  Disk& disk = systemDisk();
  queueChampion(disk, memberDir.path, {"Zed", now}, "Board 2");
  EXPECT_EQ(slurp(memberDir.path / hallOfFameFileName), "Zed of Board 2, 12/24/26\r\n");
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  importPackets(disk, hub, hubDir.path, now);
  std::ifstream in(hubDir.path / hallOfFameFileName);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Zed of Board 2, 12/24/26\r");
}

// A sender chooses the file's name: a line end in it never reaches the state or the log as one.
TEST_F(ExchangeTest, AnyFileNameIsRefusedWithoutItsControlBytes) {
  deliver("x\nnext 9.GRL", "not a packet");
  ExchangeReport report = importPackets(systemDisk(), hub, hubDir.path, now);
  EXPECT_EQ(report.refused, 1);
  State s = readState(hubDir.path);
  EXPECT_EQ(s.next, 1u);
  ASSERT_EQ(s.refused.size(), 1u);
  EXPECT_NE(s.refused[0].find("xnext 9.GRL: "), std::string::npos) << s.refused[0];
  EXPECT_TRUE(fs::exists(hubDir.path / refusedFolderName / "x\nnext 9.GRL"));
}

TEST_F(ExchangeTest, AResultForAManagerWhoIsGoneIsDroppedAndLogged) {
  Disk& disk = systemDisk();
  queueResult(disk, memberDir.path, {1, "Nobody", "Bob", true, now, {}, {}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  ExchangeReport report = importPackets(disk, hub, hubDir.path, now);
  bool said = false;
  for (const std::string& line : report.lines) said = said || line.find("Nobody, who is no longer here") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_EQ(carlsMoney(), 100);
}

std::string digestHex(const std::string& bytes) {
  uint8_t d[32];
  crypto_generichash(d, sizeof d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 0);
  return toHex(d, sizeof d);
}

// A crash between the state and the league leaves the intent: the next import finds the league
// as it was (the results are applied again, once) or as it became (they stand).
TEST_F(ExchangeTest, AnImportCutShortIsSettledByTheNextOne) {
  Disk& disk = systemDisk();
  queueResult(disk, memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  std::map<std::string, std::string> sent = memberPackets();
  for (const auto& [name, bytes] : sent) deliver(name, bytes);
  fs::path league = hubDir.path / "Grodlin.Dat", state = hubDir.path / stateFileName;
  std::string leagueBefore = slurp(league), stateBefore = stateBytes(readState(hubDir.path));
  importPackets(disk, hub, hubDir.path, now);
  std::string leagueAfter = slurp(league), stateAfter = slurp(state);
  ASSERT_EQ(carlsMoney(), 0);
  for (bool committed : {false, true}) {
    std::ofstream(league, std::ios::binary | std::ios::trunc) << (committed ? leagueAfter : leagueBefore);
    std::ofstream(state, std::ios::binary | std::ios::trunc) << stateAfter;
    std::ofstream(hubDir.path / "Interboard.intent", std::ios::binary)
        << digestHex(leagueBefore) << " " << digestHex(leagueAfter) << "\n" << stateBefore;
    for (const auto& [name, bytes] : sent) deliver(name, bytes);
    ExchangeReport report = importPackets(disk, hub, hubDir.path, now);
    EXPECT_EQ(carlsMoney(), 0) << committed;
    EXPECT_EQ(report.refused, committed ? 2 : 0);
    EXPECT_FALSE(fs::exists(hubDir.path / "Interboard.intent"));
  }
}

// The import's every step on the disk, crashed before it and right after it: the next import
// finds the league with the result in it once, never twice, never lost.
TEST_F(ExchangeTest, ACrashAtAnyStepOfAnImportLosesNothingAndAppliesNothingTwice) {
  queueResult(systemDisk(), memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ASSERT_FALSE(exportPackets(systemDisk(), member, memberSk, memberDir.path, now).failed);
  std::map<std::string, std::string> sent = memberPackets();
  for (auto fault : {FaultyDisk::Fault::crashBefore, FaultyDisk::Fault::crashAfter}) {
    bool crashed = true;
    for (int n = 1; crashed && n < 200; ++n) {
      TempDir d;
      fs::create_directories(d.path / "in");
      Config c = parseConfig(configText(1, 2, memberPk, d.path), "hub.toml", d.path);
      fs::copy_file(hubDir.path / "Grodlin.Dat", d.path / "Grodlin.Dat");
      for (const auto& [name, bytes] : sent) std::ofstream(d.path / "in" / name, std::ios::binary) << bytes;
      FaultyDisk disk;
      disk.goWrongAt(fault, n);
      try {
        importPackets(disk, c, d.path, now);
        crashed = false;
      } catch (const SimulatedCrash&) {
      }
      ExchangeReport r = importPackets(systemDisk(), c, d.path, now);
      std::string said;
      for (auto& l : r.lines) said += l + "\n";
      EXPECT_EQ(decodeManager(readLeague(d.path).records.at(0)).pocketMoney, 0) << "crash at call " << n << said;
      EXPECT_TRUE(fs::is_empty(d.path / "in")) << "crash at call " << n;
    }
    EXPECT_FALSE(crashed);
  }
}

// The export's every step crashed before it and right after it, then an export that ends: what
// the mailer carries applies the result once.
TEST_F(ExchangeTest, ACrashAtAnyStepOfAnExportLosesNothingAndSendsNothingTwice) {
  for (auto fault : {FaultyDisk::Fault::crashBefore, FaultyDisk::Fault::crashAfter}) {
    bool crashed = true;
    for (int n = 1; crashed && n < 200; ++n) {
      TempDir from, to;
      Config m = parseConfig(configText(2, 1, hubPk, from.path), "member.toml", from.path);
      Config h = parseConfig(configText(1, 2, memberPk, to.path), "hub.toml", to.path);
      fs::create_directories(to.path / "in");
      fs::copy_file(hubDir.path / "Grodlin.Dat", to.path / "Grodlin.Dat");
      queueResult(systemDisk(), from.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
      FaultyDisk disk;
      disk.goWrongAt(fault, n);
      try {
        exportPackets(disk, m, memberSk, from.path, now);
        crashed = false;
      } catch (const SimulatedCrash&) {
      }
      ASSERT_FALSE(exportPackets(systemDisk(), m, memberSk, from.path, now).failed);
      for (const auto& e : fs::recursive_directory_iterator(from.path / spoolFolderName))
        if (e.is_regular_file() && e.path().extension() == ".GRL") fs::copy_file(e.path(), to.path / "in" / e.path().filename());
      importPackets(systemDisk(), h, to.path, now);
      EXPECT_EQ(decodeManager(readLeague(to.path).records.at(0)).pocketMoney, 0) << "crash at call " << n;
    }
    EXPECT_FALSE(crashed);
  }
}

TEST(ConfigTest, ABadFileNamesTheKeyAndTheReason) {
  const std::string good =
      "league = \"L\"\nhub = 1\noutbound = \"o\"\ninbound = \"i\"\n[board]\nnumber = 1\nname = \"B\"\naddress = "
      "\"1:2/3\"\n";
  EXPECT_NO_THROW(parseConfig(good, "Interboard.toml", "/tmp"));
  struct Case { std::string text, key; };
  const Case cases[] = {
      {"league = \"L\"\nhub = 1\n", "board"},
      {"flavour = \"fast\"\n" + good, "flavour"},
      {"league = \"\"\n", "league"},
      {good + "[[member]]\nnumber = 2\nname = \"M\"\naddress = \"1:2\"\npublic_key = \"00\"\n", "member[1].address"},
      {good + "[[member]]\nnumber = 2\nname = \"M\"\naddress = \"1:2/4\"\npublic_key = \"00\"\n", "member[1].public_key"},
      {good + "[[member]]\nnumber = 1\nname = \"M\"\naddress = \"1:2/4\"\npublic_key = \"" + std::string(64, 'a') + "\"\n",
       "member[1].number"},
      {"league = \"L\"\nhub = 9\noutbound = \"o\"\ninbound = \"i\"\n[board]\nnumber = 1\nname = \"B\"\naddress = \"1:2/3\"\n",
       "hub"},
      {"league = = 3\n", "line 1"},
      {"flavor = \"hold\"\n" + good, "flavor"},
      {good + "public_key = \"00\"\n", "board.public_key"},
  };
  for (const Case& c : cases) {
    try {
      parseConfig(c.text, "Interboard.toml", "/tmp");
      ADD_FAILURE() << c.key << " accepted";
    } catch (const ConfigError& e) {
      EXPECT_EQ(e.key, c.key) << e.message();
      EXPECT_EQ(e.message().rfind("Interboard.toml: ", 0), 0u);
    }
  }
}

// The configuration and the inter-board files are opened as every file of the folder is: a FIFO
// or a link planted under their names is refused at once (never waited on), and the configuration
// is then a bad one that names the file and the reason, so that the door plays its league alone.
TEST(ConfigTest, AFifoOrALinkAtTheFilesNamesIsRefusedNotWaitedOn) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path / configFileName).c_str(), 0666), 0);
  try {
    loadConfig(dir.path);
    ADD_FAILURE() << "a FIFO read as the configuration";
  } catch (const ConfigError& e) {
    EXPECT_NE(e.message().find("FIFO"), std::string::npos) << e.message();
  }
  fs::remove(dir.path / configFileName);
  ASSERT_EQ(::symlink("/etc/passwd", (dir.path / configFileName).c_str()), 0);
  EXPECT_THROW(loadConfig(dir.path), ConfigError);
  ASSERT_EQ(::mkfifo((dir.path / boardsFileName).c_str(), 0666), 0);
  EXPECT_THROW(readBoards(dir.path), RunTimeError);
}

TEST(FtnTest, AddressesAndFlowFilesOfTheOutbound) {
  auto a = parseAddress("2:250/10.3@fidonet");
  ASSERT_TRUE(a);
  EXPECT_EQ(addressText(*a), "2:250/10.3");
  EXPECT_FALSE(parseAddress("2:250"));
  EXPECT_FALSE(parseAddress("0:1/1"));
  EXPECT_EQ(flowFile("/o", 2, {2, 250, 10, 0}, "flo"), "/o/00fa000a.flo");
  EXPECT_EQ(flowFile("/o", 2, {3, 250, 10, 0}, "hlo"), "/o.003/00fa000a.hlo");
  EXPECT_EQ(flowFile("/o", 2, {2, 250, 10, 3}, "clo"), "/o/00fa000a.pnt/00000003.clo");
}

// A file is listed once however often it is added, on a line of its own; a mailer's busy flag is
// waited for a moment, then left alone and the addition answered busy, unless the flag is stale:
// its process is gone, or it is older than the mailers' own limit.
TEST(FtnTest, FlowFilesListAFileOnceAndRespectTheMailersBusyFlag) {
  TempDir dir;
  Disk& disk = systemDisk();
  fs::path flow = dir.path / "out" / "00010002.flo", file = dir.path / "0020004D.GRL";
  fs::path flag = dir.path / "out" / "00010002.bsy";
  std::string problem;
  ASSERT_EQ(addToFlowFile(disk, flow, file, problem), FlowOutcome::added) << problem;
  ASSERT_EQ(addToFlowFile(disk, flow, file, problem), FlowOutcome::added) << problem;
  EXPECT_EQ(slurp(flow), "^" + file.string() + "\n");
  EXPECT_FALSE(fs::exists(flag));
  std::ofstream(flag) << ::getpid() << "\n";  // a running process's
  EXPECT_EQ(addToFlowFile(disk, flow, dir.path / "other.GRL", problem), FlowOutcome::busy);
  EXPECT_NE(problem.find("busy flag"), std::string::npos);
  EXPECT_TRUE(fs::exists(flag));
  EXPECT_EQ(slurp(flow), "^" + file.string() + "\n");
}

TEST(FtnTest, AStaleBusyFlagIsTakenOver) {
  TempDir dir;
  Disk& disk = systemDisk();
  fs::path flow = dir.path / "00010002.flo", flag = dir.path / "00010002.bsy";
  std::string problem;
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  std::ofstream(flag) << gone << "\n";  // left by a killed run
  EXPECT_EQ(addToFlowFile(disk, flow, dir.path / "a.GRL", problem), FlowOutcome::added) << problem;
  std::ofstream(flag) << "binkd";  // no process named, but a day old
  fs::last_write_time(flag, fs::file_time_type::clock::now() - std::chrono::hours(24));
  EXPECT_EQ(addToFlowFile(disk, flow, dir.path / "b.GRL", problem), FlowOutcome::added) << problem;
  EXPECT_FALSE(fs::exists(flag));
}

// A crash that cut a flow file's last line short never lets the next line run into it; the
// lines carry the packet's plain path, without "/./".
TEST(FtnTest, ALineCutShortIsEndedBeforeTheNextOne) {
  TempDir dir;
  fs::path flow = dir.path / "00010002.flo";
  std::ofstream(flow, std::ios::binary) << "^/some/where/In";
  std::string problem;
  ASSERT_EQ(addToFlowFile(systemDisk(), flow, dir.path / "." / "x.GRL", problem), FlowOutcome::added) << problem;
  EXPECT_EQ(slurp(flow), "^/some/where/In\n^" + (dir.path / "x.GRL").string() + "\n");
}

// A FIFO at the flow file's name is refused at once, never waited on; a link is never followed.
TEST(FtnTest, AFifoOrALinkAtTheFlowFilesNameIsRefused) {
  TempDir dir;
  fs::path flow = dir.path / "00010002.flo";
  ASSERT_EQ(::mkfifo(flow.c_str(), 0666), 0);
  std::string problem;
  EXPECT_EQ(addToFlowFile(systemDisk(), flow, dir.path / "x.GRL", problem), FlowOutcome::failed);
  EXPECT_FALSE(fs::exists(dir.path / "00010002.bsy"));
  fs::remove(flow);
  std::ofstream(dir.path / "elsewhere") << "";
  fs::create_symlink(dir.path / "elsewhere", flow);
  EXPECT_EQ(addToFlowFile(systemDisk(), flow, dir.path / "x.GRL", problem), FlowOutcome::failed);
  EXPECT_EQ(slurp(dir.path / "elsewhere"), "");
}

}  // namespace
}  // namespace grodlin::interboard
