// set and delete: every value checked before anything is written, only the bytes of the fields
// asked for changed, and the re-ranking after a change of level or a deletion patching nothing
// but numbers and ranks (checked against a ranking done independently on decoded records).
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "storage/ranking.h"
#include "storage/real6.h"
#include "sysop/roster.h"
#include "sysop/sysop_fixture.h"

namespace grodlin::testing {
namespace {

struct Edit : SysopTest {
  // Four managers whose records hold what the codec would never write: padding bytes after every
  // text, a hold index 0, a contract index 99, a last-play date longer than its field.
  void hostileLeague() {
    writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 5), manager("John Smith", 3), manager("Ann Other", 1)});
    std::string bytes = readFile(managerFileName);
    for (std::size_t k = 0; k < 4; ++k) {
      char* r = bytes.data() + k * managerRecordSize;
      for (std::size_t i = 1 + static_cast<unsigned char>(r[0]); i < 26; ++i) r[i] = static_cast<char>(0xA0 + k);
      for (std::size_t i = 74 + static_cast<unsigned char>(r[73]); i < 99; ++i) r[i] = '\xEE';
    }
    bytes[34] = 0, bytes[35] = 0;                  // Sally's hold index 0
    bytes[99 + 32] = 99, bytes[99 + 33] = 0;       // Joe's contract index 99
    bytes[2 * 99 + 62] = 14;                       // John's date "longer" than 10
    bytes[3 * 99 + 51] = static_cast<char>(0x5A);  // Ann's money with a low byte set
    writeFile(managerFileName, bytes);
  }

  static RecordBytes recordOf(const std::string& bytes, std::size_t k) {
    RecordBytes r{};
    std::copy_n(bytes.begin() + static_cast<long>(k * managerRecordSize), managerRecordSize, r.begin());
    return r;
  }

  // Every record after the change is its record before (found by name), byte for byte, but for
  // its number and rank and, in the manager named, the bytes from..to; numbers and ranks are
  // those of the independent ranking.
  void expectOnlyChanged(const std::string& before, const std::string& changed, std::size_t from, std::size_t to) {
    std::string after = readFile(managerFileName);
    std::map<std::string, RecordBytes> was;
    for (std::size_t k = 0; k < before.size() / managerRecordSize; ++k)
      was[decodeManager(recordOf(before, k)).name] = recordOf(before, k);
    std::vector<ManagerRecord> expected;
    for (std::size_t k = 0; k < after.size() / managerRecordSize; ++k)
      expected.push_back(decodeManager(recordOf(after, k)));
    decodedRanking(expected);
    for (std::size_t k = 0; k < after.size() / managerRecordSize; ++k) {
      RecordBytes now = recordOf(after, k);
      ManagerRecord m = decodeManager(now);
      ASSERT_TRUE(was.count(m.name)) << m.name;
      EXPECT_EQ(m.managerNumber, expected[k].managerNumber) << m.name;
      EXPECT_EQ(m.rank, expected[k].rank) << m.name;
      EXPECT_EQ(m.name, expected[k].name);
      for (std::size_t i = 0; i < managerRecordSize; ++i) {
        bool mayChange = (i >= 26 && i < 30) || (m.name == changed && i >= from && i <= to);
        if (!mayChange) {
          EXPECT_EQ(now[i], was[m.name][i]) << m.name << " byte " << i;
        }
      }
    }
  }
};

TEST_F(Edit, SetWritesOnlyTheBytesOfTheFieldsAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string who;
    std::size_t from, to;  // the bytes the change may touch in his record
  };
  const Case cases[] = {
      {{"cheatsLeft=9"}, "John Smith", 42, 43},
      {{"pocketMoney=1234567"}, "John Smith", 50, 55},
      {{"lockerMoney=0"}, "Sally Mae", 56, 61},
      {{"hold=head butt"}, "Sally Mae", 34, 35},
      {{"lastPinnedBy=Ann Other"}, "Joe Bloggs", 73, 98},
      {{"lastPlayDate=12/01/26"}, "John Smith", 62, 72},
      {{"name=Johnny"}, "John Smith", 0, 25},
      {{"contender=9"}, "John Smith", 36, 37},  // to the top: the league re-ranks
      {{"contender=1"}, "Sally Mae", 36, 37},   // to the bottom
      {{"contender=5", "playsLeft=2"}, "Ann Other", 30, 37},
  };
  for (const Case& c : cases) {
    hostileLeague();
    const std::string before = readFile(managerFileName);
    std::vector<std::string> args{"set", c.who};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args), 0) << c.args[0] << ": " << err;
    std::string name = c.args[0] == "name=Johnny" ? "Johnny" : c.who;
    if (name == "Johnny") {  // found again by the old name's bytes
      std::string b = before;
      std::string after = readFile(managerFileName);
      EXPECT_EQ(after.substr(2 * 99 + 26), b.substr(2 * 99 + 26));
      EXPECT_EQ(after.substr(2 * 99, 7), std::string("\x06Johnny"));
      EXPECT_EQ(after.substr(2 * 99 + 7, 19), std::string(19, '\0'));
      continue;
    }
    expectOnlyChanged(before, name, c.from, c.to);
  }
}

TEST_F(Edit, DeleteLeavesEveryOtherRecordButItsNumberAndRank) {
  for (const char* who : {"Sally Mae", "John Smith", "Ann Other"}) {
    hostileLeague();
    const std::string before = readFile(managerFileName);
    ASSERT_EQ(run({"delete", who}), 0) << err;
    EXPECT_EQ(readFile(managerFileName).size(), 3 * managerRecordSize) << who;
    expectOnlyChanged(before, "", 1, 0);
  }
}

TEST_F(Edit, ANewLevelReRanksAndSaysTheManagersAreRenumbered) {
  writeLeague({manager("Sally Mae", 5), manager("Joe Bloggs", 5), manager("John Smith", 3)});
  ASSERT_EQ(run({"set", "3", "contender=9"}), 0) << err;
  EXPECT_NE(out.find("changed manager 3 (John Smith); the league is re-ranked: now manager 1, rank 1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("renumbered; name them by name"), std::string::npos) << out;
  ASSERT_EQ(names(), (std::vector<std::string>{"John Smith", "Sally Mae", "Joe Bloggs"}));
  EXPECT_EQ(league()[2].rank, 2);
  ASSERT_EQ(run({"check"}), 0) << out;
}

TEST_F(Edit, ANameIsTakenFromTheTerminalIntoCodePage437) {
  writeLeague({manager("John Smith"), manager("Bob\xff")});
  ASSERT_EQ(run({"set", "1", "name=Andr\xc3\xa9 \xc3\x85se"}), 0) << err;
  EXPECT_EQ(league()[0].name, "Andr\x82 \x8fse");
  ASSERT_EQ(run({"show", "andr\xc3\xa9 \xc3\x85se"}), 0) << err;  // found again by the same typing
  EXPECT_NE(out.find("Andr\xc3\xa9 \xc3\x85se"), std::string::npos);
  // Byte 255 shows as \xff and is named so.
  ASSERT_EQ(run({"show", "bob\\xff"}), 0) << err;
  EXPECT_NE(out.find("Bob\\xff"), std::string::npos) << out;
  ASSERT_EQ(run({"set", "Bob\\xFF", "name=B\\x7fb"}), 1);
  EXPECT_NE(err.find("control character"), std::string::npos) << err;
}

TEST_F(Edit, MalformedUtf8IsRefusedAndEchoedEscaped) {
  writeLeague({manager("John Smith")});
  const std::string before = readFile(managerFileName);
  const char* const malformed[] = {
      "\xc1\x81lice",          // an overlong "A"
      "\xc0\xaf",              // an overlong "/"
      "\xe0\x80\x80",          // an overlong NUL in three bytes
      "\xed\xa0\x80",          // a surrogate
      "Ann\xc3",               // cut short
      "\x80x",                 // a continuation byte alone
      "\xf8\x88\x80\x80\x80",  // five bytes
      "\xfe\xff",              // never in UTF-8
      "\xe2\x82\xac uro",      // well formed, but not in code page 437
  };
  for (const char* name : malformed) {
    EXPECT_EQ(run({"set", "1", std::string("name=") + name}), 1) << name;
    EXPECT_NE(err.find("not UTF-8 the game can store"), std::string::npos) << err;
    for (char ch : err) EXPECT_TRUE(static_cast<unsigned char>(ch) < 0x80) << err;  // shown as \xHH
    EXPECT_EQ(readFile(managerFileName), before);
    EXPECT_EQ(run({"show", name}), 1);
  }
  EXPECT_EQ(run({"set", "1", "lastPinnedBy=Evil\x1b[2J"}), 1);
  EXPECT_NE(err.find("Evil\\x1b[2J"), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

TEST_F(Edit, ABadPairChangesNothingAndSaysWhy) {
  writeLeague({manager("Sally Mae", 5), manager("John Smith", 3)});
  const std::string before = readFile(managerFileName);
  struct Case {
    std::string pair;
    std::string says;
  };
  const std::string dollars = "whole dollars from 0 to 9007199254740992";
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
      {"pocketMoney=-5", dollars},
      {"pocketMoney=1e30", dollars},
      {"pocketMoney=1234567.89", dollars},
      {"pocketMoney=9007199254740993", dollars},
      {"lockerMoney=18446744073709551616", dollars},
      {"pocketMoney=", dollars},
      {"pocketMoney=+5", dollars},
      {"pocketMoney= 5", dollars},
      {"pocketMoney=nan", dollars},
      {"lastPlayDate=13/01/26", "MM/DD/YY"},
      {"grodler=Hulk", "not in the catalogue"},
      {"managerNumber=1", "cannot be set"},
      {"rank=1", "cannot be set"},
      {"colour=3", "is not a field"},
  };
  for (const Case& c : cases) {
    // A good pair before the bad one is not written either.
    EXPECT_EQ(run({"set", "John Smith", "cheatsLeft=0", c.pair}), 1) << c.pair;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.pair << ": " << err;
    EXPECT_NE(err.find("Grodlin.Dat"), std::string::npos) << err;
    EXPECT_EQ(readFile(managerFileName), before) << c.pair;
  }
  EXPECT_EQ(run({"set", "John Smith", "contender=0"}), 1);
  EXPECT_NE(err.find("manager 2 (John Smith): contender=0"), std::string::npos) << err;
  EXPECT_EQ(run({"set", "John Smith", "contender"}), 2);  // not FIELD=VALUE: a usage error
}

TEST_F(Edit, MoneyIsWholeDollarsUpTo2To53AndShownAsTheGameShowsIt) {
  writeLeague({manager("John Smith")});
  ASSERT_EQ(run({"set", "1", "pocketMoney=9007199254740992", "lockerMoney=0"}), 0) << err;
  EXPECT_EQ(league()[0].pocketMoney, 9007199254740992.0);
  ManagerRecord m = league()[0];
  m.pocketMoney = 1234567.89;  // as the game's own sums leave it
  m.lockerMoney = -20.5;
  writeLeague({m});
  ASSERT_EQ(run({"show", "1", "--json"}), 0) << err;
  EXPECT_NE(out.find("\"pocketMoney\":1234568,\"lockerMoney\":-21"), std::string::npos) << out;
  ASSERT_EQ(run({"list", "--csv"}), 0) << err;
  EXPECT_NE(out.find(",1234568,-21,"), std::string::npos) << out;
  ASSERT_EQ(run({"list"}), 0) << err;
  EXPECT_NE(out.find("1,234,568"), std::string::npos) << out;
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
  EXPECT_NE(out.find("deleted manager 2 (Joe Bloggs); 2 managers left (those after him are renumbered)"),
            std::string::npos)
      << out;
  std::vector<ManagerRecord> l = league();
  ASSERT_EQ(names(), (std::vector<std::string>{"Sally Mae", "John Smith"}));
  EXPECT_EQ(l[1].managerNumber, 2);
  EXPECT_EQ(l[1].rank, 2);  // dense again: levels 5 and 1
  ASSERT_EQ(run({"check"}), 0) << out;
  ASSERT_EQ(run({"delete", "2"}), 0) << err;  // the last one
  ASSERT_EQ(run({"delete", "1"}), 0) << err;  // and the only one
  EXPECT_EQ(readFile(managerFileName), "");
}

TEST_F(Edit, AnEditKeepsThePartialTail) {
  writeLeague({manager("Sally Mae", 2), manager("John Smith")}, true, "xyz");
  ASSERT_EQ(run({"set", "2", "playsLeft=1"}), 0) << err;
  ASSERT_EQ(run({"set", "2", "contender=3"}), 0) << err;
  ASSERT_EQ(run({"delete", "1"}), 0) << err;
  std::string bytes = readFile(managerFileName);
  ASSERT_EQ(bytes.size(), 102u);
  EXPECT_EQ(bytes.substr(99), "xyz");
}

// Money read from a record's bytes is the file layer's own reading of the 6-byte real, for sums
// of every size and sign and for random bytes.
TEST(MoneyAt, ReadsTheRealAsTheFileLayerDoes) {
  std::vector<Real6> reals;
  for (double amount : {0.0, 1.0, 10.0, -250.0, 0.5, 1e30, -1e-30, 9007199254740992.0, 1.7e38, 2.9e-39})
    reals.push_back(toReal6(amount));
  std::mt19937 dice(7);
  for (int i = 0; i < 1000; ++i) {
    Real6 real;
    for (uint8_t& b : real) b = static_cast<uint8_t>(dice());
    reals.push_back(real);
  }
  for (const Real6& real : reals) {
    RecordBytes r{};
    std::copy(real.begin(), real.end(), r.begin() + 50);
    EXPECT_EQ(sysop::moneyAt(r, 50), fromReal6(real)) << fromReal6(real);
  }
}

// The word-at-a-time tests of a text agree with the byte-at-a-time rules for every byte in every
// place of texts of 1 to 17 bytes, and names that compare the same hash the same.
TEST(TextTests, EightBytesAtATimeAgreeWithByteByByte) {
  for (std::size_t length = 1; length <= 17; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (int b = 0; b < 256; ++b) {
        std::string text(length, 'm');
        text[at] = static_cast<char>(b);
        bool printable = b >= 32 && b != 127, ascii = b < 128;
        EXPECT_EQ(sysop::allPrintable(text), printable) << b << " at " << at;
        EXPECT_EQ(sysop::allAscii(text), ascii) << b;
        EXPECT_EQ(sysop::plainAsciiWithout(text, ',', '"'), printable && ascii && b != ',' && b != '"') << b;
        std::string upper = text;
        for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        EXPECT_TRUE(sysop::sameName(text, upper));
        EXPECT_EQ(sysop::nameHash(text, false), sysop::nameHash(upper, false)) << b;
        EXPECT_EQ(sysop::nameHash(text, true), sysop::nameHash(upper, true)) << b;
      }
  EXPECT_EQ(sysop::nameHash("Bob\x01", true), sysop::nameHash("BOB", true));
  EXPECT_NE(sysop::nameHash("Bob\x01", false), sysop::nameHash("BOB", false));
}

// The tool's counting over the levels present orders and ranks a league exactly as the door's
// re-ranking does, whatever the levels (extremes, negatives, ties).
TEST(LeagueRanking, IsTheDoorsRankingForAnyLevels) {
  const std::vector<std::vector<int16_t>> leagues = {
      {}, {7}, {3, 3, 3}, {1, 60, 2, 59, 60, 1}, {-32768, 32767, 0, -1, 32767, -32768, 5}};
  for (const std::vector<int16_t>& levels : leagues) {
    std::vector<RecordBytes> records;
    for (int16_t level : levels) {
      RecordBytes r{};
      put16(r, contenderAt, level);
      records.push_back(r);
    }
    Ranking door = rankingOf(records), tool = sysop::leagueRanking(records);
    EXPECT_EQ(tool.order, door.order);
    EXPECT_EQ(tool.rank, door.rank);
  }
}

}  // namespace
}  // namespace grodlin::testing
