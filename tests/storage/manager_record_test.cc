// The 99-byte manager record against golden bytes, and safe decoding of any bytes.
#include "storage/manager_record.h"

#include <gtest/gtest.h>

#include <string>

namespace grodlin {
namespace {

// Pins the manager record's byte layout from both directions: one sample record and one hex text
// describe the same 99 bytes, and the encoder and decoder are each checked against that text, so
// an error the two share can't cancel out. The remaining tests start from the sample or from raw
// bytes and cover over-long texts, leftover bytes, bad length bytes, catalogue indexes out of
// range and 16-bit wrapping. A change to a sample value needs the same change in the hex text.
ManagerRecord sampleManager() {
  ManagerRecord m;
  m.name = "John Smith";
  m.managerNumber = 3;
  m.rank = 2;
  m.playsLeft = 3;
  m.contractIndex = 5;
  m.holdIndex = 15;
  m.contender = 4;
  m.hitPoints = -2;
  m.distractionsLeft = 3;
  m.cheatsLeft = 2;
  m.fightsLeft = 300;
  m.opponentsLeft = 10;
  m.userFightsLeft = 3;
  m.pocketMoney = 10;
  m.lockerMoney = 2000000;
  m.lastPlayDate = "03/05/01";
  m.lastPinnedBy = "No one";
  return m;
}

// Hex text to bytes; blanks are ignored.
RecordBytes fromHex(const std::string& hex) {
  RecordBytes bytes{};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    // The checked at() throws if the text holds more bytes than a record, rather than writing past
    // the array.
    bytes.at(at++) = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  // Catches a text that is too short, which would otherwise pass as a record padded with zeros.
  EXPECT_EQ(at, managerRecordSize);
  return bytes;
}

// Integers are stored low byte first: 300 is 0x012C, so it appears as 2C 01. Each text takes its
// length byte plus its full capacity, so the name fills 1 + 25 bytes and the numbers begin at 26.
const std::string sampleHex =
    // 0: name, length 10, "John Smith", 15 zeros
    "0A 4A6F686E20536D697468 000000000000000000000000000000"
    // 26: number 3, rank 2, plays 3, contract 5, hold 15, contender 4
    "0300 0200 0300 0500 0F00 0400"
    // 38: hit points -2, distractions 3, cheats 2, fights 300, opponents 10, user fights 3
    "FEFF 0300 0200 2C01 0A00 0300"
    // 50: pocket 10, locker 2,000,000
    "840000000020 950000002474"
    // 62: last play date, length 8, "03/05/01", 2 zeros
    "08 30332F30352F3031 0000"
    // 73: last pinned by, length 6, "No one", 19 zeros
    "06 4E6F206F6E65 00000000000000000000000000000000000000";

TEST(ManagerRecordTest, EncodesEveryFieldAtItsOffset) {
  EXPECT_EQ(encodeManager(sampleManager()), fromHex(sampleHex));
}

TEST(ManagerRecordTest, DecodesWhatItEncodes) {
  EXPECT_EQ(decodeManager(fromHex(sampleHex)), sampleManager());
}

TEST(ManagerRecordTest, LongTextsAreCutToTheirCapacities) {
  ManagerRecord m = sampleManager();
  m.name = std::string(40, 'n');
  m.lastPlayDate = "12/31/1999 and more";
  m.lastPinnedBy = std::string(30, 'p');
  RecordBytes bytes = encodeManager(m);
  EXPECT_EQ(bytes[0], 25);
  EXPECT_EQ(bytes[62], 10);
  EXPECT_EQ(bytes[73], 25);
  ManagerRecord back = decodeManager(bytes);
  EXPECT_EQ(back.name, std::string(25, 'n'));
  EXPECT_EQ(back.lastPlayDate, "12/31/1999");
  EXPECT_EQ(back.lastPinnedBy, std::string(25, 'p'));
}

TEST(ManagerRecordTest, BytesAfterATextAreIgnoredOnReadingAndZeroOnWriting) {
  RecordBytes bytes = fromHex(sampleHex);
  // The length byte is 10, so the name ends at byte 10 and bytes 11 to 25 are its unused room.
  for (std::size_t i = 11; i < 26; ++i) bytes[i] = 'x';
  EXPECT_EQ(decodeManager(bytes).name, "John Smith");
  EXPECT_EQ(encodeManager(decodeManager(bytes)), fromHex(sampleHex));
}

TEST(ManagerRecordTest, LengthBytesAboveCapacityAreCut) {
  RecordBytes bytes{};
  bytes.fill('z');
  bytes[0] = 255;
  // 11 and 26 are each one above their field's capacity, the smallest lengths that must be cut.
  bytes[62] = 11;
  bytes[73] = 26;
  ManagerRecord m = decodeManager(bytes);
  EXPECT_EQ(m.name, std::string(25, 'z'));
  EXPECT_EQ(m.lastPlayDate, std::string(10, 'z'));
  EXPECT_EQ(m.lastPinnedBy, std::string(25, 'z'));
}

TEST(ManagerRecordTest, CatalogueIndexesOutsideOneToFifteenReadAsOne) {
  struct Case {
    int16_t stored;
    int16_t read;
  };
  // 0 and 16 lie just outside the range, 1 and 15 on its edges.
  for (Case c : {Case{0, 1}, Case{16, 1}, Case{-1, 1}, Case{32767, 1}, Case{1, 1}, Case{15, 15}}) {
    ManagerRecord m = sampleManager();
    m.contractIndex = c.stored;
    m.holdIndex = c.stored;
    ManagerRecord back = decodeManager(encodeManager(m));
    EXPECT_EQ(back.contractIndex, c.read) << c.stored;
    EXPECT_EQ(back.holdIndex, c.read) << c.stored;
  }
}

TEST(ManagerRecordTest, Wrap16KeepsTheLowSixteenBits) {
  EXPECT_EQ(wrap16(32767 + 1), -32768);
  // 33000 is above 32767, so it wraps to 33000 - 65536 = -32536.
  EXPECT_EQ(wrap16(3300 * 10), -32536);
  EXPECT_EQ(wrap16(-32769), 32767);
}

}  // namespace
}  // namespace grodlin
