// The match log "pinfile.grb" (one line per decided grudge match) and the hall of fame:
// "hallfame.top" keeps the first champion for good, "hallfame.gbl" lists every later one as his
// centred name and an empty line. Every line ends with CR LF, and each addition is one write, so
// additions from several nodes never interleave.
#include "data/history.h"

#include <string>
#include <vector>

#include "interboard/config.h"
#include "interboard/state.h"
#include "storage/files.h"
#include "base/program_end.h"
#include "base/text.h"

namespace grodlin {
namespace {

constexpr const char* matchLogFileName = "pinfile.grb";
constexpr const char* firstChampionFileName = "hallfame.top";
constexpr const char* hallOfFameFileName = "hallfame.gbl";

// The first page of the log holds this many lines, every later page one fewer.
constexpr int matchLinesPerPage = 22;

// The names come from records: without control bytes, so that one written there by another
// program can never break a line of the log in two.
std::string matchLogLine(const LocalTime& now, bool won, std::string_view attacker, std::string_view attacked) {
  std::string line = dateText(now) + " at " + timeText(now) + " - " + withoutControlBytes(attacker);
  if (won) return line + " attacked and beat " + withoutControlBytes(attacked);
  return line + " attacked " + withoutControlBytes(attacked) + " and lost";
}

// The name, without control bytes, preceded by enough blanks to stand centred on an 80-column
// screen.
std::string centredEntry(std::string_view name) {
  std::string shown = withoutControlBytes(name);
  std::size_t blanks = shown.size() < 80 ? (80 - shown.size()) / 2 : 0;
  return std::string(blanks, ' ') + shown;
}

void showNoMatches(Console& c) {
  for (int i = 0; i < 11; ++i) newLine(c);
  writeCentredLine(c, 3, "No one has fought another user yet");
  newLine(c);
  pressAnyKey(c);
  clearScreen(c);
}

void showMatchLines(Console& c, const std::vector<std::string>& lines) {
  int counter = 0;
  for (const std::string& line : lines) {
    ++counter;
    writeOutsideLine(c, 14, line);
    if (counter == matchLinesPerPage) {
      pressAnyKey(c);
      counter = 1;
    }
  }
}

// The champions of every board of the inter-board league, when there are any.
void showInterboardChampions(Game& g) {
  if (!opensForReading(*g.disk, g.dataDir, interboard::hallOfFameFileName)) return;
  newLine(g.console);
  writeCentredLine(g.console, 11, "Champions of every Board of " + withoutControlBytes(g.interboard->league));
  showFile(g.console, *g.disk, g.dataDir, interboard::hallOfFameFileName);
}

}  // namespace

void appendMatchLog(Game& g, bool won, std::string_view attacker, std::string_view attacked) {
  appendTextLine(*g.disk, g.dataDir, matchLogFileName, matchLogLine(g.console.clock.now(), won, attacker, attacked));
}

void recordChampion(Game& g, std::string_view name) {
  std::string entry = centredEntry(name);
  if (fileExists(*g.disk, g.dataDir, firstChampionFileName)) {
    // The name line and the empty line after it go out in one write.
    appendTextLine(*g.disk, g.dataDir, hallOfFameFileName, entry + "\r\n");
    return;
  }
  appendTextLine(*g.disk, g.dataDir, firstChampionFileName, entry);
  writeOutsideLine(g.console, 11, "Victory_Str = " + entry);
  pressAnyKey(g.console);
  clearScreen(g.console);
}

void showMatchResults(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  std::vector<std::string> lines;
  if (!readTextLines(*g.disk, g.dataDir, matchLogFileName, lines, 255)) {
    showNoMatches(c);
    return;
  }
  newLine(c);
  writeText(c, 11, "Here's The ");
  writeOutsideText(c, 15, c.boardName);
  writeLine(c, 11, " Grodlin Player Match results.");
  newLine(c);
  showMatchLines(c, lines);
  pressAnyKey(c);
  clearScreen(c);
}

void showHallOfFame(Game& g) {
  Console& c = g.console;
  clearScreen(c);
  newLine(c);
  writeCentredBlinkingLine(c, 9, "Grodlin' Champions");
  writeCentredLine(c, 11, "Great Grodlin Managers whose Grodler has beaten \"Mighty Zarn\"");
  writeCentredLine(c, 12, std::string(61, '~'));
  if (opensForReading(*g.disk, g.dataDir, hallOfFameFileName))
    showFile(c, *g.disk, g.dataDir, hallOfFameFileName);
  else
    writeCentredBlinkingLine(c, 11, "None have!");
  if (g.interboard) showInterboardChampions(g);
  pressAnyKey(c);
  clearScreen(c);
}

}  // namespace grodlin
