// The sysop's league tool grodlin-sysop: one command per run, over the league's files in a folder.
// It reads and changes the league only through the league file layer, which takes the league's
// lock for the moment of a read or a change, so that it runs while callers play.
//
// Exit codes: 0 success, 1 failure (a message on standard error naming the file and the manager),
// 2 usage error (an unknown command or option, a missing argument or confirmation).
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/clock.h"
#include "storage/disk.h"
#include "storage/league_file.h"

namespace CLI {
class App;
}

namespace grodlin::sysop {

inline constexpr const char* toolName = "grodlin-sysop";
inline constexpr const char* toolVersion = "grodlin-sysop 1.5";

// Everything a command may be given on the command line.
struct Request {
  std::filesystem::path dir = ".";
  std::string manager;
  std::vector<std::string> assignments;
  bool json = false;
  bool csv = false;
  bool yes = false;
  bool all = false;
  bool clear = false;
  std::string textFile;  // "-": standard output
  std::string ansiFile;
  std::string htmlFile;
  std::string board;  // the board's name on the standings; GRODLIN_BOARD_NAME when not given
  std::string copy;   // the dated copy restore puts back
  std::string topic;  // the command help is asked about
  int tail = 20;
  int wait = 30;  // how many seconds to wait for the league's lock before giving up
  std::string leagueStep;  // league: export, import, status or keygen
};

// One run of the tool: where its output goes, the time of the run (for the dated copies and the
// bulletins), and what it is working on, for the messages.
struct Tool {
  std::ostream& out;
  std::ostream& err;
  LocalTime now;
  int utcOffsetMinutes;  // now's offset from UTC (east positive), for the dates the bulletins carry
  Request request;
  std::filesystem::path file;                              // the file a failure concerns
  std::string manager;                                     // the manager it concerns, "manager 3 (John Smith)"
  std::function<std::string(const std::string&)> helpFor;  // the help text of a command, or the program's
};

// A failure the tool reports and ends on with exit code 1, and a usage error (exit code 2).
struct Failure {
  std::string message;
};
struct UsageError {
  std::string message;
};
[[noreturn]] void fail(std::string message);
[[noreturn]] void usageError(std::string message);

// Runs the tool on its arguments (without the program name) and returns the exit code; now is
// the local time, utcOffsetMinutes its offset from UTC.
int runSysop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LocalTime& now,
             int utcOffsetMinutes = 0);

// Where the installed guide of that name is: "/usr/share/doc/grodlin/interboard.md".
std::string guidePath(const std::string& name);

// The disk the league is reached through.
Disk& leagueDisk(Tool& tool);
// The league under the shared lock; sets tool.file to the league file. Where there is no league
// file nothing is opened or created: a failure "there is no league here", or the empty league
// when mayBeMissing.
LeagueImage readImage(Tool& tool, bool mayBeMissing = false);
// Fails when there is no league file, without creating anything.
void requireLeague(Tool& tool);
// The league's records and the tail after them, as the session reads them. A league holds at
// most leagueLimit records: a larger file is damage, named as such, and none of it is read.
std::vector<RecordBytes> readRecords(LeagueSession& session, std::string& tail);
// Keeps the league as given under a dated name in its folder (Grodlin.Dat.YYYYMMDD-HHMMSS, -2,
// -3 ... within one second), written from the records in place; returns the name.
std::string keepDatedCopy(Tool& tool, const std::vector<RecordBytes>& records, const std::string& tail);
// A whole-league change through the file layer (tool.file: the league file). A change that throws
// a Failure changes nothing; the Failure reaches the caller after the lock is released.
bool changeLeague(Tool& tool, const std::function<bool(LeagueImage&)>& change);
// Under the league's lock: when worth returns true for the league as it is, keeps a copy of it
// under a dated name (Grodlin.Dat.YYYYMMDD-HHMMSS, -2, -3 ... within one second), then makes the
// change. Returns the copy's name, or "" when worth said no and nothing was changed.
std::string changeAfterDatedCopy(Tool& tool, const std::function<bool(const LeagueImage&)>& worth,
                                 const std::function<void(LeagueImage&)>& change);

int listCommand(Tool& tool);
int showCommand(Tool& tool);
int setCommand(Tool& tool);
int deleteCommand(Tool& tool);
int checkCommand(Tool& tool);
int repairCommand(Tool& tool);
int resetCommand(Tool& tool);
int restoreCommand(Tool& tool);
int scoresCommand(Tool& tool);
int bulletinCommand(Tool& tool);
int logCommand(Tool& tool);
int helpCommand(Tool& tool);
// The inter-board league (league.cc): its sub-commands and their run.
void leagueOptions(CLI::App& sub, Request& r);
int leagueCommand(Tool& tool);

}  // namespace grodlin::sysop
