// The real binary and the league file: killed at random moments, on a full disk, in a read-only
// folder, and sixteen nodes at once. Afterwards every manager is on file exactly once.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "base/text.h"
#include "storage/manager_record.h"
#include "e2e/door.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A league of n managers "Manager k" on levels 30 down to 1, in order, numbered and ranked.
std::string orderedLeague(int n) {
  std::string bytes;
  for (int k = 1; k <= n; ++k) {
    ManagerRecord m = starterManager("Manager " + std::to_string(k), static_cast<int16_t>(k));
    m.contender = static_cast<int16_t>(30 - (k - 1) * 30 / n);
    m.rank = static_cast<int16_t>(31 - m.contender);
    m.lastPlayDate = "09/01/91";
    RecordBytes one = encodeManager(m);
    bytes.append(one.begin(), one.end());
  }
  return bytes;
}

// Every manager once, numbered by position, in level order; with dense ranks when asked (a
// manager just created carries rank 0 until his first re-ranking).
void expectSoundLeague(const std::string& bytes, bool ranked) {
  ASSERT_EQ(bytes.size() % managerRecordSize, 0u);
  std::vector<ManagerRecord> league = leagueRecords(bytes);
  std::set<std::string> names;
  int16_t rank = 1;
  for (std::size_t i = 0; i < league.size(); ++i) {
    const ManagerRecord& m = league[i];
    EXPECT_TRUE(names.insert(m.name).second) << m.name << " twice";
    EXPECT_EQ(m.managerNumber, static_cast<int16_t>(i + 1));
    if (i > 0) {
      EXPECT_LE(m.contender, league[i - 1].contender) << i;
      if (m.contender != league[i - 1].contender) ++rank;
    }
    if (ranked) {
      EXPECT_EQ(m.rank, rank) << m.name;
    }
  }
}

// Plays one entrance that quits at once, until it ends or the deadline passes; true when the
// quit was confirmed.
bool playUntil(Door& door, bool newcomer, Clock::time_point deadline) {
  auto left = [&] { return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()); };
  for (const auto& [prompt, keys] : entranceSteps(newcomer, true)) {
    if (left() <= 0 || (!prompt.empty() && !door.expect(prompt, left()))) return false;
    if (!keys.empty()) door.send(keys);
  }
  return true;
}

struct LeagueDoorTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path folder = dir.path;
  void put(std::string_view name, std::string_view contents) const {
    std::ofstream(folder / std::string(name), std::ios::binary) << contents;
  }
  std::string read(std::string_view name) const {
    std::ifstream in(folder / std::string(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool has(std::string_view name) const { return std::filesystem::exists(folder / std::string(name)); }
  // Plays a whole entrance of the caller "First Last"; returns the exit code.
  // The drop file is in the test's own folder, beside the league's.
  int enter(const std::string& first, const std::string& last, bool newcomer, int asUser = -1) const {
    std::ofstream(dir.path / "DORINFO1.DEF", std::ios::binary) << remoteDropFile(first, last);
    Door door(folder, {dir.path.string(), "1"}, {}, asUser);
    playUntil(door, newcomer, Clock::now() + std::chrono::seconds(10));
    int code = door.finish();
    lastOutput = Scenario::plainText(door.output);
    return code;
  }
  mutable std::string lastOutput;
};

TEST_F(LeagueDoorTest, AKillAtARandomMomentLosesAndDoublesNoOne) {
  put("Grodlin.Dat", orderedLeague(20000));
  std::mt19937 random(42);
  std::set<std::string> newcomers;
  for (int trial = 0; trial < 12; ++trial) {
    bool newcomer = trial % 2 == 0;
    std::string last = newcomer ? "Killed" + std::string(1, static_cast<char>('A' + trial)) : std::to_string(19990 + trial);
    put("DORINFO1.DEF", remoteDropFile(newcomer ? "Newcomer" : "Manager", last));
    {
      Door door(folder, {folder.string(), "1"});
      // The stores of an entrance fall in its first 400 ms: finding or creating, re-ranking, the
      // record stored on leaving.
      auto killAt = Clock::now() + std::chrono::milliseconds(random() % 400);
      if (playUntil(door, newcomer, killAt)) door.expect("the end that never comes", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now()).count()));
      // the door goes out of scope here: SIGKILL, wherever it is
    }
    std::string bytes = read("Grodlin.Dat");
    SCOPED_TRACE("trial " + std::to_string(trial));
    expectSoundLeague(bytes, false);
    std::vector<ManagerRecord> league = leagueRecords(bytes);
    if (newcomer && league.size() == 20000 + newcomers.size() + 1) newcomers.insert(properCase("Newcomer " + last));
    ASSERT_EQ(league.size(), 20000 + newcomers.size());
    std::set<std::string> names;
    for (const ManagerRecord& m : league) names.insert(m.name);
    for (int k = 1; k <= 20000; k += 97) EXPECT_TRUE(names.count("Manager " + std::to_string(k))) << k;
    for (const std::string& name : newcomers) EXPECT_TRUE(names.count(name)) << name;
  }
}

// A tmpfs of its own, filled up; skipped where the tests may not mount one.
struct FullDiskTest : LeagueDoorTest {
  bool mounted = false;
  void SetUp() override {
    folder = dir.path / "full";
    std::filesystem::create_directory(folder);
    mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m") == 0;
  }
  void TearDown() override {
    if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
  }
  void fillUp() const {
    std::ofstream filler(folder / "filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
};

TEST_F(FullDiskTest, AFullDiskEndsWithADiskWriteErrorAndKeepsTheLeague) {
  if (!mounted) GTEST_SKIP() << "no tmpfs may be mounted here";
  struct Case {
    const char* first;
    const char* last;
    bool newcomer;
  };
  // A new caller needs a new copy of the league; a returning one's entrance stores his record.
  for (Case c : {Case{"New", "Caller", true}, Case{"Manager", "3", false}}) {
    std::filesystem::remove(folder / "filler");
    std::filesystem::remove(folder / "Grodlin.Lck");
    put("Grodlin.Dat", orderedLeague(9000));
    put("Sysop.log", "On record\r\n");
    fillUp();
    std::string before = read("Grodlin.Dat");
    EXPECT_EQ(enter(c.first, c.last, c.newcomer), dosDiskWriteError) << c.first << lastOutput;
    EXPECT_EQ(read("Grodlin.Dat"), before) << c.first;
    EXPECT_FALSE(has("Grodlin.New")) << c.first;
  }
}

TEST_F(LeagueDoorTest, AReadOnlyFolderOrFileEndsWithAccessDeniedAndKeepsTheLeague) {
  // Root may write anything: the game then runs as nobody, who owns the folder and its files.
  int user = ::geteuid() == 0 ? 65534 : -1;
  for (bool folderReadOnly : {true, false}) {
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::remove(folder / "Grodlin.Lck");
    put("Grodlin.Dat", orderedLeague(50));
    put("Sysop.log", "");
    if (user >= 0) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    std::filesystem::permissions(folderReadOnly ? folder : folder / "Grodlin.Dat", std::filesystem::perms(0555));
    std::string before = read("Grodlin.Dat");
    EXPECT_EQ(enter("Manager", "7", false, user), dosAccessDenied) << folderReadOnly << lastOutput;
    EXPECT_TRUE(read("Sysop.log").starts_with("On ")) << "the entrance began";
    EXPECT_EQ(read("Grodlin.Dat"), before);
    EXPECT_FALSE(has("Grodlin.New"));
  }
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
}

TEST_F(LeagueDoorTest, SixteenNodesEnteringThreeTimesEachKeepTheLeagueWhole) {
  put("Grodlin.Dat", orderedLeague(300));
  constexpr int nodes = 16;
  std::vector<int> codes(nodes * 3, -2);
  std::mutex reportLock;
  std::string report;  // what the caller last saw of each entrance that did not end well
  std::vector<std::thread> threads;
  for (int node = 0; node < nodes; ++node) {
    threads.emplace_back([&, node] {
      TempDir own;  // each node's drop file in a folder of its own, the league shared
      std::ofstream(own.path / "DORINFO1.DEF", std::ios::binary) << remoteDropFile("Node", std::string(1, static_cast<char>('A' + node)));
      for (int entrance = 0; entrance < 3; ++entrance) {
        // Every store of every node waits for the others' flushes: on a slow disk an entrance
        // may wait long. The deadlines stay inside the test's own time limit, so that a stuck
        // node is reported with what its caller saw.
        Door door(folder, {own.path.string(), "1"});
        auto started = Clock::now();
        bool played = playUntil(door, entrance == 0, started + std::chrono::seconds(60));
        int code = door.finish(20000);
        codes[static_cast<std::size_t>(node * 3 + entrance)] = code;
        if (code != 0 || !played) {
          std::string seen = Scenario::plainText(door.output);
          std::lock_guard<std::mutex> hold(reportLock);
          report += "node " + std::to_string(node) + " entrance " + std::to_string(entrance) + ": code " +
                    std::to_string(code) + " after " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()) +
                    " ms; last seen: " + seen.substr(seen.size() > 300 ? seen.size() - 300 : 0) + "\n";
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(report, "");
  for (int code : codes) EXPECT_EQ(code, 0);
  std::string bytes = read("Grodlin.Dat");
  expectSoundLeague(bytes, true);
  EXPECT_EQ(leagueRecords(bytes).size(), 300u + nodes);
}

}  // namespace
}  // namespace grodlin::testing
