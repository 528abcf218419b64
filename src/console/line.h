// The line to the caller and the local screen, as the console layer sees it. The real form
// (posix_line.h) reaches the caller on a terminal, socket, pipe or serial device; tests use a fake
// that scripts keys and captures every byte.
#pragma once

#include <string_view>

namespace grodlin {

struct KeyWait {
  enum Kind { key, timedOut, hungUp };
  Kind kind = timedOut;
  char ch = 0;
};

struct Line {
  virtual ~Line() = default;

  // Opens the caller's line for the port read from the drop file (localMode: no caller line,
  // keys from the local keyboard). True when the line is open and usable.
  virtual bool open(bool localMode, int port) = 0;
  // Releases the line; output is flushed first.
  virtual void close() = 0;

  // Bytes for the caller's terminal: raw code-page-437, collected until the next flush.
  virtual void toCaller(std::string_view bytes) = 0;
  // Bytes for the local screen (the sysop's mirror), collected until the next flush.
  virtual void toScreen(std::string_view bytes) = 0;
  // Told right after a clear code went to the local screen.
  virtual void screenCleared() {}
  // Sends what was collected. A line that takes nothing within a bounded wait ends the program
  // with exit code 7.
  virtual void flush() = 0;

  // Flushes, then waits up to timeoutMs for one key from the caller or the local keyboard,
  // whichever comes first. Returns hungUp as soon as the caller (or, in local mode, the keyboard)
  // is gone.
  virtual KeyWait waitForKey(int timeoutMs) = 0;

  // False once the caller is known to be gone (hang-up seen, SIGHUP or SIGTERM received, a failed
  // read or write). Cheap: no system call, since every write asks it twice.
  virtual bool carrier() = 0;
};

}  // namespace grodlin
