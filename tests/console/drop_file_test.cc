/*
 * Builds drop files of three kinds (DORINFO, DOOR32.SYS and DOOR.SYS) and checks the door values
 * they leave in a Console. Bytes go either straight to the parse and apply functions, or to a
 * temporary folder from which readDropFile has to find, recognise and read them. A refusal arrives
 * as a ProgramEnd, which the fixture turns into an exit code, with its message in the fake line's
 * log. The console is fresh for each test but shared by the cases inside one, so applying a file
 * must also overwrite what the file before it left.
 */
#include "console/drop_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <optional>
#include <vector>

#include "console/door32_sys.h"
#include "console/door_sys.h"
#include "base/program_end.h"
#include "base/text.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// The order is the format: board, sysop's first and last name, port, baud line, then after one
// more entry the caller's first and last name, city, graphics, level, minutes and fossil flag.
// Later tests cut, blank or replace entries by their place or text, so a change here reaches them
// too.
constexpr const char* standardLines[] = {
    "The Iron Ring BBS", "Sam", "Sysop", "COM2", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
    "Springfield, IL", "1", "100", "45", "-1"};

// The line end follows the last line as well. A count of 12 leaves out the fossil flag.
std::string joined(std::string_view end, int count = 13) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(standardLines[i]) + std::string(end);
  return out;
}

// Members are built in the order they are declared, and the line needs the clock and the console
// needs both, so this order must stay.
struct DropFileTest : ::testing::Test {
  FakeClock clock;
  FakeLine line{clock};
  Console console{line, clock};
  TempDir dir;

  void write(std::string_view name, std::string_view bytes) {
    // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(dir.path / std::string(name), std::ios::binary) << bytes;
  }
  int read(char node, std::string_view directory) { return readArgs({std::string(directory), std::string(1, node)}); }
  // Takes the program's arguments, a folder or file and then an optional node, and returns the
  // exit code of the ProgramEnd thrown. A normal return gives -1, which the tests read as "the
  // file was accepted".
  int readArgs(const std::vector<std::string>& args, const DropSettings& settings = {}) {
    try {
      readDropFile(console, args, settings);
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }
  void apply(std::string_view bytes) { applyDropFile(console, parseDropFile(bytes)); }
};

// Names are put into proper case and the board into capitals, while the city stays as written.
// COM2 is stored as 1, since ports count from 0.
TEST_F(DropFileTest, StandardFileSetsEveryDoorValue) {
  apply(joined("\r\n"));
  EXPECT_EQ(console.callerName, "John Smith");
  EXPECT_EQ(console.boardName, "THE IRON RING BBS");
  EXPECT_EQ(console.callerCity, "Springfield, IL");
  EXPECT_EQ(console.securityLevel, 100);
  EXPECT_EQ(console.minutesLeft, 45);
  EXPECT_TRUE(console.ansiMode);
  EXPECT_FALSE(console.localMode);
  EXPECT_EQ(console.comPort, 1);
}

// Five shapes of the same file: LF ends, the flag left out with either line end, a DOS end mark
// after the last line, and no line end on the last line. They must parse alike except for the
// flag, which may be empty.
TEST_F(DropFileTest, LineEndsAndLineCountAsBoardsWriteThem) {
  for (std::string bytes : {joined("\n"), joined("\r\n", 12), joined("\n", 12), joined("\r\n") + "\x1a",
                            joined("\r\n").substr(0, joined("\r\n").size() - 2)}) {
    DropFile d = parseDropFile(bytes);
    EXPECT_EQ(d.boardName, "The Iron Ring BBS");
    EXPECT_EQ(d.baudLine, "38400 BAUD,N,8,1");
    EXPECT_EQ(d.callerLastName, "SMITH");
    EXPECT_EQ(d.minutesLeft, "45");
    EXPECT_TRUE(d.fossilFlag.empty() || d.fossilFlag == "-1");
  }
}

TEST_F(DropFileTest, PortLineDecidesLocalModeAndPort) {
  struct Case { const char* port; bool local; int comPort; };
  const Case cases[] = {
      {"COM1", false, 0}, {"COM4", false, 3}, {"com3", false, 2}, {" COM2 ", false, 1}, {"COM1:", false, 0},
      {"2", false, 1},    {"COM0", true, 0},  {"0", true, 0},     {"", true, 0},        {"COM5", true, 0},
      {"COM10", true, 0}, {"5", true, 0},     {"LOCAL", true, 0},
  };
  for (const Case& c : cases) {
    DropFile d;
    d.comPort = c.port;
    applyDropFile(console, d);
    EXPECT_EQ(console.localMode, c.local) << c.port;
    EXPECT_EQ(console.comPort, c.comPort) << c.port;
  }
}

TEST_F(DropFileTest, NumbersAreWholeDecimalNumbers) {
  struct Case { const char* text; long value; };
  const Case cases[] = {{"100", 100}, {"  255", 255}, {"60 ", 60}, {"12abc", 12}, {"", 0},
                        {"abc", 0},   {"-5", 0},      {"+3", 0},   {"99999", 32767}};
  // The second argument is the cap. Blanks in front are skipped and reading stops at the first
  // character that is not a digit, so "12abc" gives 12, and a sign gives 0.
  for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.text, 32767), c.value) << c.text;
  DropFile d;
  d.securityLevel = "70000";
  d.minutesLeft = "40000";
  applyDropFile(console, d);
  EXPECT_EQ(console.securityLevel, 65535);  // capped, not wrapped round to a low level
  EXPECT_EQ(console.minutesLeft, 32767);    // capped, not wrapped to a negative time
}

// DOOR32.SYS's signed fields (comm type, handle, emulation) hold to the range of int at both ends,
// whatever the width of long: on a 32-bit board they read as on any other.
TEST_F(DropFileTest, SignedNumbersHoldToTheRangeOfInt) {
  struct Case { const char* text; std::optional<int> value; };
  const Case cases[] = {{"2", 2},
                        {" -1", -1},
                        {"7x", 7},
                        {"2147483647", INT_MAX},
                        {"2147483648", INT_MAX},
                        {"99999999999999999999", INT_MAX},
                        {"-2147483648", INT_MIN},
                        {"-99999999999", INT_MIN},
                        {"-", std::nullopt},
                        {"x1", std::nullopt},
                        {"", std::nullopt}};
  // Without a digit to read there is no value at all, so a damaged field can be told from a true
  // 0. As with whole numbers, what follows the digits is ignored.
  for (const Case& c : cases) EXPECT_EQ(signedNumber(c.text), c.value) << c.text;
}

// Only "0" turns ANSI off; an empty graphics line leaves it on.
TEST_F(DropFileTest, GraphicsAndNamesAsBoardsWriteThem) {
  struct Case { const char* graphics; bool ansi; };
  for (const Case& c : {Case{"0", false}, Case{" 0", false}, Case{"1", true}, Case{"2", true}, Case{"", true}}) {
    DropFile d;
    d.graphics = c.graphics;
    applyDropFile(console, d);
    EXPECT_EQ(console.ansiMode, c.ansi) << c.graphics;
  }
  DropFile d;
  d.callerFirstName = "ANNE-MARIE";
  d.callerLastName = "";
  applyDropFile(console, d);
  // An empty last name leaves no blank at the end, whereas an empty first name, further down,
  // keeps the blank in front.
  EXPECT_EQ(console.callerName, "Anne-Marie");
  d.callerFirstName = "mary ";
  d.callerLastName = " o'neil";
  applyDropFile(console, d);
  EXPECT_EQ(console.callerName, "Mary O'neil");
  d.callerFirstName = "";
  d.callerLastName = "SMITH";
  applyDropFile(console, d);
  EXPECT_EQ(console.callerName, " Smith");  // the name stored leagues have for such a caller
  d.callerFirstName = std::string(30, 'A');
  d.callerLastName = std::string(30, 'B');
  applyDropFile(console, d);
  // 30 letters, a blank and 4 letters make 35, so the cut falls inside the last name.
  EXPECT_EQ(console.callerName, "A" + std::string(29, 'a') + " Bbbb");  // cut to 35
}

// Cuts the file after every possible byte, so an end inside any line, or between CR and LF, is
// covered.
TEST_F(DropFileTest, DamagedFilesNeverCrash) {
  std::string full = joined("\r\n");
  for (std::size_t size = 0; size <= full.size(); ++size) {
    apply(full.substr(0, size));
    EXPECT_LE(console.callerName.size(), 35u);
  }
  // The last pass applied the whole file, so the console still holds John Smith and his values. An
  // empty file must replace them all and not just leave them.
  apply("");
  EXPECT_EQ(console.callerName, "");
  EXPECT_EQ(console.securityLevel, 0);
  EXPECT_EQ(console.minutesLeft, 32767);  // no time given: no limit of the board's
  EXPECT_TRUE(console.localMode);

  // 7919 is odd, so the products run through all 256 byte values in every 256 steps. The data is
  // mixed but the same on each run, and the check is simply that apply returns.
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 256);
  apply(binary);
  // Lines are cut to 255 bytes, and the rest of a long line does not spill into the next field:
  // the third line is still empty.
  DropFile d = parseDropFile(std::string(300, 'X') + "\n" + std::string(200000, 'Y'));
  EXPECT_EQ(d.boardName.size(), 255u);
  EXPECT_EQ(d.sysopFirstName.size(), 255u);
  EXPECT_TRUE(d.sysopLastName.empty());
}

// A backslash or a slash after the folder is accepted. Node 1 fails because the only file there
// belongs to node 2.
TEST_F(DropFileTest, FileIsFoundInAnyLetterCaseInTheGivenDirectory) {
  write("DORINFO2.DEF", joined("\r\n"));
  EXPECT_EQ(read('2', dir.path.string()), -1);
  EXPECT_EQ(console.callerName, "John Smith");
  EXPECT_EQ(read('2', dir.path.string() + "\\"), -1);
  EXPECT_EQ(read('2', dir.path.string() + "/"), -1);
  EXPECT_EQ(read('1', dir.path.string()), exitDropFileMissing);
}

TEST_F(DropFileTest, EmptyDirectoryMeansTheCurrentOne) {
  write("dorinfo1.def", joined("\n"));
  // The current directory belongs to the whole process, so it is put back before the checks.
  // readArgs catches a ProgramEnd, so a refusal does not skip that step.
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  int code = read('1', "");
  std::filesystem::current_path(before);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(console.boardName, "THE IRON RING BBS");
}

TEST_F(DropFileTest, DirectoryThatCannotBeEnteredEndsWithSix) {
  write("dorinfo1.def", joined("\n"));
  EXPECT_EQ(read('1', (dir.path / "nowhere").string()), exitDirectoryError);
  // A named file in a folder that does not exist is a directory error, not a missing file.
  EXPECT_EQ(read('1', (dir.path / "nowhere" / "dorinfo1.def").string()), exitDirectoryError);
  if (::geteuid() != 0) {  // root enters any directory
    std::filesystem::create_directory(dir.path / "locked");
    ::chmod((dir.path / "locked").c_str(), 0);
    EXPECT_EQ(read('1', (dir.path / "locked").string()), exitDirectoryError);
    ::chmod((dir.path / "locked").c_str(), 0755);
  }
}

// A name that matches is not enough: it has to be a file that can be read.
TEST_F(DropFileTest, UnreadableDropFileCountsAsMissing) {
  std::filesystem::create_directory(dir.path / "dorinfo1.def");  // a folder of that name
  EXPECT_EQ(read('1', dir.path.string()), exitDropFileMissing);
}

// Drop files as boards write them: a DOOR32.SYS for a telnet socket, one for a door on standard
// input and output (comm type 0), one with no usable handle; a DOOR.SYS of 52 lines and one of 31.
std::string lines(std::initializer_list<std::string_view> items, std::string_view end = "\r\n") {
  std::string out;
  for (std::string_view item : items) out += std::string(item) + std::string(end);
  return out;
}

// Entries 1 and 2 are comm type and handle, 6 and 7 the real name and alias, and 8 to 10 level,
// minutes and emulation. The fourth entry is not taken as the board's name, which comes from the
// settings or a default.
const std::string door32Telnet = lines({"2", "5", "38400", "Some Board 1.12", "17", "John Smith", "Slammer", "100",
                                        "45", "1", "3"});
const std::string door32Stdio = lines({"0", "0", "0", "Other Board", "4", "Anne Lee", "anne lee", "90", "60", "1", "2"},
                                      "\n");
// Has a handle of -1, no alias, so that the real name has to stand in, blanks before the minutes,
// and emulation 0, which turns ANSI off.
const std::string door32NoHandle = lines({"2", "-1", "115200", "Third Board", "2", "Max Power", "", "20", "  30",
                                          "0", "12"});

// The entries that matter are found by their place: name at 10, city at 11, level at 15, seconds
// at 18, minutes at 19, graphics at 20 and, in the long form only, the alias at 36. The two times
// agree: 7560 / 60 = 126.
std::string doorSys(bool fullForm, std::string_view name, std::string_view alias = "Stud") {
  std::vector<std::string> l = {"COM1:", "38400", "8", "4", "Y", "Y", "N", "Y", "Y", std::string(name),
                                "Lewisville, Tx.", "214 555-0101", "214 555-0102", "SECRET", "110", "1456",
                                "03/14/88", "7560", "126", "GR", "23", "Y", "1,2,3", "3", "01/01/99", "1", "Z",
                                "0", "0", "0", "999999"};
  // Four entries bring the count from 31 to 35, the alias is number 36, and the loop adds 37 to
  // 52.
  if (fullForm) {
    for (const char* more : {"10/22/68", "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Michael"}) l.push_back(more);
    l.push_back(std::string(alias));
    for (int i = 37; i <= 52; ++i) l.push_back(i == 37 ? "00:05" : "Y");
  }
  std::string out;
  for (const std::string& line : l) out += line + "\r\n";
  return out;
}

// The last three values come from DOOR32.SYS alone; for the other two kinds they are -1.
struct Expected {
  const char* name;
  const char* board;
  const char* city;
  int level, minutes;
  bool ansi, local;
  int commType, handle, emulation;
};

void expectDoorValues(const Console& c, const Expected& e, const std::string& what) {
  EXPECT_EQ(c.callerName, e.name) << what;
  EXPECT_EQ(c.boardName, e.board) << what;
  EXPECT_EQ(c.callerCity, e.city) << what;
  EXPECT_EQ(c.securityLevel, e.level) << what;
  EXPECT_EQ(c.minutesLeft, e.minutes) << what;
  EXPECT_EQ(c.ansiMode, e.ansi) << what;
  EXPECT_EQ(c.localMode, e.local) << what;
  EXPECT_EQ(c.commType, e.commType) << what;
  EXPECT_EQ(c.lineHandle, e.handle) << what;
  EXPECT_EQ(c.emulation, e.emulation) << what;
}

// The kinds follow one another on the same console. The DOOR32.SYS cases leave a comm type of 2
// and an emulation of 0, so the -1 values expected next prove that applying another kind resets
// them. "THIS BOARD" and "Parts Unknown" are the defaults where neither file nor settings give a
// value.
TEST_F(DropFileTest, BoardWrittenFilesOfEveryKindSetTheDoorValues) {
  struct Case { std::string name; std::string bytes; DropKind kind; Expected e; };
  const Case cases[] = {
      {"door32 telnet", door32Telnet, DropKind::door32,
       {"Slammer", "THIS BOARD", "Parts Unknown", 100, 45, true, false, 2, 5, 1}},
      {"door32 stdio", door32Stdio, DropKind::door32,
       {"Anne Lee", "THIS BOARD", "Parts Unknown", 90, 60, true, false, 0, 0, 1}},
      {"door32 no handle, no alias", door32NoHandle, DropKind::door32,
       {"Max Power", "THIS BOARD", "Parts Unknown", 20, 30, false, false, 2, -1, 0}},
      {"door.sys 52", doorSys(true, "RICK GREER"), DropKind::doorSys,
       {"Rick Greer", "THIS BOARD", "Lewisville, Tx.", 110, 126, true, false, -1, -1, -1}},
      {"door.sys 31", doorSys(false, "rick greer"), DropKind::doorSys,
       {"Rick Greer", "THIS BOARD", "Lewisville, Tx.", 110, 126, true, false, -1, -1, -1}},
      {"door.sys 52, no full name", doorSys(true, ""), DropKind::doorSys,
       {"Stud", "THIS BOARD", "Lewisville, Tx.", 110, 126, true, false, -1, -1, -1}},
      {"dorinfo", joined("\r\n"), DropKind::dorinfo,
       {"John Smith", "THE IRON RING BBS", "Springfield, IL", 100, 45, true, false, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kindByContent(c.bytes), c.kind) << c.name;
    applyDropFileBytes(console, c.kind, c.bytes, DropSettings{});
    expectDoorValues(console, c.e, c.name);
  }
}

TEST_F(DropFileTest, SettingsFillWhatTheFileLacksButNeverOverruleIt) {
  DropSettings s;
  s.boardName = "the iron ring";
  s.city = "Springfield";
  for (const std::string& bytes : {door32Telnet, doorSys(true, "Rick Greer")}) {
    applyDropFileBytes(console, kindByContent(bytes), bytes, s);
    EXPECT_EQ(console.boardName, "THE IRON RING");
  }
  // The loop's last pass applied the DOOR.SYS, so this city comes from that file although the
  // settings name another.
  EXPECT_EQ(console.callerCity, "Lewisville, Tx.");  // DOOR.SYS has its own city
  applyDropFileBytes(console, DropKind::door32, door32Telnet, s);
  EXPECT_EQ(console.callerCity, "Springfield");
  std::string noCity = doorSys(true, "Rick Greer");
  // Replaces the 15 characters of the city with blanks and keeps the line end, so the later
  // entries stay in place. A blank city counts as none and gets the default.
  noCity.replace(noCity.find("Lewisville, Tx."), 15, "  ");
  applyDropFileBytes(console, DropKind::doorSys, noCity, DropSettings{});
  EXPECT_EQ(console.callerCity, "Parts Unknown");

  apply(joined("\r\n"));  // a DORINFO keeps its own board and city; an empty one stays empty unless set
  std::string blank = joined("\r\n");
  // Empties the first line but leaves its line end; without that, the sysop's name would move up
  // into the board's place.
  blank.replace(0, std::string("The Iron Ring BBS").size(), "");
  applyDropFileBytes(console, DropKind::dorinfo, blank, DropSettings{});
  EXPECT_EQ(console.boardName, "");
  applyDropFileBytes(console, DropKind::dorinfo, blank, s);
  EXPECT_EQ(console.boardName, "THE IRON RING");
  applyDropFileBytes(console, DropKind::dorinfo, joined("\r\n"), s);
  EXPECT_EQ(console.boardName, "THE IRON RING BBS");
  EXPECT_EQ(console.callerCity, "Springfield, IL");
}

// The alias is used unless the setting asks for the real name, and when the chosen one is empty
// the other takes its place. An alias of blanks and control bytes counts as empty. The first run
// of blanks in a name shrinks to one while a later run stays, hence "Mary Ann  O'neil".
TEST_F(DropFileTest, Door32NameLineAsTheSettingChooses) {
  struct Case { const char* real; const char* alias; bool realName; const char* name; };
  const Case cases[] = {
      {"John Smith", "Slammer", false, "Slammer"},   {"John Smith", "Slammer", true, "John Smith"},
      {"John Smith", "", false, "John Smith"},       {"", "Slammer", true, "Slammer"},
      {"", " \x01 ", false, ""},                     {"mary   ann  o'neil", "", false, "Mary Ann  O'neil"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "", false, "Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    DropSettings s;
    s.realName = c.realName;
    applyDropFileBytes(console, DropKind::door32, lines({"2", "5", "0", "B", "1", c.real, c.alias, "10", "9", "1"}), s);
    EXPECT_EQ(console.callerName, c.name) << c.real << "/" << c.alias;
  }
}

TEST_F(DropFileTest, DoorSysPortGraphicsAndTimeAsBoardsWriteThem) {
  // Ports count from 0, and -1 stands for none. The parser keeps COM9 as 8; the limit is put on
  // only when the file is applied.
  struct Port { const char* line; int port; };
  for (Port p : {Port{"COM0:", -1}, Port{"COM1:", 0}, Port{"com2:", 1}, Port{" COM4: ", 3}, Port{"COM9:", 8},
                 Port{"0", -1}, Port{"1", 0}, Port{"", -1}, Port{"LOCAL", -1}, Port{"COM:", -1}})
    EXPECT_EQ(doorSysPort(p.line), p.port) << p.line;
  // One complete file is reused, and a single field is changed before each apply, so the result
  // depends on that field alone.
  DoorSys d = parseDoorSys(doorSys(true, "Rick Greer"));
  d.port = "COM9:";
  applyDoorSys(console, d, {});
  EXPECT_FALSE(console.localMode);
  EXPECT_EQ(console.comPort, 3);  // above COM4 counts as COM4
  // The off value here is "NG", in any letter case and with blanks around it, unlike DORINFO's
  // "0".
  struct Graphics { const char* line; bool ansi; };
  for (Graphics g : {Graphics{"NG", false}, Graphics{" ng ", false}, Graphics{"GR", true}, Graphics{"7E", true},
                     Graphics{"RIP", true}, Graphics{"", true}}) {
    d.graphics = g.line;
    applyDoorSys(console, d, {});
    EXPECT_EQ(console.ansiMode, g.ansi) << g.line;
  }
  // When the minutes entry holds no usable number, the seconds decide, rounded down: 7599 / 60
  // gives 126 and 59 gives 0. Too large a value is capped at 32767, and with both entries empty
  // that is also the result.
  struct Time { const char* seconds; const char* minutes; int left; };
  for (Time t : {Time{"7560", "126", 126}, Time{"7560", "", 126}, Time{"7599", "n/a", 126}, Time{"59", "", 0},
                 Time{" 600", "-5", 10}, Time{"99999999", "", 32767}, Time{"", "", 32767}}) {
    d.secondsLeft = t.seconds;
    d.minutesLeft = t.minutes;
    applyDoorSys(console, d, {});
    EXPECT_EQ(console.minutesLeft, t.left) << t.seconds << "/" << t.minutes;
  }
}

TEST_F(DropFileTest, KindIsToldByNameOrContent) {
  // The whole name has to match, in any letter case, so a ".bak" behind it gives no kind at all,
  // and the content then has to tell.
  struct Name { const char* name; std::optional<DropKind> kind; };
  for (Name n : {Name{"door32.sys", DropKind::door32}, Name{"DOOR32.SYS", DropKind::door32},
                 Name{"Door.Sys", DropKind::doorSys}, Name{"DORINFO1.DEF", DropKind::dorinfo},
                 Name{"dorinfoA.def", DropKind::dorinfo}, Name{"drop.txt", std::nullopt},
                 Name{"door32.sys.bak", std::nullopt}})
    EXPECT_EQ(kindByName(n.name), n.kind) << n.name;
  // A COM port with its colon on the first line means DOOR.SYS, and numbers on the first two lines
  // mean DOOR32.SYS. Everything else is taken as DORINFO, even an empty text or a port that stands
  // on the second line.
  struct Content { std::string bytes; DropKind kind; };
  const Content contents[] = {
      {"COM1:\r\n38400\r\n", DropKind::doorSys}, {"com0:\n", DropKind::doorSys},  {"2\r\n-1\r\n", DropKind::door32},
      {"0\n 12\n", DropKind::door32},            {"2\r\nx\r\n", DropKind::dorinfo}, {"", DropKind::dorinfo},
      {"THE BOARD\r\nCOM1:\r\n", DropKind::dorinfo}};
  for (const Content& c : contents) EXPECT_EQ(kindByContent(c.bytes), c.kind) << c.bytes;
}

// A number from 10 to 15 is tried first as a hex digit, so 12 is "c". Numbers from 10 to 36 then
// take their place in the series 1 to 9, 0, a to z: 10 is "0", 12 is "b" and 36 is "z". The first
// character of the node comes last, and a name already listed is not repeated, as "010" shows. A
// node that is not a plain number, such as "12b", uses its first character alone, and an empty one
// means 1.
TEST_F(DropFileTest, NodeParameterNamesTheDorinfoFiles) {
  struct Case { const char* node; std::vector<std::string> names; };
  const Case cases[] = {
      {"", {"dorinfo1.def"}},
      {"1", {"dorinfo1.def"}},
      {"7x", {"dorinfo7.def"}},
      {"A", {"dorinfoA.def"}},
      {"9", {"dorinfo9.def"}},
      {"10", {"dorinfoa.def", "dorinfo0.def", "dorinfo1.def"}},
      {"11", {"dorinfob.def", "dorinfoa.def", "dorinfo1.def"}},
      {"15", {"dorinfof.def", "dorinfoe.def", "dorinfo1.def"}},
      {"16", {"dorinfof.def", "dorinfo1.def"}},
      {"36", {"dorinfoz.def", "dorinfo3.def"}},
      {"37", {"dorinfo3.def"}},
      {"010", {"dorinfoa.def", "dorinfo0.def"}},
      {"12b", {"dorinfo1.def"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dorinfoNames(c.node), c.names) << c.node;
}

// In a folder the DORINFO names come first, then door32.sys, then door.sys, whatever else is
// present. A path to a file skips that search, so its neighbours do not matter. The caller's name
// tells which file was read.
TEST_F(DropFileTest, AFolderIsSearchedInOrderAndAFileIsTakenAsNamed) {
  struct Case { std::vector<std::string> present; std::vector<std::string> args; const char* caller; };
  std::string d = dir.path.string();
  const Case cases[] = {
      {{"DORINFO1.DEF", "door32.sys", "DOOR.SYS"}, {d}, "John Smith"},
      {{"door32.sys", "DOOR.SYS"}, {d, "1"}, "Slammer"},
      {{"DOOR.SYS"}, {d}, "Rick Greer"},
      {{"DORINFOC.DEF", "dorinfo1.def"}, {d, "12"}, "Hex Twelve"},
      {{"dorinfob.def", "dorinfo1.def"}, {d, "12"}, "Series Twelve"},
      {{"dorinfo1.def"}, {d, "12"}, "John Smith"},
      {{"DORINFO1.DEF", "door32.sys"}, {d + "/DOOR32.SYS"}, "Slammer"},  // named, in another letter case
      {{"DORINFO1.DEF", "caller.txt"}, {d + "/caller.txt", "1"}, "Rick Greer"},  // told by content
  };
  // The 11 bytes replaced are "JOHN", CR, LF and "SMITH", so the two name lines stay two lines.
  // The different names show whether the hex or the series form was chosen for node 12.
  const std::pair<std::string, std::string> contents[] = {
      {"dorinfo1.def", joined("\r\n")}, {"door32.sys", door32Telnet}, {"door.sys", doorSys(true, "Rick Greer")},
      {"dorinfoc.def", joined("\r\n").replace(joined("\r\n").find("JOHN"), 11, "HEX\r\nTWELVE")},
      {"dorinfob.def", joined("\r\n").replace(joined("\r\n").find("JOHN"), 11, "SERIES\r\nTWELVE")},
      {"caller.txt", doorSys(false, "Rick Greer")}};
  for (const Case& c : cases) {
    for (auto& entry : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove(entry.path());
    // Writes each file under the spelling of the case, with the contents listed for its lower-case
    // name. std::equal gets both ends of both ranges, so names of different length do not match.
    for (const std::string& name : c.present)
      for (const auto& [lowerName, bytes] : contents)
        if (std::equal(name.begin(), name.end(), lowerName.begin(), lowerName.end(),
                       [](char a, char b) { return upperCase(a) == upperCase(b); }))
          write(name, bytes);
    EXPECT_EQ(readArgs(c.args), -1) << c.args[0];
    EXPECT_EQ(console.callerName, c.caller) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
}

TEST_F(DropFileTest, AMissingFileOrFolderIsNamedInItsMessage) {
  // The message lists the names in the order they were tried. For a named file in a missing folder
  // it gives the folder, since that is what could not be entered.
  struct Case { std::vector<std::string> args; int code; std::string message; };
  std::string d = dir.path.string();
  const Case cases[] = {
      {{d, "12"}, exitDropFileMissing,
       "grodlin node 12: no drop file in " + d + ": looked for dorinfoc.def, dorinfob.def, dorinfo1.def, door32.sys, door.sys"
       " (in any letter case)\n"},
      {{d + "/door32.sys"}, exitDropFileMissing, "grodlin node 1: no drop file " + d + "/door32.sys\n"},
      {{d + "/nowhere", "3"}, exitDirectoryError, "grodlin node 3: cannot enter the drop-file folder " + d + "/nowhere\n"},
      {{d + "/nowhere/door.sys"}, exitDirectoryError, "grodlin node 1: cannot enter the drop-file folder " + d + "/nowhere\n"},
  };
  for (const Case& c : cases) {
    line.log.clear();
    // The node is set back because the reader takes it from the second argument: the first case
    // leaves 12 behind, and a case without that argument expects 1.
    console.node = "1";
    EXPECT_EQ(readArgs(c.args), c.code) << c.args[0];
    EXPECT_EQ(line.log, c.message);
  }
}

// Hostile and broken drop files of every kind: control bytes never reach a door value, and a file
// that names no caller ends the program before anything is stored, naming the file.
TEST_F(DropFileTest, HostileInputsGiveCleanValuesOrNoCaller) {
  // A null name marks a file that must be refused. Several are refused because of where they end:
  // 40 bytes of the standard file stop inside the baud line, before any caller; CR alone ends no
  // line, so that file is one long line; and a DOS end mark in front hides the complete file
  // behind it.
  struct Case { const char* what; std::string fileName; std::string bytes; const char* name; };
  const Case cases[] = {
      {"escape codes in a name", "dorinfo1.def",
       lines({"B\x07OARD\x1b[2J", "S", "S", "COM1", "0", "0", "\x1b[2j\x1b[31mevil\x07\x0c", "Doe\r\r", "Town\x0c", "1",
              "10", "9"}), "[2j[31mevil Doe"},
      {"NUL bytes around a name", "door32.sys", lines({"2", "5", "0", "B", "1", std::string("\0\0Ann\0", 6), "", "1", "9", "1"}),
       "Ann"},
      {"DEL and tabs", "door.sys", doorSys(true, "\tRick\x7f Greer"), "Rick Greer"},
      // IAC SB would make a telnet client swallow what another caller's roster shows after it.
      {"telnet's command byte in an alias", "door32.sys", lines({"2", "5", "0", "B", "1", "", "Eve\xff\xfaX", "1", "9", "1"}),
       "Eve\xfax"},
      {"empty", "dorinfo1.def", "", nullptr},
      {"NUL only", "door32.sys", std::string(300, '\0'), nullptr},
      {"junk", "door.sys", "\xff\xfe\x01\x02garbage without line ends", nullptr},
      {"cut short", "dorinfo1.def", joined("\r\n").substr(0, 40), nullptr},
      {"CR only", "dorinfo1.def", "BOARD\rS\rS\rCOM1\r0\r0\rJOHN\rSMITH\r", nullptr},
      {"blank name lines", "door32.sys", lines({"2", "5", "0", "B", "1", "   ", " \x1b ", "10", "9", "1"}), nullptr},
      {"only a DOS end mark", "door.sys", "\x1a" + doorSys(true, "Rick Greer"), nullptr},
  };
  for (const Case& c : cases) {
    for (auto& entry : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove(entry.path());
    write(c.fileName, c.bytes);
    line.log.clear();
    console.node = "1";
    int code = readArgs({dir.path.string()});
    std::string message = line.log;
    if (c.name == nullptr) {
      EXPECT_EQ(code, exitDropFileMissing) << c.what;
      EXPECT_EQ(message, "grodlin node 1: the drop file " + (dir.path / c.fileName).string() + " names no caller\n") << c.what;
      continue;
    }
    EXPECT_EQ(code, -1) << c.what;
    EXPECT_EQ(console.callerName, c.name) << c.what;
    // Checks the rule for the board and city too, not only for the name: no byte below 32, no 127
    // and no 255.
    for (const std::string& text : {console.callerName, console.boardName, console.callerCity})
      for (char ch : text) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 && ch != 127 && ch != '\xff') << c.what;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);  // nothing else was written

  // Opening a FIFO to read normally blocks until a writer comes. A reader that opened whatever has
  // the right name would hang here, so it must pass this one over and report the file as missing.
  std::filesystem::remove(dir.path / cases[std::size(cases) - 1].fileName);
  ASSERT_EQ(::mkfifo((dir.path / "door32.sys").c_str(), 0644), 0);  // never waited on
  EXPECT_EQ(readArgs({dir.path.string()}), exitDropFileMissing);
}

TEST_F(DropFileTest, SettingsAreReadOrRefusedWithTheirValue) {
  // The level and name choice are compared only where no problem is expected. An empty setting
  // counts as not set, and the word for the name is read in any letter case. The level is read
  // more strictly than numbers in a drop file: " 90" is refused, not trimmed.
  struct Case { std::vector<std::pair<const char*, const char*>> env; uint16_t level; bool realName; const char* problem; };
  const Case cases[] = {
      {{}, 255, false, ""},
      {{{"GRODLIN_SYSOP_LEVEL", "90"}, {"GRODLIN_NAME_FIELD", "real"}}, 90, true, ""},
      {{{"GRODLIN_SYSOP_LEVEL", ""}, {"GRODLIN_NAME_FIELD", "ALIAS"}}, 255, false, ""},
      {{{"GRODLIN_SYSOP_LEVEL", "65535"}}, 65535, false, ""},
      {{{"GRODLIN_SYSOP_LEVEL", "abc"}}, 255, false, "GRODLIN_SYSOP_LEVEL=abc: not a whole number from 1 to 65535"},
      {{{"GRODLIN_SYSOP_LEVEL", "0"}}, 255, false, "GRODLIN_SYSOP_LEVEL=0: not a whole number from 1 to 65535"},
      {{{"GRODLIN_SYSOP_LEVEL", "65536"}}, 255, false, "GRODLIN_SYSOP_LEVEL=65536: not a whole number from 1 to 65535"},
      {{{"GRODLIN_SYSOP_LEVEL", " 90"}}, 255, false, "GRODLIN_SYSOP_LEVEL= 90: not a whole number from 1 to 65535"},
      {{{"GRODLIN_SYSOP_LEVEL", "-1"}}, 255, false, "GRODLIN_SYSOP_LEVEL=-1: not a whole number from 1 to 65535"},
      {{{"GRODLIN_NAME_FIELD", "handle"}}, 255, false, "GRODLIN_NAME_FIELD=handle: neither alias nor real"},
  };
  for (const Case& c : cases) {
    std::string problem;
    DropSettings s = readDropSettings(
        [&](const char* name) -> const char* {
          for (auto [key, value] : c.env)
            if (std::string_view(key) == name) return value;
          return nullptr;
        },
        problem);
    EXPECT_EQ(problem, c.problem);
    if (!problem.empty()) continue;
    EXPECT_EQ(s.sysopLevel, c.level);
    EXPECT_EQ(s.realName, c.realName);
  }
}

}  // namespace
}  // namespace grodlin::testing
