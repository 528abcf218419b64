// The inter-board league at full size: the export and the import of a league of 32,767 managers,
// and the import of a member's full standings alone, each beside a floor of reading and writing
// the same bytes as durably, in the same run (scripts/measure-interboard.sh times the real tool
// the same way); and the inter-board standings screen of 100 boards of 1,000 managers beside the
// local roster. The packet's size per manager is reported as a counter of the export.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/quiet.h"
#include "data/boards.h"
#include "data/manager_file.h"
#include "data/status.h"
#include "interboard/changes.h"
#include "interboard/config.h"
#include "interboard/exchange.h"
#include "interboard/packet.h"
#include "interboard/state.h"
#include "storage/league_file.h"

namespace grodlin {
namespace {

namespace fs = std::filesystem;
using namespace interboard;
using bench::SilentLine;
// The benchmarks' moment: exports, imports and screens are stamped with it.
constexpr LocalTime benchTime{2026, 12, 24, 18, 0, 0, 0};

struct FixedDice final : Dice {
  int roll(int) override { return 0; }
  void reseed() override {}
};

fs::path freshFolder() {
  const char* base = std::getenv("GRODLIN_BENCH_DIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/grodlin-bench-XXXXXX";
  return ::mkdtemp(pattern.data());
}

std::vector<RecordBytes> managers(int count, const std::string& prefix) {
  std::vector<RecordBytes> records;
  for (int i = 0; i < count; ++i) {
    ManagerRecord m;
    m.name = prefix + " " + std::to_string(i + 1);
    m.managerNumber = wrap16(i + 1);
    m.rank = 1, m.contender = 1, m.fightsLeft = 10, m.pocketMoney = 10;
    m.lastPinnedBy = "No one";
    records.push_back(encodeManager(m));
  }
  return records;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// This board (1, the hub) and the members 2 to boards, with their keys.
struct League {
  explicit League(int boards, int managersHere) : dir(freshFolder()) {
    if (sodium_init() < 0) std::abort();
    keys.resize(static_cast<std::size_t>(boards) + 1);
    for (auto& [pk, sk] : keys) crypto_sign_keypair(pk.data(), sk.data());
    std::ostringstream t;
    t << "league = \"Bench\"\nhub = 1\noutbound = \"out\"\ninbound = \"in\"\n";
    t << "[board]\nnumber = 1\nname = \"Board 1\"\naddress = \"1:1/1\"\n";
    for (int b = 2; b <= boards; ++b)
      t << "[[member]]\nnumber = " << b << "\nname = \"Board " << b << "\"\naddress = \"1:1/" << b
        << "\"\npublic_key = \"" << toHex(keys[static_cast<std::size_t>(b)].first.data(), 32) << "\"\n";
    std::ofstream(dir / configFileName) << t.str();
    config = parseConfig(t.str(), "Interboard.toml", dir);
    fs::create_directories(dir / "in");
    updateLeague(systemDisk(), dir, [&](LeagueImage& image) {
      image.records = managers(managersHere, "Manager");
      return true;
    });
  }
  ~League() { fs::remove_all(dir); }

  // A standings packet of board b with count managers, signed by b.
  std::string standings(int b, int count, uint32_t sequence = 1) {
    Packet p{PacketKind::standings, b, sequence, {2026, 12, 24, 6, 0, 0, 0}, "Bench", {}, {}, {}};
    for (const RecordBytes& r : managers(count, "Visitor")) {
      ManagerRecord m = decodeManager(r);
      p.standings.push_back({m.name, 1, 1, 1, 1, 10, 10, 0, "No one"});
    }
    return encodePacket(p, keys[static_cast<std::size_t>(b)].second);
  }

  fs::path dir;
  std::vector<std::pair<PublicKey, SecretKey>> keys;
  Config config;
};

constexpr int fullLeague = 32767;

// The export of this board's standings (a hub's: one packet for its one member).
void BM_ExportFullLeague(benchmark::State& state) {
  League league(2, fullLeague);
  std::size_t packetSize = 0;
  for (auto _ : state) {
    exportPackets(systemDisk(), league.config, league.keys[1].second, league.dir, benchTime);
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(league.dir / spoolFolderName / "002")) {
      packetSize = fs::file_size(e.path());
      fs::remove(e.path());
    }
    for (const auto& e : fs::directory_iterator(league.dir / "out")) fs::remove(e.path());  // the mailer sent it
    fs::remove(league.dir / sentFileName);  // whole standings every time
    state.ResumeTiming();
  }
  state.counters["packet_bytes"] = static_cast<double>(packetSize);
  state.counters["bytes_per_manager"] = static_cast<double>(packetSize) / fullLeague;
}

// The export of a day when nothing changed since the standings sent last: their changes, none.
void BM_ExportFullLeagueChanges(benchmark::State& state) {
  League league(2, fullLeague);
  exportPackets(systemDisk(), league.config, league.keys[1].second, league.dir, benchTime);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(league.dir / spoolFolderName);
    fs::remove_all(league.dir / "out");
    state.ResumeTiming();
    exportPackets(systemDisk(), league.config, league.keys[1].second, league.dir, benchTime);
  }
}

// The floor of the export: the league read under its lock, and a file of the packet's size
// written as durably (a new file, flushed, renamed into place, the folder flushed).
void BM_ExportFloor(benchmark::State& state) {
  League league(2, fullLeague);
  std::string packet(league.standings(2, fullLeague).size(), 'x');  // as large as the export's packet
  for (auto _ : state) {
    LeagueImage image = readLeague(systemDisk(), league.dir);
    benchmark::DoNotOptimize(image.records.data());
    writeFileAtomically(systemDisk(), league.dir, "floor.bin", packet);
  }
}

// The import of a member's standings of 32,767 managers and one result against this board's
// league of 32,767: the signature checked, the packets read, the other boards' standings and
// the whole league rewritten.
void BM_ImportFullLeague(benchmark::State& state) {
  League league(2, fullLeague);
  std::string standings = league.standings(2, fullLeague);
  Packet results{PacketKind::results, 2, 2, {2026, 12, 24, 6, 0, 0, 0}, "Bench", {}, {}, {}};
  results.results.push_back({1, "Manager 7", "Visitor 1", true, {}, {1, 10, 1, 1, 10}, {1, 10, 1, 1, 0}});
  std::string result = encodePacket(results, league.keys[2].second);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(league.dir / stateFileName);
    std::ofstream(league.dir / "in" / "00200001.GRL", std::ios::binary) << standings;
    std::ofstream(league.dir / "in" / "00200002.GRL", std::ios::binary) << result;
    state.ResumeTiming();
    importPackets(systemDisk(), league.config, league.dir, benchTime);
  }
}

// The floor of the import: the packets and the league read, the standings and the league
// written as durably.
void BM_ImportFloor(benchmark::State& state) {
  League league(2, fullLeague);
  std::string standings = league.standings(2, fullLeague);
  std::ofstream(league.dir / "in" / "00200001.GRL", std::ios::binary) << standings;
  for (auto _ : state) {
    std::string packet = slurp(league.dir / "in" / "00200001.GRL");
    LeagueImage image = readLeague(systemDisk(), league.dir);
    writeFileAtomically(systemDisk(), league.dir, "floor.bin", packet);
    std::string bytes(image.records.size() * managerRecordSize, '\0');
    for (std::size_t i = 0; i < image.records.size(); ++i)
      std::copy(image.records[i].begin(), image.records[i].end(), bytes.begin() + static_cast<long>(i * managerRecordSize));
    writeFileAtomically(systemDisk(), league.dir, "floor.dat", bytes);
  }
}

// The import of a member's full standings alone (32,767 managers), against a league of 32,767:
// the packet read, its signature and every field checked, and the other boards' standings
// written. Nothing of the league changes.
void BM_ImportFullStandings(benchmark::State& state) {
  League league(2, fullLeague);
  std::string standings = league.standings(2, fullLeague);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(league.dir / stateFileName);
    fs::remove(league.dir / boardsFileName);
    std::ofstream(league.dir / "in" / "00200001.GRL", std::ios::binary) << standings;
    state.ResumeTiming();
    importPackets(systemDisk(), league.config, league.dir, benchTime);
  }
  state.counters["packet_bytes"] = static_cast<double>(standings.size());
}

// Its floor: the league read under its lock, the packet read, and its bytes written as durably
// (a new file, flushed, renamed into place, the folder flushed).
void BM_ImportFullStandingsFloor(benchmark::State& state) {
  League league(2, fullLeague);
  std::string standings = league.standings(2, fullLeague);
  std::ofstream(league.dir / "in" / "00200001.GRL", std::ios::binary) << standings;
  for (auto _ : state) {
    std::string packet = slurp(league.dir / "in" / "00200001.GRL");
    LeagueImage image = readLeague(systemDisk(), league.dir);
    benchmark::DoNotOptimize(image.records.data());
    writeFileAtomically(systemDisk(), league.dir, "floor.bin", packet);
  }
}

// A member's full standings checked and read alone: the signature's digest and every field.
void BM_DecodeFullStandings(benchmark::State& state) {
  League league(2, 1);
  std::string standings = league.standings(2, fullLeague);
  for (auto _ : state) {
    Packet p;
    std::string problem;
    benchmark::DoNotOptimize(decodePacket(standings, league.keys[2].first, p, problem));
  }
}

struct Screen {
  SilentLine line;
  bench::StillClock clock{benchTime};
  FixedDice dice;
  Console console{line, clock};
  Game game{console, dice};
};

// A game in the league of 100 boards of 1,000 managers: this board's own league and 99 others'
// last standings on file.
struct HundredBoards {
  HundredBoards() {
    std::map<int, std::string> boards;
    for (int b = 2; b <= 100; ++b) boards[b] = league.standings(b, 1000);
    writeBoards(systemDisk(), league.dir, boards);
    s.game.dataDir = league.dir;
    loadInterboardLeague(s.game);
  }
  League league{100, 1000};
  Screen s;
};

// The standings screen as a caller goes through it: the list of boards, then one board's
// managers, every page of them.
void BM_InterboardStandingsScreen(benchmark::State& state) {
  HundredBoards h;
  for (auto _ : state) {
    showBoardList(h.s.game, leagueBoards(h.s.game));
    showBoard(h.s.game, *boardStandings(h.s.game, 50));
  }
}

// The part of the screen that reads the boards' file, alone: the list's headings and one board.
void BM_InterboardStandingsRead(benchmark::State& state) {
  HundredBoards h;
  for (auto _ : state) {
    benchmark::DoNotOptimize(leagueBoards(h.s.game));
    benchmark::DoNotOptimize(boardStandings(h.s.game, 50));
  }
}

// The local roster of a league of the given size.
void BM_LocalRoster(benchmark::State& state) {
  League league(2, static_cast<int>(state.range(0)));
  Screen s;
  s.game.dataDir = league.dir;
  for (auto _ : state) showRoster(s.game);
}

BENCHMARK(BM_ExportFullLeague)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportFullLeagueChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFullLeague)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFullStandings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFullStandingsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFullStandings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterboardStandingsScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterboardStandingsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalRoster)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grodlin
