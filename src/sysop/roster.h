// The manager record as the sysop's tool sees it: every field by its name, the range the game can
// hold for it, where it lies in the 99 bytes, and the texts in both of their forms (code page 437
// on file, UTF-8 on the sysop's terminal and in JSON, CSV and HTML).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/manager_record.h"

namespace grodlin::sysop {

// A 16-bit field and the values the game can hold in it. A level above 3276 would make the full
// hit points (level x 10) wrap in 16 bits.
struct CountField {
  std::string_view name;
  std::size_t offset;
  int16_t ManagerRecord::*member;
  int min;
  int max;
  bool settable;  // managerNumber and rank follow from the standings
};

inline constexpr int maxLevel = 3276;

inline constexpr CountField countFields[] = {
    {"managerNumber", 26, &ManagerRecord::managerNumber, 1, 32767, false},
    {"rank", 28, &ManagerRecord::rank, 1, 32767, false},
    {"playsLeft", 30, &ManagerRecord::playsLeft, 0, 32767, true},
    {"contractIndex", 32, &ManagerRecord::contractIndex, 1, 15, true},
    {"holdIndex", 34, &ManagerRecord::holdIndex, 1, 15, true},
    {"contender", 36, &ManagerRecord::contender, 1, maxLevel, true},
    {"hitPoints", 38, &ManagerRecord::hitPoints, -32768, 32767, true},
    {"distractionsLeft", 40, &ManagerRecord::distractionsLeft, 0, 32767, true},
    {"cheatsLeft", 42, &ManagerRecord::cheatsLeft, 0, 32767, true},
    {"fightsLeft", 44, &ManagerRecord::fightsLeft, -32768, 32767, true},
    {"opponentsLeft", 46, &ManagerRecord::opponentsLeft, 0, 32767, true},
    {"userFightsLeft", 48, &ManagerRecord::userFightsLeft, 0, 32767, true},
};

struct MoneyField {
  std::string_view name;
  double ManagerRecord::*member;
};

inline constexpr MoneyField moneyFields[] = {
    {"pocketMoney", &ManagerRecord::pocketMoney},
    {"lockerMoney", &ManagerRecord::lockerMoney},
};

struct TextField {
  std::string_view name;
  std::size_t offset;
  std::string ManagerRecord::*member;
  std::size_t capacity;
};

inline constexpr TextField textFields[] = {
    {"name", 0, &ManagerRecord::name, managerNameCapacity},
    {"lastPlayDate", 62, &ManagerRecord::lastPlayDate, playDateCapacity},
    {"lastPinnedBy", 73, &ManagerRecord::lastPinnedBy, managerNameCapacity},
};

// The raw 16-bit value at offset, as the game would read it.
int16_t rawCount(const RecordBytes& bytes, std::size_t offset);

// The catalogue names of a record's grodler and hold.
std::string_view grodlerOf(const ManagerRecord& m);
std::string_view holdOf(const ManagerRecord& m);

// True for a byte a screen shows as a character (not below 32, not DEL).
inline bool printableByte(unsigned char b) { return b >= 32 && b != 127; }
// The text without its control bytes, as everything from outside is shown.
std::string printableOnly(std::string_view cp437);
// Code page 437 to UTF-8, control bytes dropped: for the sysop's terminal, JSON, CSV and HTML.
std::string shown(std::string_view cp437);
// UTF-8 typed by the sysop to code page 437 (ASCII as it is); nothing when a character has no
// place in it.
std::optional<std::string> toCp437(std::string_view utf8);

// Names compared as the game's callers are: letter case ignored. nameKey is the name in the form
// that compares so, for sets and maps of names.
bool sameName(std::string_view a, std::string_view b);
std::string nameKey(std::string_view name);

// The money text of the table and the reports: whole dollars with thousands separators.
std::string moneyShown(double amount);
// The shortest decimal text that reads back as the same number, for JSON and CSV.
std::string exactNumber(double value);

// The largest amount the 6-byte real holds.
double largestMoney();

// The league decoded, record k at index k - 1.
std::vector<ManagerRecord> decodeAll(const std::vector<RecordBytes>& records);

// The place (from 0) of the manager the sysop means: a number (his position) or a name, letter case
// ignored. Fails with a message when there is no such manager or the name is not unique.
std::size_t findManager(const std::vector<ManagerRecord>& league, std::string_view who);

// Every field of a record under its name, in the record's order, then the grodler's and the hold's
// names: what show, JSON and CSV give. Texts in code page 437.
using FieldValue = std::variant<std::string, int, double>;
struct NamedValue {
  std::string_view name;
  FieldValue value;
};
std::vector<NamedValue> fieldsOf(const ManagerRecord& m);

}  // namespace grodlin::sysop
