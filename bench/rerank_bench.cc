// The re-ranking of the manager file for leagues of 1,000 and 100,000 managers, beside the time
// to merely read and write a file of that size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/manager_file.h"

namespace grodlin {
namespace {

// The re-ranking talks to no one: a silent line, a still clock and fixed dice.
struct SilentLine final : Line {
  bool open(const LineRequest&) override { return true; }
  void close() override {}
  void toCaller(std::string_view) override {}
  void toScreen(std::string_view) override {}
  void flush() override {}
  KeyWait waitForKey(int) override { return KeyWait{KeyWait::key, 'x'}; }
  bool carrier() override { return true; }
};
struct StillClock final : Clock {
  LocalTime now() override { return LocalTime{}; }
  void sleepMs(int) override {}
};
struct FixedDice final : Dice {
  int roll(int) override { return 0; }
  void reseed() override {}
};

struct League {
  explicit League(int managers) {
    char pattern[] = "/tmp/grodlin-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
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
    RecordBytes first;
    std::copy_n(shuffled.begin(), first.size(), first.begin());
    game.currentManager = decodeManager(first);
    path = dir / managerFileName;
    put(shuffled);
  }
  ~League() { std::filesystem::remove_all(dir); }

  void put(const std::vector<uint8_t>& bytes) const {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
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

// A league in random order, as after copying in records of mixed levels.
void BM_RerankShuffled(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    league.put(league.shuffled);
    state.ResumeTiming();
    rerankManagers(league.game);
  }
}

// The usual case at an entrance: the file is in order and the caller rose one level.
void BM_RerankAfterALevelAdvance(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  rerankManagers(league.game);
  for (auto _ : state) {
    league.game.currentManager.contender = wrap16(league.game.currentManager.contender + 1);
    rerankManagers(league.game);
  }
}

// Only the file work: open, read it whole, write it whole, close.
void BM_ReadAndWriteFile(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  std::vector<uint8_t> bytes(league.shuffled.size());
  for (auto _ : state) {
    int fd = ::open(league.path.c_str(), O_RDWR);
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
}

BENCHMARK(BM_RerankShuffled)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RerankAfterALevelAdvance)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWriteFile)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grodlin
