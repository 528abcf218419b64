// The real binary started as today's boards start it: with a DOOR32.SYS or DOOR.SYS, with the
// drop file's own path, with --help and --version, and with what it must refuse.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "e2e/door.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

struct DropFileDoorTest : ::testing::Test {
  TempDir dir;
  void write(std::string_view name, std::string_view contents) { dir.write(name, contents); }
  std::string read(std::string_view name) { return dir.read(name); }
  bool onlyTheScreenFileIsThere() {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      if (entry.path().filename() != "local-screen.out" && !entry.path().filename().string().starts_with("drop") &&
          entry.path().filename() != "node7" && entry.path().filename() != "local")
        return false;
    return true;
  }
};

// A newcomer's entrance: the pauses, three "no"s, the news pauses, the menu and a confirmed quit.
void playToTheMenuAndQuit(Door& door) { ASSERT_TRUE(play(door, entranceSteps(true, true))) << door.output; }

TEST_F(DropFileDoorTest, HelpAndVersionAnswerAndTouchNothing) {
  for (const char* option : {"--help", "-h", "--version"}) {
    Door door(dir.path, {option, "1"});
    EXPECT_EQ(door.finish(), 0) << option;
    std::string out = Scenario::plainText(door.output);
    if (std::string_view(option) == "--version") {
      EXPECT_EQ(out, "grodlin 1.5\n");
    } else {
      EXPECT_NE(out.find("Usage: grodlin [--] [FOLDER-OR-DROP-FILE [NODE]]"), std::string::npos) << out;
      for (const char* setting : {"GRODLIN_LINE", "GRODLIN_TELNET", "GRODLIN_CHARSET", "GRODLIN_MIRROR",
                                  "GRODLIN_BOARD_NAME", "GRODLIN_CITY", "GRODLIN_SYSOP_LEVEL", "GRODLIN_NAME_FIELD",
                                  "GRODLIN_PRIVILEGED_NAME"})
        EXPECT_NE(out.find(setting), std::string::npos) << setting;
      for (const char* code : {"0  orderly end", "1  carrier lost", "2  time limit", "3  caller inactive",
                               "5  drop file missing or naming no caller", "6  drop-file folder unusable",
                               "7  output to the caller stalled", "8  configuration error"})
        EXPECT_NE(out.find(code), std::string::npos) << code;
    }
    EXPECT_EQ(door.localScreen(), "") << option;  // no exit report: no call began
    EXPECT_TRUE(onlyTheScreenFileIsThere()) << option;
  }
}

TEST_F(DropFileDoorTest, ACallerNamedByDoor32OrDoorSysPlaysAndIsStored) {
  struct Case { const char* fileName; std::string contents; std::vector<std::string> args; const char* name; };
  std::string d = dir.path.string();
  const Case cases[] = {
      // Comm type 0: the board runs the door on standard input and output, as for this terminal.
      {"door32.sys", "0\r\n0\r\n38400\r\nSome Board\r\n3\r\nJohn Smith\r\nSLAMMER\r\n10\r\n60\r\n1\r\n12\r\n",
       {d + "/DOOR32.SYS"}, "Slammer"},
      {"DOOR.SYS", "COM1:\r\n38400\r\n8\r\n12\r\nY\r\nY\r\nN\r\nY\r\nY\r\nRICK GREER\r\nLewisville\r\n", {d, "12"},
       "Rick Greer"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
    write(c.fileName, c.contents);
    Door door(dir.path, c.args, {"GRODLIN_BOARD_NAME=The Iron Ring"});
    playToTheMenuAndQuit(door);
    ASSERT_EQ(door.finish(), 0) << c.fileName << door.localScreen();
    EXPECT_NE(Scenario::plainText(door.output).find("Welcome to the The Iron Ring Grodlin Arena"), std::string::npos);
    std::string record = read("Grodlin.Dat");
    ASSERT_EQ(record.size(), 99u) << c.fileName;
    EXPECT_EQ(record.substr(1, static_cast<uint8_t>(record[0])), c.name);
  }
}

TEST_F(DropFileDoorTest, WhatCannotStartTellsTheSysopAndTouchesNoFile) {
  struct Case { const char* what; std::vector<std::string> args; std::vector<std::string> env; int code; std::string message; std::string reason; };
  std::string d = dir.path.string();
  const Case cases[] = {
      {"no drop file", {d, "12"}, {}, 5,
       "grodlin node 12: no drop file in " + d + ": looked for dorinfoc.def, dorinfob.def, dorinfo1.def, door32.sys, "
       "door.sys (in any letter case)\n",
       "Dorinfo?.Def not found"},
      {"no caller", {d + "/drop"}, {}, 5, "grodlin node 1: the drop file " + d + "/drop names no caller\n",
       "Dorinfo?.Def not found"},
      // A setting is told once the drop file has named the node (its line 11).
      {"bad level", {d + "/node7"}, {"GRODLIN_SYSOP_LEVEL=ninety"}, 8,
       "grodlin node 7: GRODLIN_SYSOP_LEVEL=ninety: not a whole number from 1 to 65535\n", "Configuration error"},
      {"bad telnet", {d + "/node7"}, {"GRODLIN_TELNET=yes"}, 8,
       "grodlin node 7: GRODLIN_TELNET=yes: not one of auto, on, off, negotiate\n", "Configuration error"},
      {"no such line", {d + "/local", "2"}, {"GRODLIN_LINE=/dev/nonexist"}, 8,
       "grodlin node 2: GRODLIN_LINE=/dev/nonexist: cannot open: No such file or directory\n", "Configuration error"},
  };
  write("drop", "2\r\n5\r\n0\r\nBoard\r\n1\r\n\r\n \x1b\x07 \r\n10\r\n");
  write("node7", "0\r\n0\r\n0\r\nBoard\r\n1\r\nJohn Smith\r\nJOHN\r\n10\r\n60\r\n1\r\n7\r\n");
  std::string local = remoteDropFile("JOHN", "SMITH");
  write("local", local.replace(local.find("COM1"), 4, "COM0"));
  for (const Case& c : cases) {
    Door door(dir.path, c.args, c.env);
    EXPECT_EQ(door.finish(), c.code) << c.what;
    // Standard error holds the door's message as one line, and the report after it; the caller
    // sees neither.
    EXPECT_EQ(door.localScreen().substr(0, c.message.size()), c.message) << c.what;
    std::string prefix = c.message.substr(0, c.message.find(':') + 2);
    EXPECT_NE(door.localScreen().find(prefix + c.reason + "\n"), std::string::npos) << door.localScreen();
    EXPECT_EQ(door.output.find("grodlin"), std::string::npos) << c.what << door.output;
    EXPECT_TRUE(onlyTheScreenFileIsThere()) << c.what;
  }
}

// A command line the door cannot read ends with exit code 8 and one line on standard error, before
// any file is looked at: an option it does not know is no folder, and a parameter too many is no
// parameter to ignore.
TEST_F(DropFileDoorTest, AnUnknownOptionOrAParameterTooManyIsAUsageError) {
  std::string d = dir.path.string();
  write("DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"));
  struct Case { std::vector<std::string> args; std::string message; };
  const Case cases[] = {
      {{"--bogus"}, "grodlin: unknown option --bogus (grodlin --help tells the usage)\n"},
      {{"-V"}, "grodlin: unknown option -V (grodlin --help tells the usage)\n"},
      {{d, "-1"}, "grodlin: unknown option -1 (grodlin --help tells the usage)\n"},
      {{d, "1", "extra"}, "grodlin: too many parameters: a folder or drop file and a node at most (grodlin --help tells the usage)\n"},
  };
  for (const Case& c : cases) {
    Door door(dir.path, c.args);
    EXPECT_EQ(door.finish(), 8) << c.args[0];
    EXPECT_EQ(door.localScreen(), c.message);
    EXPECT_EQ(door.output, "") << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path / "Sysop.log")) << c.args[0];
  }
  // "--" ends the options: a folder whose name starts with "-" is a folder.
  std::filesystem::create_directory(dir.path / "-node");
  write("-node/DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"));
  Door door(dir.path, {"--", "-node"});
  ASSERT_TRUE(door.expect("Press any key")) << door.localScreen();
  door.hangUp();
  EXPECT_EQ(door.finish(), 1);
}

}  // namespace
}  // namespace grodlin::testing
