// The real binary at the ends of a call, as a sysop and a caller see them: the sysop's terminal
// as he left it after every kind of end, a caller who closes his socket while the door waits for
// the league or after a flood of keys, and a league file far larger than a league can be.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/program_end.h"
#include "e2e/door.h"
#include "support/harness.h"
#include "support/loopback.h"

namespace grodlin::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int socketHandle = 5;

std::string door32(int commType, int handle) {
  std::string lines[] = {std::to_string(commType), std::to_string(handle), "38400", "Test BBS 1.0", "7",
                         "John Smith", "JOHN SMITH", "10", "60", "1", "1"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string localDorinfo() {
  std::string local = remoteDropFile("JOHN", "SMITH");
  local.replace(local.find("COM1"), 4, "COM0");
  return local;
}

// The door started on a terminal of its own, as a sysop starts it from his shell or a board on
// the pseudo-terminal it gives a native door: the terminal is standard input and output, and
// standard error too unless the board keeps a log file. With a socket, the caller is on it as
// DOOR32.SYS comm type 2 names him, and the terminal is the sysop's beside him.
struct TerminalDoor {
  enum Caller { onTheTerminal, onASocket };

  TerminalDoor(const std::filesystem::path& dir, Caller caller, bool logOnTheTerminal,
               const std::vector<std::string>& env = {}) {
    int slave = -1;
    EXPECT_EQ(::openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
    slave_ = slave;
    char name[128] = {};
    ::ptsname_r(master_, name, sizeof name);
    terminalName = name;
    int doorEnd = -1;
    if (caller == onASocket) {
      EXPECT_TRUE(loopbackConnection(doorEnd, client_));
    }
    std::string logFile = (dir / "board.log").string();
    found = settings();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      if (logOnTheTerminal) ::dup2(slave, 2);
      else ::dup2(::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (doorEnd >= 0) ::dup2(doorEnd, socketHandle);
      if (::chdir(dir.c_str()) != 0) _exit(120);
      for (const char* n : {"GRODLIN_LINE", "GRODLIN_TELNET", "GRODLIN_CHARSET", "GRODLIN_MIRROR"}) ::unsetenv(n);
      ::setenv("LANG", "C", 1);
      ::setenv("LC_ALL", "C", 1);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      ::execl(GRODLIN_BINARY, GRODLIN_BINARY, dir.c_str(), "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (doorEnd >= 0) ::close(doorEnd);
  }

  ~TerminalDoor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, client_})
      if (fd >= 0) ::close(fd);
  }

  // The caller's end: the socket, or the terminal.
  int callerEnd() const { return client_ >= 0 ? client_ : master_; }
  // Waits until text comes on the caller's end (caller) or on the terminal (terminal).
  bool expect(std::string_view text, bool onTerminal = false, int timeoutMs = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string& seen = onTerminal ? terminal : caller;
    std::size_t& matched = onTerminal ? terminalMatched_ : callerMatched_;
    for (;;) {
      std::size_t at = seen.find(text, matched);
      if (at != std::string::npos) {
        matched = at + text.size();
        return true;
      }
      if (Clock::now() > deadline) return false;
      readAvailable(50);
    }
  }
  void send(std::string_view keys) {
    for (std::size_t done = 0; done < keys.size();) {
      ssize_t n = ::write(callerEnd(), keys.data() + done, keys.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  bool play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (!step.prompt.empty() && !expect(step.prompt)) return false;
      send(step.keys);
    }
    return true;
  }
  void closeSocket() {
    ::close(client_);
    client_ = -1;
  }
  void halfClose() { ::shutdown(client_, SHUT_WR); }
  void signal(int sig) { ::kill(pid_, sig); }
  // The exit code, or -1 when the door is still running after timeoutMs.
  int finish(int timeoutMs = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        readAvailable(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) return -1;
      readAvailable(20);
    }
  }
  // The terminal's settings as the sysop's `stty -a` shows them, and the flags of its open file.
  std::string settings() const {
    std::string out;
    if (FILE* p = ::popen(("stty -a -F " + terminalName + " 2>&1").c_str(), "r")) {
      char buf[512];
      while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      ::pclose(p);
    }
    return out + "file flags " + std::to_string(::fcntl(slave_, F_GETFL));
  }

  std::string caller, terminal;
  std::string terminalName;
  std::string found;  // the terminal's settings before the door started

 private:
  void readAvailable(int waitMs) {
    pollfd p[2] = {{master_, POLLIN, 0}, {client_, POLLIN, 0}};
    if (::poll(p, 2, waitMs) <= 0) return;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) continue;
      (i == 1 || client_ < 0 ? caller : terminal).append(buf, static_cast<std::size_t>(n));
      if (i == 0 && client_ < 0) terminal.append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1, client_ = -1;
  std::size_t callerMatched_ = 0, terminalMatched_ = 0;
};

struct LineEndTest : ::testing::Test {
  TempDir dir;
  void write(std::string_view name, std::string_view contents) { dir.write(name, contents); }
};

// Whatever the door's line and however the call ends, the terminal it ran on is left exactly as
// the door found it: `stty -a` afterwards shows what it showed before.
TEST_F(LineEndTest, TheTerminalIsLeftAsTheDoorFoundItAfterEveryEnd) {
  enum End { quits, terminated, hangsUp };
  struct Case {
    const char* name;
    const char* dropName;
    std::string dropFile;
    TerminalDoor::Caller caller;
    bool logOnTheTerminal;
    End end;
    int code;
  };
  const Case cases[] = {
      {"DOOR32.SYS comm type 0 from a shell", "door32.sys", door32(0, 0), TerminalDoor::onTheTerminal, true, quits, 0},
      {"DORINFO local play", "DORINFO1.DEF", localDorinfo(), TerminalDoor::onTheTerminal, true, quits, 0},
      {"DORINFO COM1 on a board's terminal", "DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"),
       TerminalDoor::onTheTerminal, false, quits, 0},
      {"SIGTERM at the menu", "door32.sys", door32(0, 0), TerminalDoor::onTheTerminal, true, terminated, 1},
      {"a socket caller hangs up beside the sysop's terminal", "door32.sys", door32(2, socketHandle),
       TerminalDoor::onASocket, true, hangsUp, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"door32.sys", "DORINFO1.DEF", "Grodlin.Dat"}) std::filesystem::remove(dir.path / name);
    write(c.dropName, c.dropFile);
    TerminalDoor door(dir.path, c.caller, c.logOnTheTerminal);
    ASSERT_NE(door.found.find(" icanon"), std::string::npos) << door.found;
    ASSERT_TRUE(door.play(entranceSteps(true, false))) << door.caller;
    if (c.end == quits) door.play(quitSteps());
    if (c.end == terminated) door.signal(SIGTERM);
    if (c.end == hangsUp) door.closeSocket();
    EXPECT_EQ(door.finish(), c.code) << door.caller;
    EXPECT_EQ(door.settings(), door.found);
  }
}

// A held lock of the league and a caller who closes his socket meanwhile: the door sees it within
// a moment, as it sees a signal, and ends with exit code 1 long before the wait's limit.
TEST_F(LineEndTest, ACallerWhoClosesHisSocketWhileTheDoorWaitsForTheLeagueEndsItAtOnce) {
  write("door32.sys", door32(2, socketHandle));
  int held = ::open((dir.path / "Grodlin.Lck").c_str(), O_RDWR | O_CREAT, 0644);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
  TerminalDoor door(dir.path, TerminalDoor::onASocket, true, {"GRODLIN_LOCK_WAIT=120"});
  ASSERT_TRUE(door.play({{"Press any key", " "}, {"Press any key", " "}})) << door.caller;
  ASSERT_TRUE(door.expect("waiting for the league", true)) << door.terminal;
  door.closeSocket();
  EXPECT_EQ(door.finish(5000), exitCarrierLost) << door.terminal;
  ::close(held);
}

// A caller pastes 127 KB of escape bytes and keys at the menu and half-closes his socket: the
// keys beyond the type-ahead are dropped, the end of his input is seen behind them, and the door
// ends with exit code 1 at once, leaving its hang-up in Sysop.log.
TEST_F(LineEndTest, AHalfCloseAfterAFloodOfKeysEndsTheDoorAtOnce) {
  write("door32.sys", door32(2, socketHandle));
  TerminalDoor door(dir.path, TerminalDoor::onASocket, true);
  ASSERT_TRUE(door.play(entranceSteps(true, false))) << door.caller;
  std::string flood;
  while (flood.size() < 127 * 1024) flood += "\x1b[A\x1b\x1bx";  // each an unknown command
  door.send(flood);
  door.halfClose();
  EXPECT_EQ(door.finish(5000), exitCarrierLost) << door.terminal;
  std::string log = dir.read("Sysop.log");
  std::string tail = "John Smith Grodled.\r\n" + std::string(57, '-') + "\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  EXPECT_NE(log.find("\r\nHung up "), std::string::npos) << log;
}

// A Grodlin.Dat of 4 GiB (sparse, as a runaway write or a hostile user leaves it) is no league:
// the door names it and ends with exit code 13 before reading any of it, and leaves it as it was.
TEST_F(LineEndTest, ALeagueFileOfFourGigabytesIsNamedAndNeverRead) {
  write("DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"));
  write("Grodlin.Dat", "");
  std::filesystem::resize_file(dir.path / "Grodlin.Dat", uint64_t{1} << 32);
  Door door(dir.path, {dir.path.string(), "1"});
  ASSERT_TRUE(play(door, {{"Press any key", " "}, {"Press any key", " "}})) << door.output;
  EXPECT_EQ(door.finish(5000), dosInvalidData);
  EXPECT_NE(door.localScreen().find("grodlin node 1: Exitcode = 13\n"), std::string::npos) << door.localScreen();
  EXPECT_NE(door.localScreen().find("File: Grodlin.Dat holds more than 32767 managers (4294967296 bytes): damaged, "
                                    "not read\n"),
            std::string::npos)
      << door.localScreen();
  EXPECT_EQ(std::filesystem::file_size(dir.path / "Grodlin.Dat"), uint64_t{1} << 32);
}

}  // namespace
}  // namespace grodlin::testing
