// One manager: the 99-byte record of the manager file, held the same way in memory.
//
// Layout on file (integers 16-bit signed little-endian, texts a length byte then the capacity):
//   offset  0  name               counted string of 25 (26 bytes)
//   offset 26  managerNumber      position in the file, from 1
//   offset 28  rank               dense rank by contender level
//   offset 30  playsLeft          entrances left today
//   offset 32  contractIndex      1 to 15 into the contract catalogue
//   offset 34  holdIndex          1 to 15 into the hold catalogue
//   offset 36  contender          contender level
//   offset 38  hitPoints
//   offset 40  distractionsLeft
//   offset 42  cheatsLeft
//   offset 44  fightsLeft         level points still to win on this level
//   offset 46  opponentsLeft      ranked bouts left in this entrance
//   offset 48  userFightsLeft     grudge matches left in this entrance
//   offset 50  pocketMoney        6-byte real
//   offset 56  lockerMoney        6-byte real
//   offset 62  lastPlayDate       counted string of 10 (11 bytes)
//   offset 73  lastPinnedBy       counted string of 25 (26 bytes)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace grodlin {

constexpr std::size_t managerRecordSize = 99;
constexpr std::size_t managerNameCapacity = 25;
constexpr std::size_t playDateCapacity = 10;

struct ManagerRecord {
  std::string name;
  int16_t managerNumber = 0;
  int16_t rank = 0;
  int16_t playsLeft = 0;
  int16_t contractIndex = 1;
  int16_t holdIndex = 1;
  int16_t contender = 1;
  int16_t hitPoints = 0;
  int16_t distractionsLeft = 0;
  int16_t cheatsLeft = 0;
  int16_t fightsLeft = 0;
  int16_t opponentsLeft = 0;
  int16_t userFightsLeft = 0;
  double pocketMoney = 0;
  double lockerMoney = 0;
  std::string lastPlayDate;
  std::string lastPinnedBy;
  bool operator==(const ManagerRecord&) const = default;
};

using RecordBytes = std::array<uint8_t, managerRecordSize>;

// Texts are cut to their capacities; the bytes after a text are zeros.
RecordBytes encodeManager(const ManagerRecord& record);
// Safe on any bytes: a length above its capacity is cut to the capacity, and a contract or hold
// index outside 1 to 15 reads as 1.
ManagerRecord decodeManager(const RecordBytes& bytes);

// The name as managers are told apart: its first 25 characters, without the NULs or spaces that
// pad it (a record from elsewhere may carry a length byte above 25 over NUL padding).
std::string_view nameKey(std::string_view name);
inline bool sameName(std::string_view a, std::string_view b) { return nameKey(a) == nameKey(b); }
// The name in a record's bytes, cut to its capacity, without decoding the rest.
std::string_view storedName(const RecordBytes& bytes);

// Arithmetic on a 16-bit field wraps as 16-bit.
inline int16_t wrap16(long value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace grodlin
