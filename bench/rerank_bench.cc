// The manager file at the speed of the disk: re-ranking and storing a league, and saving one
// record, beside a plain read + write + flush of a file of the same size, in the same run. The
// league of 32,767 managers is the largest the format holds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/quiet.h"
#include "data/manager_file.h"
#include "storage/ranking.h"
#include "support/ranking.h"

namespace grodlin {
namespace {

using bench::SilentLine;
using bench::StillClock;

struct FixedDice final : Dice {
  int roll(int) override { return 0; }
  void reseed() override {}
};

// A league of managers on 30 levels in random order, in a folder of its own (GRODLIN_BENCH_DIR
// chooses where, so that a real disk can be measured; the default is the system's temporary
// folder). The caller is the last manager.
struct League {
  explicit League(int managers) {
    const char* base = std::getenv("GRODLIN_BENCH_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/grodlin-bench-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    game.dataDir = dir;
    std::mt19937 random(1991);
    for (int i = 0; i < managers; ++i) {
      ManagerRecord m;
      m.name = "Manager " + std::to_string(i + 1);
      m.managerNumber = wrap16(i + 1);
      m.contender = static_cast<int16_t>(1 + random() % 30);
      RecordBytes one = encodeManager(m);
      shuffled.insert(shuffled.end(), one.begin(), one.end());
    }
    path = dir / managerFileName;
    put(shuffled);
    console.callerName = "Manager " + std::to_string(managers);
    findOrCreateManager(game);
  }
  ~League() { std::filesystem::remove_all(dir); }

  void put(const std::vector<uint8_t>& bytes) const {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fsync(fd);  // so that a timed flush does not also flush this untimed write
    ::close(fd);
  }

  SilentLine line;
  StillClock clock;
  FixedDice dice;
  Console console{line, clock};
  Game game{console, dice};
  std::filesystem::path dir, path;
  std::vector<uint8_t> shuffled;
};

std::vector<ManagerRecord> leagueRecordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<ManagerRecord> records;
  for (std::size_t at = 0; at + managerRecordSize <= bytes.size(); at += managerRecordSize) {
    RecordBytes one;
    std::copy_n(bytes.begin() + static_cast<long>(at), managerRecordSize, one.begin());
    records.push_back(decodeManager(one));
  }
  return records;
}

void setBytes(benchmark::State& state, const League& league) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(league.shuffled.size()));
}

// A league in random order, as after copying in records of mixed levels.
void BM_RerankShuffled(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    league.put(league.shuffled);
    league.game.currentStored = {};
    state.ResumeTiming();
    rerankManagers(league.game);
  }
  setBytes(state, league);
}

// A level advance: the file is in order and the caller changes level (up one, and from 30 back
// to 1), which moves him past the managers of the levels between.
void BM_RerankAfterALevelAdvance(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  rerankManagers(league.game);
  for (auto _ : state) {
    league.game.currentManager.contender = static_cast<int16_t>(1 + league.game.currentManager.contender % 30);
    rerankManagers(league.game);
  }
  setBytes(state, league);
}

// The entrance's re-ranking when the order stays: only the caller's record changes.
void BM_RerankInOrder(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  rerankManagers(league.game);
  for (auto _ : state) {
    league.game.currentManager.pocketMoney += 1;
    rerankManagers(league.game);
  }
  setBytes(state, league);
}

// One record saved, as after a bout.
void BM_SingleRecordSave(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    league.game.currentManager.pocketMoney += 1;
    writeManager(league.game, league.game.currentManager);
  }
}

// The file work of a new caller's whole entrance in a league in level order that he makes
// 32,767 strong: finding that he is new, his first store with the entrance's re-ranking, and the
// store at his exit, each with its lock. The folder starts as a sound league leaves it: the
// league, its spare and the lock file.
void BM_NewCallersEntrance(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)) - 1);
  std::vector<ManagerRecord> ordered = leagueRecordsOf(league.shuffled);
  testing::decodedRanking(ordered);
  std::vector<uint8_t> bytes;
  for (const ManagerRecord& m : ordered) {
    RecordBytes one = encodeManager(m);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  Game& g = league.game;
  g.console.callerName = "New Comer";
  for (auto _ : state) {
    state.PauseTiming();
    league.put(bytes);
    g.currentStored = {};
    state.ResumeTiming();
    findOrCreateManager(g);
    g.currentManager.playsLeft = 3;
    resetForEntrance(g.currentManager);
    rerankManagers(g);
    g.currentManager.pocketMoney += 5;
    writeManager(g, g.currentManager);
  }
  setBytes(state, league);
}

// The yardstick, only the file work: open, read it whole, write it whole in place, flush it as
// the league's file layer flushes (fdatasync) when asked, close.
void readAndWrite(const League& league, std::vector<uint8_t>& bytes, bool flush) {
  int fd = ::open(league.path.c_str(), O_RDWR);
  if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (flush && ::fdatasync(fd) != 0) std::abort();
  ::close(fd);
  benchmark::DoNotOptimize(bytes.data());
}

// The yardstick with its flush.
void BM_ReadWriteFlushFile(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  std::vector<uint8_t> bytes(league.shuffled.size());
  for (auto _ : state) readAndWrite(league, bytes, true);
  setBytes(state, league);
}

// The same without the flush, as the old yardstick measured.
void BM_ReadAndWriteFile(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  std::vector<uint8_t> bytes(league.shuffled.size());
  for (auto _ : state) readAndWrite(league, bytes, false);
  setBytes(state, league);
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(10)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_RerankShuffled)->Apply(sizes);
BENCHMARK(BM_RerankAfterALevelAdvance)->Apply(sizes);
BENCHMARK(BM_RerankInOrder)->Apply(sizes);
BENCHMARK(BM_SingleRecordSave)->Apply(sizes);
BENCHMARK(BM_NewCallersEntrance)->Apply(sizes);
BENCHMARK(BM_ReadWriteFlushFile)->Apply(sizes);
BENCHMARK(BM_ReadAndWriteFile)->Apply(sizes);

}  // namespace
}  // namespace grodlin
