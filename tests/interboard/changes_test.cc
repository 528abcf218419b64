/*
 * Checks that a board can rebuild another's standings from signed change packets alone, and that
 * packets have the documented bytes. A model league is played forward, its differences are packed,
 * signed, decoded and applied to the copy the other side holds. Other tests compare encoded
 * packets with spelled-out hex, falsify the stated size of deflated data, and join separately
 * deflated pieces into one zlib stream. The fixture supplies a fresh key pair and a fixed date,
 * and the random data comes from fixed seeds.
 */
#include "interboard/changes.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include "interboard/bundle.h"
#include "interboard/compress.h"
#include "interboard/config.h"
#include "interboard/packet.h"
#include "support/packet_bytes.h"

namespace grodlin::interboard {
namespace {

struct ChangesTest : ::testing::Test {
  PublicKey pk;
  SecretKey sk;
  // The hex in the tests below spells this date out: 2026 is EA07, low byte first, then 0C 17 11
  // 05 09 for 23 December, 17:05:09. Changing it here breaks them.
  LocalTime when{2026, 12, 23, 17, 5, 9, 0};
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
  }
  Packet header(uint32_t sequence) const { return {PacketKind::standings, 2, sequence, when, "Two", {}, {}, {}}; }
  // A failed decode is reported but does not end the test; the caller then gets whatever is in
  // got.
  Packet signedAndRead(const Packet& p) const {
    Packet got;
    std::string problem;
    EXPECT_TRUE(decodePacket(encodePacket(p, sk), pk, got, problem)) << problem;
    return got;
  }
};

// A board's league as the door keeps it: managers changed in place, newcomers at the end, a
// stable sort by level after every change, and now and then a manager gone.
struct Board {
  std::vector<Standing> managers;
  std::mt19937 dice{7};
  int named = 0;
  // Gives 0 to n - 1, so n must be above zero. A plain remainder repeats under any standard
  // library, which std::uniform_int_distribution does not promise.
  int roll(int n) { return static_cast<int>(dice() % static_cast<unsigned>(n)); }
  void rerank() {
    std::stable_sort(managers.begin(), managers.end(),
                     [](const Standing& a, const Standing& b) { return a.contender > b.contender; });
    rankByLevel(managers);
  }
  void join() {
    managers.push_back({"Manager " + std::to_string(++named), 1, 1, 1, 0, 10, 10, 0, "No one"});
    rerank();
  }
  void play() {
    // The reference is to a slot, not to a manager: rerank may put someone else there, so every
    // edit comes before it.
    Standing& m = managers[static_cast<std::size_t>(roll(static_cast<int>(managers.size())))];
    // The level moves by -1, 0 or +1 and stays within 1 to 40.
    m.contender = static_cast<int16_t>(std::clamp(m.contender + roll(3) - 1, 1, 40));
    m.pocketMoney += roll(50);
    if (roll(4) == 0) m.lastPinnedBy = "Manager " + std::to_string(1 + roll(named));
    rerank();
  }
};

TEST_F(ChangesTest, DaysOfPlayRebuildExactlyFromTheChangesAlone) {
  Board board;
  for (int i = 0; i < 300; ++i) board.join();
  for (int i = 0; i < 3000; ++i) board.play();
  std::vector<Standing> held = board.managers;  // what the other board holds
  uint32_t sequence = 1;
  for (int day = 0; day < 40; ++day) {
    std::vector<Standing> before = board.managers;
    for (int i = 0; i < 20; ++i) board.play();
    if (day % 5 == 0) board.join();
    // Days 3, 10, 17, 24, 31 and 38 lose a manager, and every fifth day from 0 gains one, so day
    // 10 does both.
    if (day % 7 == 3)
      board.managers.erase(board.managers.begin() + board.roll(static_cast<int>(board.managers.size())));
    // The removal above shifts the managers after it, so their places have to be worked out again
    // before the standings are compared.
    board.rerank();
    Packet changes = standingsChanges(header(sequence + 1), sequence, before, board.managers);
    changes.compressed = day % 2 == 1;
    Packet got = signedAndRead(changes);
    std::vector<Standing> rebuilt;
    std::string problem;
    ASSERT_TRUE(applyChanges(held, got, rebuilt, problem)) << "day " << day << ": " << problem;
    ASSERT_EQ(rebuilt, board.managers) << "day " << day;
    EXPECT_LT(got.standings.size(), 60u) << "day " << day;  // the changed and the displaced, not all 300
    // The next day builds on the rebuilt copy, not on the board's own list, so an error on one day
    // would carry into the following ones.
    held = rebuilt;
    ++sequence;
  }
}

TEST_F(ChangesTest, ChangesOnOtherStandingsThanTheirBaseAreRefused) {
  Board board;
  for (int i = 0; i < 50; ++i) board.join();
  std::vector<Standing> before = board.managers;
  for (int i = 0; i < 10; ++i) board.play();
  Packet changes = standingsChanges(header(3), 2, before, board.managers);
  std::vector<Standing> stale = before, rebuilt;
  stale[4].pocketMoney += 1;  // the receiving board holds something else
  std::string problem;
  EXPECT_FALSE(applyChanges(stale, changes, rebuilt, problem));
  EXPECT_EQ(problem, "changes that do not rebuild the standings they name");
  // The base is the right one this time, so only the place is wrong: 60000 fits its 16-bit field
  // but lies far outside 50 managers.
  changes.positions[0] = 60000;
  EXPECT_FALSE(applyChanges(before, changes, rebuilt, problem));
  EXPECT_EQ(problem, "changes with a place outside the standings");
}

// Kinds 4 and 5 and the deflated form byte for byte as docs/packets.md lays them out.
TEST_F(ChangesTest, TheNewKindsAreTheDocumentsBytes) {
  const std::string lead = "47524C50 02 %k 0200 4E000000 EA07 0C 17 11 05 09 03 54776F";
  // The kind goes in before bytesOf reads the text, since %k is not hex. The leading "0" makes two
  // digits only for kinds up to 9.
  auto body = [&](int kind, const std::string& rest) {
    std::string head = lead;
    head.replace(head.find("%k"), 2, "0" + std::to_string(kind));
    return bytesOf(head + " " + rest);
  };
  // Changes on standings #77: Dan gone, Bob now second.
  Packet changes = header(78);
  changes.kind = PacketKind::standingsChanges;
  changes.base = 77;
  // Sixteen different values, A0 to AF, show a digest byte that is lost or out of order.
  for (std::size_t i = 0; i < changes.digest.size(); ++i) changes.digest[i] = static_cast<uint8_t>(0xA0 + i);
  changes.removed = {"Dan"};
  changes.standings = {{"Bob", 3, 4, 7, 2, 55, 10, 0, "No one"}};
  changes.positions = {2};
  std::string changesBody =
      body(4, "00 4D000000 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF 0100 03 44616E 01000000 0200 "
              "03 426F62 03 04 0700 0200 3700 840000000020 000000000000 06 4E6F206F6E65");
  EXPECT_EQ(encodePacket(changes, sk), changesBody + signatureOf(changesBody, sk));
  // The hub's packet for board 3, which it holds standings #9 of, carrying two packets.
  Packet bundle = header(78);
  bundle.kind = PacketKind::bundle;
  bundle.to = 3, bundle.heldStandings = 9, bundle.wantsWhole = true;
  // Carried packets are plain bytes here: neither string is a valid packet, yet both must come
  // back unchanged.
  bundle.carried = {"AB", "C"};
  std::string bundleBody = body(5, "00 0300 09000000 01 02000000 02000000 4142 01000000 43");
  EXPECT_EQ(encodePacket(bundle, sk), bundleBody + signatureOf(bundleBody, sk));
  Packet got = signedAndRead(bundle);
  EXPECT_EQ(got.to, 3);
  EXPECT_EQ(got.heldStandings, 9u);
  EXPECT_TRUE(got.wantsWhole);
  EXPECT_EQ(got.carried, bundle.carried);
  // Deflated: form 1, the size of the rest, and the rest as one zlib stream.
  Packet whole = header(78);
  whole.standings = {{"Bob", 3, 4, 7, 1, 55, 10, 0, "No one"}};
  whole.compressed = true;
  std::string bytes = encodePacket(whole, sk);
  // Hex 23 is 35 bytes: 4 for the count, 4 for "Bob" with its length, 1 + 1 + 2 + 2 + 2 for the
  // small numbers, 6 + 6 for the amounts and 7 for "No one".
  std::string expectedLead = body(1, "01 23000000");
  ASSERT_EQ(bytes.substr(0, expectedLead.size()), expectedLead);
  std::string rest(0x23, '\0');
  uLongf size = rest.size();
  std::string stream = bytes.substr(expectedLead.size(), bytes.size() - expectedLead.size() - signatureSize);
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rest.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       stream.size()),
            Z_OK);
  // The inflated bytes are compared, not the stream, because different zlib builds may deflate the
  // same data differently.
  EXPECT_EQ(rest, bytesOf("01000000 03 426F62 03 04 0700 0100 3700 840000000020 000000000000 06 4E6F206F6E65"));
}

TEST_F(ChangesTest, DeflatedBytesInflateOnlyToTheSizeTheySay) {
  Packet p = header(5);
  for (int i = 0; i < 1000; ++i) p.standings.push_back({"Manager " + std::to_string(i), 1, 1, 1, 1, 10, 10, 0, ""});
  p.compressed = true;
  std::string bytes = encodePacket(p, sk);
  EXPECT_LT(bytes.size(), standingsEntryBytes(p.standings).size() / 3);
  EXPECT_EQ(signedAndRead(p).standings, p.standings);
  // The size after the form byte, one less and one more than the stream inflates to.
  std::size_t sizeAt = bytesOf("47524C50 02 01 0200 05000000 EA07 0C 17 11 05 09 03 54776F 01").size();
  for (int by : {-1, 1, 1 << 30}) {
    std::string body = bytes.substr(0, bytes.size() - signatureSize);
    uint32_t size = 0;
    // Reads the size low byte first, starting from its top byte. The cast keeps a byte of 80 or
    // more from being sign-extended over the others.
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(body[sizeAt + static_cast<std::size_t>(i)]);
    size += static_cast<uint32_t>(by);
    for (int i = 0; i < 4; ++i) body[sizeAt + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    Packet got;
    std::string problem;
    // The altered body is signed again, so that the size is what gets refused and not the
    // signature.
    EXPECT_FALSE(decodePacket(body + signatureOf(body, sk), pk, got, problem)) << by;
    EXPECT_EQ(problem, "deflated bytes that do not inflate to the size they say") << by;
  }
}

// The hub deflates each packet it passes on once, and joins the pieces for each member: any
// pieces in any order are one zlib stream of their bytes, and the members' packets read back
// with what they carry, deflated or not.
TEST_F(ChangesTest, PiecesDeflatedOnceJoinIntoOneStreamForEveryMember) {
  std::mt19937 random(7);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string standings;
  for (int i = 0; standings.size() < 200000; ++i) standings += "Manager " + std::to_string(i) + " No one ";
  const std::vector<std::string> parts{"", "AB", noise, standings};
  std::vector<DeflatedPiece> pieces;
  // Each part goes in as two strings, split after its first byte. The min keeps substr within the
  // empty part, where a start of 1 would throw.
  for (const std::string& part : parts) pieces.push_back(deflatePiece({part.substr(0, 1), part.substr(std::min<std::size_t>(1, part.size()))}));
  // The orders cover an empty piece alone, each filled piece once, and a piece used twice with an
  // empty one in between.
  for (std::vector<int> order : {std::vector<int>{0}, {1, 2, 3}, {3, 1, 3, 0, 2}}) {
    std::vector<const DeflatedPiece*> joined;
    std::string expected;
    for (int k : order) joined.push_back(&pieces[static_cast<std::size_t>(k)]), expected += parts[static_cast<std::size_t>(k)];
    std::string stream = joinPieces(joined);
    EXPECT_EQ(stream.size(), joinedSize(joined));
    // The spare byte gives uncompress room to return one byte too many, which the comparison then
    // shows, and keeps the buffer from being empty for the first order.
    std::string got(expected.size() + 1, '\0');
    uLongf size = got.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(got.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         stream.size()),
              Z_OK) << order.size();
    got.resize(size);
    EXPECT_EQ(got, expected);
  }
  // A member's packets from one cache: standings that deflate well, and noise that would not.
  DeflatedCarried deflated;
  for (const std::string* each : {&standings, &noise}) {
    const std::string& carried = *each;
    std::vector<Waiting> waiting{{2, PacketKind::standings, 5, 0, std::make_shared<const std::string>(carried)}};
    // The second member's packet is built with the cache the first one has already used, and must
    // still carry its own address and the same bytes.
    for (int to : {3, 4}) {
      std::string bytes = bundleFor({PacketKind::bundle, 1, 9, when, "Two", {}, {}, {}}, to, 0, false, waiting, sk, deflated);
      // Only the standings may come out smaller than what they carry; for noise the header and
      // signature come on top of bytes that do not shrink.
      EXPECT_EQ(bytes.size() < carried.size(), each == &standings) << to;
      Packet got;
      std::string problem;
      ASSERT_TRUE(decodePacket(bytes, pk, got, problem)) << problem;
      EXPECT_EQ(got.to, to);
      EXPECT_EQ(got.carried, std::vector<std::string>{carried});
    }
  }
}

}  // namespace
}  // namespace grodlin::interboard
