// The inter-board packet: one file that a board sends through its mailer, signed with the board's
// Ed25519 key. docs/packets.md describes the format byte by byte; in short (integers little
// endian, texts a length byte and that many code-page-437 bytes, money the game's 6-byte real):
//   "GRLP", version 1, kind, sending board (16-bit), sequence (32-bit), date (year 16-bit,
//   month, day, hour, minute, second), league name, count (32-bit), the entries of the kind,
//   and 64 bytes of signature of the BLAKE2b-512 digest of everything before them.
// Kinds: 1 a board's standings (one entry per manager), 2 results of matches against another
// board's managers, 3 champions for the inter-board hall of fame; in version 2 also 4 the changes
// of a board's standings since an earlier standings packet of its own, and 5 the hub's one
// packet for a member, carrying the other boards' packets as they signed them. A version 2
// packet may have all after the league's name deflated (zlib).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "interboard/config.h"
#include "storage/manager_record.h"

namespace grodlin {
// Two times of the same second are the same time here: packets carry no milliseconds.
inline bool operator==(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}
}  // namespace grodlin

namespace grodlin::interboard {

inline constexpr uint8_t packetVersion = 1;  // kinds 1 to 3 uncompressed, readable by every board
inline constexpr uint8_t latestPacketVersion = 2;
inline constexpr std::size_t signatureSize = 64;
// No packet is larger: a full league of 32,767 managers takes 2.4 MB at most.
inline constexpr std::size_t packetSizeLimit = 4 << 20;
inline constexpr uint32_t standingsLimit = 32767;
inline constexpr uint32_t resultsLimit = 65535;
inline constexpr uint32_t championsLimit = 4096;
// The hub's packet for a member carries at most this many packets, and at most this many bytes
// in all (after inflating).
inline constexpr uint32_t bundleLimit = 65535;
inline constexpr std::size_t bundleSizeLimit = std::size_t{64} << 20;

// What the game holds, and so all a packet may say: a level whose full hit points (level x 10)
// fit in 16 bits, level points still to win from 1 (fewer means the level is won), catalogue
// indexes 1 to 15, and money from 0 to 2^53 (the whole dollars a double holds exactly).
inline constexpr int16_t highestLevel = 3276;
inline constexpr double moneyLimit = 9007199254740992.0;

enum class PacketKind : uint8_t { standings = 1, results = 2, champions = 3, standingsChanges = 4, bundle = 5 };

// One manager as his board last sent him: what the standings show and what a bout needs.
struct Standing {
  std::string name;
  int16_t contractIndex = 1, holdIndex = 1;
  int16_t contender = 1, rank = 1, fightsLeft = 10;
  double pocketMoney = 0, lockerMoney = 0;
  std::string lastPinnedBy;
  bool operator==(const Standing&) const = default;
};

// What a match changed of the home manager's copy: the fields before and after the bout.
struct HeldFields {
  int16_t contender = 1, fightsLeft = 10;
  int16_t contractIndex = 1, holdIndex = 1;
  double pocketMoney = 0;
  bool operator==(const HeldFields&) const = default;
};

// A match of the sending board's caller against a manager of the home board.
struct MatchResult {
  int homeBoard = 0;
  std::string target;    // the home board's manager
  std::string attacker;  // the sending board's caller
  bool attackerWon = false;
  LocalTime when;
  HeldFields before, after;
  bool operator==(const MatchResult&) const = default;
};

struct Champion {
  std::string name;
  LocalTime when;
  bool operator==(const Champion&) const = default;
};

// The digest of a board's whole standings (BLAKE2b, 16 bytes): what a receiving board checks its
// standings rebuilt from changes against.
using StandingsDigest = std::array<uint8_t, 16>;

struct Packet {
  PacketKind kind = PacketKind::standings;
  int board = 0;
  uint32_t sequence = 0;
  LocalTime date;
  std::string league;
  std::vector<Standing> standings;  // kind 4: the managers new or changed, each at positions[i]
  std::vector<MatchResult> results;
  std::vector<Champion> champions;
  // Kind 4: the standings packet (kind 1 or 4) of the same board these changes are made on, the
  // digest of the whole standings after them, the names gone, and where each changed manager
  // stands now (from 1).
  uint32_t base = 0;
  StandingsDigest digest{};
  std::vector<std::string> removed{};
  std::vector<uint16_t> positions{};
  // Kind 5: the member it is for, the newest standings of that member the hub holds (0 for none),
  // whether the hub asks that member for its whole standings, and the packets carried.
  int to = 0;
  uint32_t heldStandings = 0;
  bool wantsWhole = false;
  std::vector<std::string> carried{};
  // Deflated after the league's name (version 2); any kind may be.
  bool compressed = false;
};

// The signed packet's bytes.
std::string encodePacket(const Packet& packet, const SecretKey& key);

// A standings packet of header's board, sequence, date and league, its entries read straight from
// the league's records: the same bytes as encodePacket of their Standings, without building them.
std::string encodeStandings(const Packet& header, const std::vector<RecordBytes>& records, const SecretKey& key);

// Kind 5 in parts, for a packet whose rest is deflated in pieces made once (see compress.h): the
// rest's fields before the carried packets (carried of them), and the signed packet of p's lead
// and a zlib stream that inflates to restSize bytes.
std::string bundleHead(const Packet& p, std::size_t carried);
std::string encodeDeflated(Packet p, std::size_t restSize, std::string_view stream, const SecretKey& key);

// A packet's bytes as this board stores what it rebuilt itself: unsigned (the signature's place
// left empty), for readStoredPacket alone.
std::string storedPacketBytes(const Packet& packet);
// The same for a packet as it came, its rest not deflated.
std::string inflatedCopy(Packet packet);

// The bytes of standings entries as a kind 1 packet carries them, and the digest of those bytes.
std::string standingsEntryBytes(const std::vector<Standing>& standings);
StandingsDigest standingsDigest(const std::vector<Standing>& standings);

// The sending board and the sequence of a packet's bytes, read before anything is trusted (or of
// a stored packet); 0 when there is none.
int packetBoard(std::string_view bytes);
uint32_t packetSequence(std::string_view bytes);

// Checks and reads a packet: size, signature by key, version, kind, every field in range and
// every byte accounted for. False with the reason when anything is wrong; a field out of range
// is named with the board, the kind and the entry it is in. With keepWholeStandings false, a whole
// standings packet as it came (not deflated) has every entry checked the same but none kept in
// packet.standings: an import stores its bytes and needs nothing else of them.
bool decodePacket(std::string_view bytes, const PublicKey& key, Packet& packet, std::string& problem,
                  bool keepWholeStandings = true);

// Reads a packet whose signature and ranges were checked when it was stored (the inter-board
// files), its levels and money as they are, as a record from disk is read.
bool readStoredPacket(std::string_view bytes, Packet& packet);

// One result or champion alone, in the packet's encoding: how the inter-board files keep what is
// still to be sent.
std::string resultBytes(const MatchResult& result);
bool resultFromBytes(std::string_view bytes, MatchResult& result);
std::string championBytes(const Champion& champion);
bool championFromBytes(std::string_view bytes, Champion& champion);

// The packet's 8.3 file name: the board in three hexadecimal digits, the low 20 bits of the
// sequence in five, and ".GRL".
std::string packetFileName(int board, uint32_t sequence);
inline constexpr std::string_view packetExtension = ".GRL";

}  // namespace grodlin::interboard
