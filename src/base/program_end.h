// How the program ends. Every end, orderly or not, travels as an exception to main, which
// writes the exit report, restores the terminal and returns the exit code to the board.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace grodlin {

// Exit codes the board reads as its errorlevel.
enum ExitCode : int {
  exitNormal = 0,
  exitCarrierLost = 1,
  exitTimeLimit = 2,
  exitInactivity = 3,
  exitDropFileMissing = 5,
  exitDirectoryError = 6,
  exitOutputStalled = 7,
  // A setting (GRODLIN_LINE, GRODLIN_TELNET, GRODLIN_CHARSET, ...) that cannot be used.
  exitConfigurationError = 8,
};

// Thrown by endProgram; carries the exit code. Only main catches it.
struct ProgramEnd {
  int code;
};

// Thrown by runTimeError when a file operation fails; carries the error number (the exit code)
// and where it happened, shown as "Segment" and "Offset" in the exit report. When the failure is
// known to concern one file, its name and the reason ("Grodlin.Lck", "is a symbolic link") too.
struct RunTimeError {
  int errorNumber;
  int segment;
  int offset;
  std::string file = {};
  std::string reason = {};
  // The change was made, and only putting it on the disk for good failed: it stands now, but
  // whether it outlives a power cut is in doubt.
  bool changeMade = false;
  // The failure came after every change of the league this program makes was stored and put on
  // the disk (the log's exit line): only the line is lost.
  bool leagueStored = false;
};

[[noreturn]] void endProgram(int code);
[[noreturn]] void runTimeError(int errorNumber,
                               std::source_location where = std::source_location::current());
// The same, naming the file and the reason.
[[noreturn]] void fileRunTimeError(int errorNumber, std::string_view file, std::string_view reason,
                                   std::source_location where = std::source_location::current());

// Error numbers as a DOS program reports them.
enum DosError : int {
  dosFileNotFound = 2,
  dosPathNotFound = 3,
  dosTooManyOpenFiles = 4,
  dosAccessDenied = 5,
  // "Invalid file access": a file of the folder that is not a regular file of its own (a link,
  // a FIFO, a device, a folder), which the game refuses to open.
  dosFileRefused = 12,
  // "Invalid data": the league file is larger than a league can be (more than 32,767 managers),
  // so it is damaged, and is never read.
  dosInvalidData = 13,
  // "Lock violation": the league's lock stayed held by another program past the wait's limit.
  dosLockViolation = 33,
  dosDiskReadError = 100,
  dosDiskWriteError = 101,
  dosFileNotOpen = 103,
};

// The DOS error number for a failed system call: errno is the call's error, writing says whether
// it was a write (so that a full disk reads as a disk write error).
int dosErrorNumber(int errnoValue, bool writing);

// Ends the program with the DOS error number of the current errno.
[[noreturn]] void fileError(bool writing,
                            std::source_location where = std::source_location::current());
// The same, naming the file and, as the reason, what errno says ("is a symbolic link",
// "permission denied").
[[noreturn]] void namedFileError(bool writing, std::string_view file,
                                 std::source_location where = std::source_location::current());
// The words for an errno in a report: the refusals of the league folder's opener as such, any
// other error as the system says it, in lower case.
std::string errnoReason(int errnoValue);

}  // namespace grodlin
