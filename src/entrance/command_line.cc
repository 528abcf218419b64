/*
 * Turns the program's arguments into a decision, and supplies the texts that go with it, without
 * printing anything or ending the program itself. The arguments are first sorted into help,
 * version, error or play; for play, the same stripping of a leading "--" that served the count
 * yields the parameters of the call. No state is kept between calls, so the results depend on the
 * arguments alone.
 */
#include "entrance/command_line.h"

namespace grodlin {

// The checks run in order and the first that applies wins. Only the first argument can ask for
// help or the version: "--help extra" is still help, while "node3 --help" is an unknown option.
// problem is written only for a usage error and otherwise keeps what it held.
CommandLineRequest commandLineRequest(const std::vector<std::string>& args, std::string& problem) {
  // Has to come first, since the checks below read args[0].
  if (args.empty()) return CommandLineRequest::play;
  if (args[0] == "--help" || args[0] == "-h") return CommandLineRequest::help;
  if (args[0] == "--version") return CommandLineRequest::version;
  // A leading "--" turns off the option scan, so "-- --help" is a play with a folder or file named
  // "--help". Without it each argument is scanned, and a "--" in a later place is refused as an
  // unknown option. A lone "-" and an empty argument pass, being shorter than two characters.
  if (args[0] != "--")
    for (const std::string& arg : args)
      if (arg.size() > 1 && arg[0] == '-') {
        // The first offender is the one named. As the scan precedes the count, "a b -c" is
        // reported as an unknown option and not as too many parameters.
        problem = "unknown option " + arg;
        return CommandLineRequest::usageError;
      }
  // Counted after the leading "--" is dropped: "-- a b" has two parameters and passes, "a b c" has
  // three and fails.
  if (callParameters(args).size() > 2) {
    problem = "too many parameters: a folder or drop file and a node at most";
    return CommandLineRequest::usageError;
  }
  // Only the form has been checked: whether the folder or file exists, or the node makes sense, is
  // still open.
  return CommandLineRequest::play;
}

// Drops one "--" at most, so "-- -- x" leaves "--" and "x". A "--" alone gives an empty list, the
// same as no arguments.
std::vector<std::string> callParameters(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--") return {args.begin() + 1, args.end()};
  return args;
}

// Ends with its own line break. The title screen in showTitle writes its version separately, so a
// new number has to go in both places.
std::string versionText() { return "grodlin 1.5\n"; }

// A raw string, so line breaks and indents come out just as they stand here. The text starts right
// after the opening bracket, which avoids a blank first line. Names, defaults and exit codes are
// plain words, not taken from the code that uses them, so a change there must be repeated here by
// hand.
std::string usageText() {
  return R"(Usage: grodlin [--] [FOLDER-OR-DROP-FILE [NODE]]
       grodlin --help | -h
       grodlin --version

Plays one entrance of Grodlin', the professional wrestling manager door, for the
caller the board's drop file names, and ends with an exit code for the board.
The league's files live in the folder the board starts the door in.

Drop file:
  grodlin /bbs/node3/door32.sys
      The file named is the drop file. Its kind is told by its name (door32.sys,
      door.sys, dorinfo*.def, in any letter case), any other name by its content.
  grodlin /bbs/node3 3
      A folder (the current folder when none is given) is searched for
      dorinfoN.def, then door32.sys, then door.sys, each in any letter case.
      N is the first character of NODE (1 when not given). A node number of 10
      or more also finds dorinfoa.def (hexadecimal: a for 10) and the series
      dorinfo0.def, dorinfoa.def, dorinfob.def... for 10, 11, 12...

Settings (environment variables):
  GRODLIN_LINE=fd:N | DEVICE     the caller's line: inherited descriptor N, or a
                                 serial device; overrides what the drop file says
  GRODLIN_TELNET=auto|on|off|negotiate
                                 telnet on a socket (default auto: on a TCP socket,
                                 taken up when the client sends a telnet command;
                                 a 255 before any is a key, and telnet stays off;
                                 negotiate: the door asks for character mode and
                                 echoes, for a socket no board has talked on)
  GRODLIN_CHARSET=cp437|utf8     the caller's character set (default cp437,
                                 unless the board or the terminal type says UTF-8)
  GRODLIN_MIRROR=auto|always|never
                                 the game mirrored on standard error beside a
                                 remote caller: only with always (auto, the
                                 default, is never); local play is not affected
  GRODLIN_BOARD_NAME=NAME        the board's name for DOOR32.SYS and DOOR.SYS
                                 (default THIS BOARD); a DORINFO's own name wins
  GRODLIN_CITY=CITY              the caller's city when the drop file has none
                                 (default Parts Unknown)
  GRODLIN_SYSOP_LEVEL=N          the security level from which a caller has the
                                 sysop's privileges, 1 to 65535 (default 255)
  GRODLIN_NAME_FIELD=alias|real  the DOOR32.SYS name line: alias (line 7, the
                                 default; line 6 when 7 is empty) or real (line 6)
  GRODLIN_PRIVILEGED_NAME=NAME   the manager never locked out for the day and free
                                 of the lottery's limit (default Zorp Quabb; set
                                 but empty: none). Anyone who reads this can
                                 register that name: set your own, or empty.
  Settings are UTF-8 text; the game shows them in code page 437.

The log: the door's own lines (what it started on, errors, the exit report) go
to standard error, one plain line each, as "grodlin node 3: Normal Exit".

Exit codes:
  0  orderly end                 5  drop file missing or naming no caller
  1  carrier lost                6  drop-file folder unusable
  2  time limit reached          7  output to the caller stalled
  3  caller inactive             8  configuration error (a setting that cannot
                                    be used, or an unknown option or a
                                    parameter too many)
  A failed file operation ends with its DOS error number as the code (such as
  101, disk write error), with "Run-time error occurred" in the exit report.
)";
}

}  // namespace grodlin
