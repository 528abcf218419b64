// The report of every end of the program, written on the local screen after everything else.
#pragma once

#include <string>

#include "console/console.h"

namespace grodlin {

struct ProgramOutcome {
  int exitCode = 0;
  bool runTimeError = false;  // a failed file operation (or another fault) rather than an exit code
  int segment = 0;
  int offset = 0;
  // The file a run-time error concerns and why ("Grodlin.Lck", "is a symbolic link"), when known.
  std::string file = {};
  std::string reason = {};
  bool changeMade = false;  // the failed operation's change stands; its durability is in doubt
  bool leagueStored = false;  // the failure came after the league's changes were all stored
};

// The lines of the report, each a sun character (15) and its text, ended by CR LF.
std::string exitReportText(const ProgramOutcome& outcome);
// Puts the local screen back in its terminal's colours and writes the report in the door's log,
// one plain line each ("grodlin node 3: Normal Exit"), never to the caller.
void exitReport(Console& c, const ProgramOutcome& outcome);

}  // namespace grodlin
