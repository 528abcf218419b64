// The tool's command line and exit codes, its failures, and the league's other files: reset,
// the bulletin and the log.
#include <gtest/gtest.h>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

using CommandLine = SysopTest;

TEST_F(CommandLine, UsageErrorsEndWithTwoAndAMessage) {
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"frob"},
      {"list", "--bogus"},
      {"list", "--json", "--csv"},
      {"show"},
      {"set", "1"},
      {"log", "--tail", "x"},
      {"log", "--tail", "-3"},
      {"list", "extra"},
  };
  for (const auto& args : usage) {
    EXPECT_EQ(run(args), 2) << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(err.starts_with("grodlin-sysop: ")) << err;
    EXPECT_TRUE(out.empty());
  }
  run({"frob"});
  EXPECT_NE(err.find("unknown command 'frob'"), std::string::npos) << err;
}

TEST_F(CommandLine, HelpForTheProgramAndEveryCommandAndTheVersion) {
  ASSERT_EQ(run({"--help"}), 0);
  const char* const commands[] = {"list",   "show",  "set",    "delete",   "check",
                                  "repair", "reset", "scores", "bulletin", "log"};
  for (const char* c : commands) EXPECT_NE(out.find(c), std::string::npos) << c;
  for (const char* c : commands) {
    EXPECT_EQ(run({c, "--help"}), 0) << c;
    EXPECT_NE(out.find(c), std::string::npos) << out;
  }
  EXPECT_NE(out.find("--tail"), std::string::npos);
  ASSERT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out, "grodlin-sysop 1.5\n");
}

TEST_F(CommandLine, AFailureOfTheFileLayerNamesTheFile) {
  std::filesystem::create_directory(dir.path / managerFileName);  // not a file the layer can read
  EXPECT_EQ(run({"list"}), 1);
  EXPECT_EQ(err, "grodlin-sysop: " + (dir.path / managerFileName).string() + " is a folder (error 12)\n");
  dir.path /= "gone";
  EXPECT_EQ(run({"list"}), 1);
  EXPECT_NE(err.find("gone: no such folder"), std::string::npos) << err;
  dir.path = dir.path.parent_path();
}

TEST_F(CommandLine, ResetKeepsACopyAndLeavesTheHistoryUnlessAll) {
  writeLeague({manager("John Smith")});
  const std::string before = readFile(managerFileName);
  for (const char* name : {"HALLFAME.GBL", "hallfame.top", "pinfile.grb", "bulletin.gbl", "Sysop.log"})
    writeFile(name, "x\r\n");

  EXPECT_EQ(run({"reset"}), 1);
  EXPECT_NE(err.find("--yes"), std::string::npos);
  EXPECT_EQ(readFile(managerFileName), before);

  ASSERT_EQ(run({"reset", "--yes"}), 0) << err;
  EXPECT_EQ(readFile(managerFileName), "");
  EXPECT_EQ(readFile("Grodlin.Dat.20261222-101530"), before);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "HALLFAME.GBL"));

  ASSERT_EQ(run({"reset", "--yes", "--all"}), 0) << err;
  for (const char* name : {"HALLFAME.GBL", "hallfame.top", "pinfile.grb", "bulletin.gbl"})
    EXPECT_FALSE(std::filesystem::exists(dir.path / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(dir.path / "Sysop.log"));
  EXPECT_EQ(readFile("Grodlin.Dat.20261222-101530"), before);  // the earlier copy stands
}

TEST_F(CommandLine, TheBulletinIsShownAndCleared) {
  EXPECT_EQ(run({"bulletin"}), 0);
  EXPECT_EQ(out, "there is no bulletin\n");
  writeFile("BULLETIN.GBL", "Grodlin Update by:  John Smith\r\n\r\nHi \x1b[5mthere\r\n");
  ASSERT_EQ(run({"bulletin"}), 0);
  EXPECT_EQ(out, "Grodlin Update by:  John Smith\n\nHi [5mthere\n");
  ASSERT_EQ(run({"bulletin", "--clear"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "BULLETIN.GBL"));
}

TEST_F(CommandLine, TheLogShowsItsLastLines) {
  EXPECT_EQ(run({"log"}), 1);
  EXPECT_NE(err.find("Sysop.log: there is no log yet"), std::string::npos) << err;
  std::string log;
  for (int i = 1; i <= 30; ++i)
    log += "On 12/22/26 at 10:" + std::to_string(10 + i) + " Caller " + std::to_string(i) + " Grodled.\r\n";
  writeFile("SYSOP.LOG", log);
  ASSERT_EQ(run({"log", "--tail", "2"}), 0);
  EXPECT_EQ(out, "On 12/22/26 at 10:39 Caller 29 Grodled.\nOn 12/22/26 at 10:40 Caller 30 Grodled.\n");
  ASSERT_EQ(run({"log"}), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20);
}

}  // namespace
}  // namespace grodlin::testing
