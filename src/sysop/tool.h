// The sysop's league tool grodlin-sysop: one command per run, over the league's files in a folder.
// It reads and changes the league only through the league file layer, which takes the league's
// lock for the moment of a read or a change, so that it runs while callers play.
//
// Exit codes: 0 success, 1 failure (a message on standard error naming the file and the manager),
// 2 usage error (an unknown command or option).
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/clock.h"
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
  std::string textFile;
  std::string ansiFile;
  std::string htmlFile;
  int tail = 20;
  std::string leagueStep;  // league: export, import, status or keygen
};

// One run of the tool: where its output goes, the time of the run (for the dated copies and the
// bulletins), and what it is working on, for the messages.
struct Tool {
  std::ostream& out;
  std::ostream& err;
  LocalTime now;
  Request request;
  std::filesystem::path file;  // the file a failure concerns
  std::string manager;         // the manager it concerns, "manager 3 (John Smith)"
};

// A failure the tool reports and ends on with exit code 1.
struct Failure {
  std::string message;
};
[[noreturn]] void fail(std::string message);

// Runs the tool on its arguments (without the program name) and returns the exit code.
int runSysop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LocalTime& now);

// The league through the file layer; both set tool.file to the league file. A change that throws
// a Failure changes nothing and the Failure reaches the caller after the lock is released.
LeagueImage readImage(Tool& tool);
bool changeLeague(Tool& tool, const std::function<bool(LeagueImage&)>& change);
// The league's bytes as stored: the records followed by the partial tail.
std::string imageBytes(const LeagueImage& image);
// Keeps a copy of the league as it is now under a dated name (Grodlin.Dat.YYYYMMDD-HHMMSS), then
// makes the change on exactly those bytes; when another program changed the league in between, the
// copy is taken again. Returns the copy's name.
std::string changeAfterDatedCopy(Tool& tool, const std::function<void(LeagueImage&)>& change);
// "manager 3 (John Smith)".
std::string managerLabel(int number, const std::string& name);

int listCommand(Tool& tool);
int showCommand(Tool& tool);
int setCommand(Tool& tool);
int deleteCommand(Tool& tool);
int checkCommand(Tool& tool);
int repairCommand(Tool& tool);
int resetCommand(Tool& tool);
int scoresCommand(Tool& tool);
int bulletinCommand(Tool& tool);
int logCommand(Tool& tool);
// The inter-board league (league.cc): its sub-commands and their run.
void leagueOptions(CLI::App& sub, Request& r);
int leagueCommand(Tool& tool);

}  // namespace grodlin::sysop
