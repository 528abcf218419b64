// Console and port modes on Windows. A console's input is switched to raw input for the call
// (no line editing, no echo, Ctrl+C a key as on a raw terminal) and its output to
// virtual-terminal processing in code page 437, so that the game's ANSI sequences and block
// characters show as on a BBS terminal. Both are put back at every end, the code pages too, and
// so are a COM port's settings and time-outs, which the line changes for the call
// (serial_device.h). The notes live outside any object, for the console's control handler and
// the crash filter.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include "console/terminal_modes.h"

namespace grodlin {
namespace {

struct SavedConsole {
  int fd = -1;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool hasMode = false;
  bool input = false;
  DWORD mode = 0;
  UINT codePage = 0;
  bool port = false;
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
};
constexpr int maxSaved = 8;
SavedConsole saved[maxSaved];
volatile LONG savedCount = 0;

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

// A console input handle answers GetNumberOfConsoleInputEvents; an output handle does not.
bool isInput(HANDLE h) {
  DWORD events = 0;
  return GetNumberOfConsoleInputEvents(h, &events) != 0;
}

void putBack(const SavedConsole& s) {
  if (s.port) {
    DCB dcb = s.dcb;
    COMMTIMEOUTS timeouts = s.timeouts;
    SetCommState(s.handle, &dcb);
    SetCommTimeouts(s.handle, &timeouts);
  }
  if (!s.hasMode) return;
  SetConsoleMode(s.handle, s.mode);
  if (s.codePage != 0) s.input ? SetConsoleCP(s.codePage) : SetConsoleOutputCP(s.codePage);
}

}  // namespace

bool remember(int fd) {
  if (fd < 0) return false;
  for (int i = 0; i < savedCount; ++i)
    if (saved[i].fd == fd) return true;
  if (savedCount >= maxSaved) return false;
  SavedConsole& s = saved[savedCount];
  s = SavedConsole{};
  s.fd = fd;
  s.handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  s.hasMode = s.handle != INVALID_HANDLE_VALUE && GetConsoleMode(s.handle, &s.mode);
  s.input = s.hasMode && isInput(s.handle);
  if (s.hasMode) s.codePage = s.input ? GetConsoleCP() : GetConsoleOutputCP();
  s.dcb.DCBlength = sizeof s.dcb;
  s.port = !s.hasMode && s.handle != INVALID_HANDLE_VALUE && GetCommState(s.handle, &s.dcb) &&
           GetCommTimeouts(s.handle, &s.timeouts);
  // The same console reached through another descriptor, noted earlier, may be raw by now: the
  // mode it was found in is the one noted first.
  for (int i = 0; i < savedCount; ++i)
    if (s.hasMode && saved[i].hasMode && saved[i].input == s.input) {
      s.mode = saved[i].mode;
      s.codePage = saved[i].codePage;
    }
  savedCount = savedCount + 1;
  return true;
}

void forget(int fd) {
  for (int i = 0; i < savedCount; ++i) {
    if (saved[i].fd != fd) continue;
    putBack(saved[i]);
    saved[i] = saved[savedCount - 1];
    savedCount = savedCount - 1;
    return;
  }
}

void makeRaw(int fd, bool watchCarrier) {
  (void)watchCarrier;  // a COM port's carrier is asked for with GetCommModemStatus
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;
  if (isInput(h)) {
    mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    SetConsoleMode(h, mode | ENABLE_EXTENDED_FLAGS);
    return;
  }
  // Bytes out as sent: every line the game writes ends in CR LF.
  DWORD vt = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(h, vt)) SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  SetConsoleOutputCP(437);
}

void restoreTerminals() {
  for (int i = 0; i < savedCount; ++i) putBack(saved[i]);
}

}  // namespace grodlin
