// A day of a league of many boards of 1,000 managers, 3% of each board's managers changing a day,
// as the packets would carry it: every member's standings changes, signed; the hub's run, timed
// (every packet checked and applied to the hub's copy of its board, then one packet per member,
// signed, written durably into that member's folder); and every member's view of every other
// board checked exact after it took its packet. Counters: the bytes a member receives beside the
// bytes of the entries that changed on the other boards (goal: at most 3 times), and the hub's
// run (goal: under 2 s at 100 boards).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "interboard/bundle.h"
#include "interboard/changes.h"
#include "interboard/packet.h"
#include "storage/files.h"

namespace grodlin {
namespace {

namespace fs = std::filesystem;
using namespace interboard;

constexpr int managersPerBoard = 1000;
constexpr int changedPerDay = managersPerBoard * 3 / 100;
constexpr LocalTime day0{2026, 12, 1, 4, 0, 0, 0};

struct Member {
  int number = 0;
  PublicKey pk;
  SecretKey sk;
  std::vector<Standing> managers, lastSent;
  uint32_t sequence = 0;
  fs::path folder;                       // the board's folder: its inbound
  std::map<int, std::string> held;       // other boards' standings as it stores them
};

struct Network {
  std::vector<Member> boards;  // boards[0] is the hub
  std::map<int, std::string> hubHeld;
  std::vector<std::vector<Waiting>> waiting;
  uint32_t hubSequence = 0;
  fs::path root;
  std::mt19937 dice{2026};

  explicit Network(int count) {
    if (sodium_init() < 0) std::abort();
    const char* base = std::getenv("GRODLIN_BENCH_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/grodlin-network-XXXXXX";
    root = ::mkdtemp(pattern.data());
    boards.resize(static_cast<std::size_t>(count));
    waiting.resize(boards.size());
    for (int b = 0; b < count; ++b) {
      Member& m = boards[static_cast<std::size_t>(b)];
      m.number = b + 1;
      crypto_sign_keypair(m.pk.data(), m.sk.data());
      m.folder = root / std::to_string(b + 1);
      fs::create_directories(m.folder);
      for (int i = 0; i < managersPerBoard; ++i)
        m.managers.push_back({"Manager " + std::to_string(b + 1) + "-" + std::to_string(i),
                              static_cast<int16_t>(1 + i % 15), static_cast<int16_t>(1 + i % 7),
                              static_cast<int16_t>(1 + dice() % 30), 0, 10, static_cast<double>(dice() % 100000), 0,
                              "No one"});
      rerank(m);
    }
    // Every board starts holding every other board's whole standings.
    for (Member& m : boards) {
      Packet whole{PacketKind::standings, m.number, ++m.sequence, day0, "Net", m.managers, {}, {}};
      std::string stored = storedPacketBytes(whole);
      m.lastSent = m.managers;
      hubHeld[m.number] = stored;
      for (Member& other : boards)
        if (other.number != m.number) other.held[m.number] = stored;
    }
  }
  ~Network() { fs::remove_all(root); }

  static void rerank(Member& m) {
    std::stable_sort(m.managers.begin(), m.managers.end(),
                     [](const Standing& a, const Standing& b) { return a.contender > b.contender; });
    rankByLevel(m.managers);
  }

  // The members' day: 3% of each league plays; each member's changes packet, and the bytes of the
  // entries that changed.
  std::vector<std::string> play(int day, std::vector<std::size_t>& changedBytes) {
    std::vector<std::string> packets;
    LocalTime when = day0;
    when.day += day % 28;
    for (std::size_t b = 1; b < boards.size(); ++b) {
      Member& m = boards[b];
      for (int i = 0; i < changedPerDay; ++i) {
        Standing& s = m.managers[dice() % m.managers.size()];
        s.pocketMoney += 1 + dice() % 500;
        if (dice() % 3 == 0)
          s.contender = static_cast<int16_t>(std::clamp(s.contender + 1 - static_cast<int>(dice() % 3), 1, 40));
      }
      rerank(m);
      Packet header{PacketKind::standings, m.number, ++m.sequence, when, "Net", {}, {}, {}};
      Packet changes = standingsChanges(header, m.sequence - 1, m.lastSent, m.managers);
      changedBytes[b] = standingsEntryBytes(changes.standings).size();
      std::string plain = encodePacket(changes, m.sk);
      changes.compressed = true;
      std::string deflated = encodePacket(changes, m.sk);
      packets.push_back(deflated.size() < plain.size() ? deflated : plain);
      m.lastSent = m.managers;
    }
    return packets;
  }

  // The hub's run: each member's packet checked and applied, then one packet for each member.
  void hubRun(const std::vector<std::string>& packets, int day) {
    Member& hub = boards[0];
    for (const std::string& bytes : packets) {
      int board = packetBoard(bytes);
      Packet p;
      std::string problem, rebuilt;
      if (!decodePacket(bytes, boards[static_cast<std::size_t>(board - 1)].pk, p, problem)) std::abort();
      if (!changedStandings(hubHeld[board], p, rebuilt, problem)) std::abort();
      hubHeld[board] = std::move(rebuilt);
      auto shared = std::make_shared<const std::string>(bytes);
      for (std::size_t to = 1; to < boards.size(); ++to)
        if (boards[to].number != board) addWaiting(waiting[to], waitingOf(p, shared));
    }
    LocalTime when = day0;
    when.day += day % 28;
    for (std::size_t to = 1; to < boards.size(); ++to) {
      Packet header{PacketKind::bundle, hub.number, ++hubSequence, when, "Net", {}, {}, {}};
      std::string bundle = bundleFor(header, boards[to].number, boards[to].sequence, false, waiting[to], hub.sk);
      writeFileAtomically(systemDisk(), boards[to].folder, packetFileName(hub.number, hubSequence), bundle);
      waiting[to].clear();
    }
  }

  // A member takes its packet from the hub; its view of every other board is then exact.
  std::size_t take(std::size_t to, bool check) {
    Member& m = boards[to];
    std::string bytes;
    fs::path file = m.folder / packetFileName(1, hubSequence - static_cast<uint32_t>(boards.size() - 1 - to));
    if (!readFolderFile(systemDisk(), file, bytes, bundleSizeLimit)) std::abort();
    fs::remove(file);
    if (!check) return bytes.size();
    Packet bundle;
    std::string problem;
    if (!decodePacket(bytes, boards[0].pk, bundle, problem)) std::abort();
    for (const std::string& carried : bundle.carried) {
      int board = packetBoard(carried);
      Packet p;
      std::string rebuilt;
      if (!decodePacket(carried, boards[static_cast<std::size_t>(board - 1)].pk, p, problem)) std::abort();
      if (!changedStandings(m.held[board], p, rebuilt, problem)) std::abort();
      m.held[board] = std::move(rebuilt);
    }
    for (const auto& [board, stored] : m.held) {
      Packet view;
      if (!readStoredPacket(stored, view) || view.standings != boards[static_cast<std::size_t>(board - 1)].managers)
        std::abort();
    }
    return bytes.size();
  }
};

void BM_NetworkDay(benchmark::State& state) {
  Network net(static_cast<int>(state.range(0)));
  std::size_t members = net.boards.size() - 1;
  double received = 0, changed = 0, hubSeconds = 0, longestHub = 0;
  int day = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::size_t> changedBytes(net.boards.size(), 0);
    std::vector<std::string> packets = net.play(++day, changedBytes);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    net.hubRun(packets, day);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    hubSeconds += seconds, longestHub = std::max(longestHub, seconds);
    std::size_t allChanged = 0;
    for (std::size_t b = 1; b < net.boards.size(); ++b) allChanged += changedBytes[b];
    for (std::size_t to = 1; to < net.boards.size(); ++to) {
      // Every member's view is checked at 10 and 30 boards; at 100, every tenth member's.
      bool check = members < 50 || to % 10 == 1;
      received += static_cast<double>(net.take(to, check));
      changed += static_cast<double>(allChanged - changedBytes[to]);
    }
    state.ResumeTiming();
  }
  double days = static_cast<double>(day);
  state.counters["member_bytes_a_day"] = received / days / static_cast<double>(members);
  state.counters["changed_bytes_a_day"] = changed / days / static_cast<double>(members);
  state.counters["received_per_changed"] = received / changed;
  state.counters["hub_run_s"] = hubSeconds / days;
  state.counters["longest_hub_run_s"] = longestHub;
}

BENCHMARK(BM_NetworkDay)->Arg(10)->Arg(30)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grodlin
