// The cost of a screenful on the real line: written through the console layer to a caller on a
// socket pair and a local screen on a pipe, with the write calls it took; and the translation of a
// screenful of code page 437 for a UTF-8 local terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/posix_line.h"

namespace grodlin {
namespace {

struct StillClock final : Clock {
  LocalTime now() override { return LocalTime{2001, 3, 5, 21, 30, 0, 0}; }
  void sleepMs(int) override {}
};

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
  StillClock clock;
  Console console(line, clock);
  console.localMode = false;
  console.ansiMode = true;
  console.lastClockValue = 21 * 60 + 30;
  console.minutesLeft = 1000;
  line.open(LineRequest{false, 0});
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

void BM_Cp437ScreenToUtf8(benchmark::State& state) {
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += "\x1b[0;1;31;40m" + std::string(70, '\xdb') + "\xb0\xb1\xb2\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(cp437ToUtf8(screen));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(BM_Cp437ScreenToUtf8);

}  // namespace
}  // namespace grodlin
