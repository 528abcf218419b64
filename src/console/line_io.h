// Small facts about descriptors and the one bounded write every line uses: a write that the other
// end does not take within its bound gives up instead of blocking the program. A descriptor is
// the C library's number on every platform (on Windows, over the handle it stands for); the forms
// are posix_line_io.cc and windows_line_io.cc.
#pragma once

#include <string_view>

namespace grodlin {

// True when fd is open for reading (or writing).
bool accessible(int fd, bool forWriting);
// True when both descriptors reach the same file, pipe, socket or terminal.
bool sameFile(int a, int b);
bool isSocket(int fd);
bool isTcpSocket(int fd);
bool isCharacterDevice(int fd);
bool isRegularFile(int fd);
// True when fd is a terminal (on Windows, a console).
bool isTerminalLine(int fd);
// True when a write to fd may wait for the other end (it is not set to return at once).
bool writesBlock(int fd);
// True when the local screen's locale (or, on Windows, the console's output code page) is UTF-8.
bool screenLocaleIsUtf8();

enum class Sent { all, stalled, failed, hungUp };

struct WriteBound {
  long stallMs;          // how long the other end may take nothing
  bool stopAtHangUp;     // give up at once when a hang-up signal arrives
  bool blocking;         // the descriptor blocks: a timer interrupts a write past its bound
  int inputFd = -1;      // the caller's input, watched while a write waits: its end is a hang-up
};

// Writes all of bytes, waiting while the other end takes nothing for up to stallMs at a time, and
// never past the grace after a hang-up signal. Counts the write calls; on failed, error holds errno.
Sent writeAll(int fd, std::string_view bytes, const WriteBound& bound, long& writeCalls, int& error);

}  // namespace grodlin
