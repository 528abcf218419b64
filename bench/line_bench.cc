// The cost of a screenful on the real line: written through the console layer to a caller on a
// socket pair and a local screen on a pipe, with the write calls it took; and the translation of a
// screenful of code page 437 for a UTF-8 local terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "base/cp437.h"
#include "bench/quiet.h"
#include "console/console.h"
#include "console/posix_line.h"
#include "support/loopback.h"

namespace grodlin {
namespace {


void drain(int fd) {
  char buf[65536];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(fd, buf, sizeof buf) > 0) {
  }
}

// A screen as the game draws one: a clear, 24 coloured lines of blocks and text.
void drawScreen(Console& c) {
  clearScreen(c);
  for (int row = 0; row < 24; ++row) {
    writeText(c, 3, "Row ");
    writeText(c, 14, std::to_string(row) + ": ");
    writeLine(c, 12, std::string(60, '\xdb'));
  }
}

// A remote ANSI caller with time to spare, on the line just opened.
void openRemote(Console& console, PosixLine& line) {
  console.localMode = false;
  console.ansiMode = true;
  console.lastClockValue = 21 * 60 + 30;
  console.minutesLeft = 1000;
  line.open(LineRequest{false, 0});
}

void BM_ScreenfulToCaller(benchmark::State& state) {
  int caller[2], screen[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0 || ::pipe(screen) != 0) {
    state.SkipWithError("no descriptors");
    return;
  }
  int big = 1 << 20;
  setsockopt(caller[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  fcntl(screen[1], F_SETPIPE_SZ, 1 << 20);
  PosixLineOptions options;
  options.standardInput = options.standardOutput = caller[0];
  options.standardError = screen[1];
  PosixLine line(options);
  bench::StillClock clock{LocalTime{2001, 3, 5, 21, 30, 0, 0}};
  Console console(line, clock);
  openRemote(console, line);
  for (auto _ : state) {
    drawScreen(console);
    line.flush();
    drain(caller[1]);
    drain(screen[0]);
  }
  state.counters["writes/screen"] =
      benchmark::Counter(static_cast<double>(line.callerWrites), benchmark::Counter::kAvgIterations);
  line.close();
  for (int fd : {caller[0], caller[1], screen[0], screen[1]}) ::close(fd);
}
BENCHMARK(BM_ScreenfulToCaller);

// A loopback TCP connection: [0] the door's end, [1] the client's.
bool tcpPair(int fds[2]) { return testing::loopbackConnection(fds[0], fds[1]); }

// The same screenful to a telnet client on TCP (255 doubled, the client has sent a command) in
// UTF-8, with the mirror a board's log that takes only the door's own lines.
void BM_ScreenfulToTelnetCaller(benchmark::State& state) {
  int caller[2], screen[2];
  if (!tcpPair(caller) || ::pipe(screen) != 0) {
    state.SkipWithError("no descriptors");
    return;
  }
  int big = 1 << 20;
  setsockopt(caller[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  PosixLineOptions options;
  options.setting = LineSetting{LineSetting::descriptor, caller[0], ""};
  options.charset = CallerCharset::utf8;
  options.standardInput = -1;
  options.standardOutput = screen[1];
  PosixLine line(options);
  bench::StillClock clock{LocalTime{2001, 3, 5, 21, 30, 0, 0}};
  Console console(line, clock);
  openRemote(console, line);
  const char nop[] = {'\xff', '\xf1'};
  [[maybe_unused]] ssize_t sent = ::write(caller[1], nop, sizeof nop);
  line.waitForKey(50);  // reads the NOP: from now on 255 is doubled
  long before = line.callerWrites;
  for (auto _ : state) {
    drawScreen(console);
    line.flush();
    drain(caller[1]);
  }
  state.counters["writes/screen"] = benchmark::Counter(static_cast<double>(line.callerWrites - before),
                                                       benchmark::Counter::kAvgIterations);
  line.close();
  for (int fd : {caller[0], caller[1], screen[0], screen[1]}) ::close(fd);
}
BENCHMARK(BM_ScreenfulToTelnetCaller);

void BM_Cp437ScreenToUtf8(benchmark::State& state) {
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += "\x1b[0;1;31;40m" + std::string(70, '\xdb') + "\xb0\xb1\xb2\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(cp437ToUtf8(screen));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(BM_Cp437ScreenToUtf8);

}  // namespace
}  // namespace grodlin
