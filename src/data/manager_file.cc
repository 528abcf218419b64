// The manager file: counting, reading and writing records by number, finding or creating the
// caller's manager, re-ranking the league, restarting and deleting, each one locked session of
// the league's file layer.
//
// The re-ranking works on the records' bytes as they are: it sorts their positions by the level
// at offset 36, and writes each record with only its number and rank patched, so that a league
// of any size costs one read and at most one write, and nothing the game does not read changes.
// When no more than half of the records change (the caller's alone, those of the levels he
// passes, a new manager at the end), it stores just that run of records in place, through the
// journal.
#include "data/manager_file.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "storage/files.h"
#include "base/program_end.h"
#include "base/text.h"
#include "data/arena.h"
#include "storage/ranking.h"
#include "storage/record_merge.h"

namespace grodlin {
namespace {

// The place a record's own number names, when it names one.
uint64_t hintOf(const ManagerRecord& record) {
  return record.managerNumber > 0 ? static_cast<uint64_t>(record.managerNumber) : 0;
}

// The stored copy that belongs to a record the game holds (currentManager, opponentRecord).
StoredRecord* slotFor(Game& g, const ManagerRecord& record) {
  if (&record == &g.currentManager) return &g.currentStored;
  if (&record == &g.opponentRecord) return &g.opponentStored;
  return nullptr;
}

// The stored copy when it is this manager's; nullptr for a record never read from the file.
StoredRecord* knownCopy(Game& g, const ManagerRecord& record) {
  StoredRecord* slot = slotFor(g, record);
  if (slot == nullptr || slot->state == StoredRecord::unknown) return nullptr;
  return sameName(storedName(slot->bytes), record.name) ? slot : nullptr;
}

// The record becomes what the file holds at k.
void adopt(Game& g, ManagerRecord& record, const RecordBytes& bytes, uint64_t k) {
  record = decodeManager(bytes);
  record.managerNumber = held(k);
  if (StoredRecord* slot = slotFor(g, record)) *slot = StoredRecord{StoredRecord::onFile, bytes, k};
}

// Whether a record bears the name (as sameName has it), quick to refuse the many records whose
// name starts with another letter.
struct NamedAs {
  explicit NamedAs(std::string_view name) : key(nameKey(name)) {}
  bool operator()(const RecordBytes& bytes) const {
    std::string_view stored = storedName(bytes);
    if (!key.empty() && (stored.empty() || stored[0] != key[0])) return false;
    return nameKey(stored) == key;
  }
  std::string_view key;
};

bool isNamed(const RecordBytes& bytes, std::string_view name) { return NamedAs(name)(bytes); }

// True when the record differs from the bytes the entrance last read or stored only in the name:
// the sysop renamed him meanwhile, and he is still the same manager.
bool isRenamed(const RecordBytes& now, const RecordBytes& known) {
  constexpr std::size_t nameEnd = managerNameCapacity + 1;
  return std::equal(now.begin() + nameEnd, now.end(), known.begin() + nameEnd);
}

// Where the manager the entrance knows stands when no record bears his name: at his place, when
// only his name changed there; 0 when he is gone.
uint64_t renamedPlace(const StoredRecord* known, uint64_t records, const std::function<RecordBytes(uint64_t)>& at) {
  if (known == nullptr || known->position < 1 || known->position > records) return 0;
  return isRenamed(at(known->position), known->bytes) ? known->position : 0;
}

// Where the manager of that name stands: at hint when the record there is his, else the first
// record of his name; 0 when he is not on file.
uint64_t placeOf(LeagueSession& league, uint64_t hint, std::string_view name) {
  if (hint >= 1 && hint <= league.records() && isNamed(league.record(hint), name)) return hint;
  return league.find(NamedAs(name));
}

uint64_t placeIn(const std::vector<RecordBytes>& records, uint64_t hint, std::string_view name) {
  if (hint >= 1 && hint <= records.size() && isNamed(records[hint - 1], name)) return hint;
  auto it = std::find_if(records.begin(), records.end(), NamedAs(name));
  return it == records.end() ? 0 : static_cast<uint64_t>(it - records.begin()) + 1;
}

// Appends a record after the others, through the journal when the file ends with a whole record
// (a partial record at the end stays at the end, in a new copy); returns its position, with bytes
// carrying the number it got.
uint64_t appendRecord(LeagueSession& league, RecordBytes& bytes) {
  uint64_t k = league.records() + 1;
  put16(bytes, numberAt, held(k));
  if (league.exists() && league.size() == league.records() * managerRecordSize) {
    league.store(k, {}, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return k;
  }
  std::string tail;
  std::vector<RecordBytes> records = league.readAll(tail);
  LeagueSession::Copy copy(league);
  if (!records.empty()) copy.append(records.front().data(), records.size() * managerRecordSize);
  copy.append(bytes.data(), bytes.size());
  copy.append(reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  copy.commit();
  return k;
}

// Sets the fields that a new and a restarted manager share.
void setStartingValues(ManagerRecord& m) {
  m.contractIndex = 1;
  m.holdIndex = 1;
  m.contender = 1;
  m.hitPoints = 10;
  m.distractionsLeft = 1;
  m.cheatsLeft = 1;
  m.fightsLeft = 10;
  m.opponentsLeft = 10;
  m.userFightsLeft = 3;
  m.pocketMoney = 10;
  m.lockerMoney = 0;
  m.lastPinnedBy = "No one";
}

// The caller's name as his record holds it.
std::string callerKey(const Game& g) { return cutTo(properCase(g.console.callerName), managerNameCapacity); }

// The caller's record in the league, both names proper-cased and cut.
struct Lookup {
  uint64_t k = 0;  // 0: not on file
  uint64_t count = 0;
  RecordBytes bytes{};
};

// True when the stored name, proper-cased, is the caller's key (b, as nameKey has it):
// sameName(properCase(stored), key) without making a string for each record of a large league.
bool isCallersName(std::string_view stored, std::string_view b) {
  if (!b.empty() && (stored.empty() || upperCase(stored[0]) != b[0])) return false;
  std::string_view a = nameKey(stored);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    bool wordStart = i == 0 || a[i - 1] == ' ' || a[i - 1] == '-';
    char lower = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if ((wordStart ? upperCase(a[i]) : lower) != b[i]) return false;
  }
  return true;
}

Lookup lookUpCaller(LeagueSession& league, std::string_view key) {
  Lookup found;
  found.count = league.records();
  std::string_view wanted = nameKey(key);
  found.k = league.find([&](const RecordBytes& r) { return isCallersName(storedName(r), wanted); });
  if (found.k > 0) found.bytes = league.record(found.k);
  return found;
}

// A full league turns a new caller away: numbers past 32,767 would turn negative.
[[noreturn]] void turnAwayNewManager(Game& g) {
  Console& c = g.console;
  newLine(c);
  writeCentredLine(c, 11, "Sorry, the Grodlin league is full: 32767 managers are playing.");
  writeCentredLine(c, 3, "Come back when a champion has started a new league!");
  newLine(c);
  pressAnyKey(c);
  leaveArena(g);
}

// The re-ranking under the exclusive lock; false, with nothing written, when currentManager is
// not on file and the league has no room for him.
bool storeAndRerank(Game& g) {
  ManagerRecord& current = g.currentManager;
  StoredRecord* known = knownCopy(g, current);
  if (known != nullptr && known->state == StoredRecord::gone) return true;
  LeagueSession league(*g.disk, g.dataDir, true);
  std::string tail;
  std::vector<RecordBytes> records = league.readAll(tail);
  const uint64_t onFile = records.size();
  uint64_t k = placeIn(records, known != nullptr ? known->position : hintOf(current), current.name);
  if (k == 0) k = renamedPlace(known, onFile, [&](uint64_t at) { return records[at - 1]; });
  if (k == 0 && known != nullptr) {
    known->state = StoredRecord::gone;  // not written back; the others keep their order
    g.managerCount = held(onFile);
    return true;
  }
  if (k == 0 && onFile >= leagueLimit) return false;
  RecordBytes theirs{};
  RecordBytes mine = encodeManager(current);
  if (k == 0) {
    records.push_back(mine);
    k = records.size();
  } else {
    theirs = records[k - 1];
    records[k - 1] = known != nullptr ? mergeRecord(known->bytes, mine, theirs) : mine;
  }
  Ranking ranking = rankingOf(records);
  storeRanked(league, records, ranking, onFile, tail, k - 1,
              [&](std::size_t i) -> const RecordBytes& { return i == k - 1 ? theirs : records[i]; });
  auto at = std::find(ranking.order.begin(), ranking.order.end(), static_cast<uint32_t>(k - 1));
  auto i = static_cast<std::size_t>(at - ranking.order.begin());
  adopt(g, current, rankedAs(records[k - 1], i, ranking.rank[i]), i + 1);
  g.managerCount = held(records.size());
  return true;
}

}  // namespace

void countManagers(Game& g) {
  LeagueSession league(*g.disk, g.dataDir, false);
  g.managerCount = held(league.records());
}

void readManager(Game& g, int16_t k, ManagerRecord& record) {
  LeagueSession league(*g.disk, g.dataDir, false);
  if (!league.exists()) {
    errno = ENOENT;
    fileError(false);
  }
  if (k < 1 || static_cast<uint64_t>(k) > league.records()) runTimeError(dosDiskReadError);
  RecordBytes bytes = league.record(static_cast<uint64_t>(k));
  record = decodeManager(bytes);
  if (StoredRecord* slot = slotFor(g, record)) *slot = StoredRecord{StoredRecord::onFile, bytes, static_cast<uint64_t>(k)};
}

namespace {

void storeManager(Game& g, LeagueSession& league, ManagerRecord& record, StoredRecord* known) {
  RecordBytes mine = encodeManager(record);
  uint64_t k = placeOf(league, known != nullptr ? known->position : hintOf(record), record.name);
  if (k == 0) k = renamedPlace(known, league.records(), [&](uint64_t at) { return league.record(at); });
  if (k == 0 && known != nullptr) {
    known->state = StoredRecord::gone;  // deleted meanwhile, or the league ended: not written back
    return;
  }
  if (k == 0) {
    k = appendRecord(league, mine);
  } else {
    RecordBytes theirs = league.record(k);
    if (known != nullptr) mine = mergeRecord(known->bytes, mine, theirs);
    put16(mine, numberAt, held(k));
    if (mine != theirs) league.store(k, theirs, mine);
  }
  adopt(g, record, mine, k);
}

}  // namespace

void writeManager(Game& g, ManagerRecord& record) { writeManager(g, record, {}); }

void writeManager(Game& g, ManagerRecord& record, const std::function<void(LeagueSession&)>& alongside) {
  StoredRecord* known = knownCopy(g, record);
  if (known != nullptr && known->state == StoredRecord::gone && !alongside) return;
  LeagueSession league(*g.disk, g.dataDir, true);
  if (alongside) alongside(league);
  if (known == nullptr || known->state != StoredRecord::gone) storeManager(g, league, record, known);
  league.commitGeneration();  // when the store took no generation alongside asked for
}

// A new caller's record is made in memory only: the entrance's re-ranking appends it as it will
// stand (rank, plays and date), in the same change that re-ranks the league.
void findOrCreateManager(Game& g) {
  std::string key = callerKey(g);
  Lookup found;
  {
    LeagueSession league(*g.disk, g.dataDir, false);
    found = lookUpCaller(league, key);
  }
  if (found.k > 0) {
    adopt(g, g.currentManager, found.bytes, found.k);
    g.managerCount = held(found.count);
    return;
  }
  if (found.count >= leagueLimit) turnAwayNewManager(g);
  initNewManager(g, held(found.count + 1));
  g.currentStored = StoredRecord{};
  g.managerCount = held(found.count + 1);
}

void initNewManager(Game& g, int16_t number) {
  Console& c = g.console;
  for (int i = 0; i < 10; ++i) newLine(c);
  writeCentredLine(c, 11, "Welcome new Grodlin manager, " + properCase(c.callerName) + "!");
  pressAnyKey(c);
  clearScreen(c);
  ManagerRecord& m = g.currentManager;
  m = ManagerRecord{};
  m.name = callerKey(g);
  m.managerNumber = number;
  m.rank = 0;
  m.playsLeft = 0;
  setStartingValues(m);
  m.lastPlayDate = "09/01/91";
}

void resetForEntrance(ManagerRecord& record) {
  record.cheatsLeft = 3;
  record.distractionsLeft = 3;
  record.hitPoints = wrap16(long{record.contender} * 10);
  record.opponentsLeft = 10;
  record.userFightsLeft = 3;
}

void rerankManagers(Game& g) {
  if (!storeAndRerank(g)) turnAwayNewManager(g);  // the league filled up since he came in
}

void restartManager(Game& g) {
  struct Piece {
    int colour;
    std::string_view text;
  };
  static constexpr Piece prompt[] = {{3, "Kill character "}, {11, "("}, {9, "reroll"}, {11, ")"}, {1, " -- "}};
  Console& c = g.console;
  for (const Piece& piece : prompt) writeText(c, piece.colour, piece.text);
  if (!askYesOrNo(c, "are you sure? ", {1, 11, 9, 11, 15})) return;
  writeLine(c, 14, "Yes");
  newLine(c);
  setStartingValues(g.currentManager);
  g.currentManager.playsLeft = 2;
  g.currentManager.lastPlayDate = dateText(c.clock.now());
}

void deleteManagerFile(Game& g, const std::function<void(LeagueSession&)>& alongside) {
  LeagueSession league(*g.disk, g.dataDir, true);  // not while another node re-ranks or writes
  if (alongside) alongside(league);
  league.removeLeague();
}

}  // namespace grodlin
