/*
 * Drives the league subcommand through the fixture's run, which returns the exit code and leaves
 * the output in out and err. The tests go from no configuration, through a missing key, to a board
 * that exports and reports its status, and end with a configuration that is refused.
 */
#include <sys/stat.h>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

using LeagueCommandTest = SysopTest;

const char* hubConfig =
    "league = \"L\"\nhub = 1\noutbound = \"out\"\ninbound = \"in\"\n[board]\nnumber = 1\nname = \"Hub\"\naddress = "
    "\"1:2/3\"\n";

TEST_F(LeagueCommandTest, WithoutAConfigurationEveryStepSaysSo) {
  for (const char* step : {"export", "import", "status", "keygen"}) {
    EXPECT_EQ(run({"league", step}), 1) << step;
    EXPECT_NE(err.find("Interboard.toml: no inter-board league here"), std::string::npos) << err;
    EXPECT_NE(err.find("(see /"), std::string::npos) << err;  // the installed guide, not a path in the sources
    EXPECT_NE(err.find("share/doc/grodlin/interboard.md)"), std::string::npos) << err;
  }
  // Exit code 2 marks a command line with no known step, apart from 1 for a known step that cannot
  // run.
  EXPECT_EQ(run({"league"}), 2);
  EXPECT_EQ(run({"league", "fly"}), 2);
}

TEST_F(LeagueCommandTest, KeygenMakesAPrivateKeyOnceAndExportSignsWithIt) {
  writeFile("Interboard.toml", hubConfig);
  EXPECT_EQ(run({"league", "export"}), 1);
  EXPECT_NE(err.find("league keygen"), std::string::npos) << err;
  ASSERT_EQ(run({"league", "keygen"}), 0) << err;
  EXPECT_NE(out.find("public_key"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path / "Interboard.key").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string key = readFile("Interboard.key");
  EXPECT_EQ(run({"league", "keygen"}), 1);  // never replaces a key
  EXPECT_EQ(readFile("Interboard.key"), key);
  writeLeague({manager("Ann")});
  EXPECT_EQ(run({"league", "export"}), 0) << err;
  EXPECT_EQ(out, "nothing queued: the league has no other board yet\n");
  EXPECT_EQ(run({"league", "status"}), 0);
  EXPECT_NE(out.find("League L: this board is board 1 (Hub) at 1:2/3, the hub"), std::string::npos) << out;
  EXPECT_NE(out.find("next sequence #1"), std::string::npos) << out;
}

TEST_F(LeagueCommandTest, ABadConfigurationNamesTheFileTheKeyAndTheReason) {
  // Entries are counted from 1 in the message, so this first [[member]] is member[1]; its number 0
  // is just below the range.
  writeFile("Interboard.toml", std::string(hubConfig) + "[[member]]\nnumber = 0\n");
  EXPECT_EQ(run({"league", "status"}), 1);
  EXPECT_NE(err.find("Interboard.toml: member[1].number: not a board number from 1 to 4095"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace grodlin::testing
