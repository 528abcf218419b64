#include "interboard/exchange.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/boards.h"
#include "interboard/config.h"
#include "interboard/state.h"
#include "storage/league_file.h"
#include "support/faulty_disk.h"
#include "support/harness.h"
#include "support/interboard_files.h"
#include "support/real_disk_files.h"

namespace grodlin::interboard {
namespace {

namespace fs = std::filesystem;
using grodlin::testing::FaultyDisk;
using grodlin::testing::PowerCutDisk;
using grodlin::testing::SimulatedCrash;
using grodlin::testing::TempDir;

// Reads in binary so that \r\n survives. A file that can't be opened gives an empty string, so
// existence has to be checked separately.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spitTo(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string configText(int self, int other, const PublicKey& otherKey, const fs::path& root) {
  std::ostringstream t;
  // The top-level keys must come before [board], since TOML gives a key to the last table header
  // above it. Board 1 is the hub in both boards' files, and the member entry describes the other
  // board, with the public key that its packets are checked against.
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
  // A fixed time passed to each export and import, so that dated text can be compared with a
  // constant: 2026, 12, 24 shows up as 12/24/26 in the hall of fame.
  LocalTime now{2026, 12, 24, 18, 0, 0, 0};

  void SetUp() override {
    // sodium_init() gives 0 the first time and 1 when already initialised, as happens from the
    // second test on; just a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(hubPk.data(), hubSk.data());
    crypto_sign_keypair(memberPk.data(), memberSk.data());
    // The public keys go crosswise: the hub's configuration holds the member's key and the
    // member's holds the hub's. Swapping them would make the hub refuse the packets.
    hub = parseConfig(configText(1, 2, memberPk, hubDir.path), "hub.toml", hubDir.path);
    member = parseConfig(configText(2, 1, hubPk, memberDir.path), "member.toml", memberDir.path);
    fs::create_directories(hubDir.path / "in");
    ManagerRecord carl;
    // These figures match the state before the fight in the queued results: level 4, 31 fights,
    // 100 in money.
    carl.name = "Carl", carl.contender = 4, carl.fightsLeft = 31, carl.pocketMoney = 100;
    updateLeague(hubDir.path, [&](LeagueImage& image) {
      image.records.push_back(encodeManager(carl));
      return true;
    });
  }

  // Everything board 2 has sent so far, by file name.
  std::map<std::string, std::string> memberPackets() {
    // The map sorts by file name, and the names sort in the order of sending, which lets a test
    // deliver the newest first by walking it backwards. Exported packets stay in the spool, so a
    // later call returns the earlier ones too.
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
    // The temporary stream closes at the end of the statement, so the bytes are on file before an
    // import looks. The inbound folder must exist already, and a second delivery under the same
    // name replaces the first.
    std::ofstream(hubDir.path / "in" / name, std::ios::binary) << bytes;
  }

  // Carl is the sole record in the hub's league, hence index 0; at() throws if the league is
  // empty.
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
  // A packet that comes again is removed as a repeat, not counted as refused.
  EXPECT_EQ(again.refused, 0);
  EXPECT_EQ(again.repeats, 4);
  EXPECT_EQ(carlsMoney(), 7);
  EXPECT_TRUE(fs::is_empty(hubDir.path / "in"));
  // The older standings that came last do not replace the newer ones.
  std::vector<BoardStandings> boards = readStandings(hubDir.path);
  ASSERT_EQ(boards.size(), 1u);
  std::string said;
  for (const std::string& line : again.lines) said += line + "\n";
  EXPECT_NE(said.find("removed 00200001.GRL: already applied (#1 from board 2"), std::string::npos) << said;
  std::string log = slurp(hubDir.path / "Sysop.log");
  EXPECT_NE(log.find("import: 0 packets applied, 0 refused, 4 repeats removed"), std::string::npos) << log;
  EXPECT_NE(statusText(systemDisk(), hub, hubDir.path, now).find("Refused: none"), std::string::npos);
}

TEST_F(ExchangeTest, AChampionOfAnyBoardEntersEveryBoardsHallOfFame) {
  Disk& disk = systemDisk();
  queueChampion(disk, memberDir.path, {"Zed", now}, "Board 2");
  // The champion's own board lists him at once, before any export.
  EXPECT_EQ(slurp(memberDir.path / hallOfFameFileName), "Zed of Board 2, 12/24/26\r\n");
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  importPackets(disk, hub, hubDir.path, now);
  std::ifstream in(hubDir.path / hallOfFameFileName);
  std::string line;
  std::getline(in, line);
  // getline() removes the \n but leaves the \r of the line end.
  EXPECT_EQ(line, "Zed of Board 2, 12/24/26\r");
}

// A sender chooses the file's name: a line end in it never reaches the state or the log as one.
TEST_F(ExchangeTest, AnyFileNameIsRefusedWithoutItsControlBytes) {
  deliver("x\nnext 9.GRL", "not a packet");
  ExchangeReport report = importPackets(systemDisk(), hub, hubDir.path, now);
  EXPECT_EQ(report.refused, 1);
  State s = readState(hubDir.path);
  // Written out raw, the name would break into two lines, the second starting with "next 9", the
  // form of a state entry. A value of 1 shows that it was not read back as one.
  EXPECT_EQ(s.next, 1u);
  ASSERT_EQ(s.refused.size(), 1u);
  EXPECT_NE(s.refused[0].find("xnext 9.GRL: "), std::string::npos) << s.refused[0];
  // The file keeps its name, line end included, when it is moved to the refused folder; just the
  // text about it drops the control byte.
  EXPECT_TRUE(fs::exists(hubDir.path / refusedFolderName / "x\nnext 9.GRL"));
}

TEST_F(ExchangeTest, AResultForAManagerWhoIsGoneIsDroppedAndLogged) {
  Disk& disk = systemDisk();
  // The two empty states do not matter here, because no manager of that name is found to apply
  // them to.
  queueResult(disk, memberDir.path, {1, "Nobody", "Bob", true, now, {}, {}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  ExchangeReport report = importPackets(disk, hub, hubDir.path, now);
  bool said = false;
  for (const std::string& line : report.lines) said = said || line.find("Nobody, who is no longer here") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_EQ(carlsMoney(), 100);
}

// What a mailer sends: the files its flow files list, each on a line of its own ("^path").
std::vector<fs::path> listedInFlowFiles(const fs::path& outbound) {
  std::vector<fs::path> files;
  if (!fs::exists(outbound)) return files;
  for (const auto& e : fs::recursive_directory_iterator(outbound)) {
    if (e.path().extension() != ".flo") continue;
    std::istringstream in(slurp(e.path()));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("^") && fs::exists(line.substr(1))) files.emplace_back(line.substr(1));
  }
  return files;
}

// A mailer's session: what the flow files list goes to the inbound, and, sent, leaves the outbound.
void mailerSends(const fs::path& outbound, const fs::path& inbound) {
  for (const fs::path& file : listedInFlowFiles(outbound)) {
    fs::copy_file(file, inbound / file.filename(), fs::copy_options::overwrite_existing);
    fs::remove(file);
  }
  if (!fs::exists(outbound)) return;
  for (const auto& e : fs::directory_iterator(outbound))
    if (e.path().extension() == ".flo") fs::remove(e.path());
}

// Temporary files of the folder's atomic writes, left by a crash (".name.hex.new").
int leftovers(const fs::path& dir) {
  int n = 0;
  if (!fs::exists(dir)) return 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    n += e.path().filename().string().ends_with(".new") && e.path().filename().string().starts_with(".") ? 1 : 0;
  return n;
}

int linesOf(const fs::path& file, const std::string& word) {
  std::istringstream in(fs::exists(file) ? slurp(file) : "");
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(word) != std::string::npos ? 1 : 0;
  return n;
}

constexpr FaultyDisk::Fault everyCrash[] = {FaultyDisk::Fault::crashBefore, FaultyDisk::Fault::crashHalfWay,
                                            FaultyDisk::Fault::crashAfter};

// An import crashed at each of its calls in turn (before it, half-way through a write, right after
// it); then a caller changes the league and the hub exports before the next import. The result
// stands once, never twice, never lost, whatever the caller changed; the match log names the
// other board once; the export's sequence stays as the export left it; nothing temporary is left.
TEST_F(ExchangeTest, ACrashAtAnyStepOfAnImportLosesNothingAndAppliesNothingTwice) {
  queueResult(systemDisk(), memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ASSERT_FALSE(exportPackets(systemDisk(), member, memberSk, memberDir.path, now).failed);
  std::map<std::string, std::string> sent = memberPackets();
  int crashes = 0;
  for (auto fault : everyCrash) {
    bool crashed = true;
    for (int n = 1; crashed && n < 400; ++n) {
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
        ++crashes;
      }
      SCOPED_TRACE("crash " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(n));
      updateLeague(d.path, [](LeagueImage& image) {  // a caller's change: Carl's locker money
        ManagerRecord carl = decodeManager(image.records.at(0));
        carl.lockerMoney += 5;
        image.records[0] = encodeManager(carl);
        return true;
      });
      ASSERT_FALSE(exportPackets(systemDisk(), c, hubSk, d.path, now).failed);
      uint32_t next = readState(d.path).next;
      ExchangeReport again = importPackets(systemDisk(), c, d.path, now);
      ManagerRecord carl = decodeManager(readLeague(d.path).records.at(0));
      EXPECT_EQ(carl.pocketMoney, 0);
      EXPECT_EQ(carl.lockerMoney, 5);
      EXPECT_TRUE(fs::is_empty(d.path / "in"));
      EXPECT_EQ(linesOf(d.path / matchLogFileName, "Board 2"), 1);
      EXPECT_EQ(readState(d.path).next, next);
      EXPECT_FALSE(readState(d.path).importing);
      EXPECT_EQ(leftovers(d.path), 0);
      EXPECT_EQ(again.refused + again.failed, 0);
    }
    EXPECT_FALSE(crashed);
  }
  EXPECT_GT(crashes, 60);
}

// An export crashed at each of its calls in turn, and the mailer's session with the hub (what the
// flow files list is sent, and the hub imports it); a caller then fights again and queues a
// second result, and the member exports once more. What the mailer sends applies both results
// once: no packet goes out under a number the hub has seen, none that the state counts as sent is
// missing from a flow file, and no busy flag of the killed run stays.
TEST_F(ExchangeTest, ACrashAtAnyStepOfAnExportLosesNothingAndSendsNothingTwice) {
  int crashes = 0;
  for (auto fault : everyCrash) {
    bool crashed = true;
    for (int n = 1; crashed && n < 400; ++n) {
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
        ++crashes;
      }
      SCOPED_TRACE("crash " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(n));
      mailerSends(from.path / "out", to.path / "in");
      ExchangeReport before = importPackets(systemDisk(), h, to.path, now);
      queueResult(systemDisk(), from.path, {1, "Carl", "Bob", false, now, {4, 31, 1, 1, 0}, {4, 31, 1, 1, 7}});
      ExchangeReport last = exportPackets(systemDisk(), m, memberSk, from.path, now);
      ASSERT_FALSE(last.failed) << last.lines.back();
      mailerSends(from.path / "out", to.path / "in");
      ExchangeReport applied = importPackets(systemDisk(), h, to.path, now);
      EXPECT_EQ(before.refused, 0);
      std::string said;
      for (const std::string& line : last.lines) said += line + "\n";
      EXPECT_EQ(decodeManager(readLeague(to.path).records.at(0)).pocketMoney, 7) << said;
      EXPECT_EQ(applied.refused, 0);
      EXPECT_TRUE(readState(from.path).unlisted.empty());
      EXPECT_EQ(leftovers(from.path), 0);
    }
    EXPECT_FALSE(crashed);
  }
  EXPECT_GT(crashes, 60);
}

constexpr PowerCutDisk::Survives everySurvival[] = {
    PowerCutDisk::Survives::flushedOnly, PowerCutDisk::Survives::writtenData, PowerCutDisk::Survives::tornWrites,
    PowerCutDisk::Survives::writtenNames, PowerCutDisk::Survives::everything};

// A folder that is only on the disk in memory.
const fs::path inMemory = "/grodlin-power-cut/league";

// The power cut at each call of an import in turn, and whatever of the unflushed data and names
// survives; then, as above, a caller's change and an export before the next import.
TEST_F(ExchangeTest, APowerCutAtAnyCallOfAnImportLosesNothingAndAppliesNothingTwice) {
  const std::string league = slurp(hubDir.path / "Grodlin.Dat");
  const double pocket = decodeManager(readLeague(hubDir.path).records.at(0)).pocketMoney;
  // Standings alone (an import that changes no record, committed with the state), then a result.
  for (bool withResult : {false, true}) {
    if (withResult)
      queueResult(systemDisk(), memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
    ASSERT_FALSE(exportPackets(systemDisk(), member, memberSk, memberDir.path, now).failed);
    std::map<std::string, std::string> sent = memberPackets();
    Config c = parseConfig(configText(1, 2, memberPk, inMemory), "hub.toml", inMemory);
    int cuts = 0;
    for (int n = 1; n < 400; ++n) {
      PowerCutDisk disk;
      disk.put(inMemory / "Grodlin.Dat", league);
      for (const auto& [name, bytes] : sent) disk.put(c.inbound / name, bytes);
      disk.makeFolder(c.inbound, 0777);
      disk.settle();
      disk.calls = 0;
      disk.cutAt = n;
      try {
        importPackets(disk, c, inMemory, now);
      } catch (const SimulatedCrash&) {
      }
      if (!disk.cut) break;
      ++cuts;
      for (PowerCutDisk::Survives survives : everySurvival) {
        SCOPED_TRACE("cut at call " + std::to_string(n) + ", survives " + std::to_string(static_cast<int>(survives)));
        PowerCutDisk back = disk.powerBack(survives);
        updateLeague(back, inMemory, [](LeagueImage& image) {
          ManagerRecord carl = decodeManager(image.records.at(0));
          carl.lockerMoney += 5;
          image.records[0] = encodeManager(carl);
          return true;
        });
        ASSERT_FALSE(exportPackets(back, c, hubSk, inMemory, now).failed);
        uint32_t next = readState(back, inMemory).next;
        ExchangeReport again = importPackets(back, c, inMemory, now);
        ManagerRecord carl = decodeManager(readLeague(back, inMemory).records.at(0));
        EXPECT_EQ(carl.pocketMoney, withResult ? 0 : pocket);
        EXPECT_EQ(carl.lockerMoney, 5);
        std::vector<std::string> left;
        back.listFolder(c.inbound, left);
        EXPECT_TRUE(left.empty()) << left.size();
        std::string log = back.contents(inMemory / matchLogFileName).value_or("");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), withResult ? 1 : 0) << log;
        EXPECT_EQ(readBoards(back, inMemory).size(), 1u);
        EXPECT_EQ(readState(back, inMemory).next, next);
        EXPECT_FALSE(readState(back, inMemory).importing);
        std::string said;
        for (const std::string& line : again.lines) said += line + "\n";
        EXPECT_EQ(again.refused + again.failed, 0) << said;
      }
    }
    EXPECT_GT(cuts, 20);
  }
}

// The power cut at each call of an export, and the mailer's session with the hub; then a second
// result and an export. The packets that the flow files list apply both results once on the hub.
TEST_F(ExchangeTest, APowerCutAtAnyCallOfAnExportLosesNothingAndSendsNothingTwice) {
  Config m = parseConfig(configText(2, 1, hubPk, inMemory), "member.toml", inMemory);
  fs::path flow = flowFile(m.outbound, 1, {1, 1, 1, 0}, "flo");
  int cuts = 0;
  for (int n = 1; n < 400; ++n) {
    PowerCutDisk disk;
    queueResult(disk, inMemory, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
    disk.settle();
    disk.calls = 0;
    disk.cutAt = n;
    try {
      exportPackets(disk, m, memberSk, inMemory, now);
    } catch (const SimulatedCrash&) {
    }
    if (!disk.cut) break;
    ++cuts;
    for (PowerCutDisk::Survives survives : everySurvival) {
      SCOPED_TRACE("cut at call " + std::to_string(n) + ", survives " + std::to_string(static_cast<int>(survives)));
      PowerCutDisk back = disk.powerBack(survives);
      TempDir to;
      Config h = parseConfig(configText(1, 2, memberPk, to.path), "hub.toml", to.path);
      fs::create_directories(to.path / "in");
      fs::copy_file(hubDir.path / "Grodlin.Dat", to.path / "Grodlin.Dat");
      auto session = [&] {  // what the flow file lists goes to the hub, and leaves the outbound
        std::istringstream lines(back.contents(flow).value_or(""));
        for (std::string line; std::getline(lines, line);)
          if (auto bytes = back.contents(line.substr(1))) {
            spitTo(to.path / "in" / fs::path(line).filename(), *bytes);
            back.remove(line.substr(1));
          }
        back.remove(flow);
        return importPackets(systemDisk(), h, to.path, now);
      };
      EXPECT_EQ(session().refused, 0);
      queueResult(back, inMemory, {1, "Carl", "Bob", false, now, {4, 31, 1, 1, 0}, {4, 31, 1, 1, 7}});
      ASSERT_FALSE(exportPackets(back, m, memberSk, inMemory, now).failed);
      ExchangeReport applied = session();
      EXPECT_EQ(decodeManager(readLeague(to.path).records.at(0)).pocketMoney, 7);
      EXPECT_EQ(applied.refused, 0);
      EXPECT_TRUE(readState(back, inMemory).unlisted.empty());
    }
  }
  EXPECT_GT(cuts, 20);
}

std::string digestHex(const std::string& bytes) {
  uint8_t d[32];
  // An unkeyed 32-byte hash, written as hex. It has to be computed exactly as the import computes
  // it, because the next test writes an intent file with it by hand.
  crypto_generichash(d, sizeof d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 0);
  return toHex(d, sizeof d);
}

// An import of the earlier version, cut short with its intent left, is settled by the next run:
// the league as it was (the results are applied again, once) or as it became (they stand).
TEST_F(ExchangeTest, AnImportOfTheEarlierVersionCutShortIsSettled) {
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
    EXPECT_EQ(report.refused, 0);
    EXPECT_EQ(report.repeats, committed ? 2 : 0);
    EXPECT_FALSE(fs::exists(hubDir.path / "Interboard.intent"));
  }
}

// What the door queues for the other boards goes with the change of the league it is part of, as
// one change, crashed at each call: the next export sends it exactly when that change stands.
// A cross-board match: the caller's store and the result for the home board. A championship:
// the end of the league (gone, or the empty league a crash left, which plays as a new one) and
// the champion.
TEST_F(ExchangeTest, WhatTheDoorQueuesForTheOtherBoardsIsOneChangeWithTheLeagues) {
  MatchResult r{1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}};
  ManagerRecord bob;
  bob.name = "Bob", bob.pocketMoney = 10;
  updateLeague(memberDir.path, [&](LeagueImage& image) {
    image.records.push_back(encodeManager(bob));
    return true;
  });
  const RecordBytes before = readLeague(memberDir.path).records.at(0);
  bob.pocketMoney = 110;
  const RecordBytes after = encodeManager(bob);
  struct Case {
    const char* what;
    std::function<void(Disk&, const fs::path&)> change;
    std::function<bool(const fs::path&)> stands;
    const char* queued;
  };
  const Case cases[] = {
      {"a result",
       [&](Disk& disk, const fs::path& dir) {
         LeagueSession league(disk, dir, true);
         queueResult(disk, dir, league, r);
         league.store(1, before, after);
       },
       [&](const fs::path& dir) { return readLeague(dir).records.at(0) == after; }, "queued results packet"},
      {"a champion",
       [&](Disk& disk, const fs::path& dir) {
         LeagueSession league(disk, dir, true);
         queueChampion(disk, dir, league, {"Bob", now});
         league.removeLeague();
       },
       [&](const fs::path& dir) { return readLeague(dir).records.empty(); }, "queued champions packet"},
  };
  for (const Case& c : cases) {
    int crashes = 0;
    for (auto fault : everyCrash) {
      bool crashed = true;
      for (int n = 1; crashed && n < 100; ++n) {
        TempDir d;
        fs::copy_file(memberDir.path / "Grodlin.Dat", d.path / "Grodlin.Dat");
        Config m = parseConfig(configText(2, 1, hubPk, d.path), "member.toml", d.path);
        FaultyDisk disk;
        disk.goWrongAt(fault, n);
        try {
          c.change(disk, d.path);
          crashed = false;
        } catch (const SimulatedCrash&) {
          ++crashes;
        }
        ExchangeReport out = exportPackets(systemDisk(), m, memberSk, d.path, now);
        ASSERT_FALSE(out.failed);
        bool stands = c.stands(d.path);
        int queued = 0;
        for (const std::string& line : out.lines) queued += line.starts_with(c.queued) ? 1 : 0;
        EXPECT_EQ(queued, stands ? 1 : 0) << c.what << ": crash " << static_cast<int>(fault) << " at call " << n;
        State s = readState(d.path);
        EXPECT_TRUE(s.pendingResults.empty() && s.pendingChampions.empty()) << c.what;
      }
      EXPECT_FALSE(crashed) << c.what;
    }
    EXPECT_GT(crashes, 10) << c.what;
  }
}

// The tool's words: what is queued for the mailer, counted right; a line for an empty inbound.
TEST_F(ExchangeTest, TheReportSaysQueuedForTheMailerAndCountsRight) {
  Disk& disk = systemDisk();
  queueResult(disk, memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ExchangeReport out = exportPackets(disk, member, memberSk, memberDir.path, now);
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(out.lines[0].rfind("queued standings packet 00200001.GRL for the mailer (#1, 0 managers, ", 0), 0u) << out.lines[0];
  EXPECT_EQ(out.lines[1].rfind("queued results packet 00200002.GRL for the mailer (#2, 1 result, ", 0), 0u) << out.lines[1];
  ExchangeReport in = importPackets(disk, hub, hubDir.path, now);
  ASSERT_EQ(in.lines.size(), 1u);
  EXPECT_EQ(in.lines[0], "nothing to import: the inbound " + (hubDir.path / "in").string() + " has no packet");
  EXPECT_EQ(linesOf(hubDir.path / "Sysop.log", "league: import: 0 packets applied, 0 refused"), 1);
}

// Two imports never interleave: one that finds the exchange's lock taken does nothing at all,
// and counts nothing as refused.
TEST_F(ExchangeTest, AnImportThatFindsAnotherUnderWayDoesNothing) {
  Disk& disk = systemDisk();
  queueResult(disk, memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  int held = ::open((hubDir.path / "Interboard.lck").c_str(), O_RDWR | O_CREAT, 0666);
  struct flock request {};
  request.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &request), 0);
  LockWait kept = disk.lockWait;
  disk.lockWait.limitSeconds = 0.2;
  ExchangeReport report = importPackets(disk, hub, hubDir.path, now);
  disk.lockWait = kept;
  ::close(held);
  EXPECT_EQ(report.refused, 0);
  EXPECT_EQ(report.lines.at(0), "another import or export is under way; nothing done");
  EXPECT_EQ(carlsMoney(), 100);
  EXPECT_EQ(std::distance(fs::directory_iterator(hubDir.path / "in"), fs::directory_iterator()), 2);
  EXPECT_EQ(importPackets(disk, hub, hubDir.path, now).refused, 0);
  EXPECT_EQ(carlsMoney(), 0);
}

// A link planted at the spool's or the refused folder's name is never followed: nothing is made
// where it points. A refused packet that is a link is moved as a link or removed, never copied.
TEST_F(ExchangeTest, LinksAtTheExchangesFoldersAreNeverFollowed) {
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path, memberDir.path / spoolFolderName);
  ExchangeReport out = exportPackets(systemDisk(), member, memberSk, memberDir.path, now);
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
  fs::create_directory_symlink(elsewhere.path, hubDir.path / refusedFolderName);
  deliver("00200001.GRL", "not a packet");
  std::ofstream(elsewhere.path / "secret") << "the sysop's";
  fs::create_symlink(elsewhere.path / "secret", hubDir.path / "in" / "00200002.GRL");
  ExchangeReport in = importPackets(systemDisk(), hub, hubDir.path, now);
  EXPECT_EQ(in.refused, 2);
  EXPECT_TRUE(fs::is_empty(hubDir.path / "in"));
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path), fs::directory_iterator()), 1);  // the secret alone
  EXPECT_EQ(slurp(elsewhere.path / "secret"), "the sysop's");
}

// With the inbound on another file system, a refused packet cannot be renamed aside: its bytes are
// written there instead, and a link is removed, never copied through.
TEST_F(ExchangeTest, ARefusedLinkOnAnotherFileSystemIsNeverCopied) {
  struct stat here {}, there {};
  if (::stat("/dev/shm", &there) != 0 || ::stat(hubDir.path.c_str(), &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  fs::path inbound = "/dev/shm/grodlin-inbound-" + std::to_string(::getpid());
  fs::create_directories(inbound);
  Config h = hub;
  h.inbound = inbound;
  std::ofstream(hubDir.path / "secret", std::ios::binary) << std::string(5000, 's');
  fs::create_symlink(hubDir.path / "secret", inbound / "00200001.GRL");
  std::ofstream(inbound / "00200002.GRL", std::ios::binary) << "not a packet";
  ExchangeReport report = importPackets(systemDisk(), h, hubDir.path, now);
  bool empty = fs::is_empty(inbound);
  fs::remove_all(inbound);
  EXPECT_EQ(report.refused, 2);
  EXPECT_TRUE(empty);
  EXPECT_EQ(slurp(hubDir.path / refusedFolderName / "00200002.GRL"), "not a packet");
  EXPECT_FALSE(fs::exists(fs::symlink_status(hubDir.path / refusedFolderName / "00200001.GRL")));
}

// On the hub, a member whose mailer's busy flag stays taken is skipped for the rest of the import,
// after one short wait: every packet is applied, and its listings wait in the state for the next run.
TEST_F(ExchangeTest, ABusyMemberIsSkippedForTheRestOfTheImport) {
  std::string text = configText(1, 2, memberPk, hubDir.path) + "[[member]]\nnumber = 3\nname = \"Board 3\"\naddress = "
                                                              "\"1:1/3\"\npublic_key = \"" +
                     toHex(hubPk.data(), hubPk.size()) + "\"\n";
  Config h = parseConfig(text, "hub.toml", hubDir.path);
  std::ofstream(h.secretKeyFile) << toHex(hubSk.data(), hubSk.size()) << "\n";
  Disk& disk = systemDisk();
  for (int i = 0; i < 3; ++i) {
    queueResult(disk, memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
    ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  }
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  fs::create_directories(hubDir.path / "out");
  fs::path flag = hubDir.path / "out" / "00010003.bsy";
  std::ofstream(flag) << ::getpid() << "\n";
  FaultyDisk counting;
  counting.goWrongAt(FaultyDisk::Fault::none, 0);
  ExchangeReport report = importPackets(counting, h, hubDir.path, now);
  EXPECT_FALSE(report.failed);
  EXPECT_TRUE(fs::is_empty(hubDir.path / "in"));
  // The six packets go to board 3 in the hub's one packet for it, which waits for the flag.
  EXPECT_EQ(readState(hubDir.path).unlisted.size(), 1u);
  EXPECT_EQ(std::count(counting.log.begin(), counting.log.end(), "renameNew"), 10);
  // The next import tries the waiting packet once, and its own packet for board 3 (carrying the
  // waiting one's) without another wait.
  queueResult(disk, memberDir.path, {1, "Carl", "Bob", true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
  ASSERT_FALSE(exportPackets(disk, member, memberSk, memberDir.path, now).failed);
  for (const auto& [name, bytes] : memberPackets()) deliver(name, bytes);
  FaultyDisk again;
  again.goWrongAt(FaultyDisk::Fault::none, 0);
  EXPECT_FALSE(importPackets(again, h, hubDir.path, now).failed);
  EXPECT_EQ(std::count(again.log.begin(), again.log.end(), "renameNew"), 10);
  EXPECT_EQ(readState(hubDir.path).unlisted.size(), 1u);
  fs::remove(flag);
  importPackets(disk, h, hubDir.path, now);
  EXPECT_TRUE(readState(hubDir.path).unlisted.empty());
  EXPECT_EQ(listedInFlowFiles(hubDir.path / "out").size(), 1u);
}

// Sysop.log's lock, held by anyone who may read the log, holds up no import: it is waited for a
// moment, and the line is appended all the same.
TEST_F(ExchangeTest, AHeldLogLockHoldsNothingUp) {
  std::ofstream(hubDir.path / "Sysop.log") << "";
  int held = ::open((hubDir.path / "Sysop.log").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  struct flock request {};
  request.l_type = F_RDLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &request), 0);
  importPackets(systemDisk(), hub, hubDir.path, now);
  ::close(held);
  EXPECT_EQ(linesOf(hubDir.path / "Sysop.log", "league: import"), 1);
}

// The door's screens name the board as its league does when nothing else names it; a name from
// the drop file or GRODLIN_BOARD_NAME stays.
TEST(BoardNameTest, TheLeaguesNameForTheBoardIsTakenWhenNothingElseNamesIt) {
  for (const char* given : {"THIS BOARD", "THE BOARD OF BOB"}) {
    grodlin::testing::Scenario s;
    s.console.boardName = given;
    std::ofstream(s.dir.path / configFileName)
        << "league = \"L\"\nhub = 2\noutbound = \"o\"\ninbound = \"i\"\n[board]\nnumber = 2\nname = \"Second "
           "Board\"\naddress = \"21:1/102\"\n";
    loadInterboardLeague(s.game);
    ASSERT_TRUE(s.game.interboard);
    EXPECT_EQ(s.console.boardName, given == std::string("THIS BOARD") ? "SECOND BOARD" : given);
  }
}

TEST(StateTest, ASeenLineCutShortSaysNothing) {
  TempDir dir;
  std::ofstream(dir.path / stateFileName) << "grodlin-interboard-state 1\nnext 4\nseen\nseen 3\nseen 2 7 9\n";
  State s = readState(dir.path);
  EXPECT_EQ(s.next, 4u);
  ASSERT_EQ(s.seen.size(), 1u);
  EXPECT_EQ(s.seen.at(2).floor, 7u);
  EXPECT_TRUE(s.seen.at(2).has(9));
}

TEST(ConfigTest, ABadFileNamesTheKeyAndTheReason) {
  // The smallest configuration that is accepted: a board alone, with no members. The cases below
  // spoil it in one place or leave parts out.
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
      // rfind() with position 0 looks at the start alone, so this tests for a prefix.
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
    loadConfig(systemDisk(), dir.path);
    ADD_FAILURE() << "a FIFO read as the configuration";
  } catch (const ConfigError& e) {
    EXPECT_NE(e.message().find("FIFO"), std::string::npos) << e.message();
  }
  fs::remove(dir.path / configFileName);
  ASSERT_EQ(::symlink("/etc/passwd", (dir.path / configFileName).c_str()), 0);
  EXPECT_THROW(loadConfig(systemDisk(), dir.path), ConfigError);
  ASSERT_EQ(::mkfifo((dir.path / boardsFileName).c_str(), 0666), 0);
  EXPECT_THROW(readBoards(dir.path), RunTimeError);
}

TEST(FtnTest, AddressesAndFlowFilesOfTheOutbound) {
  auto a = parseAddress("2:250/10.3@fidonet");
  ASSERT_TRUE(a);
  // The domain after the @ is accepted and left out of the text.
  EXPECT_EQ(addressText(*a), "2:250/10.3");
  EXPECT_FALSE(parseAddress("2:250"));
  EXPECT_FALSE(parseAddress("0:1/1"));
  // Net and node are written as four hex digits each: 250 is 00fa and 10 is 000a. The 2 is the
  // board's own zone; another zone gets its own folder, so zone 3 goes to /o.003. A point gets a
  // folder named after its node, and its number becomes the file name in eight digits.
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

// Where the file system cannot rename without replacing, the flag is made exclusively instead.
TEST(FtnTest, WithoutARenameThatKeepsANameTheFlagIsMadeExclusively) {
  TempDir dir;
  fs::path flow = dir.path / "00010002.flo";
  FaultyDisk disk;
  disk.goWrongAt(FaultyDisk::Fault::none, 0);
  std::string problem;
  ASSERT_EQ(addToFlowFile(disk, flow, dir.path / "a.GRL", problem), FlowOutcome::added) << problem;
  auto at = std::find(disk.log.begin(), disk.log.end(), "renameNew");
  ASSERT_NE(at, disk.log.end());
  disk.goWrongAt(FaultyDisk::Fault::fail, static_cast<int>(at - disk.log.begin()) + 1, EINVAL);
  ASSERT_EQ(addToFlowFile(disk, flow, dir.path / "b.GRL", problem), FlowOutcome::added) << problem;
  EXPECT_EQ(slurp(flow), "^" + (dir.path / "a.GRL").string() + "\n^" + (dir.path / "b.GRL").string() + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // the flow file alone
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
