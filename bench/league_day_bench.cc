// A league day through the real export and import: 10, 30 or 100 board folders of 1,000 managers
// each, board 1 the hub; 3% of every member's managers change a day; every member exports, a
// mailer moves every queued packet into its destination's inbound, the hub imports and exports
// (timed: its whole daily run), the mailer moves what the hub queued, and every member imports. Counters: the
// bytes a member receives a day beside the bytes of the entries that changed on the other boards
// (goal: at most 3 times), the hub's run (goal: under 2 s at 100 boards), and the longest hold of
// a lock taken through the disk during the hub's run (the league's; goal: at most 100 ms). At the
// end every board's view of every member's standings is checked exact.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "interboard/config.h"
#include "interboard/exchange.h"
#include "interboard/state.h"
#include "storage/league_file.h"
#include "support/interboard_files.h"

namespace grodlin {
namespace {

namespace fs = std::filesystem;
using namespace interboard;
using Clock = std::chrono::steady_clock;

constexpr int managersPerBoard = 1000;
constexpr int changedPerDay = managersPerBoard * 3 / 100;

// The real disk, with the longest time between a lock of the league taken and the closing of its
// file (the exchange's own lock, held for the whole run, is not the league's).
struct TimedLocks final : Disk {
  Disk& real = systemDisk();
  std::map<int, Clock::time_point> taken;
  std::map<int, bool> exchangeLock;
  double longest = 0;
  int open(const fs::path& p, int flags, FileMode mode) override {
    int fd = real.open(p, flags, mode);
    if (fd >= 0) exchangeLock[fd] = p.filename() == "Interboard.lck";
    return fd;
  }
  int close(int fd) override {
    if (auto t = taken.find(fd); t != taken.end()) {
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t->second).count());
      taken.erase(t);
    }
    exchangeLock.erase(fd);
    return real.close(fd);
  }
  FileCount read(int fd, void* into, std::size_t size, FileOffset at) override { return real.read(fd, into, size, at); }
  FileCount write(int fd, const void* from, std::size_t size, FileOffset at) override {
    return real.write(fd, from, size, at);
  }
  int flush(int fd) override { return real.flush(fd); }
  int flushFolder(const fs::path& dir) override { return real.flushFolder(dir); }
  int rename(const fs::path& from, const fs::path& to) override { return real.rename(from, to); }
  int exchange(const fs::path& a, const fs::path& b) override { return real.exchange(a, b); }
  int resize(int fd, FileOffset size) override { return real.resize(fd, size); }
  int remove(const fs::path& p) override { return real.remove(p); }
  int lock(int fd, bool exclusive) override {
    int result = real.lock(fd, exclusive);
    if (result == 0 && !exchangeLock[fd] && !taken.contains(fd)) taken[fd] = Clock::now();
    return result;
  }
  int status(int fd, FileStatus& st) override { return real.status(fd, st); }
  int setMode(int fd, FileMode mode) override { return real.setMode(fd, mode); }
};

struct Board {
  int number = 0;
  fs::path dir;
  PublicKey pk;
  SecretKey sk;
  Config config;
};

struct League {
  std::vector<Board> boards;
  fs::path root;
  std::mt19937 dice{2026};
  LocalTime today{2026, 12, 1, 4, 0, 0, 0};

  explicit League(int count) {
    if (sodium_init() < 0) std::abort();
    const char* base = std::getenv("GRODLIN_BENCH_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/grodlin-day-XXXXXX";
    root = ::mkdtemp(pattern.data());
    boards.resize(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
      Board& board = boards[static_cast<std::size_t>(b)];
      board.number = b + 1;
      board.dir = root / std::to_string(b + 1);
      fs::create_directories(board.dir / "in");
      crypto_sign_keypair(board.pk.data(), board.sk.data());
      updateLeague(systemDisk(), board.dir, [&](LeagueImage& image) {
        for (int i = 0; i < managersPerBoard; ++i) {
          ManagerRecord m;
          m.name = "Manager " + std::to_string(b + 1) + "-" + std::to_string(i);
          m.managerNumber = static_cast<int16_t>(i + 1), m.rank = 1, m.contender = 1, m.fightsLeft = 10;
          m.pocketMoney = static_cast<double>(dice() % 100000), m.lastPinnedBy = "No one";
          image.records.push_back(encodeManager(m));
        }
        return true;
      });
    }
    for (Board& board : boards) {
      std::ostringstream t;
      t << "league = \"Day\"\nhub = 1\noutbound = \"out\"\ninbound = \"in\"\n[board]\nnumber = " << board.number
        << "\nname = \"Board " << board.number << "\"\naddress = \"1:1/" << board.number << "\"\n";
      for (const Board& other : boards)
        if (other.number != board.number)
          t << "[[member]]\nnumber = " << other.number << "\nname = \"Board " << other.number
            << "\"\naddress = \"1:1/" << other.number << "\"\npublic_key = \""
            << toHex(other.pk.data(), other.pk.size()) << "\"\n";
      board.config = parseConfig(t.str(), "Interboard.toml", board.dir);
      std::ofstream(board.config.secretKeyFile) << toHex(board.sk.data(), board.sk.size()) << "\n";
    }
  }
  ~League() { fs::remove_all(root); }

  // What a mailer does: every packet queued for a board goes to its inbound, the flow files go.
  // The bytes each board received.
  std::vector<std::size_t> carry(std::size_t from) {
    std::vector<std::size_t> received(boards.size(), 0);
    fs::path spool = boards[from].dir / spoolFolderName;
    if (fs::exists(spool))
      for (const auto& folder : fs::directory_iterator(spool)) {
        std::size_t to = std::stoul(folder.path().filename().string(), nullptr, 16) - 1;
        for (const auto& packet : fs::directory_iterator(folder.path())) {
          received[to] += fs::file_size(packet.path());
          fs::rename(packet.path(), boards[to].dir / "in" / packet.path().filename());
        }
      }
    fs::remove_all(boards[from].dir / "out");
    return received;
  }

  // 3% of every member's managers richer; the bytes of their entries.
  std::size_t play(std::size_t b) {
    std::size_t bytes = 0;
    updateLeague(systemDisk(), boards[b].dir, [&](LeagueImage& image) {
      std::vector<bool> changed(image.records.size(), false);
      for (int i = 0; i < changedPerDay; ++i) {
        std::size_t at = dice() % image.records.size();
        ManagerRecord m = decodeManager(image.records[at]);
        m.pocketMoney += 1 + dice() % 500;
        image.records[at] = encodeManager(m);
        if (!changed[at]) bytes += 22 + m.name.size() + m.lastPinnedBy.size(), changed[at] = true;
      }
      return true;
    });
    return bytes;
  }

  void exportFrom(std::size_t b, Disk& disk = systemDisk()) {
    if (exportPackets(disk, boards[b].config, boards[b].sk, boards[b].dir, today).failed) std::abort();
  }
  void importAt(std::size_t b, Disk& disk) {
    if (importPackets(disk, boards[b].config, boards[b].dir, today).failed) std::abort();
  }
};

void BM_LeagueDayThroughTheExchange(benchmark::State& state) {
  League league(static_cast<int>(state.range(0)));
  std::size_t count = league.boards.size();
  // The first day: every board's whole standings reach every other board.
  for (std::size_t b = 1; b < count; ++b) league.exportFrom(b), league.carry(b);
  league.importAt(0, systemDisk());
  league.exportFrom(0);
  league.carry(0);
  for (std::size_t b = 1; b < count; ++b) league.importAt(b, systemDisk());
  double received = 0, changed = 0, hubSeconds = 0, longestLock = 0;
  int days = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++league.today.day, ++days;
    std::vector<std::size_t> changedBytes(count, 0), receivedBytes(count, 0);
    std::size_t allChanged = 0;
    for (std::size_t b = 1; b < count; ++b) {
      allChanged += changedBytes[b] = league.play(b);
      league.exportFrom(b);
      league.carry(b);
    }
    TimedLocks disk;
    state.ResumeTiming();
    auto start = Clock::now();
    league.importAt(0, disk);
    league.exportFrom(0, disk);
    hubSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    longestLock = std::max(longestLock, disk.longest);
    receivedBytes = league.carry(0);
    for (std::size_t b = 1; b < count; ++b) {
      league.importAt(b, systemDisk());
      received += static_cast<double>(receivedBytes[b]);
      changed += static_cast<double>(allChanged - changedBytes[b]);
    }
    state.ResumeTiming();
  }
  // Every board's view of every other member is exact.
  std::vector<std::vector<double>> money(count);
  for (std::size_t b = 0; b < count; ++b)
    for (const RecordBytes& r : readLeague(systemDisk(), league.boards[b].dir).records)
      money[b].push_back(decodeManager(r).pocketMoney);
  for (std::size_t b = 0; b < count; ++b)
    for (const BoardStandings& other : readStandings(league.boards[b].dir)) {
      std::vector<double> seen;
      for (const Standing& s : other.managers) seen.push_back(s.pocketMoney);
      if (seen != money[static_cast<std::size_t>(other.board - 1)]) std::abort();
    }
  double members = static_cast<double>(count - 1) * days;
  state.counters["member_bytes_a_day"] = received / members;
  state.counters["changed_bytes_a_day"] = changed / members;
  state.counters["received_per_changed"] = received / changed;
  state.counters["hub_run_s"] = hubSeconds / days;
  state.counters["longest_lock_s"] = longestLock;
}

BENCHMARK(BM_LeagueDayThroughTheExchange)->Arg(10)->Arg(30)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grodlin
