// The league's file layer: the lock, the journal of single-record stores, the flushed copy
// renamed over the league, and the whole-league reads and changes on top of them.
#include "storage/league_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/files.h"
#include "base/program_end.h"

namespace grodlin {
namespace {

static_assert(sizeof(RecordBytes) == managerRecordSize, "records are read straight into their arrays");

constexpr std::size_t blockSize = 1 << 16;
constexpr uint8_t journalMagic[4] = {'G', 'L', 'J', '2'};
// In the lock file's first bytes instead of an entry: the spare copy is being written.
constexpr uint8_t spareMagic[4] = {'G', 'L', 'S', '1'};
constexpr uint8_t clearedMagic[4] = {};

// Ends the program with the DOS error number of errno, as a read or a write.
[[noreturn]] void fail(bool writing) { fileError(writing); }

void readExactly(Disk& disk, int fd, uint8_t* into, std::size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = disk.read(fd, into, size, static_cast<off_t>(offset));
    if (n < 0) fail(false);
    if (n == 0) runTimeError(dosDiskReadError);  // the bytes are not there
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

void writeExactly(Disk& disk, int fd, const uint8_t* from, std::size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = disk.write(fd, from, size, static_cast<off_t>(offset));
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      fail(true);
    }
    from += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// FNV-1a over 8-byte words (and the last bytes one by one), folded to 32 bits: quick enough for
// an entry of many records.
uint32_t checksum(const uint8_t* bytes, std::size_t size) {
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

uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

// A journal entry: a store of the records from k on, from before to after (whole records).
struct JournalEntry {
  uint64_t k = 0;  // 0: no entry
  std::vector<uint8_t> before, after;
};

constexpr std::size_t headerSize = 12;
constexpr uint32_t mostRecordsInAnEntry = 1u << 20;

std::vector<uint8_t> encodeEntry(const JournalEntry& entry) {
  std::vector<uint8_t> bytes(headerSize + 2 * entry.before.size() + 4);
  std::copy_n(journalMagic, 4, bytes.begin());
  put32(bytes.data() + 4, static_cast<uint32_t>(entry.k));
  put32(bytes.data() + 8, static_cast<uint32_t>(entry.before.size() / managerRecordSize));
  std::copy(entry.before.begin(), entry.before.end(), bytes.begin() + headerSize);
  std::copy(entry.after.begin(), entry.after.end(), bytes.begin() + static_cast<long>(headerSize + entry.before.size()));
  put32(bytes.data() + bytes.size() - 4, checksum(bytes.data(), bytes.size() - 4));
  return bytes;
}

// Reads up to size bytes at offset; fewer only at the end of the file.
std::size_t readUpTo(Disk& disk, int fd, uint8_t* into, std::size_t size, uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = disk.read(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) fail(false);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The entry in the lock file, when there is a whole one; k is 0 otherwise.
JournalEntry readEntry(Disk& disk, int lockFd) {
  JournalEntry entry;
  std::vector<uint8_t> bytes(headerSize);
  if (readUpTo(disk, lockFd, bytes.data(), headerSize, 0) < headerSize) return entry;
  if (!std::equal(journalMagic, journalMagic + 4, bytes.begin())) return entry;
  uint32_t count = get32(bytes.data() + 8);
  if (count == 0 || count > mostRecordsInAnEntry) return entry;
  std::size_t run = count * managerRecordSize;
  bytes.resize(headerSize + 2 * run + 4);
  if (readUpTo(disk, lockFd, bytes.data() + headerSize, bytes.size() - headerSize, headerSize) < bytes.size() - headerSize)
    return entry;
  if (get32(bytes.data() + bytes.size() - 4) != checksum(bytes.data(), bytes.size() - 4)) return entry;
  entry.k = get32(bytes.data() + 4);
  entry.before.assign(bytes.begin() + headerSize, bytes.begin() + static_cast<long>(headerSize + run));
  entry.after.assign(bytes.begin() + static_cast<long>(headerSize + run), bytes.end() - 4);
  return entry;
}

// True when every byte of now is the "before" or the "after" byte of its place: the record as
// it was, or a write of the new one that stopped part-way. A record changed since in any other
// way (an entry left over from a league since replaced) is not.
bool isTornBetween(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before,
                   const std::vector<uint8_t>& after) {
  for (std::size_t i = 0; i < now.size(); ++i) {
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
  std::filesystem::path path = findFile(dir_, leagueLockName);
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
  struct stat held {}, named {};
  if (disk_.status(lock_, held) != 0) namedFileError(exclusive_, path.filename().string());
  return disk_.statusOf(path, named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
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
      struct stat league {};
      if (errno == ENOENT && disk_.statusOf(findFile(dir_, leagueFileName), league) != 0 && errno == ENOENT) return -1;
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
  leaguePath_ = findFile(dir_, leagueFileName);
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
    struct stat named {};
    if (disk_.statusOf(leaguePath_, named) == 0 && named.st_dev == leagueStatus_.st_dev &&
        named.st_ino == leagueStatus_.st_ino)
      break;
    closeQuietly(disk_, league_);  // replaced while this waited: the league is now another file
    if (attempt == 1000) fileRunTimeError(dosLockViolation, name, "keeps being replaced");
  }
  size_ = static_cast<uint64_t>(leagueStatus_.st_size);
  mode_ = leagueStatus_.st_mode & 07777;
}

// An entry whose record holds its "before" bytes, or a mixture of "before" and "after", is a
// store a crash cut short: a change completes it on the file and clears the entry, a reader
// completes it in what it reads. Any other entry (done, or from a league since replaced) is
// dropped.
void LeagueSession::settleJournal() {
  if (lock_ < 0) return;
  if (exclusive_) removeCutShortSpare();
  JournalEntry entry = readEntry(disk_, lock_);
  if (entry.k == 0) return;
  uint64_t at = (entry.k - 1) * managerRecordSize;
  bool cutShort = false;
  if (exists() && entry.k >= 1 && at + entry.after.size() <= records() * managerRecordSize) {
    std::vector<uint8_t> now(entry.after.size());
    readExactly(disk_, league_, now.data(), now.size(), at);
    cutShort = now != entry.after && isTornBetween(now, entry.before, entry.after);
  }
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
  }
  writeExactly(disk_, lock_, clearedMagic, sizeof clearedMagic, 0);
  if (disk_.flush(lock_) != 0) fail(true);
}

// A spare that a change was writing when it crashed holds part of a league: removed, and the
// mark cleared. Only a change writes the spare, under this lock.
void LeagueSession::removeCutShortSpare() {
  uint8_t magic[4] = {};
  if (readUpTo(disk_, lock_, magic, sizeof magic, 0) < sizeof magic || !std::equal(magic, magic + 4, spareMagic)) return;
  if (disk_.remove(dir_ / leagueCopyName) != 0 && errno != ENOENT) fail(true);
  writeExactly(disk_, lock_, clearedMagic, sizeof clearedMagic, 0);
}

void LeagueSession::read(uint64_t offset, uint8_t* into, std::size_t size) {
  if (!exists() || offset + size > size_) runTimeError(dosDiskReadError);
  readExactly(disk_, league_, into, size, offset);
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

std::vector<RecordBytes> LeagueSession::readAll(std::string& tail) {
  std::vector<RecordBytes> all(records());
  tail.assign(size_ - all.size() * managerRecordSize, '\0');
  if (!all.empty()) read(0, all.front().data(), all.size() * managerRecordSize);
  if (!tail.empty()) read(all.size() * managerRecordSize, reinterpret_cast<uint8_t*>(tail.data()), tail.size());
  return all;
}

uint64_t LeagueSession::find(const std::function<bool(const RecordBytes&)>& match) {
  constexpr uint64_t perBlock = blockSize / managerRecordSize;
  std::vector<RecordBytes> block(perBlock);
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
// leaves an entry that completes it. When their write fails, the old bytes go back.
void LeagueSession::store(uint64_t k, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  std::vector<uint8_t> entry = encodeEntry(JournalEntry{k, before, after});
  try {
    writeExactly(disk_, lock_, entry.data(), entry.size(), 0);
    if (disk_.flush(lock_) != 0) fail(true);
  } catch (const RunTimeError&) {
    int saved = errno;
    disk_.write(lock_, clearedMagic, sizeof clearedMagic, 0);  // the entry must not complete a failed store
    errno = saved;
    throw;
  }
  uint64_t at = (k - 1) * managerRecordSize;
  try {
    writeExactly(disk_, league_, after.data(), after.size(), at);
    if (disk_.flush(league_) != 0) fail(true);
  } catch (const RunTimeError&) {
    int saved = errno;
    if (disk_.write(league_, before.data(), before.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(before.size()) &&
        disk_.flush(league_) == 0)
      disk_.write(lock_, clearedMagic, sizeof clearedMagic, 0);
    errno = saved;
    throw;
  }
  // Left in place by a crash from here on, the entry finds its "after" bytes and is dropped.
  disk_.write(lock_, clearedMagic, sizeof clearedMagic, 0);
}

void LeagueSession::removeLeague() {
  if (!exists()) return;
  if (disk_.remove(dir_ / leagueCopyName) != 0 && errno != ENOENT) fail(true);  // the old league's spare
  if (disk_.remove(leaguePath_) != 0 && errno != ENOENT) fail(true);
  closeQuietly(disk_, league_);
  size_ = 0;
  if (disk_.flushFolder(dir_) != 0) fail(true);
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
    writeExactly(disk, session_.lock_, spareMagic, sizeof spareMagic, 0);
    if (disk.flush(session_.lock_) != 0) fail(true);
    fd_ = disk.open(spare, O_WRONLY | O_NOFOLLOW, 0);
    bool none = fd_ < 0 && errno == ENOENT;
    struct stat st {};
    // Only a plain file of its own: never through a link, never another file's contents.
    if (fd_ >= 0 && (disk.status(fd_, st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) closeQuietly(disk, fd_);
    if (fd_ >= 0) {
      spareSize_ = static_cast<uint64_t>(st.st_size);
    } else {
      if (!none) disk.remove(spare);
      fd_ = disk.open(spare, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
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
  if ((spareSize_ > written_ && disk.resize(fd_, static_cast<off_t>(written_)) != 0) || disk.flush(fd_) != 0) fail(true);
  int fd = fd_;
  fd_ = -1;
  if (disk.close(fd) != 0) fail(true);
  int swapped = session_.exists() ? disk.exchange(spare, session_.leaguePath_) : -1;
  if (swapped != 0 && (!session_.exists() || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS || errno == EXDEV)) {
    swapped = disk.rename(spare, session_.leaguePath_);
  }
  if (swapped != 0) fail(true);
  committed_ = true;
  closeQuietly(disk, session_.league_);
  session_.size_ = written_;
  if (disk.flushFolder(session_.dir_) != 0) {
    discard(disk, fd_, spare);
    fail(true);
  }
  // The spare is a whole league again; a crash before this write only makes the next change
  // remove it.
  disk.write(session_.lock_, clearedMagic, sizeof clearedMagic, 0);
}

// --- whole-league reads and changes

LeagueImage readLeague(Disk& disk, const std::filesystem::path& dir) {
  LeagueSession league(disk, dir, false);
  return imageOf(league);
}

LeagueImage readLeague(const std::filesystem::path& dir) { return readLeague(systemDisk(), dir); }

bool updateLeague(Disk& disk, const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change) {
  LeagueSession league(disk, dir, true);
  LeagueImage image = imageOf(league);
  if (!change(image)) return false;
  LeagueSession::Copy copy(league);
  if (!image.records.empty()) copy.append(image.records.front().data(), image.records.size() * managerRecordSize);
  copy.append(reinterpret_cast<const uint8_t*>(image.tail.data()), image.tail.size());
  copy.commit();
  return true;
}

bool updateLeague(const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change) {
  return updateLeague(systemDisk(), dir, change);
}

}  // namespace grodlin
