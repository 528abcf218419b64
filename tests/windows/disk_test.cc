// The disk's Windows form under Wine (or on Windows): the refusals of the league's folder, names
// replaced while open, UTF-8 names, the league stored through it whole and through crashes, and
// the lock between two processes, and the sysop's tool on a league folder. The program starts itself again as the other process
// (--hold-lock FILE MS: holds the exclusive lock on FILE for MS milliseconds).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"
#include "base/program_end.h"
#include "storage/disk.h"
#include "storage/files.h"
#include "storage/league_file.h"
#include "support/faulty_disk.h"
#include "support/real_disk_files.h"
#include "sysop/tool.h"

namespace grodlin {
namespace {

namespace fs = std::filesystem;
using testing::FaultyDisk;
using testing::PowerCutDisk;
using testing::SimulatedCrash;

struct Folder {
  explicit Folder(fs::path at) : path(std::move(at)), kept(true) {}
  Folder() {
    unsigned char tag[8];
    EXPECT_TRUE(platform::randomBytes(tag, sizeof tag));
    std::string name = "grodlin-disk-";
    for (unsigned char b : tag) name += static_cast<char>('a' + b % 26);
    path = fs::temp_directory_path() / name;
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    if (!kept) fs::remove_all(path, ec);
  }
  void write(const std::string& name, const std::string& bytes) const {
    Disk& disk = systemDisk();
    int fd = disk.open(path / name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
    ASSERT_EQ(disk.write(fd, bytes.data(), bytes.size(), 0), static_cast<FileCount>(bytes.size()));
    ASSERT_EQ(disk.close(fd), 0);
  }
  std::string read(const std::string& name) const {
    std::string bytes;
    return readFolderFile(path / name, bytes, 1 << 20) ? bytes : "(none)";
  }
  // The file's bytes as the system gives them, without the game's refusals.
  std::string raw(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path path;
  bool kept = false;  // a folder inside another Folder, removed with it
};

std::string leagueOf(int records, char fill) {
  return std::string(static_cast<std::size_t>(records) * managerRecordSize, fill);
}

std::string bytesOf(const LeagueImage& image) {
  if (!image.exists) return "(none)";
  std::string bytes;
  for (const RecordBytes& r : image.records) bytes.append(r.begin(), r.end());
  return bytes + image.tail;
}

// Runs a test's body, showing a run-time error of the game with its words (gtest would only
// call it an unknown exception).
void game(const std::function<void()>& body) {
  try {
    body();
  } catch (const RunTimeError& e) {
    ADD_FAILURE() << "run-time error " << e.errorNumber << ", " << e.file << ": " << e.reason;
  }
}

// The league with every record's first byte counted up.
std::string bumped(std::string league) {
  for (std::size_t at = 0; at < league.size(); at += managerRecordSize) ++league[at];
  return league;
}

// Every record's first byte counted up: a change of the whole league, stored as a new copy.
bool everyRecord(LeagueImage& image) {
  for (RecordBytes& r : image.records) ++r[0];
  return true;
}
// One record's: stored in place through the journal.
bool oneRecord(LeagueImage& image) {
  ++image.records[1][0];
  return true;
}

TEST(WindowsDisk, AFileIsWrittenReadCutAndStatedThroughItsHandle) {
  game([&] {
    Folder dir;
    Disk& disk = systemDisk();
    int fd = disk.open(dir.path / "Grodlin.Dat", O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(disk.write(fd, "abcdefgh", 8, 0), 8);
    EXPECT_EQ(disk.write(fd, "XY", 2, 3), 2);
    char got[16] = {};
    EXPECT_EQ(disk.read(fd, got, sizeof got, 0), 8);
    EXPECT_EQ(std::string(got, 8), "abcXYfgh");
    EXPECT_EQ(disk.read(fd, got, sizeof got, 100), 0) << "a read past the end reads nothing";
    EXPECT_EQ(disk.resize(fd, 5), 0);
    EXPECT_EQ(disk.flush(fd), 0);
    FileStatus held, named;
    ASSERT_EQ(disk.status(fd, held), 0);
    ASSERT_EQ(disk.statusOf(dir.path / "Grodlin.Dat", named), 0);
    EXPECT_EQ(held.kind, FileKind::regular);
    EXPECT_EQ(held.size, 5);
    EXPECT_EQ(held.links, 1u);
    EXPECT_FALSE(held.owner.user || held.owner.group) << "Windows keeps no owners of this kind";
    EXPECT_EQ(held.device, named.device);
    EXPECT_EQ(held.file, named.file);
    EXPECT_NEAR(static_cast<double>(held.modifiedSeconds), static_cast<double>(disk.secondsNow()), 120);
    EXPECT_EQ(disk.close(fd), 0);
    EXPECT_EQ(disk.flushFolder(dir.path), 0);

    EXPECT_LT(disk.open(dir.path / "Grodlin.Dat", O_RDWR | O_CREAT | O_EXCL, 0666), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_LT(disk.open(dir.path / "missing", O_RDONLY, 0), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LT(disk.open(dir.path / "no folder" / "x", O_RDONLY, 0), 0);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(disk.makeFolder(dir.path / "sub", 0777), 0);
    EXPECT_EQ(disk.makeFolder(dir.path / "sub", 0777), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(disk.statusOf(dir.path / "sub", named), 0);
    EXPECT_EQ(named.kind, FileKind::folder);
    EXPECT_LT(disk.open(dir.path / "sub", O_RDONLY, 0), 0);
    EXPECT_EQ(refusalOf(errno), Refusal::folder);
    EXPECT_EQ(disk.remove(dir.path / "Grodlin.Dat"), 0);
    EXPECT_EQ(disk.statusOf(dir.path / "Grodlin.Dat", named), -1);
    EXPECT_EQ(errno, ENOENT);
  });
}

// A node user's hard link to another file is refused, and the file it names is not cut through it.
TEST(WindowsDisk, AFileWithASecondNameIsRefusedAndLeftWhole) {
  game([&] {
    Folder dir;
    dir.write("secret.txt", "the sysop's own");
    ASSERT_TRUE(CreateHardLinkW((dir.path / "Grodlin.Dat").wstring().c_str(), (dir.path / "secret.txt").wstring().c_str(),
                                nullptr))
        << GetLastError();
    Disk& disk = systemDisk();
    FileStatus st;
    ASSERT_EQ(disk.statusOf(dir.path / "Grodlin.Dat", st), 0);
    EXPECT_EQ(st.links, 2u);
    for (int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_TRUNC, O_WRONLY | O_CREAT | O_TRUNC}) {
      EXPECT_LT(disk.open(dir.path / "Grodlin.Dat", flags, 0666), 0) << flags;
      EXPECT_EQ(refusalOf(errno), Refusal::hardLink) << flags;
    }
    EXPECT_EQ(dir.raw("secret.txt"), "the sysop's own");
    EXPECT_THROW(dir.read("Grodlin.Dat"), RunTimeError) << "the folder's one opener refuses it, naming why";
  });
}

TEST(WindowsDisk, ASymbolicLinkIsRefused) {
  game([&] {
    Folder dir;
    dir.write("secret.txt", "the sysop's own");
    constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, Windows 10
    // Wine answers that the link was made and then shows no such name.
    if (!CreateSymbolicLinkW((dir.path / "Grodlin.Dat").wstring().c_str(), (dir.path / "secret.txt").wstring().c_str(),
                             unprivileged) ||
        GetFileAttributesW((dir.path / "Grodlin.Dat").wstring().c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "no symbolic link could be made (Wine cannot make them; Windows needs developer mode or the right)";
    Disk& disk = systemDisk();
    EXPECT_LT(disk.open(dir.path / "Grodlin.Dat", O_WRONLY | O_TRUNC, 0), 0);
    EXPECT_EQ(refusalOf(errno), Refusal::symbolicLink);
    FileStatus st;
    ASSERT_EQ(disk.statusOf(dir.path / "Grodlin.Dat", st), 0);
    EXPECT_EQ(st.kind, FileKind::other) << "the link itself, never what it points at";
    EXPECT_EQ(disk.remove(dir.path / "Grodlin.Dat"), 0);
    EXPECT_EQ(dir.raw("secret.txt"), "the sysop's own");
  });
}

// The league's new copy takes its name while readers still have the old one open; the names that
// a file system cannot swap are answered as such, and a name that is taken is not taken again.
TEST(WindowsDisk, ANameIsReplacedWhileTheFileIsOpenAndNeverSwapped) {
  game([&] {
    Folder dir;
    dir.write("Grodlin.Dat", "old league");
    dir.write("Grodlin.New", "new league");
    Disk& disk = systemDisk();
    int reader = disk.open(dir.path / "Grodlin.Dat", O_RDONLY, 0);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(disk.replacesOpenFiles());
    EXPECT_EQ(disk.exchange(dir.path / "Grodlin.New", dir.path / "Grodlin.Dat"), -1);
    EXPECT_TRUE(errno == ENOTSUP || errno == EINVAL);
    dir.write("other", "x");
    EXPECT_EQ(disk.renameNew(dir.path / "other", dir.path / "Grodlin.New"), -1);
    EXPECT_EQ(errno, EEXIST);
    // Replaced once every opening of the file is closed (only NTFS's rename of POSIX semantics
    // replaces one still open).
    EXPECT_EQ(disk.close(reader), 0);
    EXPECT_EQ(disk.rename(dir.path / "Grodlin.New", dir.path / "Grodlin.Dat"), 0) << std::strerror(errno);
    EXPECT_EQ(dir.read("Grodlin.Dat"), "new league");
    EXPECT_EQ(disk.renameNew(dir.path / "other", dir.path / "Grodlin.New"), 0);
    EXPECT_EQ(dir.read("Grodlin.New"), "x");
  });
}

// The program's names are UTF-8: the system sees the same characters (UTF-16), and lists them back.
TEST(WindowsDisk, NamesAreUtf8OnTheProgramsSide) {
  game([&] {
    Folder dir;
    const std::string name = "Gr\xc3\xb6" "dlin-\xe2\x82\xac.txt";  // "Gröd" "lin-€.txt"
    dir.write(name, "x");
    EXPECT_NE(GetFileAttributesW((dir.path.wstring() + L"\\Gr\u00f6dlin-\u20ac.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<std::string> names;
    ASSERT_EQ(systemDisk().listFolder(dir.path, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{name});
    // A league folder of such a name, and another spelling of a game's name in it, which finds
    // the file as the game's names are matched.
    const fs::path league = dir.path / "Liga-\xc3\xb6";
    ASSERT_EQ(systemDisk().makeFolder(league, 0777), 0);
    Folder{league}.write("GRODLIN.DAT", leagueOf(2, 'a'));
    EXPECT_TRUE(fileExists(league, "grodlin.dat"));
    EXPECT_EQ(bytesOf(readLeague(league)), leagueOf(2, 'a'));
    ASSERT_TRUE(updateLeague(league, everyRecord));
    EXPECT_EQ(bytesOf(readLeague(league)), bumped(leagueOf(2, 'a')));
  });
}

TEST(WindowsDisk, TheLeagueIsStoredInPlaceAndAsANewCopy) {
  game([&] {
    Folder dir;
    dir.write(leagueFileName, leagueOf(4, 'a'));
    ASSERT_TRUE(updateLeague(dir.path, oneRecord));
    std::string after = leagueOf(4, 'a');
    after[managerRecordSize] = 'b';
    EXPECT_EQ(bytesOf(readLeague(dir.path)), after);
    ASSERT_TRUE(updateLeague(dir.path, everyRecord));
    after = bumped(after);
    EXPECT_EQ(dir.read(leagueFileName), after);
    ASSERT_TRUE(updateLeague(dir.path, everyRecord)) << "again, over the spare the last copy left";
    after = bumped(after);
    EXPECT_EQ(bytesOf(readLeague(dir.path)), after);
  });
}

// A crash at any call of a change, through the real disk: the league reads as before or after,
// and the next change after it stores as it should.
TEST(WindowsDisk, ACrashAtAnyCallLeavesTheLeagueBeforeOrAfter) {
  game([&] {
    for (bool (*change)(LeagueImage&) : {oneRecord, everyRecord}) {
      for (auto fault : {FaultyDisk::Fault::crashBefore, FaultyDisk::Fault::crashHalfWay, FaultyDisk::Fault::crashAfter}) {
        for (int at = 1;; ++at) {
          Folder dir;
          dir.write(leagueFileName, leagueOf(4, 'a'));
          LeagueImage expected = readLeague(dir.path);
          change(expected);
          FaultyDisk disk;
          disk.goWrongAt(fault, at);
          bool crashed = false;
          try {
            updateLeague(disk, dir.path, change);
          } catch (const SimulatedCrash&) {
            crashed = true;
          }
          std::string now = bytesOf(readLeague(dir.path));
          EXPECT_TRUE(now == leagueOf(4, 'a') || now == bytesOf(expected)) << "crash at call " << at;
          ASSERT_TRUE(updateLeague(dir.path, change)) << "the change after a crash at call " << at;
          if (!crashed) break;
        }
      }
    }
  });
}

// The fakes run on Windows as elsewhere: a power cut before any call keeps the league as before or after.
TEST(WindowsDisk, APowerCutAtAnyCallLeavesTheLeagueBeforeOrAfter) {
  game([&] {
    const fs::path dir = "league";
    for (int at = 1;; ++at) {
      PowerCutDisk disk;
      disk.put(dir / leagueFileName, leagueOf(4, 'a'));
      disk.cutAt = at;
      bool cut = false;
      try {
        updateLeague(disk, dir, everyRecord);
      } catch (const SimulatedCrash&) {
        cut = true;
      }
      PowerCutDisk back = disk.powerBack(PowerCutDisk::Survives::flushedOnly);
      std::string now = bytesOf(readLeague(back, dir));
      std::string after = bumped(leagueOf(4, 'a'));
      EXPECT_TRUE(now == leagueOf(4, 'a') || now == after) << "cut at call " << at;
      if (!cut) break;
    }
  });
}

// The other process: holds the exclusive lock on the file for the time given, then ends.
int holdLock(const char* file, int ms) {
  Disk& disk = systemDisk();
  int fd = disk.open(file, O_RDWR | O_CREAT, 0666);
  if (fd < 0 || disk.lock(fd, true) != 0) return 2;
  int ready = disk.open(std::string(file) + ".held", O_WRONLY | O_CREAT, 0666);
  if (ready < 0) return 3;
  disk.close(ready);
  platform::sleepMs(ms);
  return 0;
}

// Starts this program again holding the lock on file for ms; returns once the lock is held.
HANDLE startHolder(const fs::path& file, int ms) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --hold-lock \"" + file.wstring() + L"\" " + std::to_wstring(ms);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) return nullptr;
  CloseHandle(process.hThread);
  FileStatus st;
  for (int i = 0; i < 1000 && systemDisk().statusOf(fs::path(file.string() + ".held"), st) != 0; ++i) platform::sleepMs(10);
  return process.hProcess;
}

// The lock between two programs (LockFileEx): refused at once while another holds it, waited for
// up to the limit, taken as soon as the other lets go; the locked file is read and written all the
// same by an opening that takes no lock.
TEST(WindowsDisk, ALockHeldByAnotherProgramIsWaitedForUpToTheLimit) {
  game([&] {
    Folder dir;
    fs::path lockFile = dir.path / leagueLockName;
    HANDLE holder = startHolder(lockFile, 1500);
    ASSERT_NE(holder, nullptr);
    Disk& disk = systemDisk();
    int fd = disk.open(lockFile, O_RDWR, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(disk.lock(fd, false), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(disk.write(fd, "mark", 4, 0), 4) << "the lock is on no byte of the data";
    char got[4];
    EXPECT_EQ(disk.read(fd, got, 4, 0), 4);

    int firstWaits = 0, waits = 0;
    disk.lockWait = LockWait{0.3, [&] { ++firstWaits; }, [&] { ++waits; }};
    EXPECT_EQ(disk.waitForLock(fd, true), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(firstWaits, 1);
    EXPECT_GE(waits, 2);

    disk.lockWait = LockWait{30, [&] { ++firstWaits; }, nullptr};
    EXPECT_EQ(disk.waitForLock(fd, true), 0) << "taken once the other program ends";
    EXPECT_EQ(firstWaits, 2);
    DWORD code = 1;
    WaitForSingleObject(holder, 10000);
    GetExitCodeProcess(holder, &code);
    CloseHandle(holder);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(disk.close(fd), 0);
    disk.lockWait = LockWait{};
  });
}

// The sysop's tool on a league folder: a new league with a dated copy of the old one, the log
// read back, and the copy put back in place.
TEST(WindowsSysop, ResetLogAndRestoreWorkOnTheFolder) {
  Folder dir;
  dir.write(leagueFileName, leagueOf(3, 'a'));
  dir.write("HALLFAME.GBL", "x\r\n");
  dir.write("Sysop.log", "12/22/26 10:00 first\r\n12/22/26 10:05 second\r\n");
  const LocalTime now{2026, 12, 22, 10, 15, 30, 0};
  std::string out, err;
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir.path.string()});
    std::ostringstream o, e;
    int code = sysop::runSysop(args, o, e, now);
    out = o.str();
    err = e.str();
    return code;
  };
  ASSERT_EQ(run({"reset", "--yes", "--all"}), 0) << err;
  EXPECT_EQ(dir.raw(leagueFileName), "");
  EXPECT_EQ(dir.raw("Grodlin.Dat.20261222-101530"), leagueOf(3, 'a'));
  EXPECT_EQ(dir.raw("HALLFAME.GBL"), "");
  ASSERT_EQ(run({"log"}), 0) << err;
  EXPECT_EQ(out, "12/22/26 10:00 first\n12/22/26 10:05 second\n");
  ASSERT_EQ(run({"restore", "--yes", "Grodlin.Dat.20261222-101530"}), 0) << err;
  EXPECT_EQ(dir.raw(leagueFileName), leagueOf(3, 'a'));
}

TEST(WindowsClock, TheOffsetFromUtcIsOneOfTheWorldsZones) {
  int offset = platform::utcOffsetMinutes();
  EXPECT_GE(offset, -12 * 60);
  EXPECT_LE(offset, 14 * 60);
}

}  // namespace
}  // namespace grodlin

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--hold-lock") return grodlin::holdLock(argv[2], std::atoi(argv[3]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
