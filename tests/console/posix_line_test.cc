// The real line on real descriptors: pipes, socket pairs and pseudo-terminals whose far end the
// test holds, closes or leaves unread.
#include "console/posix_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "base/program_end.h"
#include "support/loopback.h"

namespace grodlin::testing {
namespace {

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int fd) : fd(fd) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  operator int() const { return fd; }
};

struct Pair {
  Fd a, b;  // pipe: a reads, b writes; socket pair and terminal: a is the line's end
};

Pair makePipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return Pair{Fd(fds[0]), Fd(fds[1])};
}

Pair makeSockets() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return Pair{Fd(fds[0]), Fd(fds[1])};
}

// A TCP connection over loopback: a is the door's end (as a board accepted it), b the client's.
Pair makeTcp() {
  int doorEnd = -1, clientEnd = -1;
  EXPECT_TRUE(loopbackConnection(doorEnd, clientEnd));
  return Pair{Fd(doorEnd), Fd(clientEnd)};
}

// a is the terminal side the program holds (the slave), b the board's side (the master).
Pair makeTerminal() {
  int master = -1, slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  return Pair{Fd(slave), Fd(master)};
}

// Everything the far end can read right now.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Everything the far end sends within a short while (for bytes that come back from the line).
std::string settle(int fd) {
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, 200);
  return drain(fd);
}

// The bytes of a literal, NULs included.
template <std::size_t N>
std::string wire(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

void put(int fd, std::string_view bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

int codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return -1;
}

// A remote caller with the local screen mirroring him, whatever the screen is.
PosixLineOptions remoteOn(int in, int out, int screen) {
  PosixLineOptions o;
  o.mirror = MirrorMode::always;
  o.standardInput = in;
  o.standardOutput = out;
  o.standardError = screen;
  return o;
}

PosixLineOptions onDescriptor(int fd, int keyboard, int screen) {
  PosixLineOptions o = remoteOn(keyboard, -1, screen);
  o.setting = LineSetting{LineSetting::descriptor, fd, ""};
  return o;
}

constexpr int longWait = 30000;  // a test that passes never waits this long

TEST(PosixLine, LocalModeTakesKeysFromTheKeyboardAndShowsOnStandardOutput) {
  Pair keyboard = makePipe(), screen = makePipe();
  PosixLine line(remoteOn(keyboard.a, screen.b, -1));
  line.toScreen("Fossil Active!\r\n");  // before open: standard output
  ASSERT_TRUE(line.open(LineRequest{true, 0}));
  line.toCaller("for nobody");
  line.toScreen("Welcome");
  put(keyboard.b, "ab");
  KeyWait first = line.waitForKey(longWait);
  EXPECT_EQ(first.kind, KeyWait::key);
  EXPECT_EQ(first.ch, 'a');
  EXPECT_EQ(line.waitForKey(longWait).ch, 'b');
  EXPECT_EQ(drain(screen.a), "Fossil Active!\r\nWelcome");
  EXPECT_EQ(line.waitForKey(0).kind, KeyWait::timedOut);
  EXPECT_TRUE(line.carrier());
  keyboard.b.reset();  // the keyboard's input ends: no key can ever come
  EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
  EXPECT_FALSE(line.carrier());
}

// The end of local play puts the player's terminal back in its own colours before the report.
TEST(PosixLine, LocalPlayEndsInTheTerminalsOwnColours) {
  for (bool terminal : {true, false}) {
    Pair keyboard = makePipe(), screen = makePipe(), errors = makePipe();
    PosixLineOptions o = remoteOn(keyboard.a, screen.b, errors.b);
    o.screenIsTerminal = terminal;
    PosixLine line(o);
    ASSERT_TRUE(line.open(LineRequest{true, 0}));
    line.toScreen("\x1b[0;1;33;40mgame");
    line.screenEnd();
    line.localMessage("grodlin node 1: Normal Exit");
    EXPECT_EQ(drain(screen.a), terminal ? "\x1b[0;1;33;40mgame\x1b[0m" : "\x1b[0;1;33;40mgame");
    EXPECT_EQ(drain(errors.a), terminal ? "grodlin node 1: Normal Exit\r\n" : "grodlin node 1: Normal Exit\n");
  }
}

TEST(PosixLine, KeysTypedBeforeTheInputEndsAreStillRead) {
  Pair keyboard = makePipe(), screen = makePipe();
  PosixLine line(remoteOn(keyboard.a, screen.b, -1));
  ASSERT_TRUE(line.open(LineRequest{true, 0}));
  put(keyboard.b, "Q\r");
  keyboard.b.reset();
  EXPECT_EQ(line.waitForKey(longWait).ch, 'Q');
  EXPECT_EQ(line.waitForKey(longWait).ch, '\r');
  EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
}

// A pause watches the line between its slices; in local mode the keyboard's end seen there is no
// hang-up while its keys still wait, nor after: only the next key wait ends the call.
TEST(PosixLine, InLocalModeAPauseThatSeesTheKeyboardsEndPlaysOn) {
  Pair keyboard = makePipe(), screen = makePipe();
  PosixLine line(remoteOn(keyboard.a, screen.b, -1));
  ASSERT_TRUE(line.open(LineRequest{true, 0}));
  put(keyboard.b, "Q");
  keyboard.b.reset();
  line.watch();
  line.watch();
  EXPECT_TRUE(line.carrier());
  EXPECT_EQ(line.waitForKey(longWait).ch, 'Q');
  line.watch();
  EXPECT_TRUE(line.carrier()) << "a pause after the last key plays on";
  EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
}

TEST(PosixLine, RemoteOnStandardStreamsMirrorsOnStandardErrorInOneWritePerFlush) {
  Pair caller = makeSockets(), screen = makePipe();
  PosixLine line(remoteOn(caller.a, caller.a, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 1}));
  std::string sent;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 8; ++col) {
      std::string piece = "\x1b[0;1;33;40m" + std::string(9, char('A' + row));
      line.toCaller(piece);
      line.toScreen(piece);
      sent += piece;
    }
    line.toCaller("\r\n");
    line.toScreen("\r\n");
    sent += "\r\n";
  }
  line.flush();
  EXPECT_EQ(line.callerWrites, 1);
  EXPECT_EQ(line.screenWrites(), 1);
  EXPECT_EQ(drain(caller.b), sent);
  EXPECT_EQ(drain(screen.a), sent);
  put(caller.b, "y");
  EXPECT_EQ(line.waitForKey(longWait).ch, 'y');
}

TEST(PosixLine, CallerWhoseFarEndClosesIsGone) {
  struct Case {
    const char* name;
    std::function<Pair()> make;
    std::function<void(Pair&)> hangUp;
  };
  const Case cases[] = {
      {"pipe", makePipe, [](Pair& p) { p.b.reset(); }},
      {"socket pair", makeSockets, [](Pair& p) { p.b.reset(); }},
      {"socket peer sends FIN", makeSockets, [](Pair& p) { ::shutdown(p.b, SHUT_WR); }},
      {"pseudo-terminal", makeTerminal, [](Pair& p) { p.b.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair caller = c.make(), out = makeSockets(), screen = makePipe();
    bool isPipe = std::string_view(c.name) == "pipe";
    PosixLine line(remoteOn(caller.a, isPipe ? int(out.a) : int(caller.a), screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    EXPECT_EQ(line.waitForKey(0).kind, KeyWait::timedOut);
    c.hangUp(caller);
    EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
    EXPECT_FALSE(line.carrier());
  }
}

TEST(PosixLine, OutputToAGoneCallerFailsWithoutKillingTheProgram) {
  Pair in = makePipe(), out = makePipe(), screen = makePipe();
  PosixLine line(remoteOn(in.a, out.b, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  out.a.reset();  // nobody reads the caller's output any more
  EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);  // seen on the output descriptor

  Pair sockets = makeSockets();
  PosixLine second(remoteOn(sockets.a, sockets.a, screen.b));
  ASSERT_TRUE(second.open(LineRequest{false, 0}));
  sockets.b.reset();
  for (int i = 0; i < 3 && second.carrier(); ++i) {  // the first send after the close may still succeed
    second.toCaller("Hello");
    second.flush();
  }
  EXPECT_FALSE(second.carrier());  // EPIPE, and SIGPIPE did not end the test
}

TEST(PosixLine, HangUpSignalsMarkTheCallerGoneAndWakeAKeyWait) {
  for (int sig : {SIGHUP, SIGTERM}) {
    Pair caller = makeSockets(), screen = makePipe();
    PosixLine line(remoteOn(caller.a, caller.a, screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    ::raise(sig);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
  }
  // Arriving during the wait: a timer sends SIGHUP 20 ms into a wait of 30 seconds.
  Pair keyboard = makePipe(), screen = makePipe();
  PosixLine line(remoteOn(keyboard.a, screen.b, -1));
  ASSERT_TRUE(line.open(LineRequest{true, 0}));
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGHUP;
  timer_t timer;
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &ev, &timer), 0);
  itimerspec when{{0, 0}, {0, 20 * 1000000}};
  timer_settime(timer, 0, &when, nullptr);
  EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
  timer_delete(timer);
}

TEST(PosixLine, SignalScopePutsThePreviousHandlersBack) {
  struct sigaction before{}, after{};
  sigaction(SIGHUP, nullptr, &before);
  {
    SignalScope scope;
    struct sigaction during{};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    sigaction(SIGPIPE, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_FALSE(hangUpSignalled());
}

bool isRaw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return !(t.c_lflag & (ECHO | ICANON | ISIG));
}

TEST(PosixLine, TerminalsAreRawDuringTheCallAndPutBackAtTheEnd) {
  Pair keyboard = makeTerminal(), screen = makePipe();
  ASSERT_FALSE(isRaw(keyboard.a));
  {
    PosixLine line(remoteOn(keyboard.a, screen.b, -1));
    ASSERT_TRUE(line.open(LineRequest{true, 0}));
    EXPECT_TRUE(isRaw(keyboard.a));
    put(keyboard.b, "x");  // no echo, no waiting for a line end
    EXPECT_EQ(line.waitForKey(longWait).ch, 'x');
    EXPECT_EQ(drain(keyboard.b), "");
    restoreTerminals();
    EXPECT_FALSE(isRaw(keyboard.a));
  }
  Pair caller = makeTerminal();
  int flagsBefore = fcntl(caller.a, F_GETFL);
  PosixLine line(remoteOn(caller.a, caller.a, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  EXPECT_TRUE(isRaw(caller.a));
  line.toCaller("\xdb\r\n");  // the caller's bytes go out untouched
  line.flush();
  EXPECT_EQ(drain(caller.b), "\xdb\r\n");
  line.close();
  EXPECT_FALSE(isRaw(caller.a));
  EXPECT_EQ(fcntl(caller.a, F_GETFL), flagsBefore);
}

// A shell gives standard input and output as two descriptors of one terminal: the mode put back
// on each is the one the terminal had before either was switched, at the line's close and at
// every other end.
TEST(PosixLine, TwoDescriptorsOfOneTerminalAreBothPutBackAsFound) {
  Pair shell = makeTerminal(), screen = makePipe();
  Fd output(::dup(shell.a));
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "restored");
    PosixLine line(remoteOn(shell.a, output, screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    EXPECT_TRUE(isRaw(shell.a));
    if (closed) line.close();
    else restoreTerminals();
    EXPECT_FALSE(isRaw(shell.a));
    EXPECT_FALSE(isRaw(output));
  }
}

// Keys typed ahead are held up to typeAheadKeys, as a modem's buffer holds them: the rest is
// dropped while the line goes on being read, so that later keys still come and a hang-up behind
// a flood of keys ends the wait at once instead of after every key was answered.
TEST(PosixLine, TypeAheadIsBoundedAndAHangUpBehindAFloodIsSeenAtOnce) {
  Pair caller = makeSockets(), screen = makePipe();
  {
    PosixLine line(remoteOn(caller.a, caller.a, screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    put(caller.b, std::string(1000, 'a') + "b");
    for (std::size_t i = 0; i < typeAheadKeys; ++i) ASSERT_EQ(line.waitForKey(longWait).ch, 'a') << i;
    EXPECT_EQ(line.waitForKey(0).kind, KeyWait::timedOut);
    put(caller.b, "c");
    EXPECT_EQ(line.waitForKey(longWait).ch, 'c');
  }
  std::string flood;
  while (flood.size() < 127 * 1024) flood += "[A[Bq?x";
  for (bool watched : {false, true}) {
    Pair far = makeSockets();
    PosixLine line(remoteOn(far.a, far.a, screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    put(far.b, flood);
    ::shutdown(far.b, SHUT_WR);
    if (watched) line.watch();  // a pause or the wait for the league looks at the line
    EXPECT_EQ(watched, !line.carrier());
    EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
  }
  drain(screen.a);
}

// Runs crash in a child that holds the local keyboard in raw mode; the child's end as waitpid saw it.
int crashWithRawKeyboard(int keyboard, int screen, void (*crash)()) {
  pid_t child = ::fork();
  if (child == 0) {
    PosixLine line(remoteOn(keyboard, screen, -1));
    line.open(LineRequest{true, 0});
    if (isRaw(keyboard)) crash();
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(PosixLine, CrashSignalPutsTheTerminalBackThenTakesItsPreviousAction) {
  Pair keyboard = makeTerminal(), screen = makePipe();
  int status = crashWithRawKeyboard(keyboard.a, screen.b, [] { ::abort(); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_FALSE(isRaw(keyboard.a));
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer takes faults itself
  status = crashWithRawKeyboard(keyboard.a, screen.b, [] {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;  // a real fault, raised by the kernel
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_FALSE(isRaw(keyboard.a));
#endif
}

TEST(PosixLine, OutputTheLineDoesNotTakeEndsWithSeven) {
  Pair caller = makeSockets(), screen = makePipe();
  int small = 4096;
  setsockopt(caller.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  PosixLineOptions o = remoteOn(caller.a, caller.a, screen.b);
  o.stallMs = 50;
  PosixLine line(o);
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  std::string screenful(4000, 'x');
  int code = codeOf([&] {
    for (int i = 0; i < 100; ++i) line.toCaller(screenful);
    line.flush();
  });
  EXPECT_EQ(code, exitOutputStalled);
  EXPECT_EQ(codeOf([&] { line.flush(); }), -1);  // the end's last flush does not wait again
}

// A caller who stops reading and closes his side of the line while the door's output waits is
// gone at once: not stalled after the output's bound, which is far longer.
TEST(PosixLine, OutputWaitingForACallerWhoClosesHisSideEndsAsAHangUp) {
  Pair caller = makeSockets(), screen = makePipe();
  int small = 4096;
  setsockopt(caller.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  PosixLine line(remoteOn(caller.a, caller.a, screen.b));  // the output's bound: 30 s
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  std::thread hangUp([&] {
    ::poll(nullptr, 0, 100);
    ::shutdown(caller.b, SHUT_WR);
  });
  int code = codeOf([&] {
    for (int i = 0; i < 100; ++i) line.toCaller(std::string(4000, 'x'));
    line.flush();
  });
  hangUp.join();
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(line.carrier());
}

TEST(PosixLine, InheritedDescriptorWithTheLocalKeyboardBeside) {
  Pair caller = makeSockets(), screen = makePipe();
  {
    Pair notATerminal = makePipe();
    notATerminal.b.reset();  // standard input at its end: not a keyboard, not a hang-up
    PosixLine line(onDescriptor(caller.a, notATerminal.a, screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    EXPECT_EQ(line.waitForKey(0).kind, KeyWait::timedOut);
    EXPECT_TRUE(line.carrier());
    line.toCaller("hi");
    line.toScreen("hi");
    line.flush();
    EXPECT_EQ(drain(caller.b), "hi");
    EXPECT_EQ(drain(screen.a), "hi");
  }
  Pair keyboard = makeTerminal();
  PosixLine line(onDescriptor(caller.a, keyboard.a, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  EXPECT_TRUE(isRaw(keyboard.a));
  put(caller.b, "c");
  put(keyboard.b, "k");
  ::poll(nullptr, 0, 0);
  std::string got;
  for (int i = 0; i < 2; ++i) got += line.waitForKey(longWait).ch;
  EXPECT_TRUE(got == "kc" || got == "ck") << got;
  keyboard.b.reset();  // the sysop's terminal goes away; the caller stays
  EXPECT_EQ(line.waitForKey(0).kind, KeyWait::timedOut);
  EXPECT_TRUE(line.carrier());
}

TEST(PosixLine, SerialDeviceByPath) {
  Pair device = makeTerminal(), screen = makePipe();
  char name[256];
  ASSERT_EQ(ttyname_r(device.a, name, sizeof name), 0);
  PosixLineOptions o = remoteOn(-1, screen.b, -1);
  o.setting = parseLineSetting(name);
  PosixLine line(o);
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  put(device.b, "z");
  EXPECT_EQ(line.waitForKey(longWait).ch, 'z');
  line.toCaller("\xb0\xb1\xb2");
  line.flush();
  EXPECT_EQ(drain(device.b), "\xb0\xb1\xb2");
  device.b.reset();
  EXPECT_EQ(line.waitForKey(longWait).kind, KeyWait::hungUp);
}

TEST(PosixLine, UnusableLinesAreRefusedNamingTheSettingAndTheReason) {
  Pair screen = makePipe(), spare = makePipe();
  constexpr int closedFd = 1000;
  struct Case {
    LineSetting setting;
    std::string problem;
  };
  const Case cases[] = {
      {parseLineSetting("/nonexistent/ttyS0"), "GRODLIN_LINE=/nonexistent/ttyS0: cannot open: No such file or directory"},
      {parseLineSetting("/dev/null"), "GRODLIN_LINE=/dev/null: not a serial device"},
      {LineSetting{LineSetting::descriptor, closedFd, ""},
       "GRODLIN_LINE=fd:" + std::to_string(closedFd) + ": descriptor " + std::to_string(closedFd) + " is not open"},
      {LineSetting{LineSetting::descriptor, spare.b, ""},
       "GRODLIN_LINE=fd:" + std::to_string(spare.b.fd) + ": descriptor " + std::to_string(spare.b.fd) +
           " is not open for reading and writing"},
  };
  for (const Case& c : cases) {
    Pair errors = makePipe();
    PosixLineOptions o = remoteOn(-1, screen.b, errors.b);
    o.setting = c.setting;
    PosixLine line(o);
    EXPECT_FALSE(line.open(LineRequest{false, 0})) << c.problem;
    EXPECT_EQ(line.problem(), c.problem);
    EXPECT_EQ(drain(errors.a), "");  // the entrance tells it, naming the node
    EXPECT_EQ(drain(screen.a), "");
    // A drop file that says local does not hide a line setting that could never be used.
    PosixLine local(o);
    EXPECT_FALSE(local.open(LineRequest{true, 0})) << c.problem;
    EXPECT_EQ(local.problem(), c.problem);
  }
  // A setting the environment got wrong: the open fails whatever the drop file says.
  for (bool local : {false, true}) {
    Pair caller = makeSockets(), errors = makePipe();
    PosixLineOptions o = remoteOn(caller.a, local ? errors.b : caller.a, errors.b);
    o.settingProblem = "GRODLIN_TELNET=yes: not one of auto, on, off, negotiate";
    PosixLine line(o);
    EXPECT_FALSE(line.open(LineRequest{local, 0}));
    EXPECT_EQ(line.problem(), o.settingProblem);
    EXPECT_EQ(drain(caller.b), "");
  }
  EXPECT_FALSE(PosixLine(remoteOn(spare.b, spare.b, screen.b)).open(LineRequest{false, 0}));  // write-only input
  EXPECT_EQ(PosixLine(remoteOn(spare.b, spare.b, screen.b)).problem(), "");  // no setting to blame
}

TEST(PosixLine, LocalTerminalScreenGetsUtf8AndHomesAfterAClear) {
  Pair caller = makeSockets(), screen = makePipe();
  PosixLineOptions o = remoteOn(caller.a, caller.a, screen.b);
  o.screenIsTerminal = true;
  o.utf8Screen = true;
  PosixLine line(o);
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  for (std::string_view bytes : {"\x1b[2J", "\xdb\xdc\xdf\x0f"}) {
    line.toCaller(bytes);
    line.toScreen(bytes);
    if (bytes == "\x1b[2J") line.screenCleared();
  }
  line.toScreen("\f");
  line.screenCleared();
  line.flush();
  EXPECT_EQ(drain(caller.b), "\x1b[2J\xdb\xdc\xdf\x0f");
  EXPECT_EQ(drain(screen.a), "\x1b[2J\x1b[H\u2588\u2584\u2580\u263C\x1b[2J\x1b[H");

  o.screenIsTerminal = false;
  o.utf8Screen = false;
  PosixLine plain(o);
  ASSERT_TRUE(plain.open(LineRequest{false, 0}));
  plain.toScreen("\f\xdb");
  plain.screenCleared();
  plain.flush();
  EXPECT_EQ(drain(screen.a), "\f\xdb");
}

TEST(PosixLine, ScreenThatIsTheCallersOwnLineIsNotMirrored) {
  Pair caller = makeSockets();
  PosixLine line(remoteOn(caller.a, caller.a, caller.a));  // a board that put the socket on 0, 1 and 2
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  line.toCaller("once");
  line.toScreen("once");
  line.flush();
  EXPECT_EQ(drain(caller.b), "once");
}

TEST(PosixLine, EnterSentAsCrLfOrCrNulIsOneKey) {
  struct Case { std::string bytes; std::string keys; };
  const Case cases[] = {{"5\r\n", "5\r"},   {std::string("5\r\0", 3), "5\r"}, {"\r\r\n", "\r\r"},
                        {"a\nb", "a\nb"}, {"\n", "\n"},                      {"\r", "\r"}};
  for (const Case& c : cases) {
    bool afterCr = false;
    EXPECT_EQ(oneKeyPerEnter(c.bytes, afterCr), c.keys);
  }
  bool afterCr = false;  // the LF of a CR LF split over two reads
  EXPECT_EQ(oneKeyPerEnter("7\r", afterCr), "7\r");
  EXPECT_EQ(oneKeyPerEnter("\n8", afterCr), "8");
  Pair caller = makeSockets(), screen = makePipe();
  PosixLine line(onDescriptor(caller.a, -1, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  put(caller.b, "1\r\n2");
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += line.waitForKey(1000).ch;
  EXPECT_EQ(keys, "1\r2");
}

TEST(PosixLine, CursorAndFunctionKeysOfTheLocalKeyboardGiveNoKey) {
  struct Case { const char* bytes; const char* keys; };
  const Case cases[] = {
      {"\x1b[A", ""},      {"\x1b[15~", ""},  {"\x1bOP", ""},     {"a\x1b[Bb", "ab"},
      {"\x1b", "\x1b"},     {"\x1bx", "\x1bx"}, {"\x1b[1;5C\r", "\r"}, {"YN", "YN"},
  };
  for (const Case& c : cases) EXPECT_EQ(keyboardKeys(c.bytes), c.keys) << c.bytes + 1;
  Pair caller = makeSockets(), screen = makePipe();
  PosixLine line(onDescriptor(caller.a, -1, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  put(caller.b, "\x1b[A");  // the caller's bytes come as they are
  std::string got;
  for (int i = 0; i < 3; ++i) got += line.waitForKey(longWait).ch;
  EXPECT_EQ(got, "\x1b[A");

  Pair keyboard = makeTerminal();
  PosixLine local(remoteOn(keyboard.a, screen.b, -1));
  ASSERT_TRUE(local.open(LineRequest{true, 0}));
  put(keyboard.b, "\x1b[Ay");  // cursor up, then y
  EXPECT_EQ(local.waitForKey(longWait).ch, 'y');
}

TEST(PosixLine, TheDropFilesHandleIsTheCallerWhenItIsAnOpenSocketOrDevice) {
  Pair handle = makeSockets(), serial = makeTerminal(), spare = makePipe();
  struct Case {
    const char* what;
    int commType, handle;
    bool onHandle;
  };
  const Case cases[] = {
      {"comm type 2 names a socket", 2, handle.a, true},
      {"comm type 1 names a serial line", 1, serial.a, true},
      {"comm type 2 with -1 (as some boards write)", 2, -1, false},
      {"comm type 2 naming a closed handle", 2, 1000, false},
      {"comm type 2 naming a pipe, neither socket nor device", 2, spare.a, false},
      {"comm type 0: the board runs the door on its standard streams", 0, handle.a, false},
  };
  for (const Case& c : cases) {
    Pair streams = makeSockets(), screen = makePipe();
    PosixLine line(remoteOn(streams.a, streams.a, screen.b));
    ASSERT_TRUE(line.open(LineRequest{false, 0, c.commType, c.handle, 1})) << c.what;
    line.toCaller("hello");
    line.flush();
    int far = c.commType == 1 ? serial.b.fd : handle.b.fd;
    EXPECT_EQ(drain(c.onHandle ? far : streams.b.fd), "hello") << c.what;
    EXPECT_EQ(drain(c.onHandle ? streams.b.fd : far), "") << c.what;
    line.close();
  }
}

TEST(PosixLine, ATcpCallersTelnetNeverBecomesKeys) {
  Pair tcp = makeTcp(), screen = makePipe();
  PosixLine line(onDescriptor(tcp.a, -1, screen.b));
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  EXPECT_TRUE(line.telnetActive());
  line.toCaller("\xff");  // nothing shows yet that the other end speaks telnet
  line.flush();
  EXPECT_EQ(settle(tcp.b), "\xff");
  // A window size holding the byte of Y, DO ECHO, DO SGA, a NOP, then the key itself.
  put(tcp.b, wire("\xff\xfa\x1f\x00\x50\x00\x59\xff\xf0\xff\xfd\x01\xff\xfd\x03\xff\xf1n"));
  KeyWait got = line.waitForKey(longWait);
  EXPECT_EQ(got.kind, KeyWait::key);
  EXPECT_EQ(got.ch, 'n');
  EXPECT_EQ(line.waitForKey(0).kind, KeyWait::timedOut);
  EXPECT_EQ(settle(tcp.b), "\xff\xfb\x01\xff\xfb\x03");  // WILL ECHO, WILL SGA
  line.toCaller("\xff");
  line.flush();
  EXPECT_EQ(settle(tcp.b), "\xff\xff");

  // A Unix socket (or GRODLIN_TELNET=off on TCP) is bytes as they are.
  Pair local = makeSockets();
  PosixLine plain(onDescriptor(local.a, -1, screen.b));
  ASSERT_TRUE(plain.open(LineRequest{false, 0}));
  EXPECT_FALSE(plain.telnetActive());
  PosixLineOptions off = onDescriptor(tcp.a, -1, screen.b);
  off.telnet = TelnetMode::off;
  PosixLine bytes(off);
  ASSERT_TRUE(bytes.open(LineRequest{false, 0}));
  EXPECT_FALSE(bytes.telnetActive());
}

TEST(PosixLine, NegotiationAsksForCharacterModeAndTheTerminalTypeChoosesTheCharset) {
  struct Case {
    const char* type;
    std::optional<CallerCharset> setting;
    const char* block;
  };
  const Case cases[] = {
      {"XTERM-256COLOR", std::nullopt, "\xe2\x96\x88"},
      {"SYNCTERM", std::nullopt, "\xdb"},
      {"XTERM", CallerCharset::cp437, "\xdb"},  // the sysop's setting wins
  };
  for (const Case& c : cases) {
    Pair tcp = makeTcp(), screen = makePipe();
    PosixLineOptions o = onDescriptor(tcp.a, -1, screen.b);
    o.telnet = TelnetMode::negotiate;
    o.charset = c.setting;
    // The client's answers are on their way before the door asks: it agrees, offers its type and
    // names it when asked.
    put(tcp.b, wire("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfa\x18\x00") + c.type + "\xff\xf0");
    PosixLine line(o);
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    EXPECT_EQ(settle(tcp.b), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0") << c.type;
    line.toCaller("\xdb\xff");
    line.flush();
    std::string nbsp = c.block[0] == '\xdb' ? "\xff\xff" : "\xc2\xa0";
    EXPECT_EQ(settle(tcp.b), c.block + nbsp) << c.type;
  }
}

TEST(PosixLine, TheCallersCharsetIsHisNotTheLocalScreens) {
  Pair caller = makeSockets(), screen = makePipe();
  PosixLineOptions o = remoteOn(caller.a, caller.a, screen.b);
  o.screenIsTerminal = true;
  o.utf8Screen = true;  // the board's locale is UTF-8: the sysop's screen gets UTF-8, not the caller
  PosixLine cp437(o);
  ASSERT_TRUE(cp437.open(LineRequest{false, 0, 0, -1, 1}));
  cp437.toCaller("\xdb");
  cp437.toScreen("\xdb");
  cp437.flush();
  EXPECT_EQ(drain(caller.b), "\xdb");
  EXPECT_EQ(drain(screen.a), "\xe2\x96\x88");
  cp437.close();
  o.charset = CallerCharset::utf8;
  o.utf8Screen = false;
  PosixLine utf8(o);
  ASSERT_TRUE(utf8.open(LineRequest{false, 0}));
  utf8.toCaller("\xdb\xb0\r\n");
  utf8.flush();
  EXPECT_EQ(drain(caller.b), "\xe2\x96\x88\xe2\x96\x91\r\n");
}

// Standard error is the board's log: the door's own lines, each in a write of its own, and the
// game only when the sysop asks for the mirror, whatever standard error is.
TEST(PosixLine, BesideARemoteCallerStandardErrorIsTheLogAndTheMirrorOnlyWhenAsked) {
  struct Case {
    MirrorMode mode;
    bool terminal;
    bool mirrors;
  };
  const Case cases[] = {{MirrorMode::automatic, false, false}, {MirrorMode::automatic, true, false},
                        {MirrorMode::always, false, true},     {MirrorMode::always, true, true},
                        {MirrorMode::never, true, false}};
  for (const Case& c : cases) {
    Pair caller = makeSockets(), errors = makePipe();
    PosixLineOptions o = remoteOn(caller.a, caller.a, errors.b);
    o.mirror = c.mode;
    o.screenIsTerminal = c.terminal;
    o.utf8Screen = false;
    PosixLine line(o);
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    EXPECT_EQ(line.description(), "Caller on standard input and output, code page 437");
    line.toCaller("\x1b[2Jgame");
    line.toScreen("\x1b[2Jgame");
    long before = line.screenWrites();
    line.screenEnd();
    line.localMessage("grodlin node 2: Program terminated");
    line.localMessage("grodlin node 2: Halt code = 1");
    line.flush();
    std::string end = c.terminal ? "\r\n" : "\n";
    std::string log = "grodlin node 2: Program terminated" + end + "grodlin node 2: Halt code = 1" + end;
    std::string mirrored = c.mirrors ? "\x1b[2Jgame" : "";
    std::string reset = c.mirrors && c.terminal ? "\x1b[0m" : "";
    EXPECT_EQ(drain(errors.a), mirrored + reset + log) << int(c.mode) << c.terminal;
    EXPECT_EQ(drain(caller.b), "\x1b[2Jgame");
    EXPECT_EQ(line.screenWrites(), before + (c.mirrors ? 1 : 0));  // the game and its reset in one write
  }
}

// The log never reaches a caller: a socket on standard error that is the caller's, before the
// line is open and after, or a terminal that is his on all three streams.
TEST(PosixLine, TheLogIsNeverTheCallersLine) {
  Pair terminal = makeTerminal();
  PosixLineOptions o = remoteOn(terminal.a, terminal.a, terminal.a);
  o.settingProblem = "GRODLIN_CHARSET=latin1: not one of cp437, utf8";
  PosixLine refused(o);
  EXPECT_FALSE(refused.open(LineRequest{false, 0}));
  refused.localMessage("grodlin node 1: GRODLIN_CHARSET=latin1: not one of cp437, utf8");
  refused.flush();
  EXPECT_EQ(drain(terminal.b), "");

  Pair caller = makeSockets(), keyboard = makePipe();
  PosixLine line(remoteOn(keyboard.a, caller.a, caller.a));
  line.localMessage("grodlin node 1: no drop file");  // before the line is open
  line.flush();
  EXPECT_EQ(drain(caller.b), "");
  PosixLine opened(remoteOn(caller.a, caller.a, caller.a));
  ASSERT_TRUE(opened.open(LineRequest{false, 0}));
  opened.localMessage("grodlin node 1: Caller on standard input and output");
  opened.toCaller("game");
  opened.flush();
  EXPECT_EQ(drain(caller.b), "game");
}

TEST(PosixLine, AScreenNobodyReadsNeverHoldsUpTheCaller) {
  Pair caller = makeSockets(), screen = makePipe();
  PosixLineOptions o = remoteOn(caller.a, caller.a, screen.b);
  o.mirrorStallMs = 50;
  PosixLine line(o);
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  std::string screenful(4000, 'x');
  for (int i = 0; i < 40; ++i) {  // more than the pipe holds
    line.toScreen(screenful);
    line.toCaller("y");
    line.flush();
  }
  EXPECT_EQ(drain(caller.b), std::string(40, 'y'));
  EXPECT_LT(line.screenWrites(), 40);  // the mirror was dropped once it stopped taking output
  line.localMessage("the exit report");
  line.flush();
  EXPECT_TRUE(line.carrier());

  // In local mode the screen is the game: one that takes nothing ends the program with 7.
  Pair keyboard = makePipe(), stuck = makePipe();
  PosixLineOptions local = remoteOn(keyboard.a, stuck.b, -1);
  local.stallMs = 50;
  PosixLine game(local);
  ASSERT_TRUE(game.open(LineRequest{true, 0}));
  int code = codeOf([&] {
    for (int i = 0; i < 40; ++i) {
      game.toScreen(screenful);
      game.flush();
    }
  });
  EXPECT_EQ(code, exitOutputStalled);
  EXPECT_EQ(codeOf([&] { game.localMessage("report"); game.flush(); }), -1);  // the end does not wait again
}

// On a board's decoded socket a caller's key 255 comes alone: once nothing follows it, it is a
// key, and what looks like telnet afterwards is keys too; the door's own 255 goes out once.
TEST(PosixLine, ALone255FromATcpCallerIsAKey) {
  Pair tcp = makeTcp();
  PosixLineOptions o = onDescriptor(tcp.a, -1, -1);
  o.telnetHoldMs = 20;
  PosixLine line(o);
  ASSERT_TRUE(line.open(LineRequest{false, 0}));
  put(tcp.b, "\xff");
  EXPECT_EQ(line.waitForKey(longWait).ch, '\xff');
  put(tcp.b, "\xff\xfd\x01");
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += line.waitForKey(longWait).ch;
  EXPECT_EQ(keys, "\xff\xfd\x01");
  EXPECT_FALSE(line.telnetTakenUp());
  line.toCaller("\xff");
  line.flush();
  EXPECT_EQ(settle(tcp.b), "\xff");
}

// A UTF-8 caller's keys reach the game as code page 437, through telnet or without it.
TEST(PosixLine, AUtf8CallersKeysAreCodePage437) {
  for (TelnetMode mode : {TelnetMode::off, TelnetMode::on}) {
    Pair caller = makeSockets();
    PosixLineOptions o = onDescriptor(caller.a, -1, -1);
    o.charset = CallerCharset::utf8;
    o.telnet = mode;
    PosixLine line(o);
    ASSERT_TRUE(line.open(LineRequest{false, 0}));
    put(caller.b, "\xc3");
    EXPECT_EQ(line.waitForKey(50).kind, KeyWait::timedOut);  // the rest of the letter is on its way
    put(caller.b, "\xa9\xe2\x96\x91");
    EXPECT_EQ(line.waitForKey(longWait).ch, '\x82');
    EXPECT_EQ(line.waitForKey(longWait).ch, '\xb0');
  }
}

TEST(LocalScreen, PlainLinesForABoardsLog) {
  EXPECT_EQ(plainLines("\aSorry, Fossil not detected!\r\n\r\nYou need a driver\r\n"),
            "Sorry, Fossil not detected!\nYou need a driver\n");
  EXPECT_EQ(plainLines("\x0f Halt code = 0\r\n\x0f Normal Exit\r\n"), "Halt code = 0\nNormal Exit\n");
  EXPECT_EQ(plainLines("  \r\n"), "");
  EXPECT_EQ(plainLines("no line end"), "no line end\n");
}

TEST(LineSetting, ParsesTheEnvironmentSetting) {
  EXPECT_EQ(parseLineSetting(nullptr).kind, LineSetting::standardStreams);
  EXPECT_EQ(parseLineSetting("").kind, LineSetting::standardStreams);
  LineSetting fd = parseLineSetting("fd:5");
  EXPECT_EQ(fd.kind, LineSetting::descriptor);
  EXPECT_EQ(fd.fd, 5);
  EXPECT_EQ(parseLineSetting("fd:5x").fd, -1);
  LineSetting dev = parseLineSetting("/dev/ttyS1");
  EXPECT_EQ(dev.kind, LineSetting::device);
  EXPECT_EQ(dev.path, "/dev/ttyS1");
}

TEST(LineSetting, LocaleNamesUtf8) {
  EXPECT_TRUE(localeIsUtf8(nullptr, nullptr, "en_US.UTF-8"));
  EXPECT_TRUE(localeIsUtf8("", "C.utf8", "C"));
  EXPECT_FALSE(localeIsUtf8("C", nullptr, "en_US.UTF-8"));  // LC_ALL wins
  EXPECT_FALSE(localeIsUtf8(nullptr, nullptr, nullptr));
  EXPECT_FALSE(localeIsUtf8(nullptr, "de_DE.ISO-8859-1", nullptr));
}

}  // namespace
}  // namespace grodlin::testing
