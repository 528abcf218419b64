/*
 * Finds the board's drop file, decides which of three formats it has and fills the Console's door
 * values from it. readDropFile drives the work: dropFileSearch turns the arguments into a folder
 * and an ordered list of names, findDropFile reads the first that opens, kindByName or else
 * kindByContent picks the format, and applyDropFileBytes parses and applies it. The settings come
 * from readDropSettings beforehand, since they stand in for values the file leaves empty. A folder
 * that cannot be entered, no drop file or no caller name ends the program after a line to the
 * sysop.
 */
#include "console/drop_file.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "console/door32_sys.h"
#include "console/door_sys.h"
#include "console/drop_folder.h"
#include "storage/files.h"
#include "base/cp437.h"
#include "base/program_end.h"
#include "base/text.h"

namespace grodlin {
namespace {

// Only A to Z change; bytes above 127 pass as they are, whatever the locale.
std::string lower(std::string_view text) {
  std::string out;
  for (char ch : text) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
  return out;
}

// The directory as given, without one trailing backslash or slash ("/" stays "/").
std::string withoutTrailingSeparator(std::string_view directory) {
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/'))
    directory.remove_suffix(1);
  return std::string(directory);
}

// The one-character names boards give a node number of 10 or more: its hexadecimal digit (10 to
// 15 are a to f), or the series that goes on from the digits 1 to 9 (10 is 0, 11 is a, 36 is z);
// 0 when there is none.
char hexNodeCharacter(long node) { return node >= 10 && node <= 15 ? static_cast<char>('a' + node - 10) : 0; }
char seriesNodeCharacter(long node) {
  if (node == 10) return '0';
  return node >= 11 && node <= 36 ? static_cast<char>('a' + node - 11) : 0;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The folder a message names: the current folder by its full path.
std::string folderName(const std::string& folder) {
  if (!folder.empty()) return folder;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string(".") : here.string() + " (the current folder)";
}

std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The drop file's path and bytes: the first name of the search that is there, is no folder and
// can be read. The board's node folder is looked at on the real disk: it lies outside the
// league's folder, and the game is given no disk before it has read the drop file.
bool findDropFile(const DropFileSearch& search, std::filesystem::path& path, std::string& bytes) {
  Disk& disk = systemDisk();
  std::filesystem::path dir = search.folder.empty() ? std::filesystem::path(".") : std::filesystem::path(search.folder);
  // The order of the names is their precedence. A name that fails a test does not end the search,
  // and path is meaningful to the caller only when the result is true.
  for (const std::string& name : search.names) {
    path = findFile(disk, dir, name);
    // A link is read through (the board's own); one that ends at a folder fails to read.
    FileStatus st {};
    if (disk.statusOf(path, st) == 0 && st.kind != FileKind::folder && readDropFileBytes(path, bytes, dropFileMaxBytes))
      return true;
  }
  return false;
}

std::optional<uint16_t> levelSetting(std::string_view value) {
  // Five digits at most keep the value within wholeNumber's limit, so an excessive level is
  // refused instead of being quietly lowered: 70000 fails the range test below.
  if (!allDigits(value) || value.size() > 5) return std::nullopt;
  long level = wholeNumber(value, 99999);
  if (level < 1 || level > UINT16_MAX) return std::nullopt;
  return static_cast<uint16_t>(level);
}

}  // namespace

DropSettings readDropSettings(const SettingLookup& lookup, std::string& problem) {
  DropSettings s;
  // A variable set to nothing counts as not set, so the default stays.
  auto value = [&](const char* name) -> std::optional<std::string> {
    const char* v = lookup(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
  };
  auto refuse = [&](const char* name, const std::string& v, const char* reason) {
    // Only the first refusal is kept, so problem has to come in empty. A refused setting leaves
    // its default in place and reading goes on.
    if (problem.empty()) problem = std::string(name) + "=" + withoutControlBytes(v) + ": " + reason;
  };
  // The sysop's texts are UTF-8, the game's code page 437.
  if (auto name = value("GRODLIN_BOARD_NAME")) s.boardName = utf8ToCp437(*name);
  if (auto city = value("GRODLIN_CITY")) s.city = utf8ToCp437(*city);
  if (auto level = value("GRODLIN_SYSOP_LEVEL")) {
    if (auto n = levelSetting(*level))
      s.sysopLevel = *n;
    else
      refuse("GRODLIN_SYSOP_LEVEL", *level, "not a whole number from 1 to 65535");
  }
  if (auto field = value("GRODLIN_NAME_FIELD")) {
    std::string f = lower(*field);
    if (f == "real" || f == "alias")
      s.realName = f == "real";
    else
      refuse("GRODLIN_NAME_FIELD", *field, "neither alias nor real");
  }
  return s;
}

std::vector<std::string> dropFileLines(std::string_view bytes, std::size_t count) {
  // The result has exactly count entries, the missing ones empty, so callers index it without
  // checking how long the file was.
  std::vector<std::string> lines(count);
  // Byte 26 is the DOS end-of-file mark. Without one, find gives npos and the minimum becomes the
  // size limit.
  bytes = bytes.substr(0, std::min(bytes.find('\x1a'), dropFileMaxBytes));
  for (std::string& line : lines) {
    if (bytes.empty()) break;
    std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The rest of an overlong line is dropped, not carried over: the view has already moved past
    // the line feed, so the later lines keep their numbers.
    line = text.substr(0, std::min(text.size(), dropFileLineLength));
  }
  return lines;
}

// Returns a view into the given text. When that text is a temporary, the result must be copied
// within the same expression, as callerNameOf does.
std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string upperText(std::string_view text) {
  std::string out;
  for (char ch : text) out += upperCase(ch);
  return out;
}

bool startsWithDigit(std::string_view text) {
  text = trimmedBlanks(text);
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

std::string callerNameOf(std::string_view first, std::string_view last) {
  // Control bytes go before the trimming, since dropping one can leave a blank at the end of the
  // text.
  std::string name(trimmedBlanks(withoutControlBytes(first)));
  std::string lastName(trimmedBlanks(withoutControlBytes(last)));
  if (!lastName.empty()) name += " " + lastName;
  return cutTo(properCase(name), 35);
}

std::string callerNameOf(std::string_view fullName) {
  std::string name(trimmedBlanks(withoutControlBytes(fullName)));
  // The first blank divides the name: "mary ann lee" becomes "mary" and "ann lee". Further blanks
  // at that spot vanish when the second part is trimmed.
  std::size_t blank = name.find(' ');
  if (blank == std::string::npos) return callerNameOf(name, "");
  return callerNameOf(std::string_view(name).substr(0, blank), std::string_view(name).substr(blank + 1));
}

std::string dropFileText(std::string_view text) { return cutTo(withoutControlBytes(text), dropFileLineLength); }

DropFile parseDropFile(std::string_view bytes) {
  std::vector<std::string> lines = dropFileLines(bytes, 13);
  DropFile d;
  // The pointers stand in the order of the file's lines, and there must be as many as the lines
  // asked for above, because the loop indexes both together.
  std::string* fields[] = {&d.boardName,   &d.sysopFirstName,  &d.sysopLastName,  &d.comPort, &d.baudLine,
                           &d.networkType, &d.callerFirstName, &d.callerLastName, &d.callerCity,
                           &d.graphics,    &d.securityLevel,   &d.minutesLeft,    &d.fossilFlag};
  for (std::size_t i = 0; i < lines.size(); ++i) *fields[i] = std::move(lines[i]);
  return d;
}

int portNumber(std::string_view portLine) {
  // "com2:" becomes "COM2:", then "2", and gives 1. A bare "2" gives the same, while "COM0:" gives
  // -1, which applyDropFile takes as a local call.
  std::string port = upperText(trimmedBlanks(portLine));
  std::string_view digits = port;
  if (digits.starts_with("COM")) digits.remove_prefix(3);
  if (digits.ends_with(':')) digits.remove_suffix(1);
  if (digits.size() != 1 || digits[0] < '1' || digits[0] > '4') return -1;
  return digits[0] - '1';
}

std::int64_t wholeNumber(std::string_view text, std::int64_t limit) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    // Capping at each digit keeps a long run of digits from overflowing: with a limit of 99999,
    // "123456" stops at 99999. Text without a leading digit gives 0, so callers who must tell that
    // from a real 0 check first.
    value = std::min(limit, value * 10 + (ch - '0'));
  }
  return value;
}

std::optional<int> signedNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // The limit is one above INT_MAX so that -2147483648 can still be represented; a positive value
  // is cut back to INT_MAX on the next line.
  std::int64_t value = wholeNumber(text, std::int64_t{INT_MAX} + 1);
  return static_cast<int>(negative ? -value : std::min(value, std::int64_t{INT_MAX}));
}

void applyDropFile(Console& c, const DropFile& d, const DropSettings& settings) {
  c.callerName = callerNameOf(d.callerFirstName, d.callerLastName);
  std::string board = dropFileText(d.boardName);
  // Emptiness is judged after the cleaning, so a line of nothing but control bytes also falls back
  // to the sysop's setting.
  if (board.empty() && settings.boardName) board = dropFileText(*settings.boardName);
  c.boardName = upperText(board);
  c.callerCity = dropFileText(d.callerCity);
  if (c.callerCity.empty() && settings.city) c.callerCity = dropFileText(*settings.city);
  // The limit makes the cast lossless: "70000" becomes 65535 instead of wrapping to 4464. A line
  // without a number gives level 0.
  c.securityLevel = static_cast<uint16_t>(wholeNumber(d.securityLevel, UINT16_MAX));
  c.minutesLeft = minutesGiven(d.minutesLeft);
  // Anything but "0" turns ANSI on, an empty or missing line included.
  c.ansiMode = trimmedBlanks(d.graphics) != "0";
  int port = portNumber(d.comPort);
  c.localMode = port < 0;
  c.comPort = std::max(port, 0);
  c.commType = c.lineHandle = c.emulation = -1;
}

std::optional<DropKind> kindByName(std::string_view fileName) {
  std::string name = lower(fileName);
  if (name == "door32.sys") return DropKind::door32;
  if (name == "door.sys") return DropKind::doorSys;
  if (name.starts_with("dorinfo") && name.ends_with(".def")) return DropKind::dorinfo;
  return std::nullopt;
}

DropKind kindByContent(std::string_view bytes) {
  std::vector<std::string> lines = dropFileLines(bytes, 2);
  std::string first = upperText(trimmedBlanks(lines[0]));
  if (first.starts_with("COM") && first.ends_with(':')) return DropKind::doorSys;
  // The second line has to be a number too, because a DORINFO file may open with a board called
  // "7"; the sysop's first name after it then leads to dorinfo.
  if (first.size() == 1 && first[0] >= '0' && first[0] <= '9' && signedNumber(lines[1])) return DropKind::door32;
  return DropKind::dorinfo;
}

void applyDropFileBytes(Console& c, DropKind kind, std::string_view bytes, const DropSettings& settings) {
  switch (kind) {
    case DropKind::dorinfo: return applyDropFile(c, parseDropFile(bytes), settings);
    case DropKind::door32: return applyDoor32Sys(c, parseDoor32Sys(bytes), settings);
    case DropKind::doorSys: return applyDoorSys(c, parseDoorSys(bytes), settings);
  }
}

std::vector<std::string> dorinfoNames(std::string_view node) {
  auto name = [](char ch) { return "dorinfo" + std::string(1, ch) + ".def"; };
  std::vector<std::string> names;
  // Node "12" gives dorinfoc.def, dorinfob.def and dorinfo1.def in that order: the hexadecimal
  // name, the series name and the first digit. Node "5" gives only dorinfo5.def, and no node gives
  // dorinfo1.def.
  if (allDigits(node) && node.size() <= 4 && wholeNumber(node, 9999) >= 10) {
    long number = wholeNumber(node, 9999);
    for (char ch : {hexNodeCharacter(number), seriesNodeCharacter(number)})
      if (ch != 0 && std::find(names.begin(), names.end(), name(ch)) == names.end()) names.push_back(name(ch));
  }
  std::string own = name(node.empty() ? '1' : node[0]);
  if (std::find(names.begin(), names.end(), own) == names.end()) names.push_back(own);
  return names;
}

DropFileSearch dropFileSearch(const std::vector<std::string>& args) {
  DropFileSearch search;
  std::string given = args.empty() ? std::string() : withoutTrailingSeparator(args[0]);
  std::filesystem::path path(given);
  GivenPath kind = given.empty() ? GivenPath::missing : givenPathKind(path);
  bool isFile = kind == GivenPath::other;
  // A drop file's own name that is not there (yet, or in another letter case) is a file too.
  bool namesFile = !given.empty() && kind == GivenPath::missing && kindByName(path.filename().string());
  if (isFile || namesFile) {
    search.folder = path.has_parent_path() ? path.parent_path().string() : std::string();
    search.names = {path.filename().string()};
    // In readDropFile this only selects the wording of the message when nothing is found.
    search.file = true;
    return search;
  }
  search.folder = given;
  // The node counts only when there are exactly two arguments. The DORINFO names come first, so
  // they win over a DOOR32.SYS or DOOR.SYS in the same folder.
  search.names = dorinfoNames(args.size() == 2 ? std::string_view(args[1]) : std::string_view());
  search.names.push_back("door32.sys");
  search.names.push_back("door.sys");
  return search;
}

int16_t minutesGiven(std::string_view line) {
  // A line that does not begin with a digit, such as an empty one, gives 32767 minutes rather than
  // 0, which would end the call at the first change of the clock's minute.
  return static_cast<int16_t>(startsWithDigit(line) ? wholeNumber(line, INT16_MAX) : INT16_MAX);
}

std::string nodeText(std::string_view text) {
  // The number is written anew, so "007" becomes "7"; text that does not begin with a digit gives
  // an empty string and readDropFile keeps the node it has.
  return startsWithDigit(text) ? std::to_string(wholeNumber(text, 99999)) : std::string();
}

void readDropFile(Console& c, const std::vector<std::string>& args, const DropSettings& settings) {
  // Set before anything can fail, because tellSysop puts the node into each line it logs.
  if (std::string node = args.size() == 2 ? nodeText(args[1]) : std::string(); !node.empty()) c.node = node;
  DropFileSearch search = dropFileSearch(args);
  // Tested apart from the search so that a bad folder ends with its own exit code, not the one for
  // a missing drop file.
  if (!search.folder.empty() && !folderCanBeEntered(search.folder)) {
    tellSysop(c, "cannot enter the drop-file folder " + search.folder);
    endProgram(exitDirectoryError);
  }
  std::filesystem::path path;
  std::string bytes;
  if (!findDropFile(search, path, bytes)) {
    if (search.file && !search.folder.empty())
      tellSysop(c, "no drop file " + (std::filesystem::path(search.folder) / search.names[0]).string());
    else if (search.file)
      tellSysop(c, "no drop file " + search.names[0] + " in " + folderName(search.folder));
    else
      tellSysop(c, "no drop file in " + folderName(search.folder) + ": looked for " + joinedNames(search.names) +
                       " (in any letter case)");
    endProgram(exitDropFileMissing);
  }
  // A known file name settles the format; the content is consulted only for a file the sysop named
  // differently.
  std::optional<DropKind> kind = kindByName(path.filename().string());
  applyDropFileBytes(c, kind ? *kind : kindByContent(bytes), bytes, settings);
  c.sysopLevel = settings.sysopLevel;
  // Checked after applying, so the one test covers all three formats.
  if (c.callerName.empty()) {
    std::error_code ec;
    tellSysop(c, "the drop file " + std::filesystem::absolute(path, ec).lexically_normal().string() + " names no caller");
    endProgram(exitDropFileMissing);
  }
}

}  // namespace grodlin
