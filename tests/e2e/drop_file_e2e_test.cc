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
      if (entry.path().filename() != "local-screen.out" && entry.path().filename() != "drop") return false;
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
      EXPECT_NE(out.find("Usage: grodlin [FOLDER-OR-DROP-FILE [NODE]]"), std::string::npos) << out;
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
       "grodlin: no drop file in " + d + ": looked for dorinfoc.def, dorinfob.def, dorinfo1.def, door32.sys, door.sys (in any letter case)\n",
       "Dorinfo?.Def not found"},
      {"no caller", {d + "/drop"}, {}, 5, "grodlin: the drop file " + d + "/drop names no caller\n", "Dorinfo?.Def not found"},
      {"bad level", {d, "1"}, {"GRODLIN_SYSOP_LEVEL=ninety"}, 8,
       "grodlin: GRODLIN_SYSOP_LEVEL=ninety: not a whole number from 1 to 65535\n", "Configuration error"},
  };
  write("drop", "2\r\n5\r\n0\r\nBoard\r\n1\r\n\r\n \x1b\x07 \r\n10\r\n");
  for (const Case& c : cases) {
    Door door(dir.path, c.args, c.env);
    EXPECT_EQ(door.finish(), c.code) << c.what;
    // Standard error holds the door's message as one line; the report follows on the local screen.
    EXPECT_EQ(door.localScreen().substr(0, c.message.size()), c.message) << c.what;
    EXPECT_NE(Scenario::plainText(door.output + door.localScreen()).find(c.reason), std::string::npos) << c.what;
    EXPECT_TRUE(onlyTheScreenFileIsThere()) << c.what;
  }
}

}  // namespace
}  // namespace grodlin::testing
