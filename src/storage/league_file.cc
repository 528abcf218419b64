// The league's file layer: the lock, the journal of single-record stores, the flushed copy
// renamed over the league, and the whole-league reads and changes on top of them.
#include "storage/league_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "storage/files.h"
#include "base/program_end.h"

namespace grodlin {

// A journal entry: a store of the records from k on, from before to after (whole records). When
// after is the longer, the records past before's end are appended: the file ended there.
struct JournalEntry {
  uint64_t k = 0;  // 0: no entry
  std::vector<uint8_t> before, after;
  uint64_t generationBefore = 0, generationAfter = 0;  // the league's generation without and with it
  bool whole = false;  // written whole: the store is made (or completed), and its generation holds
};

namespace {

static_assert(sizeof(RecordBytes) == managerRecordSize, "records are read straight into their arrays");

constexpr std::size_t blockSize = 1 << 16;
constexpr uint8_t journalMagic[4] = {'G', 'L', 'J', '5'};
// In the lock file's first bytes instead of an entry: the spare copy is being written. The
// generations without and with the copy follow, the league file it replaces (device and inode, 0
// when there was none) and a checksum: after a crash, the league is the copy when it is another
// file.
constexpr uint8_t spareMagic[4] = {'G', 'L', 'S', '4'};
constexpr uint8_t oldSpareMagic[4] = {'G', 'L', 'S', '1'};
constexpr std::size_t spareMarkSize = 40;
// No change under way; the league's generation is at bytes 12 to 19, where an entry and a spare's
// mark keep the generation with their change. Marking a change done after it stands is thus a
// write of the magic alone, and a write of four bytes that a cut tears leaves "GL" and the magic
// it was writing over: the mark as it was.
constexpr uint8_t idleMagic[4] = {'G', 'L', 'G', '4'};
constexpr std::size_t idleSize = 20;

// Ends the program with the DOS error number of errno, as a read or a write.
[[noreturn]] void fail(bool writing) { fileError(writing); }

// Ends the program as a failed write when the change is already in place and only putting its
// names on the disk failed: the error says that the change was made.
[[noreturn]] void failAfterChange() {
  try {
    fail(true);
  } catch (RunTimeError& error) {
    error.changeMade = true;
    throw;
  }
}

void readExactly(Disk& disk, int fd, uint8_t* into, std::size_t size, uint64_t offset) {
  while (size > 0) {
    FileCount n = disk.read(fd, into, size, static_cast<FileOffset>(offset));
    if (n < 0) fail(false);
    if (n == 0) runTimeError(dosDiskReadError);  // the bytes are not there
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

void writeExactly(Disk& disk, int fd, const uint8_t* from, std::size_t size, uint64_t offset) {
  while (size > 0) {
    FileCount n = disk.write(fd, from, size, static_cast<FileOffset>(offset));
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      fail(true);
    }
    from += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// FNV-1a over 8-byte words (and the last bytes one by one), each product's high half folded into
// its low half so that every byte of a word reaches every bit, then mixed as MurmurHash3 ends
// and folded to 32 bits: quick enough for an entry of many records.
uint32_t checksum(const uint8_t* bytes, std::size_t size) {
  uint64_t hash = 14695981039346656037ull;
  auto step = [&hash](uint64_t word) {
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    step(word);
  }
  for (; i < size; ++i) step(bytes[i]);
  hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
  hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// The checksum of the earlier forms (GLJ2, GLJ3): the same words without the folds. A change of a
// word's high bytes never reached the low bits, so that damage there passed it once in 256
// tries; it is still read, so that an entry a crash left before an upgrade is settled.
uint32_t formerChecksum(const uint8_t* bytes, std::size_t size) {
  uint64_t hash = 14695981039346656037ull;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
  }
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

// Magic, the generations without and with the store (64-bit), k, the records after, the records
// before (on file when the entry was written).
constexpr std::size_t headerSize = 32;
// Entries of earlier forms, without generations: "GLJ4" (16 bytes of header: k, the records
// after, the records before), "GLJ3" (the same, with the checksum before its folds), and "GLJ2"
// (12, the same checksum), with no count of the records before, which are as many as after.
constexpr uint8_t journal4Magic[4] = {'G', 'L', 'J', '4'};
constexpr std::size_t journal3HeaderSize = 16;
constexpr uint8_t formerJournalMagic[4] = {'G', 'L', 'J', '3'};
constexpr uint8_t oldJournalMagic[4] = {'G', 'L', 'J', '2'};
constexpr std::size_t oldHeaderSize = 12;

std::vector<uint8_t> encodeEntry(const JournalEntry& entry) {
  std::vector<uint8_t> bytes(headerSize + entry.before.size() + entry.after.size() + 4);
  std::copy_n(journalMagic, 4, bytes.begin());
  put64(bytes.data() + 4, entry.generationBefore);
  put64(bytes.data() + 12, entry.generationAfter);
  put32(bytes.data() + 20, static_cast<uint32_t>(entry.k));
  put32(bytes.data() + 24, static_cast<uint32_t>(entry.after.size() / managerRecordSize));
  put32(bytes.data() + 28, static_cast<uint32_t>(entry.before.size() / managerRecordSize));
  std::copy(entry.before.begin(), entry.before.end(), bytes.begin() + headerSize);
  std::copy(entry.after.begin(), entry.after.end(), bytes.begin() + static_cast<long>(headerSize + entry.before.size()));
  put32(bytes.data() + bytes.size() - 4, checksum(bytes.data(), bytes.size() - 4));
  return bytes;
}

// Reads up to size bytes at offset; fewer only at the end of the file.
std::size_t readUpTo(Disk& disk, int fd, uint8_t* into, std::size_t size, uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    FileCount n = disk.read(fd, into + got, size - got, static_cast<FileOffset>(offset + got));
    if (n < 0) fail(false);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The entry in the lock file, when there is a whole one; k is 0 otherwise. The length its
// header claims is checked against the lock file's size before anything is allocated for it, so
// that a lying header costs nothing.
JournalEntry readEntry(Disk& disk, int lockFd) {
  JournalEntry entry;
  uint8_t header[headerSize] = {};
  std::size_t got = readUpTo(disk, lockFd, header, headerSize, 0);
  auto is = [&](const uint8_t* magic, std::size_t length) { return got >= length && std::equal(magic, magic + 4, header); };
  std::size_t headerLength = is(journalMagic, headerSize)              ? headerSize
                             : is(journal4Magic, journal3HeaderSize)     ? journal3HeaderSize
                             : is(formerJournalMagic, journal3HeaderSize) ? journal3HeaderSize
                             : is(oldJournalMagic, oldHeaderSize)        ? oldHeaderSize
                                                                         : 0;
  if (headerLength == 0) return entry;
  bool old = headerLength == oldHeaderSize;
  const uint8_t* counts = header + (old ? 4 : headerLength - 12);  // k, the records after, the records before
  uint64_t after = get32(counts + 4), before = old ? after : get32(counts + 8);
  bool generationOnly = headerLength == headerSize && after == 0 && before == 0;  // see commitGeneration
  if ((after == 0 && !generationOnly) || before > after) return entry;
  FileStatus st {};
  if (disk.status(lockFd, st) != 0) fail(false);
  uint64_t length = headerLength + (before + after) * managerRecordSize + 4;
  if (length > static_cast<uint64_t>(st.size)) return entry;
  std::vector<uint8_t> bytes(length);
  if (readUpTo(disk, lockFd, bytes.data(), bytes.size(), 0) < bytes.size()) return entry;
  bool former = is(formerJournalMagic, journal3HeaderSize) || old;
  uint32_t sum = former ? formerChecksum(bytes.data(), bytes.size() - 4) : checksum(bytes.data(), bytes.size() - 4);
  if (get32(bytes.data() + bytes.size() - 4) != sum) return entry;
  entry.whole = true;
  auto from = bytes.begin() + static_cast<long>(headerLength);
  auto middle = from + static_cast<long>(before * managerRecordSize);
  entry.k = generationOnly ? 0 : get32(counts);
  if (headerLength == headerSize) entry.generationBefore = get64(header + 4), entry.generationAfter = get64(header + 12);
  entry.before.assign(from, middle);
  entry.after.assign(middle, bytes.end() - 4);
  return entry;
}

// True when every byte of now (as long as before) is the "before" or the "after" byte of its
// place: the record as it was, or a write of the new one that stopped part-way. A record changed
// since in any other way (an entry left over from a league since replaced) is not.
bool isTornBetween(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before,
                   const std::vector<uint8_t>& after) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (now[i] != before[i] && now[i] != after[i]) return false;
  }
  return true;
}

void closeQuietly(Disk& disk, int& fd) {
  if (fd >= 0) disk.close(fd);
  fd = -1;
}

// A file written part-way is closed and removed; errno still tells why, for the error report.
void discard(Disk& disk, int& fd, const std::filesystem::path& path) {
  int saved = errno;
  closeQuietly(disk, fd);
  disk.remove(path);
  errno = saved;
}

}  // namespace

void refuseOversizedLeague(uint64_t size, const std::filesystem::path& path) {
  if (size / managerRecordSize <= leagueLimit) return;
  fileRunTimeError(dosInvalidData, path.filename().string(),
                   "holds more than " + std::to_string(leagueLimit) + " managers (" + std::to_string(size) +
                       " bytes): damaged, not read");
}

namespace {

LeagueImage imageOf(LeagueSession& league) {
  LeagueImage image;
  image.exists = league.exists();
  if (image.exists) image.records = league.readAll(image.tail);
  return image;
}

}  // namespace

// --- the session

LeagueSession::LeagueSession(Disk& disk, const std::filesystem::path& dir, bool exclusive)
    : disk_(disk), dir_(dir), exclusive_(exclusive) {
  try {
    openLock();
    openLeague();
    settleJournal();
    refuseOversizedLeague(size_, leaguePath_);
  } catch (...) {
    closeQuietly(disk_, league_);
    closeQuietly(disk_, lock_);
    throw;
  }
}

LeagueSession::~LeagueSession() {
  closeQuietly(disk_, league_);
  closeQuietly(disk_, lock_);  // releases the lock
}

// The lock is taken on the file named Grodlin.Lck, and must still be that file once taken: a
// lock file that someone deleted (and another node made anew) while this one waited is no lock
// at all, so the lock is taken again on the file the name now holds. A change of the league is
// thus never made by two programs at once, whatever is done to the name.
void LeagueSession::openLock() {
  std::filesystem::path path = findFile(disk_, dir_, leagueLockName);
  for (int attempt = 0;; ++attempt) {
    lock_ = openLockFile(path);
    if (lock_ < 0) return;
    if (disk_.waitForLock(lock_, exclusive_) != 0) {
      if (errno == EWOULDBLOCK || errno == EAGAIN)
        fileRunTimeError(dosLockViolation, path.filename().string(), "is held by another program: the league is busy");
      namedFileError(exclusive_, path.filename().string());
    }
    if (lockStillNamed(path)) return;
    closeQuietly(disk_, lock_);
    if (attempt == 1000) fileRunTimeError(dosLockViolation, path.filename().string(), "keeps being replaced");
  }
}

bool LeagueSession::lockStillNamed(const std::filesystem::path& path) {
  FileStatus held {}, named {};
  if (disk_.status(lock_, held) != 0) namedFileError(exclusive_, path.filename().string());
  return disk_.statusOf(path, named) == 0 && held.device == named.device && held.file == named.file;
}

// The lock file, made when there is none (exclusively, with the league's mode and owners). A
// reader that may not write it opens it to read: a shared lock needs no more. Where there is no
// folder, a reader reads the empty league (and a change is error 3); where the lock file cannot
// be opened or made, no one reads: that is an error naming it, unless there is no league either.
int LeagueSession::openLockFile(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  for (;;) {
    int fd = disk_.open(path, O_RDWR, 0);
    if (fd >= 0) return fd;
    int error = errno;
    if (error == ENOENT) {
      fd = disk_.open(path, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        try {
          giveOwnership(disk_, fd, path, nullptr);
        } catch (const RunTimeError&) {
          closeQuietly(disk_, fd);
          throw;
        }
        return fd;
      }
      if (errno == EEXIST) continue;  // made by another node meanwhile
      if (errno == ENOENT && !exclusive_) return -1;
      if (errno == ENOENT) fileRunTimeError(dosPathNotFound, dir_.string(), "is not there (the league's folder)");
      error = errno;
    }
    if (!exclusive_ && (error == EACCES || error == EPERM || error == EROFS)) {
      fd = disk_.open(path, O_RDONLY, 0);
      if (fd >= 0) return fd;
      FileStatus league {};
      if (errno == ENOENT && disk_.statusOf(findFile(disk_, dir_, leagueFileName), league) != 0 && errno == ENOENT)
        return -1;
    }
    errno = error;
    namedFileError(exclusive_, name);
  }
}

// A change opens the league to write, so that a read-only league file refuses the change
// instead of being replaced.
//
// The league file is locked too, as the lock file is, and must still be the file named
// Grodlin.Dat once locked: where someone deleted the lock file while a change held it (a board's
// clean-up of *.LCK files) and another program made a new one, the league's own lock still keeps
// the second change waiting until the first is done.
void LeagueSession::openLeague() {
  leaguePath_ = findFile(disk_, dir_, leagueFileName);
  std::string name = leaguePath_.filename().string();
  for (int attempt = 0;; ++attempt) {
    league_ = disk_.open(leaguePath_, exclusive_ ? O_RDWR : O_RDONLY, 0);
    if (league_ < 0) {
      if (errno == ENOENT) return;
      namedFileError(exclusive_, name);
    }
    if (disk_.waitForLock(league_, exclusive_) != 0) {
      if (errno == EWOULDBLOCK || errno == EAGAIN)
        fileRunTimeError(dosLockViolation, name, "is held by another program: the league is busy");
      namedFileError(exclusive_, name);
    }
    if (disk_.status(league_, leagueStatus_) != 0) fail(exclusive_);
    FileStatus named {};
    if (disk_.statusOf(leaguePath_, named) == 0 && named.device == leagueStatus_.device &&
        named.file == leagueStatus_.file)
      break;
    closeQuietly(disk_, league_);  // replaced while this waited: the league is now another file
    if (attempt == 1000) fileRunTimeError(dosLockViolation, name, "keeps being replaced");
  }
  size_ = fileSize_ = static_cast<uint64_t>(leagueStatus_.size);
  refuseOversizedLeague(size_, leaguePath_);
  mode_ = leagueStatus_.mode & 07777;
}

// An entry whose records hold their "before" bytes, or a mixture of "before" and "after", is a
// store a crash cut short: a change completes it on the file and clears the entry, a reader
// completes it in what it reads. Any other entry (done, or from a league since replaced) is
// dropped.
void LeagueSession::settleJournal() {
  if (lock_ < 0) return;
  generation_ = generationOnFile();  // before the spare's mark is settled
  if (exclusive_) settleSpare();
  JournalEntry entry = readEntry(disk_, lock_);
  if (entry.whole) generation_ = entry.generationAfter;
  if (entry.k == 0) return;
  uint64_t at = (entry.k - 1) * managerRecordSize, end = at + entry.after.size();
  bool cutShort = isCutShort(entry);
  if (cutShort) size_ = std::max(size_, end);
  if (!exclusive_) {
    if (cutShort) {
      pendingAt_ = at;
      pending_ = std::move(entry.after);
    }
    return;
  }
  if (cutShort) {
    writeExactly(disk_, league_, entry.after.data(), entry.after.size(), at);
    if (disk_.flush(league_) != 0) fail(true);
    fileSize_ = size_;
  }
  markIdle();
  if (disk_.flush(lock_) != 0) fail(true);
}

// The generation the lock file's first bytes give: an idle mark's, an entry's before it is known
// whole, a spare's mark's by whether the league is still the file it names.
uint64_t LeagueSession::generationOnFile() {
  uint8_t mark[spareMarkSize] = {};
  std::size_t got = readUpTo(disk_, lock_, mark, sizeof mark, 0);
  auto is = [&](const uint8_t* magic, std::size_t length) { return got >= length && std::equal(magic, magic + 4, mark); };
  if (is(idleMagic, idleSize)) return get64(mark + 12);
  if (is(journalMagic, 12)) return get64(mark + 4);  // until the entry is known whole
  if (!is(spareMagic, 12)) return 0;
  // A mark that is not whole was never flushed, and no copy took the league's name after it.
  if (got < spareMarkSize || get32(mark + spareMarkSize - 4) != checksum(mark, spareMarkSize - 4)) return get64(mark + 4);
  bool replaced = exists() && (get64(mark + 20) != static_cast<uint64_t>(leagueStatus_.device) ||
                               get64(mark + 28) != static_cast<uint64_t>(leagueStatus_.file));
  return get64(mark + (replaced ? 12 : 4));
}

// Marks the lock file idle at the league's generation: the generation first, where it is not there
// already, then the magic.
void LeagueSession::markIdle() {
  uint8_t now[idleSize] = {};
  std::size_t got = readUpTo(disk_, lock_, now, sizeof now, 0);
  if (got < idleSize || get64(now + 12) != generation_) {
    uint8_t generation[8];
    put64(generation, generation_);
    writeExactly(disk_, lock_, generation, sizeof generation, 12);
  }
  writeExactly(disk_, lock_, idleMagic, sizeof idleMagic, 0);
}

uint64_t LeagueSession::advanceGeneration() {
  committing_ = generation_ + 1;
  return committing_;
}

// An entry of no records: its flush is the commit, and a torn one is no entry.
void LeagueSession::commitGeneration() {
  if (committing_ == 0) return;
  std::vector<uint8_t> entry = encodeEntry(JournalEntry{0, {}, {}, generation_, committing_, true});
  writeExactly(disk_, lock_, entry.data(), entry.size(), 0);
  if (disk_.flush(lock_) != 0) fail(true);
  generation_ = committing_;
  committing_ = 0;
}

// True when the league is as the entry's store left it part-way: its records from k on hold
// their "before" bytes or a mixture, and where it appends, the file ends at the old end, at the
// new one or between, with any bytes there.
bool LeagueSession::isCutShort(const JournalEntry& entry) {
  if (!exists() || entry.k < 1) return false;
  uint64_t at = (entry.k - 1) * managerRecordSize, kept = at + entry.before.size(), end = at + entry.after.size();
  bool appends = kept < end;
  if (appends ? size_ < kept || size_ > end : end > records() * managerRecordSize) return false;
  std::vector<uint8_t> now(std::min(size_, end) - at);
  readExactly(disk_, league_, now.data(), now.size(), at);
  if (!isTornBetween(now, entry.before, entry.after)) return false;
  return now.size() < entry.after.size() || now != entry.after;
}

// A spare that a change was writing when it crashed holds part of a league: removed, its removal
// put on the disk, and then the mark cleared. Only a change writes the spare, under this lock. A
// lock file new to the folder has its name put on the disk before it carries an entry, so that a
// power cut cannot take the entry with the name.
void LeagueSession::settleSpare() {
  uint8_t magic[4] = {};
  std::size_t got = readUpTo(disk_, lock_, magic, sizeof magic, 0);
  if (got == 0) {  // new: named on the disk once, and then no longer empty
    if (disk_.flushFolder(dir_) != 0) fail(true);
    markIdle();
    return;
  }
  if (got < sizeof magic || (!std::equal(magic, magic + 4, spareMagic) && !std::equal(magic, magic + 4, oldSpareMagic)))
    return;
  if (disk_.remove(dir_ / leagueCopyName) != 0 && errno != ENOENT) fail(true);
  if (disk_.flushFolder(dir_) != 0) fail(true);
  markIdle();
}

void LeagueSession::read(uint64_t offset, uint8_t* into, std::size_t size) {
  if (!exists() || offset + size > size_) runTimeError(dosDiskReadError);
  // Past the file's end, only a cut-short append's records are seen: they come from the entry.
  std::size_t onDisk = offset < fileSize_ ? static_cast<std::size_t>(std::min<uint64_t>(size, fileSize_ - offset)) : 0;
  readExactly(disk_, league_, into, onDisk, offset);
  std::fill(into + onDisk, into + size, uint8_t{0});
  if (pending_.empty()) return;
  uint64_t from = pendingAt_, to = from + pending_.size();
  uint64_t lo = std::max(from, offset), hi = std::min(to, offset + size);
  if (lo < hi) std::copy(pending_.begin() + static_cast<long>(lo - from), pending_.begin() + static_cast<long>(hi - from),
                         into + (lo - offset));
}

RecordBytes LeagueSession::record(uint64_t k) {
  RecordBytes bytes;
  if (k < 1) runTimeError(dosDiskReadError);
  read((k - 1) * managerRecordSize, bytes.data(), bytes.size());
  return bytes;
}

// Read block by block and gathered, so that the records are not first filled with zeros; with
// room for one record more, so that a re-ranking that appends a new manager does not move the
// whole league in memory.
std::vector<RecordBytes> LeagueSession::readAll(std::string& tail) {
  constexpr uint64_t perBlock = blockSize / managerRecordSize;
  std::vector<RecordBytes> all, block(std::min(perBlock, records()));
  all.reserve(records() + 1);
  for (uint64_t first = 0; first < records(); first += perBlock) {
    uint64_t n = std::min(perBlock, records() - first);
    read(first * managerRecordSize, block.front().data(), n * managerRecordSize);
    all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(n));
  }
  tail.assign(size_ - all.size() * managerRecordSize, '\0');
  if (!tail.empty()) read(all.size() * managerRecordSize, reinterpret_cast<uint8_t*>(tail.data()), tail.size());
  return all;
}

uint64_t LeagueSession::find(const std::function<bool(const RecordBytes&)>& match) {
  constexpr uint64_t perBlock = blockSize / managerRecordSize;
  // No bigger than the league: a block is filled with zeros when it is made, and a small league's
  // search at every start would otherwise write all 64 KB of it.
  std::vector<RecordBytes> block(std::min(perBlock, records()));
  for (uint64_t first = 0; first < records(); first += perBlock) {
    uint64_t n = std::min(perBlock, records() - first);
    read(first * managerRecordSize, block.front().data(), n * managerRecordSize);
    for (uint64_t i = 0; i < n; ++i) {
      if (match(block[i])) return first + i + 1;
    }
  }
  return 0;
}

void LeagueSession::store(uint64_t k, const RecordBytes& before, const RecordBytes& after) {
  store(k, std::vector<uint8_t>(before.begin(), before.end()), std::vector<uint8_t>(after.begin(), after.end()));
}

// The entry goes to the disk before the records are touched, so that a crash inside their write
// leaves an entry that completes it. When their write fails, the old bytes (and the old end of
// the file) go back.
void LeagueSession::store(uint64_t k, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  uint64_t generation = committing_ != 0 ? committing_ : generation_;
  std::vector<uint8_t> entry = encodeEntry(JournalEntry{k, before, after, generation_, generation, false});
  try {
    writeExactly(disk_, lock_, entry.data(), entry.size(), 0);
    if (disk_.flush(lock_) != 0) fail(true);
  } catch (const RunTimeError&) {
    int saved = errno;
    markIdleQuietly();  // the entry must not complete a failed store
    errno = saved;
    throw;
  }
  uint64_t at = (k - 1) * managerRecordSize;
  try {
    writeExactly(disk_, league_, after.data(), after.size(), at);
    if (disk_.flush(league_) != 0) fail(true);
  } catch (RunTimeError& error) {
    int saved = errno;
    // Where the old bytes cannot go back, the entry stays: every reader and the next change
    // complete the store, so it stands.
    if (putBack(at, before, after.size() > before.size()))
      markIdleQuietly();
    else
      error.changeMade = true;
    errno = saved;
    throw;
  }
  size_ = fileSize_ = std::max(size_, at + after.size());
  generation_ = generation;
  committing_ = 0;
  // Left in place by a crash from here on, the entry finds its "after" bytes and is dropped.
  markIdleQuietly();
}

void LeagueSession::markIdleQuietly() {
  int saved = errno;
  try {
    markIdle();
  } catch (const RunTimeError&) {
  }
  errno = saved;
}

// The league as it was before a store that failed: its records at at, and its old end when the
// store appended. True when that is on the disk.
bool LeagueSession::putBack(uint64_t at, const std::vector<uint8_t>& before, bool appended) {
  if (!before.empty() &&
      disk_.write(league_, before.data(), before.size(), static_cast<FileOffset>(at)) != static_cast<FileCount>(before.size()))
    return false;
  if (appended && disk_.resize(league_, static_cast<FileOffset>(size_)) != 0) return false;
  return disk_.flush(league_) == 0;
}

void LeagueSession::removeLeague() {
  // A change that asked for the next generation (a champion queued for the other boards) ends
  // the league as a copy's commit does: an empty league takes the name at the new generation
  // first, so that the end and what was queued with it stand or fall together. A crash before the
  // file goes leaves that empty league, which plays as a new one.
  if (committing_ != 0 && exists()) {
    Copy empty(*this);
    empty.commit();
  } else if (!exists()) {
    return;
  }
  if (disk_.remove(dir_ / leagueCopyName) != 0 && errno != ENOENT) fail(true);  // the old league's spare
  if (disk_.remove(leaguePath_) != 0 && errno != ENOENT) fail(true);
  closeQuietly(disk_, league_);
  size_ = fileSize_ = 0;
  if (disk_.flushFolder(dir_) != 0) failAfterChange();
}

// --- the new copy

// The copy is written into the spare that the last change left (the league before it), in place:
// overwriting a file's own blocks costs the disk about half what a new file does. Where there is
// no usable spare, a new file is made.
LeagueSession::Copy::Copy(LeagueSession& session) : session_(session) {
  Disk& disk = session_.disk_;
  std::filesystem::path spare = session_.dir_ / leagueCopyName;
  try {
    // Marked first, so that a crash part-way leaves a mark for the next change to remove the
    // spare by. The flush also puts the journal's cleared entry on the disk, so that no entry
    // outlives the league it was written for.
    uint8_t mark[spareMarkSize] = {};
    std::copy_n(spareMagic, 4, mark);
    put64(mark + 4, session_.generation_);
    put64(mark + 12, session_.committing_ != 0 ? session_.committing_ : session_.generation_);
    if (session_.exists()) {
      put64(mark + 20, static_cast<uint64_t>(session_.leagueStatus_.device));
      put64(mark + 28, static_cast<uint64_t>(session_.leagueStatus_.file));
    }
    put32(mark + spareMarkSize - 4, checksum(mark, spareMarkSize - 4));
    writeExactly(disk, session_.lock_, mark, sizeof mark, 0);
    if (disk.flush(session_.lock_) != 0) fail(true);
    fd_ = disk.open(spare, O_WRONLY, 0);
    bool none = fd_ < 0 && errno == ENOENT;
    FileStatus st {};
    // Only a plain file of its own: never through a link, never another file's contents.
    if (fd_ >= 0 && (disk.status(fd_, st) != 0 || st.kind != FileKind::regular || st.links != 1)) closeQuietly(disk, fd_);
    if (fd_ >= 0) {
      spareSize_ = static_cast<uint64_t>(st.size);
    } else {
      if (!none) disk.remove(spare);
      fd_ = disk.open(spare, O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd_ < 0) fail(true);
    }
    // The copy takes the league's mode and owners, whatever the umask and the user of this node.
    giveOwnership(disk, fd_, spare, session_.exists() ? &session_.leagueStatus_ : nullptr);
  } catch (const RunTimeError&) {
    discard(disk, fd_, spare);
    throw;
  }
  buffer_.reset(new uint8_t[blockSize]);
}

LeagueSession::Copy::~Copy() {
  if (committed_) return;
  closeQuietly(session_.disk_, fd_);
  session_.disk_.remove(session_.dir_ / leagueCopyName);
}

void LeagueSession::Copy::append(const uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    std::size_t n = std::min(size, blockSize - used_);
    std::memcpy(buffer_.get() + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
    if (used_ == blockSize) drain();
  }
}

uint8_t* LeagueSession::Copy::nextRecord() {
  if (used_ + managerRecordSize > blockSize) drain();
  used_ += managerRecordSize;
  return buffer_.get() + used_ - managerRecordSize;
}

void LeagueSession::Copy::drain() {
  writeExactly(session_.disk_, fd_, buffer_.get(), used_, written_);
  written_ += used_;
  used_ = 0;
}

// Flushed before it takes the league's name, so that after a power cut the league is the old file
// or the whole new one. The names are swapped, so that the league before this change is the next
// change's spare; where the file system cannot swap, the copy is renamed over the league.
void LeagueSession::Copy::commit() {
  Disk& disk = session_.disk_;
  std::filesystem::path spare = session_.dir_ / leagueCopyName;
  drain();
  if ((spareSize_ > written_ && disk.resize(fd_, static_cast<FileOffset>(written_)) != 0) || disk.flush(fd_) != 0) fail(true);
  int fd = fd_;
  fd_ = -1;
  if (disk.close(fd) != 0) fail(true);
  int swapped = session_.exists() ? disk.exchange(spare, session_.leaguePath_) : -1;
  if (swapped != 0 && (!session_.exists() || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS || errno == EXDEV)) {
    if (!disk.replacesOpenFiles()) closeQuietly(disk, session_.league_);  // the lock file's lock still holds
    swapped = disk.rename(spare, session_.leaguePath_);
  }
  if (swapped != 0) fail(true);
  committed_ = true;
  if (session_.committing_ != 0) session_.generation_ = std::exchange(session_.committing_, 0);
  closeQuietly(disk, session_.league_);
  session_.size_ = session_.fileSize_ = written_;
  // The spare is a whole league again (the one before this change, or this one when the names did
  // not reach the disk); a crash before this write only makes the next change remove it.
  bool named = disk.flushFolder(session_.dir_) == 0;
  session_.markIdleQuietly();
  if (!named) failAfterChange();
}

// --- whole-league reads and changes

LeagueImage readLeague(Disk& disk, const std::filesystem::path& dir) {
  LeagueSession league(disk, dir, false);
  return imageOf(league);
}

namespace {

// The run of records from the first that differs to the last, [first, last), when the change can
// be stored in place: the same tail, and records only changed or appended to a file of whole
// records. Nothing, when the change is of the league's length otherwise.
std::optional<std::pair<std::size_t, std::size_t>> changedRun(const LeagueImage& was, const LeagueImage& image) {
  const std::vector<RecordBytes>& before = was.records;
  const std::vector<RecordBytes>& after = image.records;
  if (!was.exists || image.tail != was.tail || after.size() < before.size()) return std::nullopt;
  if (after.size() > before.size() && !was.tail.empty()) return std::nullopt;
  std::size_t first = 0, last = after.size();
  while (first < before.size() && before[first] == after[first]) ++first;
  while (last > first && last <= before.size() && before[last - 1] == after[last - 1]) --last;
  return std::make_pair(first, last);
}

// The bytes of records [from, to), as far as there are records.
std::vector<uint8_t> runBytes(const std::vector<RecordBytes>& records, std::size_t from, std::size_t to) {
  to = std::min(to, records.size());
  if (from >= to) return {};
  const uint8_t* first = records[from].data();
  return std::vector<uint8_t>(first, first + (to - from) * managerRecordSize);
}

}  // namespace

// A change of no more than half of the records goes through the journal, in place; any other
// through a new copy of the whole league.
bool updateLeague(Disk& disk, const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change) {
  LeagueSession league(disk, dir, true);
  const LeagueImage was = imageOf(league);
  LeagueImage image = was;
  if (!change(image)) return false;
  auto run = changedRun(was, image);
  if (run && run->first == run->second) return true;  // nothing to store
  if (run && (run->second - run->first) * 2 <= image.records.size()) {
    auto [first, last] = *run;
    league.store(first + 1, runBytes(was.records, first, last), runBytes(image.records, first, last));
    return true;
  }
  LeagueSession::Copy copy(league);
  if (!image.records.empty()) copy.append(image.records.front().data(), image.records.size() * managerRecordSize);
  copy.append(reinterpret_cast<const uint8_t*>(image.tail.data()), image.tail.size());
  copy.commit();
  return true;
}

}  // namespace grodlin
