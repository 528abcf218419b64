// The real binary, end to end, as a board runs it for a caller on a terminal line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "e2e/door.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

int16_t at16(const std::string& bytes, std::size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

std::string counted(const std::string& bytes, std::size_t offset) {
  return bytes.substr(offset + 1, static_cast<uint8_t>(bytes[offset]));
}

// Digits where the pattern has '9', the pattern's own characters elsewhere ("99/99/99").
bool fitsPattern(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

// Answers the prompts of a whole entrance: the pauses, three "no"s and a confirmed quit.
void playNewcomerEntrance(Door& door) { ASSERT_TRUE(play(door, entranceSteps(true, true))) << door.output; }

struct DoorTest : ::testing::Test {
  TempDir dir;
  void dropFile(std::string_view contents, std::string_view name = "DORINFO1.DEF") {
    std::ofstream(dir.path / std::string(name), std::ios::binary) << contents;
  }
  std::string read(std::string_view name) {
    std::ifstream in(dir.path / std::string(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(DoorTest, AFirstCallerCreatesTheManagerFileAndTheSysopLog) {
  dropFile(remoteDropFile("JOHN", "SMITH"));
  Door door(dir.path, {dir.path.string(), "1"});
  playNewcomerEntrance(door);
  ASSERT_EQ(door.finish(), 0) << door.localScreen();

  std::string record = read("Grodlin.Dat");
  ASSERT_EQ(record.size(), 99u);
  EXPECT_EQ(counted(record, 0), "John Smith");
  EXPECT_EQ(record.substr(11, 15), std::string(15, '\0'));
  const std::pair<std::size_t, int16_t> fields[] = {{26, 1},  {28, 1}, {30, 3},  {32, 1},  {34, 1},  {36, 1},
                                                    {38, 10}, {40, 3}, {42, 3},  {44, 10}, {46, 10}, {48, 3}};
  for (auto [offset, value] : fields) EXPECT_EQ(at16(record, offset), value) << "offset " << offset;
  EXPECT_EQ(record.substr(50, 6), std::string("\x84\0\0\0\0\x20", 6));
  EXPECT_EQ(record.substr(56, 6), std::string(6, '\0'));
  std::string played = counted(record, 62);
  EXPECT_TRUE(fitsPattern(played, "99/99/99")) << played;
  EXPECT_EQ(counted(record, 73), "No one");

  std::string log = read("Sysop.log");
  // The entrance and its exit: same day, any minute.
  std::string on = "On " + played + " at 99:99 John Smith Grodled.\r\n";
  std::string off = "Off " + played + " at 99:99 John Smith Grodled.\r\n" + std::string(57, '-') + "\r\n";
  ASSERT_EQ(log.size(), on.size() + off.size()) << log;
  EXPECT_TRUE(fitsPattern(log.substr(0, on.size()), on)) << log;
  EXPECT_TRUE(fitsPattern(log.substr(on.size()), off)) << log;
  EXPECT_NE(door.localScreen().find("grodlin node 1: Halt code = 0\ngrodlin node 1: Normal Exit\n"), std::string::npos)
      << door.localScreen();
}

TEST_F(DoorTest, TheFourthEntranceOfTheDayIsLockedOut) {
  dropFile(remoteDropFile("JOHN", "SMITH"));
  for (int i = 0; i < 3; ++i) {
    Door door(dir.path, {dir.path.string(), "1"});
    if (i == 0) {
      playNewcomerEntrance(door);
    } else {
      // A returning caller: the title pauses, three "no"s, the news pauses and a quit.
      for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(door.expect("Press any key"));
        door.send(" ");
      }
      for (const char* question : {"Champions list?", "instructions?", "lottery for $1?"}) {
        ASSERT_TRUE(door.expect(question)) << door.output;
        door.send("n");
      }
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(door.expect("Press any key")) << door.output;
        door.send(" ");
      }
      ASSERT_TRUE(door.expect("? for Help"));
      door.send("qy");
    }
    ASSERT_EQ(door.finish(), 0) << "entrance " << i + 1 << door.output;
  }
  Door door(dir.path, {dir.path.string(), "1"});
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(door.expect("Press any key"));
    door.send(" ");
  }
  ASSERT_TRUE(door.expect("The Arena's are locked!"));
  ASSERT_TRUE(door.expect("Press any key"));
  door.send(" ");
  EXPECT_EQ(door.finish(), 0);
  std::string log = read("Sysop.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 12);
}

TEST_F(DoorTest, AMissingDropFileEndsWithFiveAndItsReport) {
  Door door(dir.path, {dir.path.string(), "3"});
  EXPECT_EQ(door.finish(), 5);
  // With no drop file the line is never opened: the report is in the log all the same, never
  // on the caller's screen.
  EXPECT_NE(door.localScreen().find("grodlin node 3: Program terminated\ngrodlin node 3: Halt code = 5\n"
                                    "grodlin node 3: Dorinfo?.Def not found\n"),
            std::string::npos)
      << door.localScreen();
  EXPECT_EQ(door.output.find("Program terminated"), std::string::npos) << door.output;
}

TEST_F(DoorTest, AHangUpAtTheTitleEndsWithOneAndStoresNothing) {
  dropFile(remoteDropFile("JOHN", "SMITH"));
  Door door(dir.path, {dir.path.string(), "1"});
  ASSERT_TRUE(door.expect("Press any key"));
  door.hangUp();
  EXPECT_EQ(door.finish(), 1);
  EXPECT_NE(door.localScreen().find("grodlin node 1: Halt code = 1\ngrodlin node 1: Carrier Lost!\n"), std::string::npos)
      << door.localScreen();
  EXPECT_FALSE(std::filesystem::exists(dir.path / "Grodlin.Dat"));
  // The entrance, and in place of an exit line the hang-up, for a board that no longer reads the
  // door's standard error after a hang-up.
  std::string log = read("Sysop.log");
  std::string on = "On 99/99/99 at 99:99 John Smith Grodled.\r\n";
  std::string hungUp = "Hung up 99/99/99 at 99:99 John Smith Grodled.\r\n" + std::string(57, '-') + "\r\n";
  ASSERT_EQ(log.size(), on.size() + hungUp.size()) << log;
  EXPECT_TRUE(fitsPattern(log.substr(0, on.size()), on)) << log;
  EXPECT_TRUE(fitsPattern(log.substr(on.size()), hungUp)) << log;
}

// A caller who quits and hangs up during the farewell has ended orderly: the league is stored and
// the Off line written, so the board hears 0, and no hang-up line follows the Off line.
TEST_F(DoorTest, AHangUpDuringTheFarewellAfterAQuitIsStillAnOrderlyEnd) {
  dropFile(remoteDropFile("JOHN", "SMITH"));
  Door door(dir.path, {dir.path.string(), "1"});
  ASSERT_TRUE(play(door, entranceSteps(true, true))) << door.output;
  ASSERT_TRUE(door.expect("Now back to the real world")) << door.output;
  door.hangUp();
  EXPECT_EQ(door.finish(), 0) << door.localScreen();
  std::string log = read("Sysop.log");
  EXPECT_NE(log.find(" John Smith Grodled.\r\n" + std::string(57, '-')), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nOff "), std::string::npos) << log;
  EXPECT_EQ(log.find("Hung up"), std::string::npos) << log;
}

// The board's own limit holds when it is below the door's 15 minutes: a caller with 5 minutes
// left meets the menu with at most 4 (the first minute counts off at the first write).
TEST_F(DoorTest, ADropFileWithFiveMinutesIsNotLengthened) {
  dropFile(remoteDropFile("JOHN", "SMITH", 10, 5));
  Door door(dir.path, {dir.path.string(), "1"});
  ASSERT_TRUE(play(door, entranceSteps(true, true))) << door.output;
  ASSERT_EQ(door.finish(), 0);
  std::string text = Scenario::plainText(door.output);
  bool four = text.find("Time remaining : 4\n") != std::string::npos;
  bool three = text.find("Time remaining : 3\n") != std::string::npos;  // a minute turned meanwhile
  EXPECT_TRUE(four || three) << text;
}

// Letters from outside in code page 437: the sysop's UTF-8 board name, and what the caller types
// on a CP437 or a UTF-8 terminal, stored as code page 437 and shown to each in his own set.
TEST_F(DoorTest, TheBoardsAndTheCallersLettersAreCodePage437) {
  struct Case { bool utf8; std::string typed; std::string welcome; };
  const Case cases[] = {
      {false, "Caf\x82 \x81 \xb0", "Welcome to the Caf\x82 \x81 \xb0 Grodlin Arena"},
      {true, "Caf\xc3\xa9 \xc3\xbc \xe2\x96\x91", "Welcome to the Caf\xc3\xa9 \xc3\xbc \xe2\x96\x91 Grodlin Arena"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.path / "Grodlin.Dat");
    dropFile("0\r\n0\r\n38400\r\nSome Board\r\n3\r\nJohn Smith\r\nJOHN\r\n10\r\n60\r\n1\r\n2\r\n", "door32.sys");
    std::vector<std::string> env = {"GRODLIN_BOARD_NAME=Caf\xc3\xa9 \xc3\xbc \xe2\x96\x91"};
    if (c.utf8) env.push_back("GRODLIN_CHARSET=utf8");
    Door door(dir.path, {(dir.path / "door32.sys").string()}, env);
    ASSERT_TRUE(play(door, entranceSteps(true, false))) << door.output;
    EXPECT_NE(Scenario::plainText(door.output).find(c.welcome), std::string::npos) << c.utf8;
    // The letters come in two writes, the second starting inside a UTF-8 character.
    std::vector<Step> bulletin = {{"", "u"}, {"V,W,Q,?", "w"}, {"Enter four lines:", c.typed.substr(0, 4)},
                                  {"", c.typed.substr(4) + "\r"}, {"", "\r\r\r"}, {"Is this okay?", "y"},
                                  {"Grodlin Update saved.", ""}, {"V,W,Q,?", "q"}};
    ASSERT_TRUE(play(door, bulletin)) << door.output;
    EXPECT_NE(door.output.find(c.typed + "\r\n"), std::string::npos) << "the echo, in the caller's own set";
    ASSERT_TRUE(play(door, quitSteps())) << door.output;
    ASSERT_EQ(door.finish(), 0) << door.localScreen();
    EXPECT_NE(read("bulletin.gbl").find("\r\nCaf\x82 \x81 \xb0\r\n"), std::string::npos) << c.utf8;
  }
}

}  // namespace
}  // namespace grodlin::testing
