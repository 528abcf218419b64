// The board's drop file, which names the caller and the line for this call: where the command
// line says it is, the sysop's settings that fill what a format lacks, the tolerant reading every
// format shares, and the DORINFOn.DEF format itself. DOOR32.SYS and DOOR.SYS have files of their
// own (door32_sys.h, door_sys.h).
//
// DORINFOn.DEF lines, as boards write them (12 or 13 lines, sometimes all upper case):
//   1 board name           2 sysop first name     3 sysop last name
//   4 COM port ("COM1", "COM0", or a bare "0")    5 baud line ("38400 BAUD,N,8,1" or "57600")
//   6 network type         7 caller first name    8 caller last name
//   9 caller city         10 graphics ("0" none, "1" or "2" ANSI)
//  11 security level      12 minutes left        13 FOSSIL flag (optional)
//
// Every format is read the same way: lines end in CR LF or LF, a line is cut at 255 characters,
// lines past the file's end are empty, a DOS end-of-file mark (26) ends the file, and only the
// first 64 KiB of a file are read. Text the game shows or stores (names, board name, city) loses
// its control bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "base/text.h"  // withoutControlBytes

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

// The sysop's settings for what a drop file lacks (read from the environment; the texts are
// UTF-8 there and code page 437 here).
struct DropSettings {
  std::optional<std::string> boardName;  // GRODLIN_BOARD_NAME
  std::optional<std::string> city;       // GRODLIN_CITY
  uint16_t sysopLevel = defaultSysopLevel;  // GRODLIN_SYSOP_LEVEL
  bool realName = false;                 // GRODLIN_NAME_FIELD=real: DOOR32.SYS line 6 before line 7
};

// What DOOR32.SYS and DOOR.SYS callers get when the settings name no board or city.
constexpr std::string_view defaultBoardName = "THIS BOARD";
constexpr std::string_view defaultCity = "Parts Unknown";

// Reads the settings through lookup (the environment in the program; unset or empty is the
// default). A value that cannot be used leaves problem naming the setting, the value and the reason.
using SettingLookup = std::function<const char*(const char*)>;
DropSettings readDropSettings(const SettingLookup& lookup, std::string& problem);

// The first count lines of a drop file, read as every format is read (see the top of this file).
std::vector<std::string> dropFileLines(std::string_view bytes, std::size_t count);

// The text without the blanks at its ends; the text with "a" to "z" upper-cased.
std::string_view trimmedBlanks(std::string_view text);
std::string upperText(std::string_view text);
// True when a digit comes first after leading blanks.
bool startsWithDigit(std::string_view text);

// The caller's name from a first and a last name: control bytes dropped, blanks trimmed, the
// first name and, when the last name is not empty, a blank and the last name (so an empty first
// name leaves a leading blank, as leagues have it stored), proper-cased and cut to 35 characters.
std::string callerNameOf(std::string_view first, std::string_view last);
// The same from a full name: its first word is the first name, the rest the last name.
std::string callerNameOf(std::string_view fullName);

// The board name or city to store: control bytes dropped, cut to 255 characters.
std::string dropFileText(std::string_view text);

// Splits the bytes of a DORINFO file into its lines.
DropFile parseDropFile(std::string_view bytes);

// The caller's port from the port line: 0 to 3 for COM1 to COM4 ("COM2", or a bare "2" as some
// boards write it; letter case and surrounding blanks do not matter), -1 for a local call ("COM0",
// a bare "0", an empty line or anything else).
int portNumber(std::string_view portLine);

// A whole decimal number after leading blanks, up to the first non-digit, capped at limit; a
// field that starts with anything else (a sign included) gives 0.
std::int64_t wholeNumber(std::string_view text, std::int64_t limit);

// A decimal number with an optional "-" after leading blanks ("-1"), cut to the range of int;
// nothing when no digit follows.
std::optional<int> signedNumber(std::string_view text);

// Sets the door values of the console from a parsed DORINFO file. A board name or city line that
// is empty takes the setting's when the sysop gave one.
void applyDropFile(Console& c, const DropFile& drop, const DropSettings& settings = {});

enum class DropKind { dorinfo, door32, doorSys };

// The kind a file's name tells (door32.sys, door.sys, dorinfo*.def, any letter case).
std::optional<DropKind> kindByName(std::string_view fileName);
// The kind of a drop file of any other name, from its first lines: DOOR.SYS starts with its port
// ("COM1:"), DOOR32.SYS with a one-digit comm type and a handle; anything else is a DORINFO.
DropKind kindByContent(std::string_view bytes);

// Sets the door values from the bytes of a drop file of the given kind.
void applyDropFileBytes(Console& c, DropKind kind, std::string_view bytes, const DropSettings& settings);

// The DORINFO names a node parameter stands for, in the order they are tried: the node character
// (its first character, "1" when empty) as "dorinfo" + it + ".def"; for a node number of 10 or more
// first the hexadecimal digit (dorinfoa.def for 10) and the digit-then-letter series (dorinfo0.def
// for 10, dorinfoa.def for 11), as boards write them for such nodes.
std::vector<std::string> dorinfoNames(std::string_view node);

// Where the command line says the drop file is: a folder and the names to try there, in order and
// each in any letter case; file is set when the board named the file itself.
struct DropFileSearch {
  std::string folder;  // as given; empty for the current folder
  std::vector<std::string> names;
  bool file = false;
};

// The search the parameters ask for: [directory-or-drop-file [node]]. The node is used only when
// exactly two parameters are given.
DropFileSearch dropFileSearch(const std::vector<std::string>& args);

// The minutes a time line gives, capped at 32767; a line without a number sets no limit of the
// board's (32767), so that the door's own limit of 15 minutes holds.
int16_t minutesGiven(std::string_view line);

// A node number's text: the decimal digits after leading blanks, without leading zeros; empty when
// no digit comes first.
std::string nodeText(std::string_view text);

// Reads the drop file the parameters name and sets the door values (and the node: the NODE
// parameter, or the drop file's node line where it has one). Ends the program with 6 when
// the folder cannot be entered, and with 5 when no drop file is there or it names no caller; each
// with a message for the sysop first.
void readDropFile(Console& c, const std::vector<std::string>& args, const DropSettings& settings);

}  // namespace grodlin
