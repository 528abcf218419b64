// The manager record as the sysop's tool sees it: every field by its name, the range the game can
// hold for it, where it lies in the 99 bytes, and the texts in their forms (code page 437 on file,
// UTF-8 on the sysop's terminal and in JSON, CSV and HTML). The tool reads and changes fields in
// the record's bytes themselves, so that every byte it was not asked to change stays as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/manager_record.h"
#include "storage/ranking.h"
#include "storage/real6.h"

namespace grodlin::sysop {

// A 16-bit field and the values the game can hold in it. A level above 3276 would make the full
// hit points (level x 10) wrap in 16 bits.
struct CountField {
  std::string_view name;
  std::size_t offset;
  int min;
  int max;
  bool settable;  // managerNumber and rank follow from the standings
};

inline constexpr int maxLevel = 3276;

inline constexpr CountField countFields[] = {
    {"managerNumber", numberAt, 1, 32767, false},
    {"rank", rankAt, 1, 32767, false},
    {"playsLeft", 30, 0, 32767, true},
    {"contractIndex", 32, 1, 15, true},
    {"holdIndex", 34, 1, 15, true},
    {"contender", contenderAt, 1, maxLevel, true},
    {"hitPoints", 38, -32768, 32767, true},
    {"distractionsLeft", 40, 0, 32767, true},
    {"cheatsLeft", 42, 0, 32767, true},
    {"fightsLeft", 44, -32768, 32767, true},
    {"opponentsLeft", 46, 0, 32767, true},
    {"userFightsLeft", 48, 0, 32767, true},
};

struct MoneyField {
  std::string_view name;
  std::size_t offset;
};

inline constexpr MoneyField moneyFields[] = {{"pocketMoney", 50}, {"lockerMoney", 56}};

// Money a sysop sets: whole dollars from 0 to 2^53, the whole numbers a double holds exactly.
inline constexpr uint64_t largestSetMoney = uint64_t{1} << 53;
// True when the 6-byte real at offset holds money from 0 to 2^53, read from its bytes alone: zero
// (exponent byte 0), or not negative and below 2^53's exponent (182), or 2^53 itself.
inline bool moneyInRangeAt(const RecordBytes& r, std::size_t offset) {
  uint8_t exponent = r[offset];
  if (exponent == 0) return true;
  if (r[offset + 5] & 0x80) return false;
  if (exponent != 182) return exponent < 182;
  return r[offset + 1] == 0 && r[offset + 2] == 0 && r[offset + 3] == 0 && r[offset + 4] == 0 && r[offset + 5] == 0;
}

struct TextField {
  std::string_view name;
  std::size_t offset;
  std::size_t capacity;
};

inline constexpr TextField nameField{"name", 0, managerNameCapacity};
inline constexpr TextField textFields[] = {
    nameField,
    {"lastPlayDate", 62, playDateCapacity},
    {"lastPinnedBy", 73, managerNameCapacity},
};

// --- reading fields from a record's bytes

inline int16_t countAt(const RecordBytes& r, std::size_t offset) { return get16(r, offset); }
double moneyAt(const RecordBytes& r, std::size_t offset);
// The text as the game reads it: cut to its capacity.
inline std::string_view textAt(const RecordBytes& r, const TextField& f) {
  std::size_t length = r[f.offset] < f.capacity ? r[f.offset] : f.capacity;
  return std::string_view(reinterpret_cast<const char*>(r.data()) + f.offset + 1, length);
}
inline std::string_view nameOf(const RecordBytes& r) { return textAt(r, nameField); }
// The catalogue names of a record's grodler and hold (an index outside the table reads as 1).
std::string_view grodlerOf(const RecordBytes& r);
std::string_view holdOf(const RecordBytes& r);

// A field's value for show, JSON and CSV: a text (code page 437), a count, or money.
struct Money {
  double amount;
};

// Calls visit(name, value) for every field of the record in the record's order, then the
// grodler's and the hold's names; value is a std::string_view, an int or a Money.
template <class Visit>
void eachField(const RecordBytes& r, Visit visit) {
  visit(nameField.name, nameOf(r));
  for (const CountField& f : countFields) visit(f.name, int{countAt(r, f.offset)});
  for (const MoneyField& f : moneyFields) visit(f.name, Money{moneyAt(r, f.offset)});
  visit(textFields[1].name, textAt(r, textFields[1]));
  visit(textFields[2].name, textAt(r, textFields[2]));
  visit(std::string_view("grodler"), grodlerOf(r));
  visit(std::string_view("hold"), holdOf(r));
}

// --- texts

// True for a byte a screen shows as a character (not below 32, not DEL).
inline bool printableByte(unsigned char b) { return b >= 32 && b != 127; }
// True when every byte of the text is printable, eight bytes at a time.
bool allPrintable(std::string_view cp437);
// True when every byte of the text is below 128 (the same in code page 437 and UTF-8).
bool allAscii(std::string_view cp437);
// True when every byte of the text is printable ASCII other than a and b.
bool plainAsciiWithout(std::string_view text, char a, char b);
// The text without its control bytes, as everything from outside is shown.
std::string printableOnly(std::string_view cp437);
// Code page 437 to UTF-8, control bytes dropped: for JSON, CSV and HTML.
std::string shown(std::string_view cp437);
void appendShown(std::string& out, std::string_view cp437);
// Code page 437 to UTF-8, every byte (the text forms' own line ends and sequences kept).
void appendUtf8(std::string& out, std::string_view cp437);
// For the sysop's terminal: code page 437 in UTF-8, with the bytes that would act on the terminal
// or show as nothing (control bytes, DEL, 255) as \xHH, so that he sees them and can type them.
void appendVisible(std::string& out, std::string_view cp437);
std::string visible(std::string_view cp437);
// How many columns appendVisible takes.
std::size_t visibleWidth(std::string_view cp437);
// What the sysop typed, safe to echo in a message: control bytes as \xHH, and every byte above
// 127 as \xHH when the text is not UTF-8 that code page 437 can hold.
std::string echoed(std::string_view typed);
// UTF-8 typed by the sysop in code page 437, through the C library's strict converter: nothing
// when it is malformed or holds a character the game cannot store. \xHH stands for byte HH.
std::optional<std::string> typedText(std::string_view utf8);

// Names compared as the game's callers are: letter case ignored. nameKey is the name in the form
// that compares so, for sets and maps of names.
bool sameName(std::string_view a, std::string_view b);
std::string nameKey(std::string_view name);

// True when the two names are one to the game's callers once their control bytes are dropped.
bool sameShownName(std::string_view a, std::string_view b);
// A hash of the name that sameName (shownOnly: sameShownName) keeps: letter case folded.
uint64_t nameHash(std::string_view name, bool shownOnly);

// The first of each name among positions 0, 1, 2 ... (nameAt(i) gives the name at i): an
// open-addressed table of positions, one probe or two per name. Names compare letter case
// ignored, and when shownOnly without their control bytes.
template <class NameAt>
class NameSet {
 public:
  NameSet(std::size_t expected, bool shownOnly, NameAt nameAt)
      : expected_(expected), shownOnly_(shownOnly), nameAt_(nameAt) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.assign(size, Slot{});
  }
  // The first position added with the same name as position i, or i itself when it is the first
  // (and then it is added). Positions asked for in order are hashed a few ahead, and their slots
  // fetched meanwhile: the table is larger than the processor's nearest caches.
  std::size_t firstOf(std::size_t i) {
    std::string_view name = nameAt_(i);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t next = std::max(i + 1, ahead_); next < i + lookAhead && next < expected_; ahead_ = ++next) {
      uint64_t h = nameHash(nameAt_(next), shownOnly_);
      hashes_[next % lookAhead] = {next, h};
      __builtin_prefetch(&slots_[h & mask]);
    }
    const Hashed& early = hashes_[i % lookAhead];
    uint64_t hash = early.position == i ? early.hash : nameHash(name, shownOnly_);
    auto check = static_cast<uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.position == 0) {
        slot = {static_cast<uint32_t>(i + 1), check};
        return i;
      }
      if (slot.check != check) continue;
      std::string_view other = nameAt_(slot.position - 1);
      if (shownOnly_ ? sameShownName(other, name) : sameName(other, name)) return slot.position - 1;
    }
  }

 private:
  struct Slot {
    uint32_t position = 0;  // from 1; 0 for an empty slot
    uint32_t check = 0;     // the hash's high half, so that most other names need no comparing
  };
  struct Hashed {
    std::size_t position = SIZE_MAX;
    uint64_t hash = 0;
  };
  static constexpr std::size_t lookAhead = 16;
  std::size_t expected_;  // positions 0 to expected - 1 may be asked for
  std::size_t ahead_ = 0;  // the next position to hash ahead
  Hashed hashes_[lookAhead];
  bool shownOnly_;
  NameAt nameAt_;
  std::vector<Slot> slots_;
};

// --- the standings

// The league re-ranked as the door re-ranks it (storage's rankingOf: by level, highest first,
// those of one level in their order on file, dense ranks), counted over the levels from the
// lowest on file to the highest rather than over every 16-bit level, so that a small league
// costs next to nothing.
Ranking leagueRanking(const std::vector<RecordBytes>& records);

// --- money

// Whole dollars, "-" before a debt, as the game shows money (and as JSON and CSV give it).
std::string moneyWhole(double amount);
void appendMoneyWhole(std::string& out, double amount);
// moneyWhole (moneyShown with thousands; with a "$" after any "-" when dollarSign) without a
// string of its own for every sum below 2^63.
struct DollarText {
  char digits[40];
  std::size_t size = 0;
  std::string large;  // a sum of 2^63 or more
  std::string_view view() const { return large.empty() ? std::string_view(digits, size) : std::string_view(large); }
};
DollarText wholeDollars(double amount, bool thousands = false, bool dollarSign = false);
// The same with thousands separators, for the table and the reports.
std::string moneyShown(double amount);

// --- finding a manager

// The place (from 0) of the manager the sysop means: a number (his position) or a name, letter case
// ignored. Fails with a message when there is no such manager or the name is not unique.
std::size_t findManager(const std::vector<RecordBytes>& league, std::string_view who);

// "manager 3 (John Smith)", the name as the terminal shows it.
std::string managerLabel(std::size_t number, std::string_view cp437Name);

}  // namespace grodlin::sysop
