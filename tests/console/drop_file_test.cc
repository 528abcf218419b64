#include "console/drop_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "console/program_end.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

constexpr const char* standardLines[] = {
    "The Iron Ring BBS", "Sam", "Sysop", "COM2", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
    "Springfield, IL", "1", "100", "45", "-1"};

std::string joined(std::string_view end, int count = 13) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(standardLines[i]) + std::string(end);
  return out;
}

struct DropFileTest : ::testing::Test {
  FakeClock clock;
  FakeLine line{clock};
  Console console{line, clock};
  TempDir dir;

  void SetUp() override { console.messageFd = -1; }

  void write(std::string_view name, std::string_view bytes) {
    std::ofstream(dir.path / std::string(name), std::ios::binary) << bytes;
  }
  int read(char node, std::string_view directory) { return readArgs({std::string(directory), std::string(1, node)}); }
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
  for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.text, 32767), c.value) << c.text;
  DropFile d;
  d.securityLevel = "70000";
  d.minutesLeft = "40000";
  applyDropFile(console, d);
  EXPECT_EQ(console.securityLevel, 65535);  // capped, not wrapped round to a low level
  EXPECT_EQ(console.minutesLeft, 32767);    // capped, not wrapped to a negative time
}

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
  EXPECT_EQ(console.callerName, "Anne-Marie");
  d.callerFirstName = "mary ";
  d.callerLastName = " o'neil";
  applyDropFile(console, d);
  EXPECT_EQ(console.callerName, "Mary O'neil");
  d.callerFirstName = std::string(30, 'A');
  d.callerLastName = std::string(30, 'B');
  applyDropFile(console, d);
  EXPECT_EQ(console.callerName, "A" + std::string(29, 'a') + " Bbbb");  // cut to 35
}

TEST_F(DropFileTest, DamagedFilesNeverCrash) {
  std::string full = joined("\r\n");
  for (std::size_t size = 0; size <= full.size(); ++size) {
    apply(full.substr(0, size));
    EXPECT_LE(console.callerName.size(), 35u);
  }
  apply("");
  EXPECT_EQ(console.callerName, "");
  EXPECT_EQ(console.securityLevel, 0);
  EXPECT_EQ(console.minutesLeft, 0);
  EXPECT_TRUE(console.localMode);

  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 256);
  apply(binary);
  DropFile d = parseDropFile(std::string(300, 'X') + "\n" + std::string(200000, 'Y'));
  EXPECT_EQ(d.boardName.size(), 255u);
  EXPECT_EQ(d.sysopFirstName.size(), 255u);
  EXPECT_TRUE(d.sysopLastName.empty());
}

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
  EXPECT_EQ(read('1', (dir.path / "nowhere" / "dorinfo1.def").string()), exitDirectoryError);
  if (::geteuid() != 0) {  // root enters any directory
    std::filesystem::create_directory(dir.path / "locked");
    ::chmod((dir.path / "locked").c_str(), 0);
    EXPECT_EQ(read('1', (dir.path / "locked").string()), exitDirectoryError);
    ::chmod((dir.path / "locked").c_str(), 0755);
  }
}

TEST_F(DropFileTest, UnreadableDropFileCountsAsMissing) {
  std::filesystem::create_directory(dir.path / "dorinfo1.def");  // a folder of that name
  EXPECT_EQ(read('1', dir.path.string()), exitDropFileMissing);
}

}  // namespace
}  // namespace grodlin::testing
