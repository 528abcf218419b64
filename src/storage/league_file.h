// The league file "Grodlin.Dat" as a whole, without a game or a console: what the door's manager
// file operations and the sysop's tool both stand on. Every read takes the league's shared lock
// for the moment of the read; every change takes the exclusive lock, reads, changes in memory and
// stores the change, atomically and durably. Nothing here waits for a person.
//
// How a change survives a crash or a power cut at any instant, and a full or read-only disk:
// - The lock is an open-file-description lock on "Grodlin.Lck", a file beside the league that is
//   never renamed or removed, so that every node and the sysop's tool meet on the same inode. A
//   lock file new to the folder has its name put on the disk before it first carries an entry.
// - A change of a run of records (the door's single-record store, a re-ranking that changes no
//   more than half of the league, a new manager appended at the end of a file of whole records)
//   first writes a journal entry into the lock file and flushes it: magic "GLJ5", the league's
//   generation without and with the change (64-bit, see generation()), the first record's
//   position k, the number of records after the change and the number of them on file before it
//   (32-bit, little endian), their bytes before, their bytes after, and a checksum of all of that.
//   Records after past the ones before are appended: the file ended there. Then the records are
//   written and flushed, and the entry marked done ("GLG4" and the generation). The next change
//   finds an entry left by a crash and completes it (the records hold their "before" bytes or a
//   part-written mixture of before and after, and an append's part holds any bytes up to its end)
//   or drops it (anything else); a reader sees the completed records. The entry is the change's commit: its room is
//   twice the records it changes, never a copy of the league. An entry whose length is more than
//   the lock file holds is no entry, and nothing is allocated for it.
// - Any other change writes the new league into the spare "Grodlin.New" (the league before the
//   last whole-file change, overwritten in place and cut to size; a new file when there is none),
//   flushes it, swaps the two names atomically and flushes the folder; the old league is then the
//   next change's spare. Where the file system cannot swap names (NFS, SMB), the copy is renamed
//   over the league. A reader opens either the old file or the new one, never a mixture. While
//   the spare is written, the lock file's first bytes say so ("GLS4", the generations without and
//   with the copy, and which file the league was); a spare that a crash or a
//   power cut left cut short is removed by the next change, the removal put on the disk before the
//   mark is cleared, and the spare is never taken for the league.
// The records stay exactly the 99-byte records of the game; a partial record at the end (a tail)
// is carried along by every change.
//
// Failures end as RunTimeError (base/program_end.h) carrying the DOS error number. What each
// leaves:
// - A failure before the change's commit (opening, reading, writing the entry or the spare, a full
//   disk, a read-only league): the league as it was before the change, and no part-written copy;
//   the spare, when the failure came while writing it, is removed.
// - A failure writing or flushing the records after their entry: the old bytes (and the old end
//   of the file) are put back and the entry cleared, so the league is as before. Where even that
//   fails, the entry stays: readers and the next change complete the store, and the error says
//   that the change stands (changeMade).
// - A failure of the folder's flush after the names were swapped (or the league removed): the
//   change is made and stands, and the error says so (changeMade); only whether it outlives a
//   power cut is in doubt. The spare, the league before the change, is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/disk.h"
#include "storage/files.h"
#include "storage/manager_record.h"

namespace grodlin {

inline constexpr const char* leagueFileName = "Grodlin.Dat";
inline constexpr const char* leagueLockName = "Grodlin.Lck";
inline constexpr const char* leagueCopyName = "Grodlin.New";
// The most managers a league holds: manager numbers are 16-bit.
inline constexpr uint64_t leagueLimit = 32767;
// A league holds at most leagueLimit managers (their numbers are 16-bit): a file of more records
// is damage (a runaway write, a file grown sparse), and none of it is read. Ends with the
// run-time error "invalid data" (13) naming the file.
void refuseOversizedLeague(uint64_t size, const std::filesystem::path& path);
// A league file of more whole records than that is damaged: every session refuses it with error
// 13 (invalid data) naming the file, and reads none of it.

struct JournalEntry;

// The league as stored: its whole records as raw bytes, and whatever partial record follows them.
struct LeagueImage {
  bool exists = false;               // false: there is no league file (the empty league)
  std::vector<RecordBytes> records;  // record k at index k - 1
  std::string tail;                  // the bytes of a partial record at the end; kept when replaced
};

// Reads the league in dir on disk under the shared lock.
LeagueImage readLeague(Disk& disk, const std::filesystem::path& dir);

// Under the exclusive lock: reads the league, calls change, and when change returns true stores
// image.records followed by image.tail (clear the tail to drop it): through the journal when no
// more than half of the records changed or were appended (the tail as it was), else as a new copy
// of the whole file. A change of a league that has no file creates it. Returns what change
// returned.
bool updateLeague(Disk& disk, const std::filesystem::path& dir, const std::function<bool(LeagueImage&)>& change);

// One locked operation on the league: the lock taken, a crash's left-overs dealt with, the league
// file open (when there is one). Everything is closed and the lock released when it ends.
class LeagueSession {
 public:
  LeagueSession(Disk& disk, const std::filesystem::path& dir, bool exclusive);
  ~LeagueSession();
  LeagueSession(const LeagueSession&) = delete;
  LeagueSession& operator=(const LeagueSession&) = delete;

  bool exists() const { return league_ >= 0; }
  uint64_t size() const { return size_; }
  uint64_t records() const { return size_ / managerRecordSize; }
  // Bytes of the league as a reader must see them; reading past the end is error 100.
  void read(uint64_t offset, uint8_t* into, std::size_t size);
  // Record k, from 1.
  RecordBytes record(uint64_t k);
  // Every whole record, and the tail after them.
  std::vector<RecordBytes> readAll(std::string& tail);
  // Position (from 1) of the first record that matches, read block by block; 0 when none.
  uint64_t find(const std::function<bool(const RecordBytes&)>& match);

  // Exclusive only. Stores record k in place, durably, through the journal; before is what the
  // file holds there now. The second form stores a run of whole records from k on.
  // before may be shorter than after when the run reaches the end of a file of whole records:
  // the records of after past before's end are appended.
  void store(uint64_t k, const RecordBytes& before, const RecordBytes& after);
  void store(uint64_t k, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);
  // Deletes the league file.
  // After advanceGeneration, the end is the generation's commit (see the definition).
  void removeLeague();

  // The league's generation: a count in the lock file that only the changes asking for it
  // advance (an inter-board import; a caller's store that queues a result for another board), so
  // that files changed beside the league can say which change of the league they go with. It
  // moves with that change's commit (the entry, or the copy's swap), across a crash or a power cut.
  uint64_t generation() const { return generation_; }
  // Exclusive only: the next store or copy's commit takes the league to generation() + 1, which
  // is returned. commitGeneration puts it on the disk alone when no store or copy took it.
  uint64_t advanceGeneration();
  void commitGeneration();

  // Exclusive only: a new copy of the whole league, written in blocks into the spare, that
  // replaces the league at commit. Until then the league is untouched; a copy that is not
  // committed is removed.
  class Copy {
   public:
    explicit Copy(LeagueSession& session);
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    void append(const uint8_t* bytes, std::size_t size);
    // Room for the next record in the copy, to be filled in place before the next call.
    uint8_t* nextRecord();
    void commit();

   private:
    void drain();
    LeagueSession& session_;
    int fd_ = -1;
    bool committed_ = false;
    uint64_t spareSize_ = 0;
    uint64_t written_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;  // blocks of the copy on their way to the disk
    std::size_t used_ = 0;
  };

 private:
  void openLock();
  int openLockFile(const std::filesystem::path& path);
  bool lockStillNamed(const std::filesystem::path& path);
  void openLeague();
  void settleJournal();
  bool isCutShort(const JournalEntry& entry);
  void settleSpare();
  uint64_t generationOnFile();
  void markIdle();
  void markIdleQuietly();
  bool putBack(uint64_t at, const std::vector<uint8_t>& before, bool appended);
  Disk& disk_;
  std::filesystem::path dir_, leaguePath_;
  bool exclusive_;
  int lock_ = -1;
  int league_ = -1;
  uint64_t size_ = 0;      // the league's size as this session sees it
  uint64_t fileSize_ = 0;  // the file's own, shorter while a cut-short append is pending
  uint64_t generation_ = 0, committing_ = 0;  // committing_: the generation the next commit takes
  FileMode mode_ = 0666;
  FileStatus leagueStatus_ {};  // the league file as opened: its mode and owners for a new copy
  // A journalled store that a crash cut short, as a shared reader completes it in what it reads:
  // its offset and its "after" bytes.
  uint64_t pendingAt_ = 0;
  std::vector<uint8_t> pending_;
};

}  // namespace grodlin
