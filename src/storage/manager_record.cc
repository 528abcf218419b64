// The manager record's 99 bytes, field by field at the offsets listed in the header.
#include "storage/manager_record.h"

#include <algorithm>

#include "storage/real6.h"

namespace grodlin {
namespace {

constexpr std::size_t nameAt = 0;
// Twelve fields of two bytes fill offsets 26 to 49, so the money at 50 follows without a gap.
constexpr std::size_t numbersAt = 26;  // the twelve 16-bit fields, managerNumber first
constexpr std::size_t pocketMoneyAt = 50;
constexpr std::size_t lockerMoneyAt = 56;
constexpr std::size_t lastPlayDateAt = 62;
constexpr std::size_t lastPinnedByAt = 73;
// The last text ends the record exactly: 73 + 1 length byte + 25 characters = 99.
constexpr std::size_t pinnedByCapacity = 25;

// The twelve 16-bit fields in their order on file.
template <class Record>
auto numberFields(Record& r) {
  // Pointers in file order, to const fields when the record is const, let encodeManager and
  // decodeManager walk one list. Reordering it would misread every league already on disk.
  return std::array{&r.managerNumber,    &r.rank,       &r.playsLeft,     &r.contractIndex,
                    &r.holdIndex,        &r.contender,  &r.hitPoints,     &r.distractionsLeft,
                    &r.cheatsLeft,       &r.fightsLeft, &r.opponentsLeft, &r.userFightsLeft};
}

// Low byte first, whatever the machine's own order: -2 is stored as FE FF.
void putInt16(RecordBytes& bytes, std::size_t at, int16_t value) {
  auto u = static_cast<uint16_t>(value);
  bytes[at] = static_cast<uint8_t>(u & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(u >> 8);
}

int16_t getInt16(const RecordBytes& bytes, std::size_t at) {
  // The bytes widen to int before the shift, so the high one is not lost; the cast to int16_t
  // brings the sign back, FF FF giving -1.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

// Length byte, the text cut to capacity, zeros after it (the array starts zeroed).
void putText(RecordBytes& bytes, std::size_t at, std::size_t capacity, const std::string& text) {
  std::size_t length = std::min(text.size(), capacity);
  bytes[at] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + static_cast<long>(at + 1));
}

std::string getText(const RecordBytes& bytes, std::size_t at, std::size_t capacity) {
  // A length byte of 200 in the name yields 25 characters and never runs on into the numbers.
  std::size_t length = std::min<std::size_t>(bytes[at], capacity);
  auto first = bytes.begin() + static_cast<long>(at + 1);
  return std::string(first, first + static_cast<long>(length));
}

void putMoney(RecordBytes& bytes, std::size_t at, double amount) {
  Real6 real = toReal6(amount);
  std::copy(real.begin(), real.end(), bytes.begin() + static_cast<long>(at));
}

double getMoney(const RecordBytes& bytes, std::size_t at) {
  Real6 real;
  std::copy_n(bytes.begin() + static_cast<long>(at), real.size(), real.begin());
  return fromReal6(real);
}

// A catalogue index a screen or bout can use: 1 to 15, else the starting entry.
int16_t safeIndex(int16_t index) { return (index >= 1 && index <= 15) ? index : int16_t{1}; }

}  // namespace

RecordBytes encodeManager(const ManagerRecord& record) {
  // The zeros matter: putText leaves the bytes after a text alone, and mergeRecord compares
  // encoded records byte by byte.
  RecordBytes bytes{};
  putText(bytes, nameAt, managerNameCapacity, record.name);
  std::size_t at = numbersAt;
  for (const int16_t* field : numberFields(record)) {
    putInt16(bytes, at, *field);
    at += 2;
  }
  putMoney(bytes, pocketMoneyAt, record.pocketMoney);
  putMoney(bytes, lockerMoneyAt, record.lockerMoney);
  putText(bytes, lastPlayDateAt, playDateCapacity, record.lastPlayDate);
  putText(bytes, lastPinnedByAt, pinnedByCapacity, record.lastPinnedBy);
  return bytes;
}

ManagerRecord decodeManager(const RecordBytes& bytes) {
  ManagerRecord record;
  record.name = getText(bytes, nameAt, managerNameCapacity);
  std::size_t at = numbersAt;
  for (int16_t* field : numberFields(record)) {
    *field = getInt16(bytes, at);
    at += 2;
  }
  // Encoding a decoded record can therefore differ from the bytes it came from: an index of 0 or
  // 16 goes back as 1. mergeRecord allows for this by passing its base through both functions.
  record.contractIndex = safeIndex(record.contractIndex);
  record.holdIndex = safeIndex(record.holdIndex);
  record.pocketMoney = getMoney(bytes, pocketMoneyAt);
  record.lockerMoney = getMoney(bytes, lockerMoneyAt);
  record.lastPlayDate = getText(bytes, lastPlayDateAt, playDateCapacity);
  record.lastPinnedBy = getText(bytes, lastPinnedByAt, pinnedByCapacity);
  return record;
}

// The cut comes before the trimming, so a space that ends up as the 25th character is dropped too.
// A name of blanks alone gives an empty key and equals any other such name.
std::string_view nameKey(std::string_view name) {
  name = name.substr(0, managerNameCapacity);
  while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

// The view points into bytes, so it must not outlive them. Padding counted by the length byte
// stays in it; nameKey strips that for comparisons.
std::string_view storedName(const RecordBytes& bytes) {
  std::size_t length = std::min<std::size_t>(bytes[nameAt], managerNameCapacity);
  return std::string_view(reinterpret_cast<const char*>(bytes.data()) + nameAt + 1, length);
}

}  // namespace grodlin
