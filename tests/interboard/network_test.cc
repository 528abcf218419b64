// Standings that travel as changes, and the hub's one packet for a member, through export and
// import in real league folders (the test carries the files as a mailer would).
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <map>
#include <set>
#include <fstream>
#include <sstream>

#include "interboard/bundle.h"
#include "interboard/changes.h"
#include "interboard/config.h"
#include "interboard/exchange.h"
#include "interboard/state.h"
#include <fcntl.h>

#include "storage/league_file.h"
#include "support/faulty_disk.h"
#include "support/harness.h"
#include "support/interboard_files.h"
#include "support/real_disk_files.h"

namespace grodlin::interboard {
namespace {

namespace fs = std::filesystem;
using grodlin::testing::FaultyDisk;
using grodlin::testing::SimulatedCrash;
using grodlin::testing::TempDir;

// The real disk, counting the files made in the spool while a lock of the league is held (the
// exchange's own lock, held for the whole run, aside).
struct LeagueLockWatch final : Disk {
  Disk& real = systemDisk();
  std::map<int, std::filesystem::path> paths;
  std::set<int> held;
  int madeUnderTheLeaguesLock = 0, madeInTheSpool = 0;
  void made(const std::filesystem::path& p) {
    if (p.string().find(spoolFolderName) == std::string::npos) return;
    ++madeInTheSpool;
    if (!held.empty()) ++madeUnderTheLeaguesLock;
  }
  int open(const std::filesystem::path& p, int flags, FileMode mode) override {
    int fd = real.open(p, flags, mode);
    if (fd >= 0) paths[fd] = p;
    if (fd >= 0 && (flags & O_CREAT)) made(p);
    return fd;
  }
  int close(int fd) override {
    held.erase(fd), paths.erase(fd);
    return real.close(fd);
  }
  FileCount read(int fd, void* into, std::size_t size, FileOffset at) override { return real.read(fd, into, size, at); }
  FileCount write(int fd, const void* from, std::size_t size, FileOffset at) override { return real.write(fd, from, size, at); }
  int flush(int fd) override { return real.flush(fd); }
  int flushFolder(const std::filesystem::path& dir) override { return real.flushFolder(dir); }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    made(to);
    return real.rename(from, to);
  }
  int renameNew(const std::filesystem::path& from, const std::filesystem::path& to) override {
    made(to);
    return real.renameNew(from, to);
  }
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override { return real.exchange(a, b); }
  int resize(int fd, FileOffset size) override { return real.resize(fd, size); }
  int remove(const std::filesystem::path& p) override { return real.remove(p); }
  int lock(int fd, bool exclusive) override {
    int result = real.lock(fd, exclusive);
    if (result == 0 && paths[fd].filename() != "Interboard.lck") held.insert(fd);
    return result;
  }
  int status(int fd, FileStatus& st) override { return real.status(fd, st); }
  int setMode(int fd, FileMode mode) override { return real.setMode(fd, mode); }
};

// Boards 1 (the hub), 2 and 3, each in a folder of its own.
struct NetworkTest : ::testing::Test {
  TempDir dirs[3];
  PublicKey pk[3];
  SecretKey sk[3];
  Config config[3];
  LocalTime now{2026, 12, 24, 18, 0, 0, 0};

  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    for (int b = 0; b < 3; ++b) crypto_sign_keypair(pk[b].data(), sk[b].data());
    for (int b = 0; b < 3; ++b) {
      const fs::path& root = dirs[b].path;
      std::ostringstream t;
      t << "league = \"Three\"\nhub = 1\noutbound = \"" << (root / "out").string() << "\"\ninbound = \""
        << (root / "in").string() << "\"\n[board]\nnumber = " << b + 1 << "\nname = \"Board " << b + 1
        << "\"\naddress = \"1:1/" << b + 1 << "\"\n";
      for (int o = 0; o < 3; ++o)
        if (o != b)
          t << "[[member]]\nnumber = " << o + 1 << "\nname = \"Board " << o + 1 << "\"\naddress = \"1:1/" << o + 1
            << "\"\npublic_key = \"" << toHex(pk[o].data(), pk[o].size()) << "\"\n";
      config[b] = parseConfig(t.str(), "Interboard.toml", root);
      std::ofstream(config[b].secretKeyFile) << toHex(sk[b].data(), sk[b].size()) << "\n";
      fs::create_directories(root / "in");
      setLeague(b, 40, 0);
    }
  }

  // Board b's league: count managers, the first changed ones richer by extra.
  void setLeague(int b, int count, int changed, double extra = 0) {
    updateLeague(dirs[b].path, [&](LeagueImage& image) {
      image.records.clear();
      for (int i = 0; i < count; ++i) {
        ManagerRecord m;
        m.name = "Manager " + std::to_string(b + 1) + "-" + std::to_string(i);
        m.managerNumber = static_cast<int16_t>(i + 1);
        m.contender = static_cast<int16_t>(1 + std::max(0, 40 - i) / 4), m.fightsLeft = 10;
        m.pocketMoney = 10 + (i < changed ? extra : 0);
        m.lastPinnedBy = "No one";
        image.records.push_back(encodeManager(m));
      }
      return true;
    });
  }

  // What board b has queued for the mailer since last asked, by name, and gone from its spool.
  std::map<std::string, std::string> sent(int b) {
    std::map<std::string, std::string> packets;
    fs::path spool = dirs[b].path / spoolFolderName;
    if (!fs::exists(spool)) return packets;
    for (const auto& e : fs::recursive_directory_iterator(spool)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      packets[e.path().filename().string()] = s.str();
    }
    fs::remove_all(spool);
    return packets;
  }
  void deliver(int b, const std::string& name, const std::string& bytes) {
    std::ofstream(dirs[b].path / "in" / name, std::ios::binary) << bytes;
  }
  // Board 2's standings as board 1 holds them, beside board 2's league.
  void expectHubHoldsBoard2() {
    std::vector<BoardStandings> held = readStandings(dirs[0].path);
    ASSERT_EQ(held.size(), 1u);
    LeagueImage league = readLeague(dirs[1].path);
    ASSERT_EQ(held[0].managers.size(), league.records.size());
    for (std::size_t i = 0; i < league.records.size(); ++i) {
      ManagerRecord m = decodeManager(league.records[i]);
      EXPECT_EQ(held[0].managers[i].name, m.name);
      EXPECT_EQ(held[0].managers[i].pocketMoney, m.pocketMoney);
    }
  }
  PacketKind kindOf(const std::string& bytes) {
    Packet p;
    EXPECT_TRUE(readStoredPacket(bytes, p));
    return p.kind;
  }
};

TEST_F(NetworkTest, AfterTheWholeStandingsOnlyTheirChangesGoAndTheHubRebuildsThem) {
  Disk& disk = systemDisk();
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  auto first = sent(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(kindOf(first.begin()->second), PacketKind::standings);
  for (const auto& [name, bytes] : first) deliver(0, name, bytes);
  importPackets(disk, config[0], dirs[0].path, now);
  expectHubHoldsBoard2();
  sent(0);  // the hub's packet for board 3, lost on the way

  setLeague(1, 41, 3, 500);  // three richer, one newcomer
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  auto second = sent(1);
  ASSERT_EQ(second.size(), 1u);
  Packet changes;
  ASSERT_TRUE(readStoredPacket(second.begin()->second, changes));
  EXPECT_EQ(changes.kind, PacketKind::standingsChanges);
  EXPECT_EQ(changes.standings.size(), 4u);
  EXPECT_LT(second.begin()->second.size(), first.begin()->second.size() / 4);
  for (const auto& [name, bytes] : second) deliver(0, name, bytes);
  EXPECT_EQ(importPackets(disk, config[0], dirs[0].path, now).refused, 0);
  expectHubHoldsBoard2();
  // The hub passed the changes on to board 3 in its packet for it. Board 3 holds no standings of
  // board 2 to make them on: it says so and waits for the whole ones.
  auto forBoard3 = sent(0);
  ASSERT_EQ(forBoard3.size(), 1u);
  EXPECT_EQ(kindOf(forBoard3.begin()->second), PacketKind::bundle);
  for (const auto& [name, bytes] : forBoard3) deliver(2, name, bytes);
  ExchangeReport third = importPackets(disk, config[2], dirs[2].path, now);
  EXPECT_EQ(third.refused, 0);
  bool said = false;
  for (const std::string& line : third.lines)
    said = said || line.find("whole standings are needed") != std::string::npos;
  EXPECT_TRUE(said);

  // A week after the whole standings went, they go whole again.
  LocalTime later = now;
  later.day += wholeStandingsDays;
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, later).failed);
  EXPECT_EQ(kindOf(sent(1).begin()->second), PacketKind::standings);
}

TEST_F(NetworkTest, TheHubsPacketCarriesTheOtherBoardsPacketsAndCanAskForTheWholeStandings) {
  Disk& disk = systemDisk();
  ASSERT_FALSE(exportPackets(disk, config[2], sk[2], dirs[2].path, now).failed);  // board 3's standings
  Packet header{PacketKind::bundle, 1, 50, now, "Three", {}, {}, {}};
  std::vector<Waiting> waiting;
  for (const auto& [name, bytes] : sent(2)) {
    Packet p;
    ASSERT_TRUE(readStoredPacket(bytes, p));
    addWaiting(waiting, waitingOf(p, std::make_shared<const std::string>(bytes)));
  }
  // Board 2 has sent changes already; its standings go whole next.
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  sent(1);
  setLeague(1, 40, 1, 5);
  deliver(1, packetFileName(1, 50), bundleFor(header, 2, 0, true, waiting, sk[0]));
  ExchangeReport report = importPackets(disk, config[1], dirs[1].path, now);
  EXPECT_EQ(report.refused, 0);
  std::vector<BoardStandings> held = readStandings(dirs[1].path);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].board, 3);
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  EXPECT_EQ(kindOf(sent(1).begin()->second), PacketKind::standings);
  // Not from the hub, or for another board: refused whole.
  deliver(1, packetFileName(3, 51), bundleFor({PacketKind::bundle, 3, 51, now, "Three", {}, {}, {}}, 2, 0, false,
                                              waiting, sk[2]));
  deliver(1, packetFileName(1, 52), bundleFor({PacketKind::bundle, 1, 52, now, "Three", {}, {}, {}}, 3, 0, false,
                                              waiting, sk[0]));
  EXPECT_EQ(importPackets(disk, config[1], dirs[1].path, now).refused, 2);
}

// A member that does not fetch finds one packet from the hub, with the newest of everything; a
// member whose changes the hub cannot make on what it holds is asked for its whole standings.
TEST_F(NetworkTest, TheHubKeepsOnePacketPerMemberAndAsksForWholeStandings) {
  Disk& disk = systemDisk();
  auto day = [&](int board) {
    ASSERT_FALSE(exportPackets(disk, config[board], sk[board], dirs[board].path, now).failed);
    for (const auto& [name, bytes] : sent(board)) deliver(0, name, bytes);
    importPackets(disk, config[0], dirs[0].path, now);
  };
  auto waitingFor3 = [&] {
    std::vector<Packet> carried;
    for (const auto& e : fs::directory_iterator(dirs[0].path / spoolFolderName / "003")) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      Packet bundle;
      EXPECT_TRUE(readStoredPacket(s.str(), bundle));
      EXPECT_EQ(bundle.kind, PacketKind::bundle);
      for (const std::string& bytes : bundle.carried) {
        Packet p;
        EXPECT_TRUE(readStoredPacket(bytes, p));
        carried.push_back(p);
      }
    }
    return carried;
  };
  day(1);  // whole
  setLeague(1, 40, 2, 7);
  day(1);  // changes
  std::vector<Packet> carried = waitingFor3();
  ASSERT_EQ(carried.size(), 2u);
  EXPECT_EQ(carried[0].kind, PacketKind::standings);
  EXPECT_EQ(carried[1].kind, PacketKind::standingsChanges);
  sendWholeStandingsNext(disk, dirs[1].path);
  day(1);  // whole again: what came before it is superseded
  carried = waitingFor3();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].kind, PacketKind::standings);
  EXPECT_EQ(carried[0].sequence, 3u);

  // While board 3's mailer holds its flag, the hub's packet for it waits in the spool folder; the
  // next one carries it all, and it goes.
  fs::path flag = dirs[0].path / "out" / "00010003.bsy";
  fs::create_directories(flag.parent_path());
  std::ofstream(flag) << "1\n";
  auto flowLines = [&] {
    std::ifstream in(dirs[0].path / "out" / "00010003.flo");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    return lines;
  };
  int listed = flowLines();
  setLeague(1, 40, 2, 11);
  day(1);
  EXPECT_EQ(flowLines(), listed);  // not listed for the mailer
  fs::remove(flag);
  setLeague(1, 40, 2, 13);
  day(1);
  carried = waitingFor3();
  ASSERT_EQ(carried.size(), 3u);
  EXPECT_EQ(carried[0].sequence, 3u);
  EXPECT_EQ(carried[2].sequence, 5u);

  // The hub loses board 2's standings; board 2's next changes cannot be made on anything.
  fs::remove(dirs[0].path / boardsFileName);
  setLeague(1, 40, 3, 9);
  day(1);
  // The hub's export, made after its import, puts its own standings in the same packet, which
  // still asks.
  ASSERT_FALSE(exportPackets(disk, config[0], sk[0], dirs[0].path, now).failed);
  for (const auto& [name, bytes] : sent(0))
    if (name.rfind("001", 0) == 0 && kindOf(bytes) == PacketKind::bundle) {
      Packet bundle;
      ASSERT_TRUE(readStoredPacket(bytes, bundle));
      if (bundle.to != 2) continue;
      EXPECT_TRUE(bundle.wantsWhole);
      deliver(1, name, bytes);
    }
  importPackets(disk, config[1], dirs[1].path, now);
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  EXPECT_EQ(kindOf(sent(1).begin()->second), PacketKind::standings);
}

// The hub's own export goes to each member inside its one packet for that member, with what the
// hub's import left waiting for it; none of the hub's packets is written under the league's lock.
TEST_F(NetworkTest, TheHubsExportGoesInsideItsOnePacketForEachMember) {
  Disk& disk = systemDisk();
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  for (const auto& [name, bytes] : sent(1)) deliver(0, name, bytes);
  LeagueLockWatch watch;
  ASSERT_FALSE(importPackets(watch, config[0], dirs[0].path, now).failed);
  ASSERT_FALSE(exportPackets(watch, config[0], sk[0], dirs[0].path, now).failed);
  EXPECT_GT(watch.madeInTheSpool, 0);
  EXPECT_EQ(watch.madeUnderTheLeaguesLock, 0);
  auto fromHub = sent(0);
  std::map<int, std::vector<int>> carriedFrom;  // by member
  for (const auto& [name, bytes] : fromHub) {
    Packet bundle;
    ASSERT_TRUE(readStoredPacket(bytes, bundle));
    ASSERT_EQ(bundle.kind, PacketKind::bundle);
    for (const std::string& carried : bundle.carried) carriedFrom[bundle.to].push_back(packetBoard(carried));
    deliver(bundle.to - 1, name, bytes);
  }
  EXPECT_EQ(fromHub.size(), 2u);  // one for each member
  EXPECT_EQ(carriedFrom[2], (std::vector<int>{1}));
  EXPECT_EQ(carriedFrom[3], (std::vector<int>{2, 1}));
  EXPECT_EQ(importPackets(disk, config[2], dirs[2].path, now).refused, 0);
  std::vector<BoardStandings> held = readStandings(dirs[2].path);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].board, 1);
  EXPECT_EQ(held[1].board, 2);
  EXPECT_EQ(held[1].managers.size(), 40u);
}

// The hub's import crashed at each of its calls in turn (before it, half-way through a write,
// right after it), then run again and followed by the hub's export: board 3 gets board 2's
// standings changes once, from packets it takes without a refusal, and holds them exact.
TEST_F(NetworkTest, ACrashOfTheHubsImportLosesNothingForTheMembers) {
  Disk& disk = systemDisk();
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  for (const auto& [name, bytes] : sent(1)) deliver(0, name, bytes);
  ASSERT_FALSE(importPackets(disk, config[0], dirs[0].path, now).failed);
  for (const auto& [name, bytes] : sent(0)) deliver(2, name, bytes);
  ASSERT_FALSE(importPackets(disk, config[2], dirs[2].path, now).failed);
  setLeague(1, 41, 3, 500);
  ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, now).failed);
  std::map<std::string, std::string> changes = sent(1);
  TempDir hubAsItWas, thirdAsItWas;
  fs::copy(dirs[0].path, hubAsItWas.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy(dirs[2].path, thirdAsItWas.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  int crashes = 0;
  for (auto fault : {FaultyDisk::Fault::crashBefore, FaultyDisk::Fault::crashHalfWay, FaultyDisk::Fault::crashAfter}) {
    bool crashed = true;
    for (int n = 1; crashed && n < 400; ++n) {
      SCOPED_TRACE("crash " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(n));
      for (int b : {0, 2}) {
        fs::remove_all(dirs[b].path);
        fs::copy(b == 0 ? hubAsItWas.path : thirdAsItWas.path, dirs[b].path, fs::copy_options::recursive);
      }
      for (const auto& [name, bytes] : changes) deliver(0, name, bytes);
      FaultyDisk faulty;
      faulty.goWrongAt(fault, n);
      try {
        importPackets(faulty, config[0], dirs[0].path, now);
        crashed = false;
      } catch (const SimulatedCrash&) {
        ++crashes;
      }
      ExchangeReport again = importPackets(disk, config[0], dirs[0].path, now);
      EXPECT_EQ(again.refused + again.failed, 0) << ::testing::PrintToString(again.lines);
      ASSERT_FALSE(exportPackets(disk, config[0], sk[0], dirs[0].path, now).failed);
      EXPECT_TRUE(fs::is_empty(dirs[0].path / "in"));
      for (const auto& [name, bytes] : sent(0)) {
        Packet bundle;
        ASSERT_TRUE(readStoredPacket(bytes, bundle));
        if (bundle.to == 3) deliver(2, name, bytes);
      }
      ExchangeReport third = importPackets(disk, config[2], dirs[2].path, now);
      EXPECT_EQ(third.refused + third.failed, 0);
      std::vector<BoardStandings> held = readStandings(dirs[2].path);
      ASSERT_EQ(held.size(), 2u);
      LeagueImage league = readLeague(dirs[1].path);
      ASSERT_EQ(held[1].managers.size(), league.records.size());
      for (std::size_t i = 0; i < league.records.size(); ++i)
        EXPECT_EQ(held[1].managers[i].pocketMoney, decodeManager(league.records[i]).pocketMoney);
    }
    EXPECT_FALSE(crashed);
  }
  EXPECT_GT(crashes, 30);
}

// A board that joins late gets every other board's whole standings and their changes since in
// the hub's first packet for it: it holds them at once, not at their next whole standings.
TEST_F(NetworkTest, ABoardThatJoinsLateGetsEveryBoardsStandingsAtOnce) {
  Disk& disk = systemDisk();
  auto toHub = [&](int board) {
    ASSERT_FALSE(exportPackets(disk, config[board], sk[board], dirs[board].path, now).failed);
    for (const auto& [name, bytes] : sent(board)) deliver(0, name, bytes);
    ASSERT_EQ(importPackets(disk, config[0], dirs[0].path, now).refused, 0);
  };
  toHub(1);  // whole
  setLeague(1, 41, 3, 500);
  toHub(1);  // changes
  setLeague(1, 41, 2, 700);
  toHub(1);  // changes again
  sent(0);   // board 3 was not polling yet: what the hub had for it is gone
  toHub(2);  // board 3's first packet
  for (const auto& [name, bytes] : sent(0)) {
    Packet bundle;
    ASSERT_TRUE(readStoredPacket(bytes, bundle));
    if (bundle.to == 3) deliver(2, name, bytes);
  }
  ExchangeReport third = importPackets(disk, config[2], dirs[2].path, now);
  EXPECT_EQ(third.refused + third.failed, 0);
  for (const std::string& line : third.lines) EXPECT_EQ(line.find("whole standings are needed"), std::string::npos) << line;
  std::vector<BoardStandings> held = readStandings(dirs[2].path);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].board, 2);
  LeagueImage league = readLeague(dirs[1].path);
  ASSERT_EQ(held[0].managers.size(), league.records.size());
  for (std::size_t i = 0; i < league.records.size(); ++i)
    EXPECT_EQ(held[0].managers[i].pocketMoney, decodeManager(league.records[i]).pocketMoney);
}

// The hub's export crashed at each of its calls in turn, while a caller of the hub queues a second
// result; the hub exports again. The member takes both results once: what a run cut short spooled
// under sequences it never saved is not sent in place of what the next run encodes under them.
TEST_F(NetworkTest, ACrashOfTheHubsExportLosesNoResult) {
  Disk& disk = systemDisk();
  auto result = [&](double before, double after) {
    return MatchResult{2, "Manager 2-0", "Hub Caller", true, now, {1, 1, 1, 1, before}, {1, 1, 1, 1, after}};
  };
  TempDir hubAsItWas, memberAsItWas;
  fs::copy(dirs[0].path, hubAsItWas.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy(dirs[1].path, memberAsItWas.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  int crashes = 0;
  for (auto fault : {FaultyDisk::Fault::crashBefore, FaultyDisk::Fault::crashHalfWay, FaultyDisk::Fault::crashAfter}) {
    bool crashed = true;
    for (int n = 1; crashed && n < 400; ++n) {
      SCOPED_TRACE("crash " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(n));
      for (int b : {0, 1}) {
        fs::remove_all(dirs[b].path);
        fs::copy(b == 0 ? hubAsItWas.path : memberAsItWas.path, dirs[b].path, fs::copy_options::recursive);
      }
      queueResult(disk, dirs[0].path, result(10, 5));
      FaultyDisk faulty;
      faulty.goWrongAt(fault, n);
      try {
        exportPackets(faulty, config[0], sk[0], dirs[0].path, now);
        crashed = false;
      } catch (const SimulatedCrash&) {
        ++crashes;
      }
      queueResult(disk, dirs[0].path, result(10, 7));
      ASSERT_FALSE(exportPackets(disk, config[0], sk[0], dirs[0].path, now).failed);
      for (const auto& [name, bytes] : sent(0)) {
        Packet bundle;
        ASSERT_TRUE(readStoredPacket(bytes, bundle));
        if (bundle.to == 2) deliver(1, name, bytes);
      }
      ExchangeReport member = importPackets(disk, config[1], dirs[1].path, now);
      EXPECT_EQ(member.refused + member.failed, 0);
      EXPECT_EQ(decodeManager(readLeague(dirs[1].path).records.at(0)).pocketMoney, 2);
    }
    EXPECT_FALSE(crashed);
  }
  EXPECT_GT(crashes, 30);
}

// Whole standings that came deflated are stored as the door reads them, inflated.
TEST_F(NetworkTest, DeflatedStandingsAreStoredInflated) {
  Packet p{PacketKind::standings, 2, 1, now, "Three", {}, {}, {}};
  for (int i = 0; i < 100; ++i) p.standings.push_back({"Manager " + std::to_string(i), 1, 1, 1, 1, 10, 10, 0, ""});
  p.compressed = true;
  deliver(0, packetFileName(2, 1), encodePacket(p, sk[1]));
  EXPECT_EQ(importPackets(systemDisk(), config[0], dirs[0].path, now).refused, 0);
  std::ifstream in(dirs[0].path / boardsFileName, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  Packet stored;
  ASSERT_TRUE(readStoredPacket(s.str().substr(4), stored));
  EXPECT_FALSE(stored.compressed);
  EXPECT_EQ(stored.standings, p.standings);
}

// What waits for a member: the newest whole standings of a board supersede its earlier standings
// and changes; changes and results are all kept.
TEST(WaitingTest, WholeStandingsSupersedeWhatCameBeforeThem) {
  auto packet = [](int board, PacketKind kind, uint32_t sequence) {
    return Waiting{board, kind, sequence, sequence - 1,
                   std::make_shared<const std::string>(std::to_string(board) + "#" + std::to_string(sequence))};
  };
  std::vector<Waiting> waiting;
  addWaiting(waiting, packet(2, PacketKind::standings, 1));
  addWaiting(waiting, packet(2, PacketKind::standingsChanges, 2));
  addWaiting(waiting, packet(2, PacketKind::results, 3));
  addWaiting(waiting, packet(3, PacketKind::standings, 1));
  addWaiting(waiting, packet(2, PacketKind::standingsChanges, 4));
  addWaiting(waiting, packet(2, PacketKind::standings, 5));
  addWaiting(waiting, packet(2, PacketKind::standingsChanges, 4));  // late, and older than #5
  addWaiting(waiting, packet(2, PacketKind::standingsChanges, 6));
  std::vector<std::string> left;
  for (const Waiting& w : waiting) left.push_back(*w.bytes);
  EXPECT_EQ(left, (std::vector<std::string>{"2#3", "3#1", "2#5", "2#6"}));
}


// A member whose mailer stops polling leaves the hub's packets unfetched: after a week every run
// of the hub says so, and so does the status; once it fetches, the count starts again.
TEST_F(NetworkTest, TheHubSaysWhenAMemberHasFetchedNothingForAWeek) {
  Disk& disk = systemDisk();
  const std::string told = "board 3 (Board 3) has fetched nothing from the hub since 2026-12-01 18:00:00";
  for (int day = 0; day <= 8; ++day) {
    LocalTime today{2026, 12, 1 + day, 18, 0, 0, 0};
    if (day == 8) fs::remove_all(dirs[0].path / spoolFolderName / "003");  // board 3's mailer fetches at last
    setLeague(1, 40, day + 1, 10 * (day + 1));
    ASSERT_FALSE(exportPackets(disk, config[1], sk[1], dirs[1].path, today).failed);
    for (const auto& [name, bytes] : sent(1)) deliver(0, name, bytes);
    ExchangeReport run = importPackets(disk, config[0], dirs[0].path, today);
    std::string lines;
    for (const std::string& line : run.lines) lines += line + "\n";
    EXPECT_EQ(lines.find(told) != std::string::npos, day == 7) << day << "\n" << lines;
    std::string status = statusText(disk, config[0], dirs[0].path, today);
    EXPECT_NE(status.find("waiting for board 3 (Board 3): 1 packet, "), std::string::npos) << status;
    EXPECT_EQ(status.find("(7 days): is its mailer polling?") != std::string::npos, day == 7) << day << "\n" << status;
  }
  std::ifstream in(dirs[0].path / "Sysop.log", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(told + " (7 days): is its mailer polling?"), std::string::npos) << log;
}


// What waits for a member past the size a member reads goes in several of the hub's packets, each
// within that size, carrying everything in its order.
TEST_F(NetworkTest, WhatWaitsPastAPacketsSizeGoesInSeveral) {
  std::vector<std::string> made;
  for (uint32_t sequence : {1u, 2u}) {
    Packet p{PacketKind::results, 2, sequence, now, "Three", {}, {}, {}};
    p.results.assign(30000, {3, std::string(25, 'T'), std::string(25, 'A'), true, now, {4, 31, 1, 1, 100}, {4, 31, 1, 1, 0}});
    made.push_back(encodePacket(p, sk[1]));
    deliver(0, packetFileName(2, sequence), made.back());
  }
  ASSERT_GT(made[0].size() + made[1].size(), packetSizeLimit);
  ASSERT_EQ(importPackets(systemDisk(), config[0], dirs[0].path, now).refused, 0);
  std::map<std::string, std::string> out = sent(0);
  ASSERT_EQ(out.size(), 2u);
  std::vector<std::string> carried;
  for (const auto& [name, bytes] : out) {
    EXPECT_LE(bytes.size(), packetSizeLimit) << name;
    Packet bundle;
    std::string problem;
    ASSERT_TRUE(decodePacket(bytes, pk[0], bundle, problem)) << problem;
    EXPECT_EQ(bundle.to, 3);
    carried.insert(carried.end(), bundle.carried.begin(), bundle.carried.end());
  }
  EXPECT_EQ(carried, made);
}

}  // namespace
}  // namespace grodlin::interboard
