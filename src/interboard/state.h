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
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interboard/packet.h"
#include "storage/disk.h"
#include "storage/league_file.h"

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

// An import whose change of the league is committed, or about to be, at its generation of the
// league (see LeagueSession::generation): written with the state before that commit, and ended
// (or undone) by whoever next finds it.
struct ImportUnderWay {
  uint64_t generation = 0;
  std::map<int, Seen> seenBefore;  // what the import changed, as it was
  std::map<int, LastPacket> lastBefore;
  std::vector<std::string> matchLines, fameLines;  // to append once the league's change stands
  std::vector<std::string> applied;                // the inbound's packets to remove then
};

struct State {
  uint32_t next = 1;  // the sequence of this board's next packet
  std::map<int, Seen> seen;
  std::map<int, LastPacket> last;
  std::vector<MatchResult> pendingResults;
  // Beside each pending result, the league's generation of the caller's change it goes with
  // (0: none); a result whose change never reached the league is dropped (see settleQueued).
  std::vector<uint64_t> resultGenerations;
  std::vector<Champion> pendingChampions;
  std::vector<uint64_t> championGenerations;  // as resultGenerations, of the league's end
  std::vector<std::string> refused;  // "date time file: reason", newest last
  // On the hub: for each member, when the hub spooled the oldest of its packets that the member
  // has not fetched since (a spool the member emptied starts it again).
  std::map<int, LocalTime> unfetchedSince;
  // Packets of an export written to the spool, still to be listed in a flow file: the
  // destination's board number and the packet's file name.
  std::vector<std::pair<int, std::string>> unlisted;
  std::optional<ImportUnderWay> importing;
};

State readState(Disk& disk, const std::filesystem::path& dir);
void writeState(Disk& disk, const std::filesystem::path& dir, const State& state);
// The state file's bytes, and the state they hold.
std::string stateBytes(const State& state);
State stateFromBytes(const std::string& bytes);
// Drops the pending results whose caller's change is of a later generation than the league's:
// it never reached the league. Called under the league's exclusive lock before any change that
// advances the generation, so that such a result can never come to stand.
void settleQueued(State& state, uint64_t leagueGeneration);

// The other boards' last standings packets by board number.
std::map<int, std::string> readBoards(Disk& disk, const std::filesystem::path& dir);
void writeBoards(Disk& disk, const std::filesystem::path& dir, const std::map<int, std::string>& boards);

// A board's standings as the door shows them.
struct BoardStandings {
  int board = 0;
  LocalTime date;
  std::vector<Standing> managers;
};
std::vector<BoardStandings> readStandings(Disk& disk, const std::filesystem::path& dir);

// A result of this board's door, to go out with the next export, as part of the caller's change
// of the league: under that change's exclusive lock, before its store, which must take the
// league to the generation this advances it to (LeagueSession::advanceGeneration).
void queueResult(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, const MatchResult& result);
// The same as a change of its own (the sysop's tools and the tests).
void queueResult(Disk& disk, const std::filesystem::path& dir, const MatchResult& result);
// A champion of this board's door, for the next export, as part of the change that ends the
// league: under its exclusive lock, before LeagueSession::removeLeague, which commits the
// generation this advances the league to. A champion whose league never ended is dropped.
void queueChampion(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, const Champion& champion);
// The same as a change of its own, and the champion's line in this board's own inter-board hall
// of fame after it (the tests).
void queueChampion(Disk& disk, const std::filesystem::path& dir, const Champion& champion,
                   const std::string& boardName);
// The inter-board hall of fame's line for a champion of the named board.
std::string hallOfFameLine(const Champion& champion, const std::string& boardName);

std::string stampText(const LocalTime& t);  // "2026-12-24 17:05:09"
int daysFrom(const LocalTime& from, const LocalTime& to);  // whole days, by the calendar

}  // namespace grodlin::interboard
