// The manager file: counting, reading and writing records by number, finding or creating the
// caller's manager, re-ranking the league, restarting and deleting.
//
// Several nodes may play on one file. Every operation opens the file, takes an advisory lock on
// it (flock: shared to read, exclusive to write; the lock belongs to this opening alone, so no
// other descriptor of the file can drop it), does its one piece of work and closes it. A write
// never trusts a manager number held in memory: under the lock it checks that the record at that
// place is the same manager, and otherwise writes where that manager now stands (or appends him),
// so that no write replaces another manager's record.
#include "data/manager_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "console/files.h"
#include "console/program_end.h"
#include "console/text.h"

namespace grodlin {
namespace {

constexpr long recordSize = static_cast<long>(managerRecordSize);

// One opening of the manager file; closed (and its lock released) when it goes out of scope
// without closeChecked, which is what happens when an operation ends the program.
struct FileHandle {
  int fd = -1;
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

void closeChecked(FileHandle& file, bool writing) {
  int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) fileError(writing);
}

void lock(int fd, bool writing) {
  while (::flock(fd, writing ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) fileError(writing);
  }
}

// Opens the file for one operation and locks it. Reading a missing file leaves fd at -1; writing
// creates it. A file that another node deleted while we waited for the lock is opened anew.
void openLocked(const Game& g, bool writing, FileHandle& file) {
  for (;;) {
    int flags = writing ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
    file.fd = ::open(findFile(g.dataDir, managerFileName).c_str(), flags, 0644);
    if (file.fd < 0) {
      if (errno == ENOENT && !writing) return;
      if (errno == ENOENT) runTimeError(dosPathNotFound);  // the folder itself is gone
      fileError(writing);
    }
    lock(file.fd, writing);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) fileError(writing);
    if (!S_ISREG(st.st_mode)) runTimeError(dosAccessDenied);
    if (st.st_nlink > 0) return;
    ::close(file.fd);
    file.fd = -1;
  }
}

// Whole records in the file; a remainder is ignored.
long recordCount(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fileError(false);
  return static_cast<long>(st.st_size) / recordSize;
}

void readExactly(int fd, uint8_t* into, std::size_t size, long offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, into, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileError(false);
    if (n == 0) runTimeError(dosDiskReadError);  // the record is not there
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<long>(n);
  }
}

void writeExactly(int fd, const uint8_t* from, std::size_t size, long offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, from, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      fileError(true);
    }
    from += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<long>(n);
  }
}

ManagerRecord readRecord(int fd, long k) {
  RecordBytes bytes;
  readExactly(fd, bytes.data(), bytes.size(), recordSize * (k - 1));
  return decodeManager(bytes);
}

void writeRecord(int fd, long k, const ManagerRecord& record) {
  RecordBytes bytes = encodeManager(record);
  writeExactly(fd, bytes.data(), bytes.size(), recordSize * (k - 1));
}

std::vector<ManagerRecord> readLeague(int fd) {
  long count = recordCount(fd);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count * recordSize));
  if (!bytes.empty()) readExactly(fd, bytes.data(), bytes.size(), 0);
  std::vector<ManagerRecord> league;
  league.reserve(static_cast<std::size_t>(count));
  RecordBytes one;
  for (long k = 0; k < count; ++k) {
    std::copy_n(bytes.begin() + k * recordSize, recordSize, one.begin());
    league.push_back(decodeManager(one));
  }
  return league;
}

void writeLeague(int fd, const std::vector<ManagerRecord>& league) {
  std::vector<uint8_t> bytes(league.size() * managerRecordSize);
  for (std::size_t i = 0; i < league.size(); ++i) {
    RecordBytes one = encodeManager(league[i]);
    std::copy(one.begin(), one.end(), bytes.begin() + static_cast<long>(i * managerRecordSize));
  }
  if (!bytes.empty()) writeExactly(fd, bytes.data(), bytes.size(), 0);
}

// managerCount is 16-bit: a league beyond its range is counted as the largest it can hold.
int16_t countFor(long records) {
  return static_cast<int16_t>(std::min<long>(records, std::numeric_limits<int16_t>::max()));
}

// The name as the file holds it.
std::string storedName(const ManagerRecord& record) { return cutTo(record.name, managerNameCapacity); }

// Position (from 1) of the first record of that name; 0 when there is none.
long positionOf(const std::vector<ManagerRecord>& league, const std::string& name) {
  auto it = std::find_if(league.begin(), league.end(), [&](const ManagerRecord& m) { return m.name == name; });
  return it == league.end() ? 0 : static_cast<long>(it - league.begin()) + 1;
}

// Where a write of this record goes: the place its number names when that place holds the same
// manager; otherwise where that manager now stands; otherwise one past the end.
long placeIn(const std::vector<ManagerRecord>& league, const ManagerRecord& record) {
  std::string name = storedName(record);
  long k = record.managerNumber;
  auto count = static_cast<long>(league.size());
  if (k >= 1 && k <= count && league[static_cast<std::size_t>(k - 1)].name == name) return k;
  long found = positionOf(league, name);
  return found > 0 ? found : count + 1;
}

// The same choice on the file, reading the whole league only when the record has moved.
long placeFor(int fd, const ManagerRecord& record) {
  long k = record.managerNumber;
  if (k >= 1 && k <= recordCount(fd) && readRecord(fd, k).name == storedName(record)) return k;
  return placeIn(readLeague(fd), record);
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

// Position (from 1) of the caller's record, both names proper-cased and cut; 0 when none.
long callerPosition(const std::vector<ManagerRecord>& league, const std::string& key) {
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (cutTo(properCase(league[i].name), managerNameCapacity) == key) return static_cast<long>(i) + 1;
  }
  return 0;
}

}  // namespace

void rankLeague(std::vector<ManagerRecord>& league) {
  // Sorting positions rather than records keeps the sort cheap for a large league.
  std::vector<uint32_t> order(league.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return league[a].contender > league[b].contender; });
  std::vector<ManagerRecord> sorted;
  sorted.reserve(league.size());
  for (uint32_t i : order) sorted.push_back(std::move(league[i]));
  league.swap(sorted);
  long counter = 1;
  for (std::size_t i = 0; i < league.size(); ++i) {
    if (i > 0 && league[i].contender != league[i - 1].contender) ++counter;
    league[i].managerNumber = wrap16(static_cast<long>(i) + 1);
    league[i].rank = wrap16(counter);
  }
}

void countManagers(Game& g) {
  FileHandle file;
  openLocked(g, false, file);
  if (file.fd < 0) {
    g.managerCount = 0;
    return;
  }
  g.managerCount = countFor(recordCount(file.fd));
  closeChecked(file, false);
}

void readManager(Game& g, int16_t k, ManagerRecord& record) {
  FileHandle file;
  openLocked(g, false, file);
  if (file.fd < 0) {
    errno = ENOENT;
    fileError(false);
  }
  if (k < 1 || k > recordCount(file.fd)) runTimeError(dosDiskReadError);
  record = readRecord(file.fd, k);
  closeChecked(file, false);
}

void writeManager(Game& g, ManagerRecord& record) {
  FileHandle file;
  openLocked(g, true, file);
  long k = placeFor(file.fd, record);
  record.managerNumber = wrap16(k);
  writeRecord(file.fd, k, record);
  closeChecked(file, true);
}

void findOrCreateManager(Game& g) {
  FileHandle file;
  openLocked(g, false, file);
  if (file.fd < 0) {
    initNewManager(g, 1);
    writeManager(g, g.currentManager);  // creates the file
    countManagers(g);
    return;
  }
  std::vector<ManagerRecord> league = readLeague(file.fd);
  closeChecked(file, false);
  g.managerCount = countFor(static_cast<long>(league.size()));
  long k = callerPosition(league, callerKey(g));
  if (k > 0) {
    g.currentManager = league[static_cast<std::size_t>(k - 1)];
    g.currentManager.managerNumber = wrap16(k);
    return;
  }
  initNewManager(g, wrap16(static_cast<long>(league.size()) + 1));
  writeManager(g, g.currentManager);  // appends him, under the lock, after whoever came meanwhile
  countManagers(g);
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
  FileHandle file;
  openLocked(g, true, file);
  std::vector<ManagerRecord> league = readLeague(file.fd);
  ManagerRecord& current = g.currentManager;
  long k = placeIn(league, current);
  current.managerNumber = wrap16(k);
  ManagerRecord stored = decodeManager(encodeManager(current));  // as the file will hold it
  if (k > static_cast<long>(league.size())) league.push_back(stored);
  else league[static_cast<std::size_t>(k - 1)] = stored;
  rankLeague(league);
  writeLeague(file.fd, league);
  closeChecked(file, true);
  current = league[static_cast<std::size_t>(positionOf(league, stored.name) - 1)];
  g.managerCount = countFor(static_cast<long>(league.size()));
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

void deleteManagerFile(Game& g) {
  std::filesystem::path path = findFile(g.dataDir, managerFileName);
  FileHandle file;
  file.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (file.fd < 0) {
    if (errno == ENOENT) return;
    fileError(true);
  }
  lock(file.fd, true);  // not while another node re-ranks or writes
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fileError(true);
  closeChecked(file, true);
}

}  // namespace grodlin
