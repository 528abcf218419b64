// The sysop's tool beside the real door: edits and a deletion made while two callers sit at the
// main menu still stand after both callers quit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "data/manager_file.h"
#include "e2e/door.h"
#include "storage/league_file.h"
#include "support/harness.h"
#include "support/real_disk_files.h"

namespace grodlin::testing {
namespace {

// Runs the built grodlin-sysop in dir with args; its standard output and error land in output.
int runTool(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string& output) {
  std::filesystem::path capture = dir / "sysop.out";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(GRODLIN_SYSOP_BINARY), const_cast<char*>("--dir"),
                            const_cast<char*>(dir.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GRODLIN_SYSOP_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(capture, std::ios::binary);
  output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A returning caller's entrance up to the main menu: the title pauses, three "no"s, the news.
void enterToMainMenu(Door& door) { ASSERT_TRUE(play(door, entranceSteps(false, false))) << door.output; }

void quit(Door& door) { ASSERT_TRUE(play(door, quitSteps())) << door.output; }

TEST(SysopBesideTheDoor, AnEditAndADeletionStandAfterTheCallersQuit) {
  TempDir dir;
  std::string bytes;
  for (const char* name : {"Joe Bloggs", "John Smith", "Sally Mae"}) {
    RecordBytes r = encodeManager(starterManager(name, static_cast<int16_t>(bytes.size() / 99 + 1)));
    bytes.append(r.begin(), r.end());
  }
  std::ofstream(dir.path / managerFileName, std::ios::binary) << bytes;
  std::ofstream(dir.path / "DORINFO1.DEF", std::ios::binary) << remoteDropFile("JOHN", "SMITH");
  std::ofstream(dir.path / "DORINFO2.DEF", std::ios::binary) << remoteDropFile("SALLY", "MAE");

  Door john(dir.path, {dir.path.string(), "1"});
  enterToMainMenu(john);
  Door sally(dir.path, {dir.path.string(), "2"});
  enterToMainMenu(sally);

  std::string said;
  ASSERT_EQ(runTool(dir.path, {"set", "John Smith", "pocketMoney=5000", "contractIndex=4"}, said), 0) << said;
  ASSERT_EQ(runTool(dir.path, {"delete", "Sally Mae"}, said), 0) << said;

  quit(john);
  quit(sally);
  EXPECT_EQ(john.finish(), 0) << john.output;
  EXPECT_EQ(sally.finish(), 0) << sally.output;

  std::vector<ManagerRecord> league;
  for (const RecordBytes& r : readLeague(dir.path).records) league.push_back(decodeManager(r));
  ASSERT_EQ(league.size(), 2u);
  EXPECT_EQ(league[0].name, "Joe Bloggs");
  EXPECT_EQ(league[1].name, "John Smith");
  EXPECT_EQ(league[1].pocketMoney, 5000);
  EXPECT_EQ(league[1].contractIndex, 4);
  EXPECT_EQ(runTool(dir.path, {"check"}, said), 0) << said;
}

// Reports of many blocks through the real binary's standard output: whole, in order, parseable.
TEST(SysopBesideTheDoor, ALargeLeagueListsWholeThroughStandardOutput) {
  TempDir dir;
  std::string bytes;
  constexpr int managers = 3000;
  for (int i = 0; i < managers; ++i) {
    RecordBytes r = encodeManager(starterManager("Manager \"" + std::to_string(i) + "\"", static_cast<int16_t>(i + 1)));
    bytes.append(r.begin(), r.end());
  }
  std::ofstream(dir.path / managerFileName, std::ios::binary) << bytes;
  std::string said;
  ASSERT_EQ(runTool(dir.path, {"list", "--json"}, said), 0) << said.substr(0, 200);
  nlohmann::json all = nlohmann::json::parse(said);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(managers));
  EXPECT_EQ(all[managers - 1]["name"], "Manager \"2999\"");
  ASSERT_EQ(runTool(dir.path, {"scores", "--html", "-"}, said), 0) << said.substr(0, 200);
  EXPECT_NE(said.find("Manager &quot;2999&quot;"), std::string::npos);
  EXPECT_TRUE(said.ends_with("</html>\n"));
}

// What a sysop sees of a damaged league through the real binary: a run of empty records in one
// line with its range, a file past the 32,767 records a league holds (4 GiB, sparse) named as
// damage at once and not read, and a mistyped count said as such.
TEST(SysopBesideTheDoor, DamageIsSaidOnceAndAFileTooLargeIsNotRead) {
  TempDir dir;
  RecordBytes r = encodeManager(starterManager("Joe Bloggs", 1));
  std::string bytes(r.begin(), r.end());
  bytes += std::string(5000 * managerRecordSize, '\0');
  std::ofstream(dir.path / managerFileName, std::ios::binary) << bytes;
  std::string said;
  EXPECT_EQ(runTool(dir.path, {"check"}, said), 1);
  EXPECT_NE(said.find("managers 2 to 5001: 5000 empty records in a row (every byte zero)\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find("Grodlin.Dat: 1 problem\n"), std::string::npos) << said;

  std::filesystem::resize_file(dir.path / managerFileName, uint64_t{4} << 30);
  EXPECT_EQ(runTool(dir.path, {"check"}, said), 1);
  EXPECT_EQ(said, "grodlin-sysop: " + (dir.path / managerFileName).string() +
                      " holds more than 32767 managers (4294967296 bytes): damaged, not read (error 13)\n");

  EXPECT_EQ(runTool(dir.path, {"log", "--tail", "abc"}, said), 2);
  EXPECT_NE(said.find("--tail: 'abc' is not a whole number from 0 to 100000"), std::string::npos) << said;
  EXPECT_NE(said.find("Run 'grodlin-sysop help log' for its options."), std::string::npos) << said;
}

}  // namespace
}  // namespace grodlin::testing
