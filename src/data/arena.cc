// The sysop's log line of an entrance and the orderly way out of the arena.
#include "data/arena.h"

#include "storage/files.h"
#include "base/program_end.h"
#include "base/text.h"

namespace grodlin {

std::string sysopLogLine(Game& g, std::string_view onOrOff) {
  LocalTime now = g.console.clock.now();
  return std::string(onOrOff) + " " + dateText(now) + " at " + timeText(now) + " " +
         properCase(g.console.callerName) + " Grodled.";
}

void leaveArena(Game& g) {
  Console& c = g.console;
  // The exit line and its separator go out in one append, and only to an existing log. Every
  // change of the league is stored by now: a log that cannot take the line loses only the line,
  // and the report says so.
  try {
    appendTextLine(*g.disk, g.dataDir, sysopLogName, sysopLogLine(g, "Off") + "\r\n" + std::string(57, '-'), false);
  } catch (RunTimeError& error) {
    error.leagueStored = true;
    throw;
  }
  g.entranceLogged = false;
  clearScreen(c);
  for (int i = 0; i < 6; ++i) newLine(c);
  writeCentredLine(c, 3, "You're done Grodlin for now");
  newLine(c);
  newLine(c);
  writeCentredLine(c, 9, "Now back to the real world..");
  newLine(c);
  // The caller has quit and the league is stored: a hang-up during the farewell is still the
  // orderly end a board expects after Q, not a lost carrier.
  if (pauseWhileConnected(c, 1000)) {
    setColour(c, 7);
    writeCentredLine(c, 7, ".");
    writeLocal(c, "  \r\n");
    newLine(c);
  }
  stopSerial(c);
  endProgram(exitNormal);
}

}  // namespace grodlin
