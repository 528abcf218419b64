// The line to the caller and the local screen, as the console layer sees it. The real forms
// (posix_line.h; windows_line.cc), made by makeSystemLine (system_line.h), reach the caller on a
// terminal or console, socket, pipe or serial device; tests use a fake that scripts keys and
// captures every byte.
#pragma once

#include <string>
#include <string_view>

namespace grodlin {

// How the board handed over the caller, as its drop file says.
struct LineRequest {
  // No caller line: keys from the local keyboard, the game on the local screen.
  bool localMode = true;
  int port = 0;  // 0 to 3 for COM1 to COM4 (DORINFO, DOOR.SYS)
  // DOOR32.SYS only: its comm type (0 local or standard streams, 1 serial, 2 telnet) and the
  // inherited handle of the caller's line; -1 when the drop file was not a DOOR32.SYS.
  int commType = -1;
  int handle = -1;
  // DOOR32.SYS emulation field (0 plain ASCII, 1 and up ANSI); -1 when not given.
  int emulation = -1;
};

struct KeyWait {
  enum Kind { key, timedOut, hungUp };
  Kind kind = timedOut;
  char ch = 0;
};

struct Line {
  virtual ~Line() = default;

  // Opens the caller's line the drop file names. True when the line is open and usable; when
  // it is not, problem() says why.
  virtual bool open(const LineRequest& request) = 0;
  // Why the last open failed, naming the setting, its value and the reason ("GRODLIN_LINE=fd:9:
  // descriptor 9 is not open"); empty when it did not fail or no setting is to blame.
  virtual std::string problem() const { return {}; }
  // Releases the line; output is flushed first.
  virtual void close() = 0;

  // Bytes for the caller's terminal, in code page 437 (the line translates them for a UTF-8
  // caller), collected until the next flush.
  virtual void toCaller(std::string_view bytes) = 0;
  // Bytes for the local screen (the sysop's mirror), collected until the next flush.
  virtual void toScreen(std::string_view bytes) = 0;
  // One line of the door's own log (what it started on, errors, the exit report), without its
  // line end: for the board's log on standard error, never for the caller.
  virtual void localMessage(std::string_view line) { (void)line; }
  // What the open line is, for the start line of the log ("Caller on socket handle 5, telnet,
  // code page 437"); empty when there is nothing to tell.
  virtual std::string description() const { return {}; }
  // The game has ended: the local screen is put back in its terminal's own colours.
  virtual void screenEnd() {}
  // Told right after a clear code went to the local screen.
  virtual void screenCleared() {}
  // Sends what was collected. A line that takes nothing within a bounded wait ends the program
  // with exit code 7.
  virtual void flush() = 0;

  // Flushes, then waits up to timeoutMs for one key from the caller or the local keyboard,
  // whichever comes first. Returns hungUp as soon as the caller (or, in local mode, the keyboard)
  // is gone.
  virtual KeyWait waitForKey(int timeoutMs) = 0;

  // Reads, without waiting, what the caller (and the local keyboard) sent meanwhile: keys go to
  // the type-ahead, and a hang-up behind them shows in carrier() at once. Pauses and the wait for
  // the league's lock call it between their slices.
  virtual void watch() {}

  // False once the caller is known to be gone (hang-up seen, SIGHUP or SIGTERM received, a failed
  // read or write). Cheap: no system call, since every write asks it twice.
  virtual bool carrier() = 0;
};

}  // namespace grodlin
