#include "console/line_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "base/platform.h"
#include "console/terminal_modes.h"

namespace grodlin {
namespace {

// What a signal handler must reach lives here, outside any object.
volatile sig_atomic_t hangUpFlag = 0;
int wakeRead = -1;
int wakeWrite = -1;
int scopeDepth = 0;
long hangUpSeenMs = -1;
constexpr long graceAfterHangUpMs = 1000;

constexpr int handledSignals[] = {SIGHUP, SIGTERM, SIGPIPE, SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = sizeof handledSignals / sizeof handledSignals[0];
struct sigaction previousActions[signalCount];

int signalIndex(int sig) {
  for (int i = 0; i < signalCount; ++i)
    if (handledSignals[i] == sig) return i;
  return -1;
}

void onHangUp(int) {
  int saved = errno;
  hangUpFlag = 1;
  if (wakeWrite >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

void onTimer(int) {}

// Puts the terminals back, then lets the signal take the action it had before the line was set
// up: a fault (sent by the kernel) meets it when the faulting instruction runs again; a signal sent
// by kill or raise is sent again.
void onCrash(int sig, siginfo_t* info, void*) {
  restoreTerminals();
  int i = signalIndex(sig);
  if (i >= 0) sigaction(sig, &previousActions[i], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

struct sigaction actionFor(int sig) {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  if (sig == SIGPIPE) {
    action.sa_handler = SIG_IGN;
  } else if (sig == SIGHUP || sig == SIGTERM) {
    action.sa_handler = onHangUp;  // no restart: a hang-up interrupts a blocked write
  } else if (sig == SIGALRM) {
    action.sa_handler = onTimer;  // no restart: the timer interrupts a write past its bound
  } else {
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    action.sa_sigaction = onCrash;
  }
  return action;
}

}  // namespace

// Counted from the program's first reading, not from the machine's start: where long is 32 bits,
// the milliseconds since boot pass its end after 24.8 days, and -1 stands for "never" in the waits.
long nowMs() {
  static const std::int64_t first = platform::monotonicMs();
  return static_cast<long>(platform::monotonicMs() - first);
}

bool hangUpSignalled() { return hangUpFlag != 0; }
int wakeDescriptor() { return wakeRead; }

void drainWakePipe() {
  char buf[64];
  while (wakeRead >= 0 && ::read(wakeRead, buf, sizeof buf) > 0) {
  }
}

long hangUpDeadlineMs() {
  if (!hangUpFlag) return LONG_MAX;
  if (hangUpSeenMs < 0) hangUpSeenMs = nowMs();
  return hangUpSeenMs + graceAfterHangUpMs;
}

bool armWriteTimer(long ms) {
  if (scopeDepth == 0) return false;
  if (ms < 1) ms = 1;
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  return setitimer(ITIMER_REAL, &t, nullptr) == 0;
}

void disarmWriteTimer() {
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
}

SignalScope::SignalScope() {
  if (scopeDepth++ > 0) return;
  hangUpFlag = 0;
  hangUpSeenMs = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  for (int i = 0; i < signalCount; ++i) {
    struct sigaction action = actionFor(handledSignals[i]);
    sigaction(handledSignals[i], &action, &previousActions[i]);
  }
}

SignalScope::~SignalScope() {
  if (--scopeDepth > 0) return;
  disarmWriteTimer();
  for (int i = 0; i < signalCount; ++i) sigaction(handledSignals[i], &previousActions[i], nullptr);
  if (wakeRead >= 0) ::close(wakeRead);
  if (wakeWrite >= 0) ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
  hangUpFlag = 0;
  hangUpSeenMs = -1;
}

}  // namespace grodlin
