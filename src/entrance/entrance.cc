// The frame of one entrance: the start-up from the board's command line, the title, the daily
// entrance rule, the opening questions and news, and the orderly end.
#include "entrance/entrance.h"

#include <array>
#include <cstdlib>
#include <list>

#include "base/platform.h"

#include "console/drop_file.h"
#include "storage/files.h"
#include "base/program_end.h"
#include "base/text.h"
#include "data/boards.h"
#include "data/bulletin.h"
#include "data/arena.h"
#include "data/catalogues.h"
#include "data/history.h"
#include "data/manager_file.h"
#include "data/status.h"
#include "economy/economy.h"
#include "entrance/menu.h"

namespace grodlin {
namespace {

// The game's title word in block letters (full, upper-half and lower-half blocks).
constexpr std::array<const char*, 7> titleArt = {
    " \xdc\xdb\xdb\xdb\xdc   \xdb\xdb\xdb\xdb\xdb\xdb\xdc   \xdc\xdb\xdb\xdb\xdc   \xdb\xdb\xdb\xdb\xdb\xdc   \xdb\xdb       \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb\xdc  \xdb\xdb",
    "\xdb\xdb\xdf \xdf\xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb\xdf \xdf\xdb\xdb  \xdb\xdb  \xdf\xdb\xdb  \xdb\xdb         \xdb\xdb\xdb    \xdb\xdb\xdb\xdc \xdb\xdb",
    "\xdb\xdb       \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb         \xdb\xdb\xdb    \xdb\xdb\xdf\xdb\xdc\xdb\xdb",
    "\xdb\xdb \xdc\xdc\xdc\xdc  \xdb\xdb\xdb\xdb\xdb\xdb\xdf  \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb         \xdb\xdb\xdb    \xdb\xdb \xdf\xdb\xdb\xdb",
    "\xdb\xdb  \xdf\xdb\xdb  \xdb\xdb \xdf\xdb\xdc   \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb         \xdb\xdb\xdb    \xdb\xdb  \xdf\xdb\xdb",
    "\xdb\xdb\xdc \xdc\xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb\xdc \xdc\xdb\xdb  \xdb\xdb  \xdc\xdb\xdb  \xdb\xdb         \xdb\xdb\xdb    \xdb\xdb   \xdb\xdb",
    " \xdf\xdb\xdb\xdb\xdf   \xdb\xdb   \xdb\xdb   \xdf\xdb\xdb\xdb\xdf   \xdb\xdb\xdb\xdb\xdb\xdf   \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb   \xdb\xdb",
};

std::string today(Game& g) { return dateText(g.console.clock.now()); }

// The drop file the board's command line names, then the sysop's settings. A setting that cannot
// be used ends the program with exit code 8 before the line is opened; it is told after the drop
// file is read, so that the log names the node.
void readCommandLine(Game& g, const std::vector<std::string>& args) {
  std::string problem;
  std::list<std::string> values;  // each setting's text, kept while the settings are read
  auto lookup = [&values](const char* name) -> const char* {
    std::optional<std::string> value = platform::environment(name);
    return value ? values.emplace_back(std::move(*value)).c_str() : nullptr;
  };
  DropSettings settings = readDropSettings(lookup, problem);
  readDropFile(g.console, args, settings);
  if (!problem.empty()) {
    tellSysop(g.console, problem);
    endProgram(exitConfigurationError);
  }
}

// The caller's line, and the log's start line. A line setting that cannot be used is a
// configuration error, named in the log; without one, the line's refusal keeps the old driver
// message.
void openTheLine(Game& g) {
  Console& c = g.console;
  if (!startSerial(c)) {
    if (!c.line.problem().empty()) {
      tellSysop(c, c.line.problem());
      endProgram(exitConfigurationError);
    }
    writeLocal(c, "\aSorry, Fossil not detected!\r\n\r\n");
    writeLocal(c, "You need to use a fossil driver such as BNU or X00 to run Grodle\r\n");
    endProgram(exitNormal);
  }
  if (std::string start = c.line.description(); !start.empty()) tellSysop(c, start);
  writeLocal(c, "Fossil Active!\r\n");
}

void showCredits(Game& g) {
  Console& c = g.console;
  for (int i = 0; i < 6; ++i) newLine(c);
  writeCentredLine(c, 9, "Grodlin' -- the wrestling manager door");
  writeCentredLine(c, 3, "Written for the bulletin boards of old,");
  writeCentredLine(c, 3, "and for the boards that still answer today.");
  newLine(c);
}

void askOpeningQuestions(Game& g) {
  Console& c = g.console;
  if (askYesOrNo(g, "Want to see the Champions list? ")) {
    writeLine(c, 11, "Yes");
    showHallOfFame(g);
    clearScreen(c);
  } else {
    writeLine(c, 11, "No");
    newLine(c);
  }
  if (g.currentManager.contender < 2) {
    if (askYesOrNo(g, "Would you like instructions? ")) {
      writeLine(c, 11, "Yes");
      showInstructions(g);
      clearScreen(c);
    } else {
      writeLine(c, 11, "No");
      newLine(c);
    }
  }
  if (g.currentManager.pocketMoney > 0 || hasSysopLevel(c)) {
    if (askYesOrNo(g, "Want to play the Grodlin lottery for $1? ")) {
      writeLine(c, 11, " Yes");
      lottery(g);
      clearScreen(c);
    } else {
      writeLine(c, 11, "No");
      newLine(c);
    }
  }
}

}  // namespace

bool askYesOrNo(Game& g, std::string_view question) {
  return askYesOrNo(g.console, question, openingQuestionColours, 14);
}

void watchTheLineWhileWaiting(Game& g) {
  Console& c = g.console;
  LockWait& wait = g.disk->lockWait;
  std::optional<std::string> setting = platform::environment("GRODLIN_LOCK_WAIT");
  if (const char* limit = setting ? setting->c_str() : nullptr; limit && *limit) {
    char* end = nullptr;
    double seconds = std::strtod(limit, &end);
    if (*end != '\0' || !(seconds >= 0 && seconds <= 86400)) {
      tellSysop(c, std::string("GRODLIN_LOCK_WAIT=") + limit + ": not a number of seconds (0 to 86400)");
      endProgram(exitConfigurationError);
    }
    wait.limitSeconds = seconds;
  }
  wait.onFirstWait = [&c] { tellSysop(c, "waiting for the league: another program holds its lock"); };
  // The caller can type nothing meanwhile: the minutes of the wait count as his inactivity, as
  // those of a key wait do (the counter starts again at his next key).
  wait.whileWaiting = [&c] {
    c.line.watch();  // a caller who closes his line ends the wait at once, as a signal does
    bool inKeyWait = c.inKeyWait;
    c.inKeyWait = true;
    clockCheck(c);
    c.inKeyWait = inKeyWait;
  };
}

void logHangUp(Game& g) noexcept {
  if (!g.entranceLogged) return;
  g.entranceLogged = false;
  try {
    appendTextLine(*g.disk, g.dataDir, sysopLogName, sysopLogLine(g, "Hung up") + "\r\n" + std::string(57, '-'), false);
  } catch (...) {
    // The exit report still tells the board's log; a log file that fails now changes nothing.
  }
}

void runEntrance(Game& g, const std::vector<std::string>& args) {
  Console& c = g.console;
  readCommandLine(g, args);
  openTheLine(g);
  setColour(c, 7);
  // An ordinary caller's time is shortened to 15 minutes, never lengthened past the board's own.
  if (!hasSysopLevel(c) && c.minutesLeft > 15) c.minutesLeft = 15;
  g.lotteryPlaysLeft = 3;
  appendTextLine(*g.disk, g.dataDir, sysopLogName, sysopLogLine(g, "On"));
  g.entranceLogged = true;
  clearScreen(c);
  showTitle(g);
  pressAnyKey(c);
  clearScreen(c);
  loadCatalogues(g);
  loadInterboardLeague(g);
  findOrCreateManager(g);
  std::string previousPlayDate = g.currentManager.lastPlayDate;
  openArena(g);
  resetForEntrance(g.currentManager);
  rerankManagers(g);
  newLine(c);
  askOpeningQuestions(g);
  showBulletin(g);
  showMatchResults(g);
  sinceLastVisit(g, previousPlayDate);
  showStatus(g, g.currentManager);
  commandLoop(g);
  writeManager(g, g.currentManager);
  leaveArena(g);
}

void showTitle(Game& g) {
  Console& c = g.console;
  newLine(c);
  writeCentredLine(c, 15, "Welcome to");
  newLine(c);
  writeCentredLine(c, 10, "The");
  for (const char* row : titleArt) writeCentredLine(c, 12, row);
  newLine(c);
  writeCentredLine(c, 10, "Door");
  newLine(c);
  writeCentredLine(c, 14, "Version 1.5");
  newLine(c);
  writeCentredLine(c, 11, "\"Professional Wrestling Manager Door\"");
  pressAnyKey(c);
  clearScreen(c);
  showCredits(g);
}

void countEntrance(Game& g) {
  ManagerRecord& m = g.currentManager;
  if (m.lastPlayDate != today(g)) {
    m.playsLeft = 4;
    m.lastPlayDate = today(g);
  }
  // A date that changed since the line above (midnight) gives a fresh day's entrances too.
  if (m.lastPlayDate != today(g) || hasSysopLevel(g.console))
    m.playsLeft = 3;
  else
    m.playsLeft = wrap16(m.playsLeft - 1);
}

void openArena(Game& g) {
  Console& c = g.console;
  countEntrance(g);
  if (g.currentManager.playsLeft < 1 && !isPrivileged(g)) {
    newLine(c);
    writeLine(c, 11, "Hey Manager!  The Arena's are locked!  Come back tomorrow");
    writeLine(c, 11, "for more action in the ring!");
    newLine(c);
    pressAnyKey(c);
    clearScreen(c);
    leaveArena(g);
  }
  newLine(c);
  writeText(c, 3, "Welcome to the ");
  writeOutsideText(c, 11, properCase(c.boardName));
  writeLine(c, 3, " Grodlin Arena");
  newLine(c);
  writeText(c, 3, "Current Manager ");
  writeText(c, 15, ": ");
  writeOutsideText(c, 11, g.currentManager.name);
  writeLine(c, 3, "!");
}

void sinceLastVisit(Game& g, const std::string& previousPlayDate) {
  Console& c = g.console;
  if (g.currentManager.lastPinnedBy == " ") return;
  clearScreen(c);
  newLine(c);
  writeText(c, 3, "Since you were last here on ");
  writeLine(c, 15, previousPlayDate);
  newLine(c);
  writeText(c, 3, "Your Grodler was pinned by ");
  writeOutsideLine(c, 14, g.currentManager.lastPinnedBy);
  newLine(c);
  pressAnyKey(c);
}

}  // namespace grodlin
