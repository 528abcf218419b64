// The league's folder as shared ground: links, FIFOs, devices and folders planted under the
// game's names by a hostile node user, special files at the text files' names, and the lock held,
// deleted or re-created by other programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "data/bulletin.h"
#include "data/history.h"
#include "storage/files.h"
#include "storage/league_file.h"
#include "support/faulty_disk.h"
#include "support/harness.h"
#include "support/real_disk_files.h"
#include "sysop/tool.h"

namespace grodlin::testing {
namespace {

namespace fs = std::filesystem;

// What a call left: "" when it returned, else the run-time error's number, file and reason.
std::string outcomeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& e) {
    return std::to_string(e.errorNumber) + " " + e.file + " " + e.reason;
  }
  return "";
}

enum class Plant { symbolicLink, hardLink, fifo, danglingLink };

const char* reasonFor(Plant plant) {
  switch (plant) {
    case Plant::symbolicLink:
    case Plant::danglingLink: return "is a symbolic link";
    case Plant::hardLink: return "has another name (a hard link)";
    case Plant::fifo: return "is not a regular file (a FIFO, device or socket)";
  }
  return "";
}

struct SharedFolderTest : ::testing::Test {
  Scenario s;
  TempDir outside;  // the rest of the system: a file the attacker wants written, a name he wants made
  fs::path target = outside.path / "precious";
  fs::path missing = outside.path / "made";

  // The end-of-file mark tempts an appender to cut the file there.
  SharedFolderTest() { outside.write("precious", "precious bytes\n\x1a"); }

  void plant(Plant plant, const std::string& name) {
    fs::path at = s.dir.path / name;
    switch (plant) {
      case Plant::symbolicLink: fs::create_symlink(target, at); break;
      case Plant::hardLink: fs::create_hard_link(target, at); break;
      case Plant::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); break;
      case Plant::danglingLink: fs::create_symlink(missing, at); break;
    }
  }

  void expectOutsideUntouched() {
    EXPECT_EQ(outside.read("precious"), "precious bytes\n\x1a");
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing))) << "a dangling link's target was made";
  }
};

// One use of a file of the folder, and whether it refuses the planted file (an error naming it)
// or replaces the name with a file of its own.
struct Use {
  const char* name;
  const char* what;
  std::function<void(const fs::path& dir)> call;
  bool refuses;
};

std::string oneRecord() { return std::string(managerRecordSize, 'r'); }

bool changeOneRecord(LeagueImage& image) {
  image.records.resize(2);
  return true;
}

const Use uses[] = {
    {"Grodlin.Dat", "read", [](const fs::path& dir) { readLeague(dir); }, true},
    {"Grodlin.Dat", "change", [](const fs::path& dir) { updateLeague(dir, changeOneRecord); }, true},
    {"Grodlin.Lck", "read", [](const fs::path& dir) { readLeague(dir); }, true},
    {"Grodlin.Lck", "change", [](const fs::path& dir) { updateLeague(dir, changeOneRecord); }, true},
    {"Grodlin.New", "change", [](const fs::path& dir) { updateLeague(dir, changeOneRecord); }, false},
    {"Sysop.log", "append", [](const fs::path& dir) { appendTextLine(dir, "Sysop.log", "On"); }, true},
    {"Sysop.log", "read", [](const fs::path& dir) { std::vector<std::string> l; readTextLines(dir, "Sysop.log", l); }, true},
    {"bulletin.gbl", "replace", [](const fs::path& dir) { replaceTextFile(dir, "bulletin.gbl", "new\r\n"); }, false},
    {"bulletin.gbl", "read", [](const fs::path& dir) { opensForReading(dir, "bulletin.gbl", true); }, true},
    {"hallfame.gbl", "append", [](const fs::path& dir) { appendTextLine(dir, "hallfame.gbl", "champ"); }, true},
    {"hallfame.gbl", "read", [](const fs::path& dir) { std::string t; readTextFile(dir, "hallfame.gbl", t); }, true},
    {"hallfame.top", "append", [](const fs::path& dir) { appendTextLine(dir, "hallfame.top", "first"); }, true},
    {"pinfile.grb", "append", [](const fs::path& dir) { appendTextLine(dir, "pinfile.grb", "a match"); }, true},
    {"pinfile.grb", "read", [](const fs::path& dir) { std::vector<std::string> l; readTextLines(dir, "pinfile.grb", l); }, true},
    {"scores.html", "write", [](const fs::path& dir) { writeFileAtomically(dir, "scores.html", "<html>"); }, false},
    {"Grodlin.Dat.20261222-101530", "write",
     [](const fs::path& dir) { writeFileAtomically(dir, "Grodlin.Dat.20261222-101530", oneRecord()); }, false},
};

TEST_F(SharedFolderTest, NoPlantedFileLetsAnythingOutsideTheFolderChange) {
  for (Plant kind : {Plant::symbolicLink, Plant::hardLink, Plant::fifo, Plant::danglingLink}) {
    for (const Use& use : uses) {
      SCOPED_TRACE(std::string(use.name) + " " + use.what + ", " + reasonFor(kind));
      for (const auto& entry : fs::directory_iterator(s.dir.path)) fs::remove(entry.path());
      if (std::string(use.name) != leagueFileName) s.writeFile(leagueFileName, oneRecord() + oneRecord() + oneRecord());
      plant(kind, use.name);
      std::string outcome = outcomeOf([&] { use.call(s.dir.path); });
      if (use.refuses) {
        EXPECT_EQ(outcome, std::to_string(dosFileRefused) + " " + use.name + " " + reasonFor(kind));
      } else {
        EXPECT_EQ(outcome, "");
        auto status = fs::symlink_status(s.dir.path / use.name);
        EXPECT_TRUE(!fs::exists(status) || (fs::is_regular_file(status) && fs::hard_link_count(s.dir.path / use.name) == 1));
      }
      expectOutsideUntouched();
    }
  }
}

// The tool's own writes: a link at the dated copy's name and at an output's name.
TEST_F(SharedFolderTest, TheToolsCopiesAndOutputsNeverWriteThroughALink) {
  s.writeFile(leagueFileName, leagueBytes({starterManager("Manager One")}));
  plant(Plant::symbolicLink, "Grodlin.Dat.20261222-101530");
  plant(Plant::danglingLink, "scores.html");
  std::ostringstream out, err;
  LocalTime now{2026, 12, 22, 10, 15, 30, 0};
  fs::path html = s.dir.path / "scores.html";
  EXPECT_EQ(sysop::runSysop({"--dir", s.dir.path.string(), "scores", "--html", html.string()}, out, err, now), 0) << err.str();
  EXPECT_EQ(sysop::runSysop({"--dir", s.dir.path.string(), "reset", "--yes"}, out, err, now), 0) << err.str();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(html)));
  EXPECT_EQ(s.file("Grodlin.Dat.20261222-101530-2"), leagueBytes({starterManager("Manager One")}));
  expectOutsideUntouched();
}

// The text files the game shows: a FIFO, a link to /dev/zero, a folder and a sparse 4 GiB file at
// each of their names. None hangs or reads the file whole; all but the sparse file are refused by
// name (the sparse file is a regular file: shown as far as a screen goes).
TEST_F(SharedFolderTest, SpecialFilesAtTheShownTextFilesNamesEndWithTheirName) {
  struct Screen {
    const char* name;
    void (*show)(Game&);
  };
  const Screen screens[] = {{"bulletin.gbl", showBulletin}, {"hallfame.gbl", showHallOfFame}, {"pinfile.grb", showMatchResults}};
  enum Kind { fifo, zeroLink, folder, sparse };
  for (const Screen& screen : screens) {
    for (Kind kind : {fifo, zeroLink, folder, sparse}) {
      SCOPED_TRACE(std::string(screen.name) + " kind " + std::to_string(kind));
      fs::path at = s.dir.path / screen.name;
      fs::remove_all(at);
      if (kind == fifo) {
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
      }
      if (kind == zeroLink) fs::create_symlink("/dev/zero", at);
      if (kind == folder) fs::create_directory(at);
      if (kind == sparse) {
        int fd = ::open(at.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
        ::close(fd);
      }
      s.clearOutput();
      s.type(std::string(40, ' '));
      std::string outcome = outcomeOf([&] { screen.show(s.game); });
      if (kind == sparse) {
        EXPECT_EQ(outcome, "");
        EXPECT_LT(s.bytes().size(), 16384u) << "zero bytes are no text to show";
      } else {
        EXPECT_EQ(outcome.substr(0, outcome.find(' ', 3)), std::to_string(dosFileRefused) + " " + screen.name) << outcome;
      }
      s.line.keys.clear();
    }
    fs::remove_all(s.dir.path / screen.name);
  }
}

TEST_F(SharedFolderTest, AReadFromTheEndSkipsThePieceOfALineAndStopsAtTheLimit) {
  std::string log;
  for (int i = 0; i < 1000; ++i) log += "line " + std::to_string(i) + "\r\n";
  s.writeFile("Sysop.log", log);
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(s.dir.path, "Sysop.log", lines, 255, 100, true));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "line 999");
  EXPECT_EQ(lines.front(), "line " + std::to_string(1000 - static_cast<int>(lines.size())));
  ASSERT_TRUE(readTextLines(s.dir.path, "Sysop.log", lines, 255, 100));
  EXPECT_EQ(lines.front(), "line 0");
  EXPECT_LE(lines.size(), 100u / 8 + 1);
}

// --- modes and owners

TEST_F(SharedFolderTest, NewFilesTakeTheLeaguesModeAndRewrittenOnesKeepTheirOwn) {
  mode_t saved = ::umask(077);  // a board whose umask is 077
  s.writeFile(leagueFileName, oneRecord());
  fs::permissions(s.dir.path / leagueFileName, fs::perms(0664));
  readLeague(s.dir.path);
  appendTextLine(s.dir.path, "pinfile.grb", "a match");
  replaceTextFile(s.dir.path, "bulletin.gbl", "news\r\n");
  writeFileAtomically(s.dir.path, "scores.txt", "1");
  updateLeague(s.dir.path, changeOneRecord);
  for (const char* name : {leagueLockName, "pinfile.grb", "bulletin.gbl", "scores.txt", leagueFileName})
    EXPECT_EQ(fs::status(s.dir.path / name).permissions(), fs::perms(0664)) << name;
  fs::permissions(s.dir.path / "bulletin.gbl", fs::perms(0640));
  replaceTextFile(s.dir.path, "bulletin.gbl", "more news\r\n");
  EXPECT_EQ(fs::status(s.dir.path / "bulletin.gbl").permissions(), fs::perms(0640)) << "a rewrite keeps its mode";
  ::umask(saved);
}

TEST_F(SharedFolderTest, WithoutALeagueANewFileIsMadeWithTheUmask) {
  mode_t saved = ::umask(027);
  appendTextLine(s.dir.path, "Sysop.log", "On");
  EXPECT_EQ(fs::status(s.dir.path / "Sysop.log").permissions(), fs::perms(0640));
  ::umask(saved);
}

// As root (sudo grodlin-sysop), a rewritten file keeps its owner and group and a new one goes to
// the folder's: no node user is locked out of a file that root made.
TEST_F(SharedFolderTest, RunAsRootFilesGoBackToTheFoldersOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(::chown(s.dir.path.c_str(), 4191, 4190), 0);
  s.writeFile(leagueFileName, oneRecord());
  ASSERT_EQ(::chown((s.dir.path / leagueFileName).c_str(), 4192, 4190), 0);
  updateLeague(s.dir.path, changeOneRecord);
  writeFileAtomically(s.dir.path, "Grodlin.Dat.20261222-101530", oneRecord());
  auto owners = [&](const char* name) {
    struct stat st {};
    ::stat((s.dir.path / name).c_str(), &st);
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
  };
  EXPECT_EQ(owners(leagueFileName), "4192:4190");
  EXPECT_EQ(owners(leagueLockName), "4191:4190");
  EXPECT_EQ(owners("Grodlin.Dat.20261222-101530"), "4191:4190");
}

TEST_F(SharedFolderTest, TemporaryNamesAreNotToBeGuessed) {
  std::string a = temporaryName("bulletin.gbl"), b = temporaryName("bulletin.gbl");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with(".bulletin.gbl.") && a.ends_with(".new")) << a;
  EXPECT_EQ(a.find(std::to_string(::getpid())), std::string::npos) << a;
}

// --- the lock

// Holds the league's lock as another program would: an open file description of its own.
struct HeldLock {
  HeldLock(const fs::path& file, short type) {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0666);
    struct flock whole {};
    whole.l_type = type;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
  }
  ~HeldLock() { ::close(fd); }
  int fd = -1;
};

TEST_F(SharedFolderTest, AHeldLockIsWaitedForAsLongAsTheLimitThenTheLeagueIsBusy) {
  s.writeFile(leagueFileName, oneRecord());
  FaultyDisk disk;  // the real disk, with a wait of its own
  int firstWaits = 0, checks = 0;
  disk.lockWait.limitSeconds = 0.3;
  disk.lockWait.onFirstWait = [&] { ++firstWaits; };
  disk.lockWait.whileWaiting = [&] { ++checks; };
  {
    HeldLock writer(s.dir.path / leagueLockName, F_WRLCK);
    EXPECT_EQ(outcomeOf([&] { readLeague(disk, s.dir.path); }),
              std::to_string(dosLockViolation) + " Grodlin.Lck is held by another program: the league is busy");
    EXPECT_EQ(firstWaits, 1);
    EXPECT_GE(checks, 1);
  }
  {
    HeldLock reader(s.dir.path / leagueLockName, F_RDLCK);  // anyone who may read the lock file
    EXPECT_EQ(outcomeOf([&] { readLeague(disk, s.dir.path); }), "") << "readers share";
    EXPECT_NE(outcomeOf([&] { updateLeague(disk, s.dir.path, changeOneRecord); }), "");
  }
  EXPECT_EQ(outcomeOf([&] { updateLeague(disk, s.dir.path, changeOneRecord); }), "");
}

TEST_F(SharedFolderTest, TheWaitEndsAsSoonAsTheLineCheckEndsTheProgram) {
  HeldLock writer(s.dir.path / leagueLockName, F_WRLCK);
  FaultyDisk disk;
  disk.lockWait.whileWaiting = [] { endProgram(exitCarrierLost); };
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.run([&] { readLeague(disk, s.dir.path); }), exitCarrierLost);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the whole limit";
}

// Four writers add one to a counter a hundred times between them while the lock file is deleted
// and made anew again and again, as a board's clean-up of *.LCK files would: no update is lost.
TEST_F(SharedFolderTest, ALockFileDeletedAndMadeAnewWhileHeldLosesNoUpdate) {
  s.writeFile(leagueFileName, std::string(managerRecordSize, '\0'));
  std::atomic<bool> done = false;
  std::thread cleaner([&] {
    while (!done) {
      ::unlink((s.dir.path / leagueLockName).c_str());
      ::close(::open((s.dir.path / leagueLockName).c_str(), O_RDWR | O_CREAT, 0666));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  constexpr int writers = 4, each = 25;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        std::string outcome = outcomeOf([&] {
          updateLeague(s.dir.path, [](LeagueImage& image) {
            uint32_t count;
            std::memcpy(&count, image.records[0].data(), 4);
            ++count;
            std::this_thread::sleep_for(std::chrono::microseconds(300));  // a wider window for a second writer
            std::memcpy(image.records[0].data(), &count, 4);
            return true;
          });
        });
        EXPECT_EQ(outcome, "");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  done = true;
  cleaner.join();
  uint32_t count;
  std::memcpy(&count, readLeague(s.dir.path).records[0].data(), 4);
  EXPECT_EQ(count, static_cast<uint32_t>(writers * each));
}

}  // namespace
}  // namespace grodlin::testing
