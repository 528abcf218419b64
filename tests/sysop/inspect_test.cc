// check and repair on damaged leagues: every kind of damage is found on the raw bytes, and repair
// leaves a league that check finds clean, with the league as it was kept under a dated name.
#include <gtest/gtest.h>

#include <functional>

#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

// Damages leagues below the level of the codec: the fixture writes good records, and damage then
// alters their raw bytes in the file. This makes states that encoding a ManagerRecord might not
// give, such as a text length beyond its field.
struct Inspect : SysopTest {
  // The bytes of the league with record k (from 1) changed by damage.
  void damage(int k, const std::function<void(RecordBytes&)>& change) {
    std::string bytes = readFile(managerFileName);
    RecordBytes r{};
    // k counts from 1 like the manager numbers, so record 2 starts at byte 99.
    std::size_t at = static_cast<std::size_t>(k - 1) * managerRecordSize;
    std::copy_n(bytes.begin() + static_cast<long>(at), managerRecordSize, r.begin());
    change(r);
    // The replacement is as long as what it replaces, so the other records and a partial tail keep
    // their places.
    bytes.replace(at, managerRecordSize, reinterpret_cast<const char*>(r.data()), r.size());
    writeFile(managerFileName, bytes);
  }
  // Stores 16 bits with the low byte first, as the records do: 5000 (0x1388) becomes 88 13, and -1
  // becomes FF FF.
  static void set16(RecordBytes& r, std::size_t offset, int value) {
    r[offset] = static_cast<uint8_t>(value & 0xFF);
    r[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  // The levels 5, 3 and 1 are distinct and fall, so positions and ranks agree, and damage to
  // record 2 has neighbours on both sides.
  void sample() { writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 3), manager("John Smith", 1)}); }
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
  // Each case breaks one thing in record 2, Joe Bloggs of level 3. His proper rank is 2, since one
  // higher level stands above him. The doubled name is a length byte of 9 and nine letters, and it
  // matches "Sally Mae" although the case differs.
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
  };
  for (const Case& c : cases) {
    // Writes the league anew for each case, so that one case's damage can't show up in the next.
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

TEST_F(Inspect, RepairChangesOnlyTheBytesOfWhatItFixes) {
  sample();
  std::string bytes = readFile(managerFileName);
  // The names here have at most 10 letters and end by byte 10, so bytes 20 to 25 are padding in
  // the 26-byte name field. A repair that decoded and encoded whole records would lose these
  // marks.
  for (std::size_t k = 0; k < 3; ++k)  // padding after the names, which the codec would zero
    for (std::size_t i = 20; i < 26; ++i) bytes[k * managerRecordSize + i] = static_cast<char>(0xB0 + k);
  writeFile(managerFileName, bytes);
  damage(2, [](RecordBytes& r) { set16(r, 40, -3); });  // distractionsLeft below 0
  const std::string before = readFile(managerFileName);
  ASSERT_EQ(run({"repair"}), 0) << err;
  std::string after = readFile(managerFileName);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The two bytes of distractionsLeft in the second record, 99 + 40 = 139 and 140, are the ones
    // repair has to change, from -3 to 0.
    if (i == managerRecordSize + 40 || i == managerRecordSize + 41) continue;
    EXPECT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(league()[1].distractionsLeft, 0);
}

}  // namespace
}  // namespace grodlin::testing
