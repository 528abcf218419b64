// set and delete: every value checked before anything is written, re-ranking after a change of
// level or a deletion.
#include <gtest/gtest.h>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

using Edit = SysopTest;

TEST_F(Edit, SetChangesTheNamedFieldsAndNothingElse) {
  writeLeague({manager("Sally Mae", 5), manager("John Smith", 3)});
  ASSERT_EQ(run({"set", "JOHN smith", "pocketMoney=1234.5", "lockerMoney=-20", "holdIndex=15", "grodler=the axman",
                 "lastPinnedBy=Sally Mae", "lastPlayDate=12/01/26", "cheatsLeft=0", "hitPoints=-4"}),
            0)
      << err;
  EXPECT_NE(out.find("manager 2 (John Smith)"), std::string::npos) << out;
  ManagerRecord want = league()[1];
  ManagerRecord john = manager("John Smith", 3);
  john.managerNumber = 2;
  john.rank = 2;
  john.pocketMoney = 1234.5;
  john.lockerMoney = -20;
  john.holdIndex = 15;
  john.contractIndex = 2;
  john.lastPinnedBy = "Sally Mae";
  john.lastPlayDate = "12/01/26";
  john.cheatsLeft = 0;
  john.hitPoints = -4;
  EXPECT_EQ(want, john);
  EXPECT_EQ(league()[0], [] {
    std::vector<ManagerRecord> l{manager("Sally Mae", 5)};
    decodedRanking(l);
    return l[0];
  }());
}

TEST_F(Edit, ANewLevelReRanksTheLeague) {
  writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 5), manager("John Smith", 3)});
  ASSERT_EQ(run({"set", "3", "contender=9"}), 0) << err;
  EXPECT_NE(out.find("now manager 1 (John Smith), rank 1"), std::string::npos) << out;
  std::vector<ManagerRecord> l = league();
  ASSERT_EQ(names(), (std::vector<std::string>{"John Smith", "Sally Mae", "Joe Bloggs"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l[static_cast<std::size_t>(i)].managerNumber, i + 1);
  EXPECT_EQ(l[1].rank, 2);
  EXPECT_EQ(l[2].rank, 2);
}

TEST_F(Edit, ANameIsTakenFromTheTerminalIntoCodePage437) {
  writeLeague({manager("John Smith")});
  ASSERT_EQ(run({"set", "1", "name=Andr\xc3\xa9 \xc3\x85se"}), 0) << err;
  EXPECT_EQ(league()[0].name, "Andr\x82 \x8fse");
  ASSERT_EQ(run({"show", "andr\xc3\xa9 \xc3\x85se"}), 0) << err;  // found again by the same typing
  EXPECT_NE(out.find("Andr\xc3\xa9 \xc3\x85se"), std::string::npos);
}

TEST_F(Edit, ABadPairChangesNothingAndSaysWhy) {
  writeLeague({manager("Sally Mae", 5), manager("John Smith", 3)});
  const std::string before = readFile(managerFileName);
  struct Case {
    std::string pair;
    std::string says;
  };
  const Case cases[] = {
      {"contractIndex=0", "from 1 to 15"},
      {"holdIndex=16", "from 1 to 15"},
      {"holdIndex=3x", "whole number"},
      {"contender=0", "from 1 to 3276"},
      {"contender=3277", "from 1 to 3276"},
      {"playsLeft=-1", "from 0 to 32767"},
      {"fightsLeft=32768", "from -32768 to 32767"},
      {"name=", "cannot be empty"},
      {"name=" + std::string(26, 'a'), "longer than 25"},
      {"name=SALLY MAE", "is the name of manager 1 (Sally Mae)"},
      {"name=Bad\x1b[2J", "control character"},
      {"name=\xe2\x82\xac uro", "cannot show"},
      {"lastPinnedBy=\xff", "cannot show"},
      {"pocketMoney=nan", "amount of dollars"},
      {"pocketMoney=inf", "amount of dollars"},
      {"lockerMoney=1e39", "amount of dollars"},
      {"pocketMoney=12abc", "amount of dollars"},
      {"lastPlayDate=13/01/26", "MM/DD/YY"},
      {"grodler=Hulk", "not in the catalogue"},
      {"managerNumber=1", "cannot be set"},
      {"rank=1", "cannot be set"},
      {"colour=3", "is not a field"},
      {"contender", "FIELD=VALUE"},
  };
  for (const Case& c : cases) {
    // A good pair before the bad one is not written either.
    EXPECT_EQ(run({"set", "John Smith", "pocketMoney=99", c.pair}), 1) << c.pair;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.pair << ": " << err;
    EXPECT_NE(err.find("Grodlin.Dat"), std::string::npos) << err;
    EXPECT_EQ(readFile(managerFileName), before) << c.pair;
  }
  EXPECT_EQ(run({"set", "John Smith", "contender=0"}), 1);
  EXPECT_NE(err.find("manager 2 (John Smith): contender=0"), std::string::npos) << err;
}

TEST_F(Edit, AManagerWhoIsNotThereIsAFailure) {
  writeLeague({manager("Sally Mae"), manager("John Smith")});
  EXPECT_EQ(run({"set", "3", "cheatsLeft=1"}), 1);
  EXPECT_NE(err.find("no manager 3: the league has 2 managers"), std::string::npos) << err;
  EXPECT_EQ(run({"delete", "Nobody"}), 1);
  EXPECT_NE(err.find("no manager named \"Nobody\""), std::string::npos) << err;
  writeLeague({manager("Sally Mae"), manager("SALLY MAE")}, false);
  EXPECT_EQ(run({"delete", "sally mae"}), 1);
  EXPECT_NE(err.find("2 managers are named"), std::string::npos) << err;
  std::filesystem::remove(dir.path / managerFileName);
  EXPECT_EQ(run({"delete", "1"}), 1);
  EXPECT_NE(err.find("no league"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.path / managerFileName));
}

TEST_F(Edit, DeleteRenumbersAndReRanksTheRest) {
  writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 3), manager("John Smith", 1)});
  ASSERT_EQ(run({"delete", "joe bloggs"}), 0) << err;
  EXPECT_NE(out.find("deleted manager 2 (Joe Bloggs); 2 managers left"), std::string::npos) << out;
  std::vector<ManagerRecord> l = league();
  ASSERT_EQ(names(), (std::vector<std::string>{"Sally Mae", "John Smith"}));
  EXPECT_EQ(l[1].managerNumber, 2);
  EXPECT_EQ(l[1].rank, 2);  // dense again: levels 5 and 1
  ASSERT_EQ(run({"check"}), 0) << out;
}

TEST_F(Edit, AnEditKeepsThePartialTail) {
  writeLeague({manager("John Smith")}, true, "xyz");
  ASSERT_EQ(run({"set", "1", "playsLeft=1"}), 0) << err;
  std::string bytes = readFile(managerFileName);
  ASSERT_EQ(bytes.size(), 102u);
  EXPECT_EQ(bytes.substr(99), "xyz");
}

}  // namespace
}  // namespace grodlin::testing
