// The board's drop file DORINFOn.DEF, which names the caller and the line for this call.
//
// Lines, as boards write them (CR LF or LF ends, 12 or 13 lines, sometimes all upper case):
//   1 board name           2 sysop first name     3 sysop last name
//   4 COM port ("COM1", "COM0", or a bare "0")    5 baud line ("38400 BAUD,N,8,1" or "57600")
//   6 network type         7 caller first name    8 caller last name
//   9 caller city         10 graphics ("0" none, "1" or "2" ANSI)
//  11 security level      12 minutes left        13 FOSSIL flag (optional)
//
// A line is cut at 255 characters; lines past the file's end are empty; a DOS end-of-file mark
// (26) ends the file. Only the first 64 KiB of a file are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace grodlin {

struct DropFile {
  std::string boardName;
  std::string sysopFirstName, sysopLastName;
  std::string comPort;
  std::string baudLine;
  std::string networkType;
  std::string callerFirstName, callerLastName;
  std::string callerCity;
  std::string graphics;
  std::string securityLevel;
  std::string minutesLeft;
  std::string fossilFlag;
};

constexpr std::size_t dropFileLineLength = 255;
constexpr std::size_t dropFileMaxBytes = 64 * 1024;

// Splits the bytes of a drop file into its lines; missing lines are empty, long lines are cut.
DropFile parseDropFile(std::string_view bytes);

// The caller's port from the port line: 0 to 3 for COM1 to COM4 ("COM2", or a bare "2" as some
// boards write it; letter case and surrounding blanks do not matter), -1 for a local call ("COM0",
// a bare "0", an empty line or anything else).
int portNumber(std::string_view portLine);

// A whole decimal number after leading blanks, up to the first non-digit, capped at limit; a
// field that starts with anything else (a sign included) gives 0.
long wholeNumber(std::string_view text, long limit);

// Sets the door values of the console from a parsed drop file.
void applyDropFile(Console& c, const DropFile& drop);

// Reads "dorinfo" + node + ".def" (any letter case) from directory (the current directory when
// empty; one trailing backslash or slash is dropped) and sets the door values. Ends the program
// with 6 when the directory cannot be entered, 5 when the file is missing or cannot be read.
void readDropFile(Console& c, char node, std::string_view directory);

}  // namespace grodlin
