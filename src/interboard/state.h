// The inter-board files in the league folder, beside the league file and changed under its lock:
//   Interboard.state   this board's next sequence, the sequences seen from every board, the
//                      results and champions still to be sent, and the packets refused lately
//                      (a text file, one item a line);
//   Interboard.boards  the last standings packet of every other board, as it arrived (each a
//                      32-bit length and the packet's bytes);
//   Interboard.hof     the inter-board hall of fame, a line per champion of any board.
// Each is replaced whole and atomically, or appended to in one write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interboard/packet.h"
#include "storage/disk.h"

namespace grodlin::interboard {

inline constexpr const char* stateFileName = "Interboard.state";
inline constexpr const char* boardsFileName = "Interboard.boards";
inline constexpr const char* hallOfFameFileName = "Interboard.hof";
inline constexpr const char* matchLogFileName = "pinfile.grb";
// The most of an inter-board file that is read: the boards' file holds each member's last
// standings (4 MB at the most each), the others far less. A larger file is read only so far.
inline constexpr std::size_t interboardFileLimit = std::size_t{256} << 20;
// How many refusals the state keeps for 'league status'.
inline constexpr std::size_t refusalsKept = 50;

// The sequences seen from one board: every one up to floor, and those in above.
struct Seen {
  uint32_t floor = 0;
  std::set<uint32_t> above;
  bool has(uint32_t sequence) const { return sequence <= floor || above.contains(sequence); }
  void add(uint32_t sequence);
};

struct LastPacket {
  LocalTime when;  // when it was imported
  uint32_t sequence = 0;
};

struct State {
  uint32_t next = 1;  // the sequence of this board's next packet
  std::map<int, Seen> seen;
  std::map<int, LastPacket> last;
  std::vector<MatchResult> pendingResults;
  std::vector<Champion> pendingChampions;
  std::vector<std::string> refused;  // "date time file: reason", newest last
};

State readState(const std::filesystem::path& dir);
void writeState(Disk& disk, const std::filesystem::path& dir, const State& state);
// The state file's bytes as they are now (empty when there is none).
std::string stateBytes(const State& state);

// The other boards' last standings packets by board number.
std::map<int, std::string> readBoards(const std::filesystem::path& dir);
void writeBoards(Disk& disk, const std::filesystem::path& dir, const std::map<int, std::string>& boards);

// A board's standings as the door shows them.
struct BoardStandings {
  int board = 0;
  LocalTime date;
  std::vector<Standing> managers;
};
std::vector<BoardStandings> readStandings(const std::filesystem::path& dir);

// Under the league's exclusive lock: a result or champion of this board's door, to go out with
// the next export.
void queueResult(Disk& disk, const std::filesystem::path& dir, const MatchResult& result);
// A champion of this board also enters its own inter-board hall of fame at once.
void queueChampion(Disk& disk, const std::filesystem::path& dir, const Champion& champion,
                   const std::string& boardName);
// The inter-board hall of fame's line for a champion of the named board.
std::string hallOfFameLine(const Champion& champion, const std::string& boardName);

std::string stampText(const LocalTime& t);  // "2026-12-24 17:05:09"

}  // namespace grodlin::interboard
