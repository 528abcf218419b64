// The real binary as today's boards run it: the caller on a TCP socket the door inherits (named by
// DOOR32.SYS or GRODLIN_LINE), speaking telnet or, as a board's own loopback connection, plain
// bytes; the caller on a pseudo-terminal beside a board's log; and local screens nobody reads.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "e2e/door.h"
#include "support/harness.h"
#include "support/loopback.h"

namespace grodlin::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int callerFd = 5;  // where the door finds the inherited socket

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

// A telnet client's opening: it will report its window (80 by 89 rows: the byte of "Y") and name
// its terminal, and asks the door to echo and to suppress go-ahead.
const std::string clientOpening = bytes({255, 251, 31, 255, 250, 31, 0, 80, 0, 'Y', 255, 240, 255, 251, 24,
                                         255, 253, 1, 255, 253, 3});
const std::string ttypeSend = bytes({255, 250, 24, 1, 255, 240});
const std::string ttypeIsSyncterm = bytes({255, 250, 24, 0}) + "SYNCTERM" + bytes({255, 240});
const std::string nop = bytes({255, 241});

// The door under test, started as a board starts it: the caller's end is a TCP socket inherited as
// descriptor 5, or a pseudo-terminal on standard input and output; standard output (beside a
// socket) goes to a file and standard error into a pipe, the board's log.
struct BoardDoor {
  enum Caller { tcpSocket, pseudoTerminal };
  // Standard output beside a socket: a file (local-screen.out), /dev/null, or closed.
  enum Output { toFile, toNull, closed };

  BoardDoor(const std::filesystem::path& dir, Caller kind, const std::vector<std::string>& env,
            bool readLog = true, Output out = toFile)
      : readLog_(readLog) {
    int logPipe[2];
    EXPECT_EQ(::pipe2(logPipe, O_CLOEXEC), 0);
    log_ = logPipe[0];
    int doorEnd = -1;
    if (kind == tcpSocket) connectPair(doorEnd);
    std::string screen = (dir / "local-screen.out").string();
    auto child = [&] {
      dup2(logPipe[1], 2);
      if (doorEnd >= 0) {
        dup2(doorEnd, callerFd);  // dup2 clears close-on-exec: the door inherits it
        int null = ::open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (out == closed)
          ::close(1);
        else
          dup2(::open(out == toNull ? "/dev/null" : screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      }
      if (chdir(dir.c_str()) != 0) _exit(120);
      for (const char* name : {"GRODLIN_LINE", "GRODLIN_TELNET", "GRODLIN_CHARSET", "GRODLIN_MIRROR"}) unsetenv(name);
      setenv("LANG", "C", 1);
      setenv("LC_ALL", "C", 1);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(GRODLIN_BINARY, GRODLIN_BINARY, dir.c_str(), "1", static_cast<char*>(nullptr));
      _exit(127);
    };
    pid_ = kind == tcpSocket ? fork() : forkpty(&client_, nullptr, nullptr, nullptr);
    if (pid_ == 0) child();
    ::close(logPipe[1]);
    if (doorEnd >= 0) ::close(doorEnd);  // the door holds the only copy: its end is the caller's hang-up
  }

  ~BoardDoor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {client_, log_})
      if (fd >= 0) ::close(fd);
  }

  bool expect(std::string_view text, int timeoutMs = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::size_t at = output.find(text, matched_);
      if (at != std::string::npos) {
        matched_ = at + text.size();
        return true;
      }
      if (Clock::now() > deadline) return false;
      readAvailable(50);
    }
  }
  // True when the door sent nothing more within ms.
  bool quietFor(int ms) {
    std::size_t before = output.size();
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) readAvailable(20);
    return output.size() == before;
  }
  void send(std::string_view keys) { EXPECT_EQ(::write(client_, keys.data(), keys.size()), ssize_t(keys.size())); }
  void hangUp() {
    ::close(client_);
    client_ = -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  int finish(int timeoutMs = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        readAvailable(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) return -1;
      readAvailable(20);
    }
  }
  std::string log() {
    readAvailable(0);
    return log_text_;
  }

  std::string output;  // everything the caller received

 private:
  void connectPair(int& doorEnd) { EXPECT_TRUE(loopbackConnection(doorEnd, client_)); }

  void readAvailable(int waitMs) {
    pollfd p[2] = {{client_, POLLIN, 0}, {readLog_ ? log_ : -1, POLLIN, 0}};
    if (::poll(p, 2, waitMs) <= 0) return;
    char buf[4096];
    if (p[0].revents & POLLIN) {
      ssize_t n = ::read(client_, buf, sizeof buf);
      if (n > 0) output.append(buf, static_cast<std::size_t>(n));
    }
    if (p[1].revents & POLLIN) {
      ssize_t n = ::read(log_, buf, sizeof buf);
      if (n > 0) log_text_.append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int client_ = -1;
  int log_ = -1;
  bool readLog_;
  std::size_t matched_ = 0;
  std::string log_text_;
};

// How the board names the caller's socket.
enum class Naming { door32, dorinfoAndSetting };

std::string door32(int commType, int handle) {
  std::string lines[] = {std::to_string(commType), std::to_string(handle), "38400", "Test BBS 1.0", "7",
                         "John Smith", "JOHN SMITH", "10", "60", "1", "4"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct SocketDoorTest : ::testing::TestWithParam<Naming> {
  TempDir dir;

  void write(std::string_view name, std::string_view contents) { dir.write(name, contents); }
  std::string read(std::string_view name) { return dir.read(name); }
  // A bulletin with the byte 255 in it, which telnet doubles on the wire.
  void bulletinWith255() { write("bulletin.gbl", "Grodlin Update by:  Sam Sysop\r\n\r\nPrize:\xff" "5 bucks\r\n"); }

  // The drop file and settings for the caller on descriptor 5.
  std::vector<std::string> board(std::vector<std::string> env = {}) {
    if (GetParam() == Naming::door32) {
      write("door32.sys", door32(2, callerFd));
    } else {
      write("DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"));
      env.push_back("GRODLIN_LINE=fd:" + std::to_string(callerFd));
    }
    return env;
  }
};

// From the title to the main menu of a first entrance, the client answering as the door asks.
void playToTheMenu(BoardDoor& door, bool telnet) {
  ASSERT_TRUE(door.expect("Press any key")) << door.output;
  if (telnet) {
    ASSERT_TRUE(door.expect(ttypeSend)) << "the door asks for the offered terminal type";
    // The title waits for a key: the window size, terminal type and requests were no keys.
    EXPECT_TRUE(door.quietFor(300)) << door.output;
    EXPECT_EQ(door.output.find("Written for the bulletin boards"), std::string::npos);
    door.send(ttypeIsSyncterm);
  }
  door.send(" ");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(door.expect("Press any key")) << door.output;
    door.send(" ");
  }
  for (const char* question : {"Champions list?", "instructions?", "lottery for $1?"}) {
    ASSERT_TRUE(door.expect(question)) << door.output;
    if (telnet) {
      door.send(nop);  // a stray NOP at a prompt answers nothing
      EXPECT_TRUE(door.quietFor(150)) << question;
    }
    door.send("n");
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(door.expect("Press any key")) << door.output;
    door.send(" ");
  }
  ASSERT_TRUE(door.expect("? for Help")) << door.output;
}

TEST_P(SocketDoorTest, ATelnetCallerPlaysToTheMenuAndQuits) {
  bulletinWith255();
  BoardDoor door(dir.path, BoardDoor::tcpSocket, board());
  door.send(clientOpening);
  if (IsSkipped()) return;
  playToTheMenu(door, true);
  door.send("qy");
  ASSERT_EQ(door.finish(), 0) << door.output;
  // The door agreed to echo and to go without go-ahead, and asked for the offered terminal type.
  EXPECT_NE(door.output.find(bytes({255, 251, 1})), std::string::npos);
  EXPECT_NE(door.output.find(bytes({255, 251, 3})), std::string::npos);
  EXPECT_NE(door.output.find("Prize:5 bucks"), std::string::npos) << "255 from a file never reaches a caller";
  EXPECT_NE(door.output.find("\xdb\xdb\xdb"), std::string::npos) << "code page 437 for SyncTERM";
  EXPECT_NE(door.output.find("\x1b[2J\x1b[H"), std::string::npos) << "a clear homes the cursor";
  EXPECT_EQ(read("Grodlin.Dat").substr(1, 10), "John Smith");
  // The log is standard error: plain lines of the door's own, naming the node; standard output
  // gets nothing.
  std::string node = GetParam() == Naming::door32 ? "grodlin node 4: " : "grodlin node 1: ";
  std::string log = door.log();
  EXPECT_EQ(log.find(node + "Caller on "), 0u) << log;
  EXPECT_NE(log.find(node + "Halt code = 0\n" + node + "Normal Exit\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_EQ(read("local-screen.out"), "");
}

TEST_P(SocketDoorTest, AHangUpAtTheMenuEndsWithOneAndStoresNothingMore) {
  BoardDoor first(dir.path, BoardDoor::tcpSocket, board());
  first.send(clientOpening);
  if (IsSkipped()) return;
  playToTheMenu(first, true);
  std::string stored = read("Grodlin.Dat");
  first.hangUp();
  EXPECT_EQ(first.finish(5000), 1);
  EXPECT_EQ(read("Grodlin.Dat"), stored);
  EXPECT_NE(first.log().find("Halt code = 1\n"), std::string::npos) << first.log();
}

// A board that decodes telnet itself hands the door a loopback socket with the caller's keys as
// they are: a key 255 and the key after it are both keys, and the door never starts telnet.
TEST_P(SocketDoorTest, ADecodedSocketsKey255IsAKeyAndTelnetStaysOff) {
  bulletinWith255();
  BoardDoor door(dir.path, BoardDoor::tcpSocket, board());
  if (IsSkipped()) return;
  ASSERT_TRUE(door.expect("Press any key")) << door.output;
  door.send("\xff" "b");  // answers the title's two pauses
  ASSERT_TRUE(door.expect("Press any key")) << door.output;
  ASSERT_TRUE(door.expect("Press any key")) << "the b was a key too: " << door.output;
  door.send(" ");
  for (const char* question : {"Champions list?", "instructions?", "lottery for $1?"}) {
    ASSERT_TRUE(door.expect(question)) << door.output;
    door.send("n");
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(door.expect("Press any key")) << door.output;
    door.send(" ");
  }
  ASSERT_TRUE(door.expect("? for Help")) << door.output;
  door.send("\xff" "\xfb" "qy");  // after a key 255, even a telnet-like pair is keys
  ASSERT_EQ(door.finish(), 0) << door.output;
  EXPECT_NE(door.output.find("Prize:5 bucks"), std::string::npos);
  EXPECT_EQ(door.output.find('\xff'), std::string::npos) << "the door sent no telnet";
}

// Boards that run the door on a socket point its standard output at /dev/null or close it: the
// log is standard error all the same, one line per event, each naming the door and the node.
TEST_P(SocketDoorTest, TheLogIsStandardErrorWhateverStandardOutputIs) {
  for (BoardDoor::Output out : {BoardDoor::toNull, BoardDoor::closed}) {
    BoardDoor door(dir.path, BoardDoor::tcpSocket, board(), true, out);
    if (IsSkipped()) return;
    ASSERT_TRUE(door.expect("Press any key")) << door.output;
    door.hangUp();
    EXPECT_EQ(door.finish(5000), 1);
    std::string n = GetParam() == Naming::door32 ? "grodlin node 4: " : "grodlin node 1: ";
    std::string where = GetParam() == Naming::door32 ? "socket handle 5" : "descriptor 5";
    EXPECT_EQ(door.log(), n + "Caller on " + where + ", code page 437\n" + n + "Fossil Active!\n" + n +
                              "Program terminated\n" + n + "Halt code = 1\n" + n + "Carrier Lost!\n");
    EXPECT_EQ(door.output.find("grodlin"), std::string::npos) << door.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, SocketDoorTest, ::testing::Values(Naming::door32, Naming::dorinfoAndSetting),
                         [](const auto& info) { return info.param == Naming::door32 ? "Door32" : "DorinfoAndSetting"; });

struct BoardLogTest : ::testing::Test {
  TempDir dir;
  void write(std::string_view name, std::string_view contents) {
    std::ofstream(dir.path / std::string(name), std::ios::binary) << contents;
  }
};

// A board runs the door on a pseudo-terminal with a UTF-8 system locale, its standard error a pipe
// into the board's log; its drop file says the caller is on the door's standard streams.
void pseudoTerminalBesideALog(BoardLogTest& t, std::string_view dropFileName, const std::string& dropFile,
                              const std::string& node) {
  t.write(dropFileName, dropFile);
  BoardDoor door(t.dir.path, BoardDoor::pseudoTerminal, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  if (!door.expect("Press any key", 3000)) {
    int code = door.finish(2000);
    FAIL() << "ended with " << code << ": " << door.output;
  }
  EXPECT_NE(door.output.find("\xdb\xdb\xdb"), std::string::npos) << "code page 437 to the caller";
  EXPECT_EQ(door.output.find("\xe2\x96\x88"), std::string::npos) << "not the locale's UTF-8";
  door.hangUp();
  EXPECT_EQ(door.finish(5000), 1);
  std::string n = "grodlin node " + node + ": ";
  EXPECT_EQ(door.log(), n + "Caller on standard input and output, code page 437\n" + n + "Fossil Active!\n" + n +
                            "Program terminated\n" + n + "Halt code = 1\n" + n + "Carrier Lost!\n");
}

TEST_F(BoardLogTest, APseudoTerminalCallerNamedByDoor32CommTypeZero) {
  pseudoTerminalBesideALog(*this, "door32.sys", door32(0, 0), "4");
}

TEST_F(BoardLogTest, APseudoTerminalCallerNamedByDorinfoCom1) {
  pseudoTerminalBesideALog(*this, "DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"), "1");
}

// Fills a pipe so that the next write to it blocks.
void fill(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// A local screen that takes nothing: the mirror beside a caller is dropped and he plays on; the
// player's own screen in local mode holds the game, but SIGTERM ends it, exit report and all.
TEST_F(BoardLogTest, AScreenNobodyReadsHoldsNobodyUp) {
  write("DORINFO1.DEF", remoteDropFile("JOHN", "SMITH"));
  {
    BoardDoor door(dir.path, BoardDoor::pseudoTerminal, {"GRODLIN_MIRROR=always"}, false);
    ASSERT_TRUE(door.expect("Press any key")) << "the caller plays on";
    door.send(" ");
    ASSERT_TRUE(door.expect("Press any key"));
    door.signal(SIGTERM);
    EXPECT_EQ(door.finish(5000), 1);
  }
  // Local play with its screen a pipe that is full and never read.
  std::string local = remoteDropFile("JOHN", "SMITH");
  local.replace(local.find("COM1"), 4, "COM0");
  write("DORINFO1.DEF", local);
  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  fill(screen[1]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(screen[1], 1);
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, 2);
    int keyboard[2];
    if (::pipe(keyboard) == 0) dup2(keyboard[0], 0);  // a keyboard that never types
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    execl(GRODLIN_BINARY, GRODLIN_BINARY, dir.path.c_str(), "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::poll(nullptr, 0, 300);
  kill(pid, SIGTERM);
  auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid && Clock::now() < deadline) ::poll(nullptr, 0, 20);
  bool ended = Clock::now() < deadline;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "SIGTERM ends the program within 5 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  ::close(screen[0]);
  ::close(screen[1]);
}

}  // namespace
}  // namespace grodlin::testing
