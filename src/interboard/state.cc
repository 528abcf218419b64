// Reading and writing the inter-board files.
#include "interboard/state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "storage/files.h"
#include "storage/league_file.h"

namespace grodlin::interboard {
namespace {

// stateFromBytes compares a file's first line with this text exactly; a file that begins otherwise
// reads as a fresh State, none of its lines taken.
constexpr std::string_view stateHeader = "grodlin-interboard-state 1";
// A board whose packets never arrive in order cannot make this set grow past this size.
constexpr std::size_t seenAboveLimit = 4096;

// The whole file in one read (empty when there is none), through the folder's one opener: the
// boards' file is megabytes (a standings packet of each member, at most packetSizeLimit each).
std::string wholeFile(Disk& disk, const std::filesystem::path& dir, std::string_view name) {
  std::string bytes;
  readFolderFile(disk, findFile(disk, dir, name), bytes, interboardFileLimit);
  return bytes;
}

// Calls take(board, packet) for each packet of the boards' file, in its bytes.
template <class Take>
void eachBoard(std::string_view bytes, Take take) {
  // at stays within bytes.size(), so the subtractions here cannot wrap below zero. A last packet
  // cut short ends the walk, and the packets before it have already been handed to take.
  std::size_t at = 0;
  while (bytes.size() - at >= 4) {
    auto byte = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    // Least significant byte first, as writeBoards puts it: the bytes 2C 01 00 00 give 0x2C + 0x01
    // x 256 = 300.
    uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    at += 4;
    if (size > bytes.size() - at) break;
    std::string_view packet = bytes.substr(at, size);
    at += size;
    // at has already moved past the packet, so one without a board number is skipped and the next
    // is still found.
    if (int board = packetBoard(packet); board > 0) take(board, packet);
  }
}

// In hexadecimal a name or log line holding spaces or line breaks stays one word on one line,
// which is what the readers' >> needs.
std::string hexOf(const std::string& bytes) {
  return toHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Text that fromHex refuses gives an empty string, which the callers pass on like any other.
std::string bytesOf(const std::string& hex) {
  std::string bytes(hex.size() / 2, '\0');
  if (!fromHex(hex, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())) return {};
  return bytes;
}

bool readStamp(std::istream& in, LocalTime& t) {
  // The separators are read past but not compared; what counts is that each number and each
  // separator could be read.
  char dash1, dash2, colon1, colon2;
  in >> t.year >> dash1 >> t.month >> dash2 >> t.day >> t.hour >> colon1 >> t.minute >> colon2 >> t.second;
  return bool(in);
}

// "seen board floor above...": a line cut short of its floor says nothing.
void readSeenLine(std::istringstream& in, std::map<int, Seen>& into) {
  // Reading the sequences runs the stream to its end or to a word that is no number, so nothing
  // more can be read from the line afterwards. A later line for the same board replaces the
  // earlier one.
  int board = 0;
  Seen seen;
  if (!(in >> board >> seen.floor) || board <= 0) return;
  uint32_t sequence;
  while (in >> sequence) seen.above.insert(sequence);
  into[board] = seen;
}

void readLastLine(std::istringstream& in, std::map<int, LastPacket>& into) {
  int board;
  LastPacket last;
  if (in >> board >> last.sequence && readStamp(in, last.when)) into[board] = last;
}

// Whichever line of an import comes first creates the record, so the readers below do not depend
// on the order of the lines.
ImportUnderWay& importing(State& s) {
  if (!s.importing) s.importing.emplace();
  return *s.importing;
}

// The lines of an import under way.
void readImportLine(const std::string& word, std::istringstream& in, State& s) {
  std::string hex;
  if (word == "importing") in >> importing(s).generation;
  if (word == "was-seen") readSeenLine(in, importing(s).seenBefore);
  if (word == "was-last") readLastLine(in, importing(s).lastBefore);
  if (word == "log" && in >> hex) importing(s).matchLines.push_back(bytesOf(hex));
  if (word == "fame" && in >> hex) importing(s).fameLines.push_back(bytesOf(hex));
  if (word == "applied" && in >> hex) importing(s).applied.push_back(bytesOf(hex));
}

// Each line stands alone: its first word picks the reader, and a line with an unknown word changes
// nothing.
void readLine(const std::string& line, State& s) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "next") in >> s.next;
  if (word == "seen") readSeenLine(in, s.seen);
  if (word == "last") readLastLine(in, s.last);
  std::string hex;
  if (word == "result" && in >> hex) {
    MatchResult r;
    uint64_t generation = 0;
    // The generation is left out of the line when it is 0. The reset also covers a number too
    // large for 64 bits, for which >> stores the highest value, and settleQueued would then drop
    // the result.
    if (!(in >> generation)) generation = 0;
    // Both lists grow together or not at all: the generation at an index belongs to the result at
    // the same index.
    if (resultFromBytes(bytesOf(hex), r)) s.pendingResults.push_back(r), s.resultGenerations.push_back(generation);
  }
  int board = 0;
  if (word == "unlisted" && in >> board >> hex) s.unlisted.emplace_back(board, bytesOf(hex));
  readImportLine(word, in, s);
  if (word == "champion" && in >> hex) {
    Champion c;
    uint64_t generation = 0;
    if (!(in >> generation)) generation = 0;
    if (championFromBytes(bytesOf(hex), c)) s.pendingChampions.push_back(c), s.championGenerations.push_back(generation);
  }
  // "refused " is 8 characters; the rest is cut from the line itself because the reason contains
  // spaces, at which >> would stop.
  if (word == "refused") s.refused.push_back(line.size() > 8 ? line.substr(8) : "");
  LocalTime since;
  if (word == "unfetched" && in >> board && readStamp(in, since)) s.unfetchedSince[board] = since;
}

}  // namespace

// Raises floor over every unbroken run, so that above holds just what came ahead of a gap: with
// floor 5 and above {7}, adding 6 leaves floor 7 and above empty. When above outgrows its limit,
// floor jumps to its lowest sequence, and the missing ones below count as seen from then on.
void Seen::add(uint32_t sequence) {
  if (has(sequence)) return;
  above.insert(sequence);
  while (!above.empty() && *above.begin() == floor + 1) floor = *above.begin(), above.erase(above.begin());
  while (above.size() > seenAboveLimit) floor = *above.begin(), above.erase(above.begin());
}

std::string stampText(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// Times of day play no part: from 23:59 on the 24th to 00:01 on the 25th is 1. The result is
// negative when to is the earlier date.
int daysFrom(const LocalTime& from, const LocalTime& to) {
  using namespace std::chrono;
  auto dayOf = [](const LocalTime& t) {
    return sys_days(year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)});
  };
  return static_cast<int>((dayOf(to) - dayOf(from)).count());
}

State readState(Disk& disk, const std::filesystem::path& dir) { return stateFromBytes(wholeFile(disk, dir, stateFileName)); }

State stateFromBytes(const std::string& bytes) {
  State s;
  std::istringstream in(bytes);
  std::string line;
  if (!std::getline(in, line) || line != stateHeader) return s;
  while (std::getline(in, line)) readLine(line, s);
  // Seen::has counts 0 as seen from the start, floor being 0 at first, so a packet numbered 0
  // would pass for a repeat.
  if (s.next == 0) s.next = 1;
  return s;
}

void writeState(Disk& disk, const std::filesystem::path& dir, const State& s) {
  writeFileAtomically(disk, dir, stateFileName, stateBytes(s));
}

namespace {

// The word is the one difference between the present sequences and those kept from before an
// import, so readSeenLine serves both.
void writeSeen(std::ostream& out, const char* word, const std::map<int, Seen>& seen) {
  for (const auto& [board, what] : seen) {
    out << word << " " << board << " " << what.floor;
    for (uint32_t sequence : what.above) out << " " << sequence;
    out << "\n";
  }
}

void writeLast(std::ostream& out, const char* word, const std::map<int, LastPacket>& last) {
  for (const auto& [board, what] : last) out << word << " " << board << " " << what.sequence << " " << stampText(what.when) << "\n";
}

void writeImport(std::ostream& out, const ImportUnderWay& i) {
  // Written even when the lists are empty: this line alone makes the import exist again when the
  // state is read.
  out << "importing " << i.generation << "\n";
  writeSeen(out, "was-seen", i.seenBefore);
  writeLast(out, "was-last", i.lastBefore);
  for (const std::string& line : i.matchLines) out << "log " << hexOf(line) << "\n";
  for (const std::string& line : i.fameLines) out << "fame " << hexOf(line) << "\n";
  for (const std::string& file : i.applied) out << "applied " << hexOf(file) << "\n";
}

}  // namespace

std::string stateBytes(const State& s) {
  std::ostringstream out;
  out << stateHeader << "\nnext " << s.next << "\n";
  writeSeen(out, "seen", s.seen);
  writeLast(out, "last", s.last);
  for (std::size_t i = 0; i < s.pendingResults.size(); ++i) {
    out << "result " << hexOf(resultBytes(s.pendingResults[i]));
    // The list of generations may be shorter than that of the results; a result without one is
    // written as if it had 0.
    if (i < s.resultGenerations.size() && s.resultGenerations[i] != 0) out << " " << s.resultGenerations[i];
    out << "\n";
  }
  for (std::size_t i = 0; i < s.pendingChampions.size(); ++i) {
    out << "champion " << hexOf(championBytes(s.pendingChampions[i]));
    if (i < s.championGenerations.size() && s.championGenerations[i] != 0) out << " " << s.championGenerations[i];
    out << "\n";
  }
  // The newest are kept: of 53 refusals the first three are left out. The list in memory is not
  // shortened.
  std::size_t first = s.refused.size() > refusalsKept ? s.refused.size() - refusalsKept : 0;
  for (std::size_t i = first; i < s.refused.size(); ++i) out << "refused " << s.refused[i] << "\n";
  for (const auto& [board, name] : s.unlisted) out << "unlisted " << board << " " << hexOf(name) << "\n";
  for (const auto& [board, since] : s.unfetchedSince) out << "unfetched " << board << " " << stampText(since) << "\n";
  if (s.importing) writeImport(out, *s.importing);
  return out.str();
}

namespace {

template <typename T>
void dropUncommitted(std::vector<T>& queued, std::vector<uint64_t>& generations, uint64_t leagueGeneration) {
  // Entries without a generation get 0, which is never above the league's, so they stay.
  generations.resize(queued.size(), 0);
  // From the back, so that an erasure does not shift entries still to be looked at. With the
  // league at 7, an entry of 7 stays and one of 8 goes.
  for (std::size_t i = queued.size(); i-- > 0;) {
    if (generations[i] <= leagueGeneration) continue;
    queued.erase(queued.begin() + static_cast<long>(i));
    generations.erase(generations.begin() + static_cast<long>(i));
  }
}

}  // namespace

void settleQueued(State& s, uint64_t leagueGeneration) {
  dropUncommitted(s.pendingResults, s.resultGenerations, leagueGeneration);
  dropUncommitted(s.pendingChampions, s.championGenerations, leagueGeneration);
}

std::map<int, std::string> readBoards(Disk& disk, const std::filesystem::path& dir) {
  std::map<int, std::string> boards;
  std::string bytes = wholeFile(disk, dir, boardsFileName);
  // The map keeps one packet a board; should the file hold two, the later one wins.
  eachBoard(bytes, [&](int board, std::string_view packet) { boards[board] = std::string(packet); });
  return boards;
}

void writeBoards(Disk& disk, const std::filesystem::path& dir, const std::map<int, std::string>& boards) {
  std::string out;
  for (const auto& [board, packet] : boards) {
    auto size = static_cast<uint32_t>(packet.size());
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xFF);
    out += packet;
  }
  writeFileAtomically(disk, dir, boardsFileName, out);
}

std::vector<BoardStandings> readStandings(Disk& disk, const std::filesystem::path& dir) {
  std::vector<BoardStandings> all;
  std::string bytes = wholeFile(disk, dir, boardsFileName);
  // Packets that cannot be read, or are of another kind than whole standings, are passed over. The
  // views point into bytes, which has to live until the walk is done.
  eachBoard(bytes, [&](int board, std::string_view packet) {
    Packet p;
    if (readStoredPacket(packet, p) && p.kind == PacketKind::standings)
      all.push_back({board, p.date, std::move(p.standings)});
  });
  return all;
}

void queueResult(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, const MatchResult& result) {
  State s = readState(disk, dir);
  // Before the generation advances: if the league is at 7 and a result of 8 is left from a change
  // that failed, the new change could bring the league to 8 and make the old result look
  // committed.
  settleQueued(s, league.generation());
  s.pendingResults.push_back(result);
  s.resultGenerations.push_back(league.advanceGeneration());
  // The state goes to disk ahead of the league's own commit. If that commit does not follow, the
  // result's generation stays ahead of the league's and the next settleQueued drops it.
  writeState(disk, dir, s);
}

void queueResult(Disk& disk, const std::filesystem::path& dir, const MatchResult& result) {
  LeagueSession league(disk, dir, true);
  queueResult(disk, dir, league, result);
  league.commitGeneration();
}

void queueChampion(Disk& disk, const std::filesystem::path& dir, LeagueSession& league, const Champion& champion) {
  State s = readState(disk, dir);
  settleQueued(s, league.generation());
  s.pendingChampions.push_back(champion);
  s.championGenerations.push_back(league.advanceGeneration());
  writeState(disk, dir, s);
}

void queueChampion(Disk& disk, const std::filesystem::path& dir, const Champion& champion,
                   const std::string& boardName) {
  {
    // The inner block ends the session before the hall of fame is appended to, so the line is
    // written after the commit and outside the session.
    LeagueSession league(disk, dir, true);
    queueChampion(disk, dir, league, champion);
    league.commitGeneration();
  }
  appendTextLine(disk, dir, hallOfFameFileName, hallOfFameLine(champion, boardName));
}

std::string hallOfFameLine(const Champion& champion, const std::string& boardName) {
  // The hall of fame has one line a champion, and a line break within either name would split the
  // entry.
  return withoutControlBytes(champion.name) + " of " + withoutControlBytes(boardName) + ", " + dateText(champion.when);
}

}  // namespace grodlin::interboard
