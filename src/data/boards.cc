// The inter-board league's configuration for an entrance, and its standings screen.
#include "data/boards.h"

#include <algorithm>
#include <cstdio>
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

// One write a line, into a line kept from one to the next: a screen of a hundred boards has a
// hundred thousand of them. The name is outside text, already without its control bytes.
void standingLine(Console& c, std::string& line, long position, int16_t rank, int16_t level, std::string_view name) {
  char numbers[64];
  int size = std::snprintf(numbers, sizeof numbers, "%5ld  Rank %5d  Contender #%5d  ", position, rank, level);
  line.assign(numbers, static_cast<std::size_t>(std::max(size, 0)));
  line += name;
  writeLine(c, 3, line);
}

// This board's managers from the league file as it is now, read once under the shared lock.
void ownBoard(Game& g) {
  boardHeading(g.console, g.interboard->self.number, g.interboard->self.name, "  (this board)");
  LeagueImage league = readLeague(*g.disk, g.dataDir);
  long position = 0;
  std::string line;
  for (const RecordBytes& bytes : league.records) {
    ManagerRecord record = decodeManager(bytes);
    standingLine(g.console, line, ++position, record.rank, record.contender, withoutControlBytes(record.name));
  }
}

}  // namespace

void loadInterboardLeague(Game& g) {
  g.interboard.reset();
  try {
    if (auto config = interboard::loadConfig(g.dataDir))
      g.interboard = std::make_shared<const interboard::Config>(std::move(*config));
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
    std::string line;
    for (const interboard::Standing& s : b.managers) standingLine(c, line, ++position, s.rank, s.contender, s.name);
  }
}

}  // namespace grodlin
