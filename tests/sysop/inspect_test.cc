// check and repair on damaged leagues: every kind of damage is found on the raw bytes, and repair
// leaves a league that check finds clean, with the league as it was kept under a dated name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "storage/real6.h"

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

struct Inspect : SysopTest {
  // The bytes of the league with record k (from 1) changed by damage.
  void damage(int k, const std::function<void(RecordBytes&)>& change) {
    std::string bytes = readFile(managerFileName);
    RecordBytes r{};
    std::size_t at = static_cast<std::size_t>(k - 1) * managerRecordSize;
    std::copy_n(bytes.begin() + static_cast<long>(at), managerRecordSize, r.begin());
    change(r);
    bytes.replace(at, managerRecordSize, reinterpret_cast<const char*>(r.data()), r.size());
    writeFile(managerFileName, bytes);
  }
  static void set16(RecordBytes& r, std::size_t offset, int value) {
    r[offset] = static_cast<uint8_t>(value & 0xFF);
    r[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  static void putMoney(RecordBytes& r, std::size_t offset, double amount) {
    Real6 real = toReal6(amount);
    std::copy(real.begin(), real.end(), r.begin() + static_cast<long>(offset));
  }
  void sample() { writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 3), manager("John Smith", 1)}); }
  static std::string emptyRecords(std::size_t n) { return std::string(n * managerRecordSize, '\0'); }
};

TEST_F(Inspect, ACleanLeagueChecksCleanAndNeedsNoRepair) {
  sample();
  EXPECT_EQ(run({"check"}), 0) << out;
  EXPECT_NE(out.find("clean, 3 managers"), std::string::npos) << out;
  EXPECT_EQ(run({"repair"}), 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))  // no dated copy kept
    EXPECT_FALSE(entry.path().filename().string().starts_with("Grodlin.Dat.")) << entry.path();
}

TEST_F(Inspect, CheckFindsEveryKindOfDamage) {
  struct Case {
    std::string kind;
    std::function<void(RecordBytes&)> damage;
    std::string says;
  };
  const Case cases[] = {
      {"number", [](RecordBytes& r) { set16(r, 26, 7); },
       "manager 2 (Joe Bloggs): managerNumber 7 is not its position 2"},
      {"rank", [](RecordBytes& r) { set16(r, 28, 1); }, "rank 1 is not the rank of level 3 (2)"},
      {"empty name", [](RecordBytes& r) { r[0] = 0; }, "manager 2 (): the name is empty"},
      {"doubled name", [](RecordBytes& r) { std::copy_n("\x09SALLY MAE", 10, r.begin()); },
       "manager 2 (SALLY MAE): the name is also manager 1's"},
      {"unprintable", [](RecordBytes& r) { r[3] = 0x1b; }, "name has unprintable characters"},
      {"long name", [](RecordBytes& r) { r[0] = 40; }, "name has length 40, above its 25"},
      {"long date", [](RecordBytes& r) { r[62] = 11; }, "lastPlayDate has length 11, above its 10"},
      {"grodler", [](RecordBytes& r) { set16(r, 32, 16); }, "contractIndex 16 is outside 1 to 15"},
      {"hold", [](RecordBytes& r) { set16(r, 34, 0); }, "holdIndex 0 is outside 1 to 15"},
      {"level", [](RecordBytes& r) { set16(r, 36, 0); }, "contender 0 is outside 1 to 3276"},
      {"count", [](RecordBytes& r) { set16(r, 46, -1); }, "opponentsLeft -1 is outside 0 to 32767"},
      {"money", [](RecordBytes& r) { putMoney(r, 50, 1.7e38); },  // about the largest 6-byte real
       "pocketMoney 170000000000001565887595605745326882816 is outside 0 to 9007199254740992 (2^53)"},
      {"debt", [](RecordBytes& r) { putMoney(r, 56, -5); }, "lockerMoney -5 is outside 0 to 9007199254740992 (2^53)"},
  };
  for (const Case& c : cases) {
    sample();
    damage(2, c.damage);
    EXPECT_EQ(run({"check"}), 1) << c.kind;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.kind << ":\n" << out;
  }
  sample();
  writeFile(managerFileName, readFile(managerFileName) + "partial");
  EXPECT_EQ(run({"check"}), 1);
  EXPECT_NE(out.find("the end: a partial record of 7 bytes"), std::string::npos) << out;
}

// Empty records, as a file grown sparse holds them: each run is one problem, with its range, and
// repair removes it in one line.
TEST_F(Inspect, ARunOfEmptyRecordsIsOneProblemWithItsRange) {
  sample();
  std::string bytes = readFile(managerFileName);
  writeFile(managerFileName, bytes.substr(0, managerRecordSize) + emptyRecords(1000) +
                                 bytes.substr(managerRecordSize) + emptyRecords(1));
  EXPECT_EQ(run({"check"}), 1);
  EXPECT_NE(out.find("managers 2 to 1001: 1000 empty records in a row (every byte zero)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("manager 1004 (): an empty record (every byte zero)\n"), std::string::npos) << out;
  EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 10) << out;
  EXPECT_EQ(run({"check", "--json"}), 1);
  EXPECT_NE(out.find("{\"manager\":2,\"through\":1001,\"name\":\"\",\"problem\":\"1000 empty records"),
            std::string::npos)
      << out;

  ASSERT_EQ(run({"repair"}), 0) << err;
  EXPECT_NE(out.find("removed managers 2 to 1001: their names are empty\n"), std::string::npos) << out;
  EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 15) << out;
  EXPECT_EQ(names(), (std::vector<std::string>{"Sally Mae", "Joe Bloggs", "John Smith"}));
  EXPECT_EQ(run({"check"}), 0) << out;
}

// A league holds at most 32,767 managers: a larger file (here 4 GiB, sparse) is damage, named as
// such by every command, and none of it is read.
TEST_F(Inspect, AFileOfMoreRecordsThanALeagueHoldsIsDamageAndNotRead) {
  sample();
  std::filesystem::resize_file(dir.path / managerFileName, uint64_t{4} << 30);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"check"},
                                               {"check", "--json"},
                                               {"list"},
                                               {"scores"},
                                               {"set", "1", "cheatsLeft=1"},
                                               {"repair"},
                                               {"reset", "--yes"}}) {
    EXPECT_EQ(run(args), 1) << args[0];
    EXPECT_NE(err.find("Grodlin.Dat holds more than 32767 managers (4294967296 bytes): damaged, not read (error 13)"),
              std::string::npos)
        << err;
    EXPECT_TRUE(out.empty()) << out;
  }
  EXPECT_EQ(std::filesystem::file_size(dir.path / managerFileName), uint64_t{4} << 30);
}

TEST_F(Inspect, RepairFixesEverythingKeepsTheBestOfADoubledNameAndACopy) {
  writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 3), manager("SALLY MAE", 8), manager("John Smith", 1),
               manager("Ghost", 2)},
              false, "partial");
  damage(4, [](RecordBytes& r) {
    // Byte 0 is the length and the letters start at byte 1, so byte 5 is the space of "John
    // Smith". Repair drops the control character and puts nothing in its place, hence "JohnSmith"
    // below.
    r[5] = 0x07;         // "John\aSmith"
    set16(r, 32, 99);    // a grodler that is not there
    set16(r, 36, 5000);  // a level whose hit points would wrap
  });
  damage(5, [](RecordBytes& r) { r[0] = 0; });
  // Read after the damage, because the dated copy must hold the league exactly as repair found it.
  const std::string before = readFile(managerFileName);

  ASSERT_EQ(run({"repair"}), 0) << err;
  EXPECT_NE(out.find("removed manager 1 (Sally Mae): the name is doubled; kept manager 3 (SALLY MAE)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("removed manager 5: the name is empty"), std::string::npos) << out;
  EXPECT_EQ(readFile("Grodlin.Dat.20261222-101530"), before);
  EXPECT_EQ(run({"check"}), 0) << out;

  std::vector<ManagerRecord> l = league();
  // Level 5000 is brought down to 3276, which still puts John first, ahead of levels 8 and 3. Of
  // the two Sallys the one with level 8 stays, although she comes later in the file.
  ASSERT_EQ(names(), (std::vector<std::string>{"JohnSmith", "SALLY MAE", "Joe Bloggs"}));
  EXPECT_EQ(l[0].contender, 3276);
  EXPECT_EQ(l[0].contractIndex, 1);
  // Five records less the doubled and the nameless one leave three, and the 7-byte tail is gone
  // too.
  EXPECT_EQ(readFile(managerFileName).size(), 3 * managerRecordSize);

  // A second repair of the same second keeps its copy beside the first.
  damage(1, [](RecordBytes& r) { set16(r, 26, 9); });
  ASSERT_EQ(run({"repair"}), 0) << err;
  EXPECT_TRUE(std::filesystem::exists(dir.path / "Grodlin.Dat.20261222-101530-2"));
}

// A count out of range (the league written afresh) and a wrong rank (stored in place): either
// way only the bytes fixed change, and money out of range is brought into it.
TEST_F(Inspect, RepairChangesOnlyTheBytesOfWhatItFixes) {
  struct Case {
    std::size_t offset;
    std::function<void(RecordBytes&)> damage;
  };
  const Case cases[] = {
      {40, [](RecordBytes& r) { set16(r, 40, -3); }},  // distractionsLeft below 0
      {28, [](RecordBytes& r) { set16(r, 28, 9); }},   // a rank that is not its level's
  };
  for (const Case& c : cases) {
    sample();
    std::string bytes = readFile(managerFileName);
    for (std::size_t k = 0; k < 3; ++k)  // padding after the names, which the codec would zero
      for (std::size_t i = 20; i < 26; ++i) bytes[k * managerRecordSize + i] = static_cast<char>(0xB0 + k);
    writeFile(managerFileName, bytes);
    damage(2, c.damage);
    const std::string before = readFile(managerFileName);
    ASSERT_EQ(run({"repair"}), 0) << err;
    std::string after = readFile(managerFileName);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (i == managerRecordSize + c.offset || i == managerRecordSize + c.offset + 1) continue;
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(run({"check"}), 0) << out;
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
  }
  sample();
  damage(1, [](RecordBytes& r) { putMoney(r, 50, 1.7e38); });
  damage(2, [](RecordBytes& r) { putMoney(r, 56, -5); });
  ASSERT_EQ(run({"repair"}), 0) << err;
  EXPECT_EQ(league()[0].pocketMoney, 9007199254740992.0);
  EXPECT_EQ(league()[1].lockerMoney, 0);
  EXPECT_EQ(run({"check"}), 0) << out;
}

}  // namespace
}  // namespace grodlin::testing
