// The league file under crashes and failures: every store of the door goes wrong at each of its
// disk calls in turn, and the league must afterwards read as it was before the store or as it is
// after it, never a mixture, with nothing half-written left behind.
#include "storage/league_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "data/manager_file.h"
#include "support/faulty_disk.h"
#include "support/harness.h"
#include "support/real_disk_files.h"

namespace grodlin {
namespace {

using testing::FaultyDisk;
using testing::Scenario;
using testing::SimulatedCrash;
using testing::starterManager;
using Fault = FaultyDisk::Fault;

std::string bytesOf(const LeagueImage& image) {
  std::string bytes;
  for (const RecordBytes& r : image.records) bytes.append(r.begin(), r.end());
  return bytes + image.tail;
}

// Managers "Manager 1" to "Manager n" on levels that need a re-ranking, and a partial record
// at the end that every change must carry along.
std::string shuffledLeague(int n) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) {
    ManagerRecord m = starterManager("Manager " + std::to_string(i), static_cast<int16_t>(i));
    m.contender = static_cast<int16_t>(1 + (i * 5) % 7);
    RecordBytes one = encodeManager(m);
    bytes.append(one.begin(), one.end());
  }
  return bytes + "partial";
}

// One store of the door, from a league set up afresh each time.
struct Store {
  const char* name;
  std::function<void(Game&)> prepare;  // on the real disk
  std::function<void(Game&)> store;    // through the faulty one
  bool copies;                         // true: a new copy renamed over the league; else in place
};

const Store stores[] = {
    {"a single record in place",
     [](Game& g) { findOrCreateManager(g); },
     [](Game& g) {  // a field in each half of the record, so that a write cut half-way mixes them
       g.currentManager.playsLeft = 1;
       g.currentManager.pocketMoney = 4321;
       writeManager(g, g.currentManager);
     },
     false},
    {"a re-ranking that moves the caller",
     [](Game& g) { findOrCreateManager(g); },
     [](Game& g) {
       g.currentManager.contender = 9;
       rerankManagers(g);
     },
     true},
    {"a re-ranking that changes the caller alone",
     [](Game& g) {
       findOrCreateManager(g);
       rerankManagers(g);
     },
     [](Game& g) {
       g.currentManager.fightsLeft = 3;
       rerankManagers(g);
     },
     false},
    {"a re-ranking that swaps two records in place",
     [](Game& g) {
       findOrCreateManager(g);
       rerankManagers(g);  // Manager 11 and he on level 7 lead
     },
     [](Game& g) {
       g.currentManager.contender = 6;
       rerankManagers(g);
     },
     false},
    {"a new manager",
     [](Game& g) {
       g.console.callerName = "New Comer";
       findOrCreateManager(g);
     },
     [](Game& g) { rerankManagers(g); }, true},
    {"a new manager in a league of whole records",
     [](Game& g) {  // the league re-ranked, without its partial record
       std::string whole = shuffledLeague(12);
       whole.resize(12 * managerRecordSize);
       writeFileAtomically(g.dataDir, managerFileName, whole);
       findOrCreateManager(g);
       rerankManagers(g);
       g.console.callerName = "New Comer";
       g.currentStored = {};
       findOrCreateManager(g);
     },
     [](Game& g) { rerankManagers(g); }, false},
    {"the end of the league", [](Game&) {}, [](Game& g) { deleteManagerFile(g); }, false},
    {"the sysop's edit of one manager", [](Game&) {},
     [](Game& g) {
       updateLeague(*g.disk, g.dataDir, [](LeagueImage& image) {
         image.records[5][60] ^= 0x11;  // inside the locker money, in the record's second half
         return true;
       });
     },
     false},
};

struct LeagueFileTest : ::testing::Test {
  Scenario s;
  Game& g = s.game;
  FaultyDisk disk;

  // A fresh folder state: the league, no lock file, no copy, the caller "Manager 4" loaded.
  void setUp(const Store& store) {
    std::filesystem::remove(s.dir.path / leagueLockName);
    std::filesystem::remove(s.dir.path / leagueCopyName);
    s.writeFile(managerFileName, shuffledLeague(12));
    g.disk = &systemDisk();
    g.currentStored = {};
    s.console.callerName = "Manager 4";
    s.type("x");
    store.prepare(g);
  }
  std::string league() const { return s.hasFile(managerFileName) ? s.file(managerFileName) : "(none)"; }
  // A copy beside the league is never part of one: there is none, or it is the spare, a whole
  // league the folder held before (the first league, or the one the store started from).
  void expectNoPartialCopy(const std::string& before) const {
    if (!s.hasFile(leagueCopyName)) return;
    std::string copy = s.file(leagueCopyName);
    std::string whole = shuffledLeague(12).substr(0, 12 * managerRecordSize);
    EXPECT_TRUE(copy == shuffledLeague(12) || copy == whole || copy == before) << "a copy of " << copy.size() << " bytes is left";
  }
  // The league as a reader sees it, then as the next change leaves it after recovery.
  std::string readerSees() const {
    LeagueImage image = readLeague(s.dir.path);
    return image.exists ? bytesOf(image) : "(none)";
  }
  std::string afterRecovery() const {
    updateLeague(s.dir.path, [](LeagueImage&) { return false; });
    return league();
  }
  // Which of the two the league is, by name, for short messages.
  static std::string which(const std::string& seen, const std::string& before, const std::string& after) {
    return seen == before ? "before" : seen == after ? "after" : "a mixture";
  }
  // before, and after the store on a sound disk.
  std::pair<std::string, std::string> beforeAndAfter(const Store& store) {
    setUp(store);
    std::string before = league();
    disk.goWrongAt(Fault::none, 0);
    disk.log.clear();
    g.disk = &disk;
    store.store(g);
    g.disk = &systemDisk();
    return {before, league()};
  }
};

TEST_F(LeagueFileTest, ACrashAtAnyCallLeavesTheLeagueAsBeforeOrAfter) {
  int tornOnDisk = 0;  // crashes that left a record half-written on the disk itself
  for (const Store& store : stores) {
    auto [before, after] = beforeAndAfter(store);
    ASSERT_NE(before, after) << store.name;
    bool renamed = std::find_if(disk.log.begin(), disk.log.end(),
                                [](const std::string& call) { return call == "rename" || call == "exchange"; }) != disk.log.end();
    EXPECT_EQ(renamed, store.copies) << store.name;
    for (Fault fault : {Fault::crashBefore, Fault::crashHalfWay, Fault::crashAfter}) {
      for (int n = 1;; ++n) {
        setUp(store);
        disk.goWrongAt(fault, n);
        g.disk = &disk;
        try {
          s.run([&] { store.store(g); });
        } catch (const SimulatedCrash&) {
        }
        g.disk = &systemDisk();
        SCOPED_TRACE(std::string(store.name) + ", crash " + std::to_string(static_cast<int>(fault)) + " at call " +
                     std::to_string(n) + " (" + disk.log.back() + ")");
        std::string seen = readerSees();
        if (which(league(), before, after) == "a mixture") ++tornOnDisk;
        EXPECT_NE(which(seen, before, after), "a mixture");
        EXPECT_EQ(which(afterRecovery(), before, after), which(seen, before, after));
        expectNoPartialCopy(before);
        if (!disk.crashed) break;  // the store ran to its end before the n-th call
        disk.log.clear();
      }
    }
  }
  EXPECT_GT(tornOnDisk, 0) << "no crash cut a record half-way";
}

TEST_F(LeagueFileTest, AFailedCallEndsTheProgramWithTheLeagueAsBefore) {
  for (const Store& store : stores) {
    auto [before, after] = beforeAndAfter(store);
    for (int error : {ENOSPC, EROFS, EACCES, EIO}) {
      for (int n = 1;; ++n) {
        setUp(store);
        disk.goWrongAt(Fault::fail, n, error);
        g.disk = &disk;
        disk.log.clear();
        int result = s.run([&] { store.store(g); });
        g.disk = &systemDisk();
        if (disk.calls < n) break;
        std::string call = disk.log[static_cast<std::size_t>(n - 1)];
        SCOPED_TRACE(std::string(store.name) + ", errno " + std::to_string(error) + " at call " + std::to_string(n) +
                     " (" + call + ")");
        expectNoPartialCopy(before);
        // Only a failure that says so leaves the change in place: one of the folder's flush
        // after the names were swapped.
        EXPECT_EQ(which(readerSees(), before, after), result == -1 || s.changeMade ? "after" : "before")
            << "result " << result;
        if (s.changeMade) {
          EXPECT_EQ(call, "flushFolder");
        }
        if (result != -1 && call == "write") {
          EXPECT_EQ(result, 1000 + dosErrorNumber(error, true));
        }
        if (result != -1 && (error == EROFS || error == EACCES)) {
          EXPECT_EQ(result, 1000 + dosAccessDenied);
        }
      }
    }
  }
}

// A lock file whose entry claims more records than it holds (four thousand million of them) is
// no entry: nothing is allocated for it, and the league reads and changes as it is.
TEST_F(LeagueFileTest, AJournalEntryThatClaimsMoreThanTheLockFileHoldsIsIgnored) {
  const std::string league = shuffledLeague(3);
  const std::string lying[] = {
      std::string("GLJ3") + std::string("\x01\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 12) + std::string(300, 'x'),
      std::string("GLJ2") + std::string("\x01\0\0\0\xff\xff\xff\xff", 8),
      std::string("GLJ4") + std::string("\x01\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 12) + std::string(300, 'x'),
  };
  for (const std::string& entry : lying) {
    s.writeFile(managerFileName, league);
    s.writeFile(leagueLockName, entry);
    EXPECT_EQ(bytesOf(readLeague(s.dir.path)), league);
    EXPECT_EQ(afterRecovery(), league);
  }
}

// The lock file as a crash leaves it between the flush of a single record's entry and the write
// of the record: the league still as before, the entry whole.
struct CutShortStore {
  std::string before, after, lock;
};

CutShortStore cutShortStore(LeagueFileTest& t) {
  const Store& single = stores[0];
  CutShortStore cut;
  std::tie(cut.before, cut.after) = t.beforeAndAfter(single);
  for (int n = 1; n < 100; ++n) {
    t.setUp(single);
    t.disk.goWrongAt(Fault::crashAfter, n);
    t.g.disk = &t.disk;
    try {
      t.s.run([&] { single.store(t.g); });
    } catch (const SimulatedCrash&) {
    }
    t.g.disk = &systemDisk();
    std::string lock = t.s.file(leagueLockName);
    if (t.disk.log.back() == "flush" && t.league() == cut.before && lock.compare(0, 3, "GLJ") == 0) {
      cut.lock = lock;
      return cut;
    }
    t.disk.log.clear();
  }
  ADD_FAILURE() << "no crash left a whole entry";
  return cut;
}

// Damage confined to the high bytes of the entry's 8-byte words: each pair of damaged bytes below
// would pass a checksum in which those bytes never reach the low bits once in 255 tries, and takes
// damaged records for the league's.
TEST_F(LeagueFileTest, AnEntryDamagedInTheHighBytesOfItsWordsIsNoEntry) {
  CutShortStore cut = cutShortStore(*this);
  ASSERT_EQ(cut.lock.size(), 32 + 2 * managerRecordSize + 4);
  s.writeFile(leagueLockName, cut.lock);
  ASSERT_EQ(readerSees(), cut.after) << "the whole entry completes the store";
  for (int x = 1; x < 256; ++x) {
    std::string damaged = cut.lock;
    damaged[143] ^= '\x80';  // the high bytes of two words of the "after" record
    damaged[223] ^= static_cast<char>(x);
    s.writeFile(leagueLockName, damaged);
    ASSERT_EQ(readerSees(), cut.before) << "damaged by " << x;
  }
}

// FNV-1a over 8-byte words, then the last bytes; with folds, each product's high half folded into
// its low half and the whole mixed as MurmurHash3 ends: the entries' checksums, folded to 32 bits.
std::string withChecksum(std::string entry, bool folded) {
  uint64_t hash = 14695981039346656037ull;
  auto step = [&](uint64_t word) {
    hash = (hash ^ word) * 1099511628211ull;
    if (folded) hash ^= hash >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= entry.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, entry.data() + i, 8);
    step(word);
  }
  for (; i < entry.size(); ++i) step(static_cast<uint8_t>(entry[i]));
  if (folded) {
    hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
    hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
  }
  auto sum = static_cast<uint32_t>(hash ^ (hash >> 32));
  for (int k = 0; k < 4; ++k) entry += static_cast<char>(sum >> (8 * k));
  return entry;
}

// Entries written in the earlier forms, without the league's generations ("GLJ4"), and before the
// checksum's folds ("GLJ3"), left by a crash before the game was upgraded, are still completed.
TEST_F(LeagueFileTest, AnEntryOfTheFormerFormIsStillCompleted) {
  CutShortStore cut = cutShortStore(*this);
  ASSERT_EQ(cut.lock.substr(0, 4), "GLJ5");
  std::string body = cut.lock.substr(20, cut.lock.size() - 24);  // without the generations and the checksum
  for (bool folded : {true, false}) {
    s.writeFile(leagueLockName, withChecksum((folded ? "GLJ4" : "GLJ3") + body, folded));
    EXPECT_EQ(readerSees(), cut.after) << folded;
    EXPECT_EQ(afterRecovery(), cut.after) << folded;
    s.writeFile(managerFileName, cut.before);
  }
}

// The names were swapped but the folder's flush failed: the change stands, the error says so, and
// the spare (the league before it) is kept.
TEST_F(LeagueFileTest, AFolderFlushThatFailsAfterTheSwapReportsTheChangeAsMade) {
  const std::string before = shuffledLeague(4);
  s.writeFile(managerFileName, before);
  auto dropLast = [](LeagueImage& image) {
    image.records.pop_back();
    return true;
  };
  disk.goWrongAt(Fault::none, 0);
  disk.log.clear();
  updateLeague(disk, s.dir.path, dropLast);
  const std::string after = league();
  int flushAfterSwap = 0;
  for (int n = 1; n <= static_cast<int>(disk.log.size()); ++n) {
    if (disk.log[static_cast<std::size_t>(n - 1)] == "flushFolder" && disk.log[static_cast<std::size_t>(n - 2)] == "exchange")
      flushAfterSwap = n;
  }
  ASSERT_GT(flushAfterSwap, 0);
  s.writeFile(managerFileName, before);
  std::filesystem::remove(s.dir.path / leagueLockName);  // the same calls as the first time
  std::filesystem::remove(s.dir.path / leagueCopyName);
  disk.goWrongAt(Fault::fail, flushAfterSwap, EIO);
  EXPECT_EQ(s.run([&] { updateLeague(disk, s.dir.path, dropLast); }), 1000 + dosDiskWriteError);
  EXPECT_TRUE(s.changeMade);
  EXPECT_EQ(league(), after);
  ASSERT_TRUE(s.hasFile(leagueCopyName));
  EXPECT_EQ(s.file(leagueCopyName), before);
}

TEST_F(LeagueFileTest, AReplacementKeepsThePartialRecordAndTheFilesPermissions) {
  s.writeFile(managerFileName, shuffledLeague(3));
  std::filesystem::permissions(s.dir.path / managerFileName, std::filesystem::perms(0664));
  ::umask(022);
  updateLeague(s.dir.path, [](LeagueImage& image) {
    image.records.pop_back();
    return true;
  });
  std::string expected = shuffledLeague(3);
  expected.erase(2 * managerRecordSize, managerRecordSize);
  EXPECT_EQ(s.file(managerFileName), expected);
  EXPECT_EQ(std::filesystem::status(s.dir.path / managerFileName).permissions(), std::filesystem::perms(0664));
}

TEST_F(LeagueFileTest, ACopyCutShortIsRemovedAndNeverRead) {
  s.writeFile(managerFileName, shuffledLeague(3));
  auto dropLast = [](LeagueImage& image) {
    image.records.pop_back();
    return true;
  };
  // The crash comes half-way through the copy's first write. The lock file is made first, so that
  // the run that counts the calls and the run that crashes make the same calls.
  updateLeague(disk, s.dir.path, [](LeagueImage&) { return false; });
  disk.goWrongAt(Fault::crashHalfWay, 0);
  disk.log.clear();
  updateLeague(disk, s.dir.path, dropLast);
  int firstWrite = 0;
  for (int n = 1; firstWrite == 0; ++n) {
    if (disk.log[static_cast<std::size_t>(n - 1)] == "write" && disk.log[static_cast<std::size_t>(n - 2)] == "setMode") firstWrite = n;
  }
  s.writeFile(managerFileName, shuffledLeague(3));
  disk.goWrongAt(Fault::crashHalfWay, firstWrite);
  EXPECT_THROW(updateLeague(disk, s.dir.path, dropLast), SimulatedCrash);
  ASSERT_TRUE(s.hasFile(leagueCopyName));
  EXPECT_EQ(bytesOf(readLeague(s.dir.path)), shuffledLeague(3));
  EXPECT_EQ(afterRecovery(), shuffledLeague(3));
  EXPECT_FALSE(s.hasFile(leagueCopyName));
}

// A whole-league change writes into the league it replaced the last time, so that no change
// after the first makes a file: the league and its spare swap names.
TEST_F(LeagueFileTest, TheLeagueAndItsSpareSwapNames) {
  s.writeFile(managerFileName, shuffledLeague(5));
  auto inode = [&](const char* name) {
    struct stat st {};
    return ::stat((s.dir.path / name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t first = inode(managerFileName);
  std::vector<ino_t> leagues;
  std::vector<std::string> states;
  for (int change = 0; change < 4; ++change) {
    updateLeague(s.dir.path, [](LeagueImage& image) {
      std::rotate(image.records.begin(), image.records.begin() + 1, image.records.end());
      image.records.pop_back();  // shorter each time: the spare is cut to the league's size
      return true;
    });
    leagues.push_back(inode(managerFileName));
    states.push_back(league());
  }
  EXPECT_EQ(leagues[0], leagues[2]);
  EXPECT_EQ(leagues[1], leagues[3]);
  EXPECT_EQ(leagues[1], first);
  EXPECT_NE(leagues[0], leagues[1]);
  EXPECT_EQ(league().size() + managerRecordSize, states[2].size()) << "a longer spare is cut to the league's size";
  EXPECT_EQ(s.file(leagueCopyName), states[2]) << "the spare is the league before the last change, cut to its size";
}

// A file system that cannot swap two names, as NFS and SMB answer.
struct NoSwapDisk final : Disk {
  Disk& real = systemDisk();
  int open(const std::filesystem::path& p, int flags, FileMode mode) override { return real.open(p, flags, mode); }
  int close(int fd) override { return real.close(fd); }
  FileCount read(int fd, void* into, std::size_t n, FileOffset at) override { return real.read(fd, into, n, at); }
  FileCount write(int fd, const void* from, std::size_t n, FileOffset at) override { return real.write(fd, from, n, at); }
  int flush(int fd) override { return real.flush(fd); }
  int flushFolder(const std::filesystem::path& dir) override { return real.flushFolder(dir); }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override { return real.rename(from, to); }
  int exchange(const std::filesystem::path&, const std::filesystem::path&) override {
    errno = EINVAL;
    return -1;
  }
  int resize(int fd, FileOffset size) override { return real.resize(fd, size); }
  int remove(const std::filesystem::path& p) override { return real.remove(p); }
  int lock(int fd, bool exclusive) override { return real.lock(fd, exclusive); }
  int status(int fd, FileStatus& st) override { return real.status(fd, st); }
  int setMode(int fd, FileMode mode) override { return real.setMode(fd, mode); }
};

// A league file whose every write fails (a disk that went bad under it) while the lock file
// still takes its journal.
struct BadLeagueDisk final : Disk {
  Disk& real = systemDisk();
  int league = -1;
  int open(const std::filesystem::path& p, int flags, FileMode mode) override {
    int fd = real.open(p, flags, mode);
    if (p.filename() == leagueFileName) league = fd;
    return fd;
  }
  int close(int fd) override { return real.close(fd); }
  FileCount read(int fd, void* into, std::size_t n, FileOffset at) override { return real.read(fd, into, n, at); }
  FileCount write(int fd, const void* from, std::size_t n, FileOffset at) override {
    if (fd != league) return real.write(fd, from, n, at);
    errno = EIO;
    return -1;
  }
  int flush(int fd) override { return real.flush(fd); }
  int flushFolder(const std::filesystem::path& dir) override { return real.flushFolder(dir); }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override { return real.rename(from, to); }
  int exchange(const std::filesystem::path& a, const std::filesystem::path& b) override { return real.exchange(a, b); }
  int resize(int fd, FileOffset size) override { return real.resize(fd, size); }
  int remove(const std::filesystem::path& p) override { return real.remove(p); }
  int lock(int fd, bool exclusive) override { return real.lock(fd, exclusive); }
  int status(int fd, FileStatus& st) override { return real.status(fd, st); }
  int setMode(int fd, FileMode mode) override { return real.setMode(fd, mode); }
};

// The records' write fails and so does putting the old bytes back: the journal entry stands, so
// the store is the league's from then on, and the error says that the change was made.
TEST_F(LeagueFileTest, AStoreWhoseOldBytesCannotGoBackStandsAndSaysSo) {
  const Store& single = stores[0];
  auto [before, after] = beforeAndAfter(single);
  setUp(single);
  BadLeagueDisk bad;
  g.disk = &bad;
  EXPECT_EQ(s.run([&] { single.store(g); }), 1000 + dosDiskWriteError);
  g.disk = &systemDisk();
  EXPECT_TRUE(s.changeMade);
  EXPECT_EQ(which(readerSees(), before, after), "after");
  EXPECT_EQ(which(afterRecovery(), before, after), "after");
}

TEST_F(LeagueFileTest, WhereNamesCannotBeSwappedTheCopyIsRenamedOverTheLeague) {
  NoSwapDisk noSwap;
  s.writeFile(managerFileName, shuffledLeague(4));
  for (int change = 0; change < 2; ++change) {
    updateLeague(noSwap, s.dir.path, [](LeagueImage& image) {
      image.records.pop_back();
      return true;
    });
  }
  EXPECT_EQ(league(), shuffledLeague(4).substr(0, 2 * managerRecordSize) + shuffledLeague(4).substr(4 * managerRecordSize));
  EXPECT_FALSE(s.hasFile(leagueCopyName));
}

TEST_F(LeagueFileTest, AFileWrittenAtomicallyIsWholeOrAsItWas) {
  writeFileAtomically(s.dir.path, "Copy.Dat", "first");
  writeFileAtomically(s.dir.path, "Copy.Dat", "second");
  EXPECT_EQ(s.file("Copy.Dat"), "second");
  for (int n = 1; n <= 4; ++n) {  // open, write, flush, rename
    disk.goWrongAt(Fault::fail, n, ENOSPC);
    EXPECT_EQ(s.run([&] { writeFileAtomically(disk, s.dir.path, "Copy.Dat", "third"); }), 1000 + dosDiskWriteError) << n;
    EXPECT_EQ(s.file("Copy.Dat"), "second") << n;
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(s.dir.path)) ++files;
  EXPECT_EQ(files, 1u) << "nothing half-written is left behind";
}

// A store costs the same few calls and bytes whatever the size of the league, up to the 32,767
// managers it holds: no search of the file per save.
TEST_F(LeagueFileTest, ASingleRecordSaveReadsTheSameInASmallAndAFullLeague) {
  std::vector<long> bytesRead, calls;
  for (int size : {10, 32767}) {
    std::string bytes;
    for (int i = 1; i <= size; ++i) {
      RecordBytes one = encodeManager(starterManager("Manager " + std::to_string(i), wrap16(i)));
      bytes.append(one.begin(), one.end());
    }
    s.writeFile(managerFileName, bytes);
    s.console.callerName = "Manager " + std::to_string(size - 1);
    ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
    EXPECT_EQ(g.currentManager.managerNumber, std::min(size - 1, 32767));
    EXPECT_EQ(g.managerCount, std::min(size, 32767));
    g.currentManager.pocketMoney = 4;
    ASSERT_EQ(s.run([&] { writeManager(g, g.currentManager); }), -1);  // the journal is in use from now on
    disk.goWrongAt(Fault::none, 0);
    disk.bytesRead = 0;
    g.disk = &disk;
    g.currentManager.pocketMoney = 5;
    ASSERT_EQ(s.run([&] { writeManager(g, g.currentManager); }), -1);
    g.disk = &systemDisk();
    bytesRead.push_back(disk.bytesRead);
    calls.push_back(disk.calls);
    RecordBytes stored;
    std::string file = s.file(managerFileName);
    std::copy_n(file.begin() + static_cast<long>((size - 2) * managerRecordSize), managerRecordSize, stored.begin());
    EXPECT_EQ(decodeManager(stored).pocketMoney, 5);
    EXPECT_EQ(decodeManager(stored).managerNumber, std::min(size - 1, 32767));
  }
  EXPECT_EQ(bytesRead[0], bytesRead[1]);
  EXPECT_EQ(calls[0], calls[1]);
}

TEST_F(LeagueFileTest, AFullLeagueReRanksWithoutNegativeNumbers) {
  std::string bytes;
  for (int i = 1; i <= 32767; ++i) {
    ManagerRecord m = starterManager("Manager " + std::to_string(i), wrap16(i));
    m.contender = static_cast<int16_t>(1 + i % 3);
    RecordBytes one = encodeManager(m);
    bytes.append(one.begin(), one.end());
  }
  s.writeFile(managerFileName, bytes);
  s.console.callerName = "Manager 32766";
  ASSERT_EQ(s.run([&] { findOrCreateManager(g); }), -1);
  g.currentManager.contender = 1;
  ASSERT_EQ(s.run([&] { rerankManagers(g); }), -1);
  EXPECT_EQ(g.currentManager.managerNumber, 32767);
  EXPECT_EQ(g.currentManager.rank, 3);
  LeagueImage image = readLeague(s.dir.path);
  ASSERT_EQ(image.records.size(), 32767u);
  int16_t last = 0;
  for (const RecordBytes& r : image.records) {
    ManagerRecord m = decodeManager(r);
    ASSERT_GE(m.managerNumber, last);
    last = m.managerNumber;
  }
  EXPECT_EQ(last, 32767);
}

// A file of more records than a league holds is damage: every read and every change refuses it
// by name, with error 13, before a byte of it is read; a full league with a partial record at
// its end is a league.
TEST_F(LeagueFileTest, AFileLargerThanALeagueIsRefusedByNameAndNeverRead) {
  struct Case {
    uint64_t size;
    bool refused;
  };
  for (Case c : {Case{32767 * managerRecordSize + 98, false}, Case{32768 * managerRecordSize, true},
                 Case{uint64_t{1} << 32, true}}) {
    SCOPED_TRACE(c.size);
    s.writeFile(managerFileName, "");
    std::filesystem::resize_file(s.dir.path / managerFileName, c.size);  // sparse: no disk is used
    disk.goWrongAt(Fault::none, 0);
    disk.bytesRead = 0;
    std::vector<std::function<void()>> uses = {
        [&] { readLeague(disk, s.dir.path); },
        [&] { updateLeague(disk, s.dir.path, [](LeagueImage&) { return false; }); },
        [&] {
          g.disk = &disk;
          findOrCreateManager(g);
        }};
    for (auto& use : uses) {
      std::string file, reason;
      try {
        use();
      } catch (const RunTimeError& error) {
        EXPECT_EQ(error.errorNumber, dosInvalidData);
        file = error.file;
        reason = error.reason;
      } catch (const ProgramEnd&) {  // the full league turns the new caller away
      }
      g.disk = &systemDisk();
      EXPECT_EQ(file, c.refused ? managerFileName : "");
      if (c.refused) {
        EXPECT_EQ(reason, "holds more than 32767 managers (" + std::to_string(c.size) + " bytes): damaged, not read");
        EXPECT_EQ(disk.bytesRead, 0);
      }
    }
    EXPECT_EQ(std::filesystem::file_size(s.dir.path / managerFileName), c.size);
  }
}

}  // namespace
}  // namespace grodlin
