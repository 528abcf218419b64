/*
 * Checks how packets are encoded, signed, decoded and refused, and how a match result is applied
 * to a manager's home record, all in memory. The fixture makes a new key pair for each test:
 * packets are signed with the secret key, and decoding with the public key either fills a packet
 * or returns false with the reason in a string. A round trip cannot show a mistake that encoder
 * and decoder share, so another test holds both against bytes written out by hand. The test of
 * applied results needs neither keys nor packets and works on bare records.
 */
#include "interboard/packet.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "interboard/apply.h"
#include "interboard/config.h"
#include "support/packet_bytes.h"

namespace grodlin::interboard {
namespace {

struct PacketTest : ::testing::Test {
  PublicKey pk;
  SecretKey sk;
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
  }
  static LocalTime at(int day) { return {2026, 12, day, 17, 5, 9, 0}; }
  static MatchResult result() {
    return {3, "Carl Third", "Bob Second", true, at(24), {4, 31, 5, 6, 120.5}, {3, 30, 2, 1, 0}};
  }
  Packet every(PacketKind kind) const {
    Packet p{kind, 2, 77, at(23), "Tri-Board Grodlin", {}, {}, {}};
    // Only the list that belongs to the kind is filled. The second manager sits on the edges:
    // index 15, the highest level, 32767 level points, moneyLimit and an empty last name, so a
    // bound drawn one too tight fails the round trip.
    if (kind == PacketKind::standings)
      p.standings = {{"Bob Second", 3, 4, 7, 1, 55, 1234.25, 99, "No one"}, {"X", 15, 15, highestLevel, 0, 32767, 0, moneyLimit, ""}};
    if (kind == PacketKind::results) p.results = {result(), result()};
    if (kind == PacketKind::champions) p.champions = {{"Zed", at(1)}};
    return p;
  }
};

TEST_F(PacketTest, EveryKindRoundTripsEveryField) {
  for (PacketKind kind : {PacketKind::standings, PacketKind::results, PacketKind::champions}) {
    // A new packet for each kind, so comparing all three lists below also shows that the two lists
    // of the other kinds stay empty.
    Packet sent = every(kind), got;
    std::string problem;
    ASSERT_TRUE(decodePacket(encodePacket(sent, sk), pk, got, problem)) << problem;
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.board, 2);
    EXPECT_EQ(got.sequence, 77u);
    EXPECT_TRUE(got.date == sent.date);
    EXPECT_EQ(got.league, sent.league);
    EXPECT_EQ(got.standings, sent.standings);
    EXPECT_EQ(got.results, sent.results);
    EXPECT_EQ(got.champions, sent.champions);
  }
}

// Straight from the records, with the digest taken beside the encoding: the very same bytes as
// the packet of their standings (a league large enough for many blocks of the digest).
TEST_F(PacketTest, StandingsFromTheRecordsAreThePacketOfTheirStandings) {
  std::vector<RecordBytes> records;
  Packet p = every(PacketKind::standings);
  p.standings.clear();
  for (int i = 0; i < 5000; ++i) {
    ManagerRecord m;
    m.name = "Manager " + std::to_string(i);
    // The remainders keep each field in range (i % 15 gives grodlers 1 to 15) while neighbours
    // differ, so swapped fields or records would change the bytes.
    m.contractIndex = static_cast<int16_t>(1 + i % 15), m.holdIndex = static_cast<int16_t>(1 + i % 7);
    m.contender = static_cast<int16_t>(1 + i % 31), m.rank = static_cast<int16_t>(i % 30), m.fightsLeft = 9;
    m.pocketMoney = i * 1.5, m.lockerMoney = i;
    m.lastPinnedBy = i % 2 ? "No one" : "";
    records.push_back(encodeManager(m));
    p.standings.push_back({m.name, m.contractIndex, m.holdIndex, m.contender, m.rank, m.fightsLeft, m.pocketMoney,
                           m.lockerMoney, m.lastPinnedBy});
  }
  EXPECT_EQ(encodeStandings(p, records, sk), encodePacket(p, sk));
  // The packet passed in still has its 5000 standings, yet the result equals a packet with none:
  // the entries come from the records alone.
  EXPECT_EQ(encodeStandings(p, {}, sk), encodePacket(Packet{PacketKind::standings, 2, 77, at(23), p.league, {}, {}, {}}, sk));
}

TEST_F(PacketTest, EveryDamagedByteAndEveryCutIsRejected) {
  std::string bytes = encodePacket(every(PacketKind::results), sk);
  Packet got;
  std::string problem;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    // Flipping one bit guarantees a changed byte. In a name it turns 'B' into 'b', which is still
    // a well-formed name, so the signature has to catch it.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
    EXPECT_FALSE(decodePacket(damaged, pk, got, problem)) << "byte " << i;
  }
  // Starts at size 0, so empty input must be refused too, without a read past its end.
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(decodePacket(bytes.substr(0, size), pk, got, problem)) << "cut at " << size;
  EXPECT_FALSE(decodePacket(bytes + "x", pk, got, problem));
}

TEST_F(PacketTest, AnotherBoardsKeyAndOversizedPacketsAreRejected) {
  PublicKey otherPk;
  SecretKey otherSk;
  crypto_sign_keypair(otherPk.data(), otherSk.data());
  Packet got;
  std::string problem;
  EXPECT_FALSE(decodePacket(encodePacket(every(PacketKind::standings), otherSk), pk, got, problem));
  EXPECT_NE(problem.find("signature"), std::string::npos);
  // One byte past the limit and no packet at all inside: the reason given must still be the size.
  EXPECT_FALSE(decodePacket(std::string(packetSizeLimit + 1, 'G'), pk, got, problem));
  EXPECT_NE(problem.find("larger"), std::string::npos);
}

TEST_F(PacketTest, SignedButMalformedFieldsAreRejected) {
  Packet p = every(PacketKind::standings);
  // Encoding signs the 16 without complaint, so the range check under test is the one in decoding,
  // behind a valid signature.
  p.standings[0].contractIndex = 16;  // outside the catalogue
  Packet got;
  std::string problem;
  EXPECT_FALSE(decodePacket(encodePacket(p, sk), pk, got, problem));
  EXPECT_NE(problem.find("grodler 16 is outside 1 to 15"), std::string::npos) << problem;
}

TEST_F(PacketTest, NamesCarryNoControlBytesAndFileNamesAreEightThree) {
  Packet p = every(PacketKind::champions);
  p.champions[0].name = "Ze\x1b[2Jd";
  Packet got;
  std::string problem;
  ASSERT_TRUE(decodePacket(encodePacket(p, sk), pk, got, problem));
  // Only the escape byte goes; the printable "[2J" stays, and the packet is accepted rather than
  // refused.
  EXPECT_EQ(got.champions[0].name, "Ze[2Jd");
  // Three hex digits of board, then the low five of the sequence: 77 is 0004D, and 0x123456 loses
  // its leading 1.
  EXPECT_EQ(packetFileName(2, 77), "0020004D.GRL");
  EXPECT_EQ(packetFileName(4095, 0x123456), "FFF23456.GRL");
}

// Every kind byte for byte as docs/packets.md lays it out, written from the document: the header,
// the entries, and the signature of the BLAKE2b-512 digest of the bytes before it.
TEST_F(PacketTest, EveryKindIsTheDocumentsBytes) {
  const std::string header = "47524C50 01 %k 0200 4D000000 EA07 0C 17 11 05 09 03 54776F 01000000";
  struct Case {
    PacketKind kind;
    const char* entries;
  } cases[] = {
      // Bob: grodler 3, hold 4, level 7, rank 1, 55 level points, $10 in pocket, none in the
      // locker, last pinned by "No one".
      {PacketKind::standings, "03 426F62 03 04 0700 0100 3700 840000000020 000000000000 06 4E6F206F6E65"},
      // Bob of board 2 beat Carl of board 1 on 12/24/26 at 17:05:09: level 4 to 3, 31 level points
      // to 30, grodler 5 to 2, hold 6 to 1, $10 to nothing.
      {PacketKind::results,
       "0100 04 4361726C 03 426F62 01 EA07 0C 18 11 05 09 0400 1F00 05 06 840000000020 0300 1E00 02 01 "
       "000000000000"},
      // Zed won the championship on 12/01/26 at 17:05:09.
      {PacketKind::champions, "03 5A6564 EA07 0C 01 11 05 09"},
  };
  for (const Case& c : cases) {
    std::string head = header;
    // The kind's number follows a literal 0 to make two hex digits, which holds for kinds below
    // 10.
    head.replace(head.find("%k"), 2, "0" + std::to_string(static_cast<int>(c.kind)));
    std::string body = bytesOf(head + " " + c.entries);
    std::string packet = body + signatureOf(body, sk);

    Packet p{c.kind, 2, 77, at(23), "Two", {}, {}, {}};
    if (c.kind == PacketKind::standings) p.standings = {{"Bob", 3, 4, 7, 1, 55, 10, 0, "No one"}};
    if (c.kind == PacketKind::results)
      p.results = {{1, "Carl", "Bob", true, at(24), {4, 31, 5, 6, 10}, {3, 30, 2, 1, 0}}};
    if (c.kind == PacketKind::champions) p.champions = {{"Zed", at(1)}};
    // Whole packets can be compared, signature included, because libsodium's Ed25519 signing gives
    // the same signature for the same key and bytes.
    EXPECT_EQ(encodePacket(p, sk), packet) << static_cast<int>(c.kind);
    Packet got;
    std::string problem;
    ASSERT_TRUE(decodePacket(packet, pk, got, problem)) << problem;
    EXPECT_EQ(got.standings, p.standings);
    EXPECT_EQ(got.results, p.results);
    EXPECT_EQ(got.champions, p.champions);
  }
}

// The home record holds what the copy held, or has moved on since in some fields.
TEST(ApplyResultTest, EachFieldChangesOnlyWhereTheHomeRecordStillHoldsTheCopy) {
  // The true is Bob's win, so Carl's home record takes the loss: the copy goes from the first
  // group of values to the second.
  MatchResult won{1, "Carl", "Bob", true, {}, {4, 31, 5, 6, 100}, {3, 30, 2, 1, 0}};
  struct Case {
    const char* what;
    int16_t contender, fightsLeft, contract, hold;
    double pocket;
    int16_t wantContender, wantFights, wantContract, wantHold;
    double wantPocket;
  };
  // Pocket money moves by the difference between the copies, here 0 - 100, and stops at zero: 150
  // becomes 50, and 30 becomes 0. The other fields take the new value only if they still equal the
  // old one, so grodler 9 stays 9 where the copy had 5.
  const Case cases[] = {
      {"unchanged since", 4, 31, 5, 6, 100, 3, 30, 2, 1, 0},
      {"richer since: loses only what was taken", 4, 31, 5, 6, 150, 3, 30, 2, 1, 50},
      {"poorer since: never below nothing", 4, 31, 5, 6, 30, 3, 30, 2, 1, 0},
      {"a level won since stays", 5, 50, 5, 6, 100, 5, 50, 2, 1, 0},
      {"a contract bought since stays", 4, 31, 9, 6, 100, 3, 30, 9, 1, 0},
      {"a hold sold since stays", 4, 31, 5, 2, 100, 3, 30, 2, 2, 0},
  };
  for (const Case& c : cases) {
    ManagerRecord home;
    home.name = "Carl";
    home.contender = c.contender, home.fightsLeft = c.fightsLeft;
    home.contractIndex = c.contract, home.holdIndex = c.hold, home.pocketMoney = c.pocket;
    EXPECT_TRUE(applyResult(home, won)) << c.what;
    EXPECT_EQ(home.contender, c.wantContender) << c.what;
    EXPECT_EQ(home.fightsLeft, c.wantFights) << c.what;
    EXPECT_EQ(home.contractIndex, c.wantContract) << c.what;
    EXPECT_EQ(home.holdIndex, c.wantHold) << c.what;
    EXPECT_EQ(home.pocketMoney, c.wantPocket) << c.what;
    EXPECT_EQ(home.lastPinnedBy, "Bob") << c.what;
  }
  // Bob lost, so Carl gains 140 - 100 = 40 on top of the 10 he holds now, and the name of who last
  // pinned him stays. This record is given no name and the result still applies, so choosing the
  // right record is up to the caller.
  MatchResult lost{1, "Carl", "Bob", false, {}, {4, 31, 5, 6, 100}, {4, 19, 5, 6, 140}};
  ManagerRecord home;
  home.contender = 4, home.fightsLeft = 31, home.contractIndex = 5, home.holdIndex = 6, home.pocketMoney = 10;
  home.lastPinnedBy = "No one";
  EXPECT_TRUE(applyResult(home, lost));
  EXPECT_EQ(home.pocketMoney, 50);
  EXPECT_EQ(home.fightsLeft, 19);
  EXPECT_EQ(home.lastPinnedBy, "No one");
}

}  // namespace
}  // namespace grodlin::interboard
