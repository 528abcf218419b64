// The sysop's changes to single managers, made in the record's bytes: set writes only the bytes of
// the fields it is given, after checking every FIELD=VALUE against what the game can hold (one bad
// pair and nothing changes); delete closes the gap. Both re-rank through the door's own byte
// re-ranking, which patches only numbers and ranks. Each reads the league once, under the
// exclusive lock, and finds the manager there, so that a re-ranking by a caller just before is
// harmless; a change of one record without a new level is one journalled store of that record.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include "base/text.h"
#include "storage/goods.h"
#include "storage/ranking.h"
#include "sysop/roster.h"
#include "sysop/tool.h"

namespace grodlin::sysop {
namespace {

struct Assignment {
  std::string field;
  std::string value;
};

Assignment splitAssignment(const std::string& pair) {
  std::size_t eq = pair.find('=');
  if (eq == std::string::npos || eq == 0) usageError("\"" + echoed(pair) + "\": give FIELD=VALUE");
  return {pair.substr(0, eq), pair.substr(eq + 1)};
}

[[noreturn]] void badValue(const Assignment& a, const std::string& why) {
  fail(echoed(a.field) + "=" + echoed(a.value) + ": " + why);
}

void putCount(RecordBytes& r, const Assignment& a, const CountField& f) {
  int value = 0;
  auto [end, ec] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), value);
  if (ec != std::errc() || end != a.value.data() + a.value.size() || value < f.min || value > f.max)
    badValue(a, "must be a whole number from " + std::to_string(f.min) + " to " + std::to_string(f.max));
  put16(r, f.offset, static_cast<int16_t>(value));
}

// Whole dollars, digits only: the file's 6-byte real holds them (from 2^40 on, to its 40 binary
// digits, as the game's own sums are).
void putMoney(RecordBytes& r, const Assignment& a, const MoneyField& f) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), value);
  if (a.value.empty() || ec != std::errc() || end != a.value.data() + a.value.size() || value > largestSetMoney)
    badValue(a, "must be whole dollars from 0 to 9007199254740992 (2^53)");
  Real6 real = toReal6(static_cast<double>(value));
  std::copy(real.begin(), real.end(), r.begin() + static_cast<long>(f.offset));
}

// A text as the game stores it: its length, its characters, and zeros for the rest of the field.
void putText(RecordBytes& r, const TextField& f, std::string_view cp437) {
  r[f.offset] = static_cast<uint8_t>(cp437.size());
  std::fill_n(r.begin() + static_cast<long>(f.offset + 1), f.capacity, 0);
  std::copy(cp437.begin(), cp437.end(), r.begin() + static_cast<long>(f.offset + 1));
}

// A name as the game stores it: up to 25 printable characters of code page 437.
std::string nameValue(const Assignment& a, bool mayBeEmpty) {
  std::optional<std::string> text = typedText(a.value);
  if (!text)
    badValue(a, "is not UTF-8 the game can store (a malformed sequence, or a character outside code page 437)");
  if (text->empty() && !mayBeEmpty) badValue(a, "a name cannot be empty");
  if (text->size() > managerNameCapacity) badValue(a, "longer than 25 characters");
  for (char ch : *text)
    if (!printableByte(static_cast<unsigned char>(ch))) badValue(a, "has a control character");
  return *text;
}

bool isPlayDate(std::string_view t) {
  auto digits = [&](std::size_t at) {
    return std::isdigit(static_cast<unsigned char>(t[at])) && std::isdigit(static_cast<unsigned char>(t[at + 1]));
  };
  if (t.size() != 8 || t[2] != '/' || t[5] != '/' || !digits(0) || !digits(3) || !digits(6)) return false;
  int month = (t[0] - '0') * 10 + (t[1] - '0');
  int day = (t[3] - '0') * 10 + (t[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The catalogue entry named (letter case ignored) or numbered by the value.
int16_t catalogueValue(const Assignment& a, const Catalogue& catalogue) {
  for (int i = firstGoods; i <= lastGoods; ++i)
    if (sameName(catalogue[static_cast<std::size_t>(i)].name, a.value) || a.value == std::to_string(i))
      return static_cast<int16_t>(i);
  badValue(a, "not in the catalogue (a name from it, or 1 to 15)");
}

bool assignTo(RecordBytes& r, const Assignment& a) {
  for (const CountField& f : countFields) {
    if (a.field != f.name) continue;
    if (!f.settable) badValue(a, "follows from the standings and cannot be set");
    putCount(r, a, f);
    return true;
  }
  for (const MoneyField& f : moneyFields)
    if (a.field == f.name) return putMoney(r, a, f), true;
  if (a.field == "lastPinnedBy") return putText(r, textFields[2], nameValue(a, true)), true;
  if (a.field == "lastPlayDate") {
    if (!isPlayDate(a.value)) badValue(a, "must be a date MM/DD/YY");
    return putText(r, textFields[1], a.value), true;
  }
  if (a.field == "grodler") return put16(r, 32, catalogueValue(a, contractGoods)), true;
  if (a.field == "hold") return put16(r, 34, catalogueValue(a, holdGoods)), true;
  return false;
}

// One pair into the record's bytes; a new name must not be another manager's.
void assign(RecordBytes& r, const Assignment& a, const std::vector<RecordBytes>& league, std::size_t at) {
  if (assignTo(r, a)) return;
  if (a.field != "name") fail("\"" + echoed(a.field) + "\" is not a field (see 'set --help' for their names)");
  std::string name = nameValue(a, false);
  for (std::size_t i = 0; i < league.size(); ++i)
    if (i != at && sameName(nameOf(league[i]), name))
      badValue(a, "is the name of " + managerLabel(i + 1, nameOf(league[i])));
  putText(r, nameField, name);
}

// The manager the sysop means, found in the league as the change found it under the lock.
std::size_t locate(Tool& tool, const std::vector<RecordBytes>& league) {
  std::size_t at = findManager(league, tool.request.manager);
  tool.manager = managerLabel(at + 1, nameOf(league[at]));
  return at;
}

// The league under the exclusive lock, for a change made in it.
struct LockedLeague {
  LeagueSession session;
  std::vector<RecordBytes> records;
  std::string tail;
  explicit LockedLeague(Tool& tool) : session(leagueDisk(tool), tool.request.dir, true) {
    if (!session.exists()) fail("there is no league here");
    records = readRecords(session, tail);
  }
};

std::string renumbered(std::size_t from, std::size_t to, uint64_t rank) {
  std::string text = "; the league is re-ranked: now manager " + std::to_string(to) + ", rank " + std::to_string(rank);
  if (from != to) text += " (managers between are renumbered; name them by name)";
  return text;
}

}  // namespace

int setCommand(Tool& tool) {
  requireLeague(tool);
  std::vector<Assignment> pairs;
  for (const std::string& pair : tool.request.assignments) pairs.push_back(splitAssignment(pair));
  LockedLeague league(tool);
  std::vector<RecordBytes>& records = league.records;
  std::size_t at = locate(tool, records);
  const RecordBytes before = records[at];
  for (const Assignment& a : pairs) assign(records[at], a, records, at);
  std::string done;
  if (countAt(records[at], contenderAt) == countAt(before, contenderAt)) {
    if (records[at] != before) league.session.store(at + 1, before, records[at]);
  } else {
    Ranking ranking = leagueRanking(records);
    storeRanked(league.session, records, ranking, records.size(), league.tail, at,
                [&](std::size_t i) -> const RecordBytes& { return i == at ? before : records[i]; });
    std::size_t to =
        static_cast<std::size_t>(std::find(ranking.order.begin(), ranking.order.end(), at) - ranking.order.begin());
    done = renumbered(at + 1, to + 1, ranking.rank[to]);
  }
  tool.out << "changed " << tool.manager << done << "\n";
  return 0;
}

int deleteCommand(Tool& tool) {
  requireLeague(tool);
  LockedLeague league(tool);
  std::vector<RecordBytes>& records = league.records;
  std::size_t at = locate(tool, records);
  const uint64_t onFile = records.size();
  const RecordBytes gone = records[at];
  records.erase(records.begin() + static_cast<long>(at));
  Ranking ranking = leagueRanking(records);
  storeRanked(league.session, records, ranking, onFile, league.tail, onFile, [&](std::size_t i) -> const RecordBytes& {
    return i < at ? records[i] : i == at ? gone : records[i - 1];
  });
  if (league.session.records() == onFile) {
    // Nothing before the gap moved (the last manager went): the league is the records as they are.
    LeagueSession::Copy copy(league.session);
    if (!records.empty()) copy.append(records.front().data(), records.size() * managerRecordSize);
    copy.append(reinterpret_cast<const uint8_t*>(league.tail.data()), league.tail.size());
    copy.commit();
  }
  std::size_t left = records.size();
  tool.out << "deleted " << tool.manager << "; " << left << (left == 1 ? " manager" : " managers") << " left"
           << (at < left ? " (those after him are renumbered)" : "") << "\n";
  return 0;
}

}  // namespace grodlin::sysop
