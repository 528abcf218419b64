// The inter-board league's configuration for an entrance, and its standings screen.
#include "data/boards.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "console/drop_file.h"
#include "data/manager_file.h"
#include "storage/league_file.h"
#include "interboard/config.h"
#include "storage/files.h"

namespace grodlin {
namespace {

void boardHeading(Console& c, int number, std::string_view name, std::string_view since) {
  newLine(c);
  writeText(c, 14, "Board #" + std::to_string(number) + "  ");
  writeOutsideText(c, 15, name);
  writeLine(c, 3, since);
}

// A board's lines, written a screenful at a time in one colour: a screen of a hundred boards has
// a hundred thousand of them, and the caller gets the same bytes as from a write per line.
class StandingLines {
 public:
  explicit StandingLines(Console& c) : c_(c) {}
  // The name is outside text, already without its control bytes.
  void add(long position, int16_t rank, int16_t level, std::string_view name) {
    rightAligned(position);
    block_ += "  Rank ";
    rightAligned(rank);
    block_ += "  Contender #";
    rightAligned(level);
    block_ += "  ";
    block_ += name;
    block_ += "\r\n";
    if (++lines_ == linesPerWrite) flush();
  }
  void flush() {
    if (!block_.empty()) writeText(c_, 3, block_);
    block_.clear();
    lines_ = 0;
  }

 private:
  // The number right-aligned in five characters (a wider one as it is), as printf's %5ld.
  void rightAligned(long n) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    unsigned long u = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do *--at = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
    if (n < 0) *--at = '-';
    if (end - at < 5) block_.append(static_cast<std::size_t>(5 - (end - at)), ' ');
    block_.append(at, end);
  }

  static constexpr int linesPerWrite = 24;
  Console& c_;
  std::string block_;
  int lines_ = 0;
};

// This board's managers from the league file as it is now, read once under the shared lock.
void ownBoard(Game& g) {
  boardHeading(g.console, g.interboard->self.number, g.interboard->self.name, "  (this board)");
  LeagueImage league = readLeague(*g.disk, g.dataDir);
  long position = 0;
  StandingLines lines(g.console);
  for (const RecordBytes& bytes : league.records) {
    ManagerRecord record = decodeManager(bytes);
    lines.add(++position, record.rank, record.contender, withoutControlBytes(record.name));
  }
  lines.flush();
}

}  // namespace

void loadInterboardLeague(Game& g) {
  g.interboard.reset();
  try {
    if (auto config = interboard::loadConfig(g.dataDir)) {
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
    appendTextLine(g.dataDir, sysopLogName, line);
  }
}

std::vector<interboard::BoardStandings> otherBoards(const Game& g) {
  std::vector<interboard::BoardStandings> boards = interboard::readStandings(g.dataDir);
  std::erase_if(boards, [&](const interboard::BoardStandings& b) { return g.interboard->member(b.board) == nullptr; });
  return boards;
}

void showBoardStandings(Game& g, const std::vector<interboard::BoardStandings>& boards) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 11, std::string(30, ' ') + "-->> ");
  writeText(c, 14, " Grodlin ");
  writeLine(c, 11, " <<--");
  writeCentredLine(c, 15, "Inter-board Standings of " + withoutControlBytes(g.interboard->league));
  ownBoard(g);
  for (const interboard::BoardStandings& b : boards) {
    boardHeading(c, b.board, g.interboard->boardName(b.board), "  (standings of " + dateText(b.date) + ")");
    long position = 0;
    StandingLines lines(c);
    for (const interboard::Standing& s : b.managers) lines.add(++position, s.rank, s.contender, s.name);
    lines.flush();
  }
}

}  // namespace grodlin
