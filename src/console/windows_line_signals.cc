// The line's interrupts on Windows. While a SignalScope is installed, the console's control
// events (Ctrl+C, Ctrl+Break, the console window closed, log-off, shut-down) mark the caller gone,
// as SIGHUP and SIGTERM do on POSIX systems, and the program ends within a second at its next
// look at the line. For the window's close and the shut-down the system ends the process as
// soon as the handler returns, so the handler holds it for the grace the door has to write its
// exit report and put the console back. A crash or an abort puts the console back, then goes on
// to what it did before. There is no wake-up pipe (the Windows line waits in short slices and
// looks at the flag between them) and no write timer (its writes are overlapped and timed).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <csignal>
#include <cstdint>

#include "base/platform.h"
#include "console/line_signals.h"
#include "console/terminal_modes.h"

namespace grodlin {
namespace {

volatile LONG hangUpFlag = 0;
int scopeDepth = 0;
long hangUpSeenMs = -1;
constexpr long graceAfterHangUpMs = 1000;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

BOOL WINAPI onControl(DWORD event) {
  InterlockedExchange(&hangUpFlag, 1);
  bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (ending) Sleep(graceAfterHangUpMs + 500);  // the process ends when this returns
  return TRUE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
  restoreTerminals();
  return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// An abort (std::terminate, a failed check) puts the console back too, then aborts as before.
void (*previousAbort)(int) = SIG_DFL;
void onAbort(int sig) {
  restoreTerminals();
  std::signal(sig, previousAbort);
  std::raise(sig);
}

}  // namespace

// Counted from the program's first reading: long is 32 bits on Windows.
long nowMs() {
  static const std::int64_t first = platform::monotonicMs();
  return static_cast<long>(platform::monotonicMs() - first);
}

bool hangUpSignalled() { return hangUpFlag != 0; }
int wakeDescriptor() { return -1; }
void drainWakePipe() {}

long hangUpDeadlineMs() {
  if (!hangUpFlag) return LONG_MAX;
  if (hangUpSeenMs < 0) hangUpSeenMs = nowMs();
  return hangUpSeenMs + graceAfterHangUpMs;
}

bool armWriteTimer(long ms) {
  (void)ms;
  return false;
}
void disarmWriteTimer() {}

SignalScope::SignalScope() {
  if (scopeDepth++ > 0) return;
  InterlockedExchange(&hangUpFlag, 0);
  hangUpSeenMs = -1;
  SetConsoleCtrlHandler(onControl, TRUE);
  previousFilter = SetUnhandledExceptionFilter(onCrash);
  previousAbort = std::signal(SIGABRT, onAbort);
  if (previousAbort == SIG_ERR) previousAbort = SIG_DFL;
}

SignalScope::~SignalScope() {
  if (--scopeDepth > 0) return;
  SetConsoleCtrlHandler(onControl, FALSE);
  SetUnhandledExceptionFilter(previousFilter);
  std::signal(SIGABRT, previousAbort);
  InterlockedExchange(&hangUpFlag, 0);
  hangUpSeenMs = -1;
}

}  // namespace grodlin
