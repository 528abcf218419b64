// The real binary in a league folder shared as boards share it: nodes of different users in one
// group with the sysop's tool run as root, and a lock that another program holds while the
// caller hangs up, the board ends the door, or the wait runs out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/door.h"
#include "storage/league_file.h"
#include "support/harness.h"
#include "sysop/tool.h"

namespace grodlin::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SharedFolderDoorTest : ::testing::Test {
  TempDir dir;
  std::string lastOutput, lastScreen;

  // Plays a whole entrance of "First Last" that quits at once; returns the exit code.
  int enter(const std::string& first, const std::string& last, bool newcomer, int user = -1, int group = -1) {
    std::ofstream(dir.path / "DORINFO1.DEF", std::ios::binary) << remoteDropFile(first, last);
    Door door(dir.path, {dir.path.string(), "1"}, {}, user, group);
    play(door, entranceSteps(newcomer, true));
    int code = door.finish();
    lastOutput = Scenario::plainText(door.output);
    lastScreen = door.localScreen();
    return code;
  }
};

// Waits (a bounded wait) until the door tells the sysop that it waits for the league.
bool waitsForTheLeague(const Door& door) {
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    if (door.localScreen().find("waiting for the league") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(SharedFolderDoorTest, AHeldLockEndsTheDoorOnAHangUpATermOrTheWaitsLimit) {
  ASSERT_EQ(enter("Manager", "One", true), 0) << lastOutput;
  enum How { term, hangUp, limit };
  for (How how : {term, hangUp, limit}) {
    SCOPED_TRACE("how " + std::to_string(how));
    // Held as any program may that can read the lock file: a shared lock keeps every change out.
    int held = ::open((dir.path / leagueLockName).c_str(), O_RDONLY);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
    std::ofstream(dir.path / "DORINFO1.DEF", std::ios::binary) << remoteDropFile("Manager", "One");
    Door door(dir.path, {dir.path.string(), "1"}, {how == limit ? "GRODLIN_LOCK_WAIT=1" : "GRODLIN_LOCK_WAIT=120"});
    ASSERT_TRUE(play(door, {{"Press any key", " "}, {"Press any key", " "}}));
    ASSERT_TRUE(waitsForTheLeague(door)) << door.localScreen();
    if (how == term) door.signal(SIGTERM);
    if (how == hangUp) door.hangUp();
    int code = door.finish(5000);
    ::close(held);
    if (how == limit) {
      EXPECT_EQ(code, dosLockViolation);
      EXPECT_NE(door.localScreen().find("File: Grodlin.Lck is held by another program: the league is busy"), std::string::npos)
          << door.localScreen();
    } else {
      EXPECT_EQ(code, exitCarrierLost) << door.localScreen();
    }
  }
}

TEST_F(SharedFolderDoorTest, APlantedLinkEndsTheCallWithItsNameAndWritesNothingThrough) {
  TempDir outside;
  outside.write("precious", "precious bytes\n");
  fs::create_symlink(outside.path / "precious", dir.path / leagueLockName);
  EXPECT_EQ(enter("Manager", "One", true), dosFileRefused);
  EXPECT_NE(lastScreen.find(" File: Grodlin.Lck is a symbolic link"), std::string::npos) << lastScreen;
  EXPECT_EQ(outside.read("precious"), "precious bytes\n");
}

// Two node users who share a group (and the setgid folder and umask 002 the README asks for),
// then the sysop's tool run as root, then the nodes again: every call plays, and every file of the
// league stays the group's to write. Then the same nodes under a board's umask of 077.
TEST_F(SharedFolderDoorTest, TwoNodeUsersAndARootToolInOneGroupAllKeepPlaying) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the nodes as other users";
  constexpr int group = 4190, first = 4191, second = 4192;
  ASSERT_EQ(::chown(dir.path.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 02775), 0);
  mode_t saved = ::umask(002);
  EXPECT_EQ(enter("Node", "One", true, first, group), 0) << lastScreen;
  EXPECT_EQ(enter("Node", "Two", true, second, group), 0) << lastScreen;
  std::ostringstream out, err;
  EXPECT_EQ(sysop::runSysop({"--dir", dir.path.string(), "set", "Node One", "pocketMoney=500"}, out, err,
                            LocalTime{2026, 12, 22, 10, 0, 0, 0}),
            0)
      << err.str();
  EXPECT_EQ(enter("Node", "One", false, first, group), 0) << lastScreen;
  EXPECT_EQ(enter("Node", "Two", false, second, group), 0) << lastScreen;
  ::umask(077);
  EXPECT_EQ(enter("Node", "Two", false, second, group), 0) << lastScreen;
  EXPECT_EQ(enter("Node", "One", false, first, group), 0) << lastScreen;
  ::umask(saved);
  // A deletion rewrites the league whole, into the spare: made by root, it goes to the folder's
  // owner and group too, and the nodes play on.
  EXPECT_EQ(sysop::runSysop({"--dir", dir.path.string(), "delete", "Node Two"}, out, err,
                            LocalTime{2026, 12, 22, 10, 5, 0, 0}),
            0)
      << err.str();
  EXPECT_EQ(enter("Node", "Three", true, second, group), 0) << lastScreen;
  for (const char* name : {leagueFileName, leagueLockName, leagueCopyName, "Sysop.log"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(group)) << name;
    EXPECT_EQ(st.st_mode & 0660, 0660u) << name;
    EXPECT_NE(st.st_uid, 0u) << name << " left to root";
  }
}

}  // namespace
}  // namespace grodlin::testing
