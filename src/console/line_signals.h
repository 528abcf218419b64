// The interrupts of the line. While a SignalScope is installed, on POSIX systems
// (posix_line_signals.cc): SIGHUP and SIGTERM mark the caller gone and wake a key wait through a
// pipe; SIGPIPE is ignored, so that a write to a closed line fails instead of killing the
// program; SIGALRM interrupts a write that must not block longer than its bound; a crash signal
// puts the terminals back and then takes its previous action. On Windows
// (windows_line_signals.cc) the console's control events (Ctrl+C, Ctrl+Break, a closed window,
// log-off, shut-down) mark the caller gone; there is no pipe and no timer.
#pragma once

namespace grodlin {

struct SignalScope {
  SignalScope();
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
};

// True once SIGHUP or SIGTERM (on Windows, a control event) arrived while a SignalScope was
// installed.
bool hangUpSignalled();
// The read end of the pipe a hang-up signal writes to (-1 without a SignalScope), and emptying it.
int wakeDescriptor();
void drainWakePipe();

// The end of the program's grace after a hang-up signal: what is still written (the exit report)
// must be done by then. Far in the future while no hang-up came.
long hangUpDeadlineMs();

// Arms a timer that interrupts a blocking system call after ms (SIGALRM, no restart); false
// without a SignalScope, whose handler keeps the signal from ending the program. disarm stops it.
bool armWriteTimer(long ms);
void disarmWriteTimer();

// The monotonic clock (platform::monotonicMs) in milliseconds since the program's first reading.
long nowMs();

}  // namespace grodlin
