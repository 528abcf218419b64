// Several nodes of a board playing on one manager file at once: each child process is a node
// with its own Game over the fakes, entering, re-ranking, reading and writing on a shared folder.
// Afterwards the file must hold every manager exactly once, numbered by position, in level order
// with dense ranks, each with the level his own node stored last.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "data/manager_file.h"
#include "support/harness.h"

namespace grodlin {
namespace {

using testing::Scenario;
using testing::TempDir;

constexpr int nodes = 12;
constexpr int stepsPerNode = 25;

// Two nodes enter as the same caller at the same moment; everyone else is on his own.
std::string callerOf(int node) { return node == nodes - 1 ? "Node 0" : "Node " + std::to_string(node); }
int16_t levelAt(int node, int step) { return static_cast<int16_t>(1 + (node * 7 + step * 3) % 9); }
int16_t finalLevel(int node) { return static_cast<int16_t>(1 + (node % nodes) % 5); }

// One node's entrance: find or create, re-rank, then bouts that change the level, write the
// record, look at another manager and now and then re-rank again.
void playEntrance(Game& g, int node) {
  findOrCreateManager(g);
  resetForEntrance(g.currentManager);
  rerankManagers(g);
  for (int step = 0; step < stepsPerNode; ++step) {
    g.currentManager.contender = levelAt(node, step);
    writeManager(g, g.currentManager);
    ManagerRecord other;
    readManager(g, static_cast<int16_t>(1 + step % g.managerCount), other);
    if (step % 3 == 0) rerankManagers(g);
  }
  g.currentManager.contender = node == nodes - 1 ? finalLevel(0) : finalLevel(node);
  rerankManagers(g);
}

// Runs in the child: 0 when the entrance went through, 1 when it ended the program.
int runNode(const std::filesystem::path& dir, int node, int startGate) {
  char go;
  if (::read(startGate, &go, 1) < 0) return 2;
  Scenario s;
  s.game.dataDir = dir;
  s.console.callerName = callerOf(node);
  s.type("x");
  return s.run([&] { playEntrance(s.game, node); }) == -1 ? 0 : 1;
}

std::vector<ManagerRecord> readFile(const std::filesystem::path& dir) {
  Scenario s;
  s.game.dataDir = dir;
  std::vector<ManagerRecord> league;
  s.run([&] {
    countManagers(s.game);
    for (int16_t k = 1; k <= s.game.managerCount; ++k) readManager(s.game, k, league.emplace_back());
  });
  return league;
}

TEST(ManagerFileNodesTest, NodesEnteringReRankingAndWritingAtOnceLoseNoOne) {
  TempDir shared;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < nodes; ++node) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      ::_exit(runNode(shared.path, node, gate[0]));
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // all nodes start together
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed: " << status;
  }

  std::vector<ManagerRecord> league = readFile(shared.path);
  std::map<std::string, int> seen;
  for (const ManagerRecord& m : league) ++seen[m.name];
  ASSERT_EQ(league.size(), static_cast<std::size_t>(nodes - 1));
  int16_t rank = 1;
  for (std::size_t i = 0; i < league.size(); ++i) {
    const ManagerRecord& m = league[i];
    EXPECT_EQ(seen[m.name], 1) << m.name;
    EXPECT_EQ(m.managerNumber, static_cast<int16_t>(i + 1));
    if (i > 0) {
      EXPECT_LE(m.contender, league[i - 1].contender);
      if (m.contender != league[i - 1].contender) ++rank;
    }
    EXPECT_EQ(m.rank, rank) << m.name;
    int node = std::stoi(m.name.substr(5));
    EXPECT_EQ(m.contender, finalLevel(node)) << m.name;
  }
}

}  // namespace
}  // namespace grodlin
