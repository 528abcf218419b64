// The inter-board league's configuration for an entrance, and its standings screen.
#include "data/boards.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "base/program_end.h"
#include "base/text.h"
#include "console/drop_file.h"
#include "data/manager_file.h"
#include "interboard/config.h"
#include "interboard/packet.h"
#include "storage/files.h"
#include "storage/league_file.h"

namespace grodlin {
namespace {

using interboard::BoardStandings;
using interboard::Standing;

// The boards' file, read a packet at a time. It holds each member's last standings packet as a
// 32-bit length and the packet's bytes; a packet's heading (board, kind, date, league, count)
// comes first and keeps its place in every version. The file is opened for one look and closed
// after it, so that an import that replaces it meanwhile is never held up.
class BoardsFile {
 public:
  explicit BoardsFile(Game& g)
      : disk_(*g.disk), path_(findFile(*g.disk, g.dataDir, interboard::boardsFileName)),
        fd_(openFolderFile(disk_, path_, O_RDONLY, false, true)) {
    FileStatus st {};
    if (fd_ >= 0 && disk_.status(fd_, st) != 0) fail();
    size_ = st.size;
  }
  ~BoardsFile() {
    if (fd_ >= 0) disk_.close(fd_);
  }
  BoardsFile(const BoardsFile&) = delete;
  BoardsFile& operator=(const BoardsFile&) = delete;

  // Calls take(offset, size, heading) for each packet in the file's order, with at most the
  // packet's first headingSize bytes. A length past the end of the file, or above a packet's
  // limit, ends the file there: the rest cannot be told apart from noise.
  template <class Take>
  void each(Take take) {
    if (fd_ < 0) return;
    std::string bytes;
    FileOffset at = 0;
    while (size_ - at >= 4 && static_cast<std::size_t>(at) < interboard::interboardFileLimit) {
      if (readAt(at, 4 + headingSize, bytes) < 4) return;
      auto byte = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
      uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
      if (size > interboard::packetSizeLimit || size > size_ - at - 4) return;
      bytes.erase(0, 4);
      bytes.resize(std::min<std::size_t>(size, bytes.size()));
      take(at + 4, size, std::string_view(bytes));
      at += 4 + static_cast<FileOffset>(size);
    }
  }

  // The packet of size bytes at offset; empty when the file was cut short meanwhile.
  std::string packet(FileOffset offset, uint32_t size) {
    std::string bytes;
    if (readAt(offset, size, bytes) < size) bytes.clear();
    return bytes;
  }

  // The most of a packet's heading: the fixed part, the league's name and the count.
  static constexpr std::size_t headingSize = 19 + 1 + 40 + 4;

 private:
  std::size_t readAt(FileOffset offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
      FileCount n = disk_.read(fd_, bytes.data() + got, size - got, offset + static_cast<FileOffset>(got));
      if (n < 0) fail();
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return got;
  }

  // Ends the program naming the file, with the reason errno gives.
  [[noreturn]] void fail() {
    int error = errno;
    disk_.close(fd_);
    fd_ = -1;
    errno = error;
    namedFileError(false, path_.filename().string());
  }

  Disk& disk_;
  std::filesystem::path path_;
  int fd_;
  FileOffset size_ = 0;  // as the file was when it was opened: an import replaces it, never changes it
};

// What a standings packet's heading says: false when the bytes are not one's beginning.
bool standingsHeading(std::string_view bytes, BoardEntry& entry) {
  auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<uint8_t>(bytes[i])); };
  if (bytes.size() < 20 || bytes.substr(0, 4) != "GRLP" || u8(4) != interboard::packetVersion ||
      u8(5) != static_cast<unsigned>(interboard::PacketKind::standings))
    return false;
  std::size_t countAt = 20 + u8(19);
  if (bytes.size() < countAt + 4) return false;
  entry.board = interboard::packetBoard(bytes);
  entry.date.year = static_cast<int>(u8(12) | u8(13) << 8);
  entry.date.month = static_cast<int>(u8(14)), entry.date.day = static_cast<int>(u8(15));
  entry.date.hour = static_cast<int>(u8(16)), entry.date.minute = static_cast<int>(u8(17));
  entry.date.second = static_cast<int>(u8(18));
  entry.managers = u8(countAt) | u8(countAt + 1) << 8 | u8(countAt + 2) << 16 | u8(countAt + 3) << 24;
  return entry.board > 0;
}

// Where each member's standings stand in the boards' file (the last packet of a board counts).
struct Stored {
  BoardEntry entry;
  FileOffset offset;
  uint32_t size;
};

std::map<int, Stored> storedBoards(Game& g, BoardsFile& file) {
  std::map<int, Stored> stored;
  file.each([&](FileOffset offset, uint32_t size, std::string_view heading) {
    BoardEntry entry;
    if (standingsHeading(heading, entry) && g.interboard->member(entry.board) != nullptr)
      stored[entry.board] = {entry, offset, size};
  });
  return stored;
}

// This board's managers from the league file as it is now, read once under the shared lock.
BoardStandings ownStandings(Game& g) {
  BoardStandings own{g.interboard->self.number, g.console.clock.now(), {}};
  LeagueImage league = readLeague(*g.disk, g.dataDir);
  own.managers.reserve(league.records.size());
  for (const RecordBytes& bytes : league.records) {
    ManagerRecord r = decodeManager(bytes);
    own.managers.push_back({withoutControlBytes(r.name), r.contractIndex, r.holdIndex, r.contender, r.rank,
                            r.fightsLeft, r.pocketMoney, r.lockerMoney, withoutControlBytes(r.lastPinnedBy)});
  }
  return own;
}

// The number right-aligned in width characters (a wider one as it is), as printf's %5ld.
void rightAligned(std::string& out, long n, std::size_t width = 5) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  unsigned long u = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do *--at = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
  if (n < 0) *--at = '-';
  auto size = static_cast<std::size_t>(end - at);
  if (size < width) out.append(width - size, ' ');
  out.append(at, end);
}

// The lines of a long screen, paged as the match log is: after the 22nd line "Press any key to
// continue", then the same after every 21 more. The lines go out in one colour, a page in one
// write: a board of 32,767 managers is that many lines, and the caller gets the same bytes as
// from a write per line.
class PagedLines {
 public:
  explicit PagedLines(Console& c) : c_(c) {}
  // Ends the line begun in text() and counts it.
  void end() {
    block_ += "\r\n";
    if (++counter_ == linesPerPage) {
      flush();
      pressAnyKey(c_);
      counter_ = 1;
    }
  }
  std::string& text() { return block_; }
  void flush() {
    if (!block_.empty()) writeText(c_, 3, block_);
    block_.clear();
  }

 private:
  static constexpr int linesPerPage = 22;
  Console& c_;
  std::string block_;
  int counter_ = 0;
};

std::string boardName(const Game& g, int board) { return withoutControlBytes(g.interboard->boardName(board)); }

void screenTitle(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 11, std::string(30, ' ') + "-->> ");
  writeText(c, 14, " Grodlin ");
  writeLine(c, 11, " <<--");
  writeCentredLine(c, 15, "Inter-board Standings of " + withoutControlBytes(g.interboard->league));
  newLine(c);
}

// "#   1  The Hub BBS ...  12/24/26   1,000 managers": the name padded to its capacity, so that
// the dates and counts stand in columns.
void listLine(const Game& g, const BoardEntry& b, std::string& out) {
  out += '#';
  rightAligned(out, b.board, 4);
  out += "  ";
  std::string name = boardName(g, b.board);
  out += name;
  if (name.size() < interboard::boardNameCapacity) out.append(interboard::boardNameCapacity - name.size(), ' ');
  out += "  ";
  out += b.own ? "this board" : dateText(b.date) + "  ";
  std::string count = std::to_string(b.managers);
  withThousands(count);
  if (count.size() < 7) out.append(7 - count.size(), ' ');
  out += count;
  out += b.managers == 1 ? " manager" : " managers";
}

bool inList(const std::vector<BoardEntry>& boards, int number) {
  return std::any_of(boards.begin(), boards.end(), [&](const BoardEntry& b) { return b.board == number; });
}

}  // namespace

void loadInterboardLeague(Game& g) {
  g.interboard.reset();
  try {
    if (auto config = interboard::loadConfig(*g.disk, g.dataDir)) {
      // A board that gives its name nowhere else (not in the drop file, not in GRODLIN_BOARD_NAME)
      // is named on the door's screens as its league names it.
      if (g.console.boardName == upperText(defaultBoardName))
        g.console.boardName = upperText(withoutControlBytes(config->self.name));
      g.interboard = std::make_shared<const interboard::Config>(std::move(*config));
    }
  } catch (const interboard::ConfigError& e) {
    std::string line =
        withoutControlBytes(e.message()) + "; the inter-board league is off, the local league plays alone";
    tellSysop(g.console, line);
    appendTextLine(*g.disk, g.dataDir, sysopLogName, line);
  }
}

std::vector<BoardEntry> leagueBoards(Game& g) {
  countManagers(g);
  std::vector<BoardEntry> boards{{g.interboard->self.number, true, {}, static_cast<uint32_t>(std::max<int>(0, g.managerCount))}};
  BoardsFile file(g);
  for (const auto& [number, stored] : storedBoards(g, file))
    if (number != g.interboard->self.number) boards.push_back(stored.entry);
  return boards;
}

std::optional<BoardStandings> boardStandings(Game& g, int board) {
  if (board <= 0) return std::nullopt;
  if (board == g.interboard->self.number) return ownStandings(g);
  BoardsFile file(g);
  std::map<int, Stored> stored = storedBoards(g, file);
  auto found = stored.find(board);
  if (found == stored.end()) return std::nullopt;
  interboard::Packet p;
  if (!interboard::readStoredPacket(file.packet(found->second.offset, found->second.size), p) ||
      p.kind != interboard::PacketKind::standings || p.board != board)
    return std::nullopt;
  return BoardStandings{board, p.date, std::move(p.standings)};
}

void showBoardList(Game& g, const std::vector<BoardEntry>& boards) {
  screenTitle(g);
  PagedLines lines(g.console);
  for (const BoardEntry& b : boards) {
    listLine(g, b, lines.text());
    lines.end();
  }
  lines.flush();
}

void showBoard(Game& g, const BoardStandings& board) {
  Console& c = g.console;
  clearScreen(c);
  newLine(c);
  writeText(c, 14, "Board #" + std::to_string(board.board) + "  ");
  writeText(c, 15, boardName(g, board.board));
  if (board.board == g.interboard->self.number)
    writeLine(c, 3, "  (this board)");
  else
    writeLine(c, 3, "  (standings of " + dateText(board.date) + ")");
  newLine(c);
  PagedLines lines(c);
  long position = 0;
  for (const Standing& s : board.managers) {
    std::string& out = lines.text();
    rightAligned(out, ++position);
    out += "  Rank ";
    rightAligned(out, s.rank);
    out += "  Contender #";
    rightAligned(out, s.contender);
    out += "  ";
    out += s.name;  // outside text, already without its control bytes
    lines.end();
  }
  lines.flush();
}

std::optional<BoardStandings> showBoardStandings(Game& g) {
  Console& c = g.console;
  std::vector<BoardEntry> boards = leagueBoards(g);
  showBoardList(g, boards);
  newLine(c);
  writeText(c, 11, "Enter the Board # whose Managers you want to see:  ");
  int number = textToInt(readLine(c, 4));
  std::optional<BoardStandings> board;
  if (inList(boards, number)) board = boardStandings(g, number);
  if (!board) {
    writeLine(c, 11, "Aborted.");
    return std::nullopt;
  }
  showBoard(g, *board);
  return board;
}

}  // namespace grodlin
