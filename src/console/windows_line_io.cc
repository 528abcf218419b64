// Small facts about descriptors and the bounded write, on Windows: a descriptor is the C
// library's number, and each question is asked of the handle behind it. Sockets are pipes to
// GetFileType; the socket calls that would tell more (getsockopt, getpeername) fail on a socket
// this process did not make itself, so a socket is known by elimination: a pipe that is not a
// named pipe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include <cerrno>

#include "base/windows_error.h"
#include "console/line_io.h"
#include "console/line_signals.h"

namespace grodlin {
namespace {

HANDLE handleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

DWORD typeOf(int fd) {
  HANDLE h = handleOf(fd);
  return h == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(h);
}

}  // namespace

bool accessible(int fd, bool forWriting) {
  (void)forWriting;  // a handle's access rights cannot be asked for; a use that fails says so
  HANDLE h = handleOf(fd);
  DWORD flags = 0;
  return h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags);
}

bool sameFile(int a, int b) {
  HANDLE ha = handleOf(a), hb = handleOf(b);
  if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE) return false;
  if (ha == hb) return true;
  DWORD ma = 0, mb = 0;
  if (GetConsoleMode(ha, &ma) && GetConsoleMode(hb, &mb)) return false;  // input and output differ
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!GetFileInformationByHandle(ha, &ia) || !GetFileInformationByHandle(hb, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool isSocket(int fd) {
  if (typeOf(fd) != FILE_TYPE_PIPE) return false;
  DWORD flags = 0;
  return !GetNamedPipeInfo(handleOf(fd), &flags, nullptr, nullptr, nullptr);
}
bool isTcpSocket(int fd) { return isSocket(fd); }
bool isCharacterDevice(int fd) { return typeOf(fd) == FILE_TYPE_CHAR; }
bool isRegularFile(int fd) { return typeOf(fd) == FILE_TYPE_DISK; }

bool isTerminalLine(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handleOf(fd), &mode) != 0;
}

bool writesBlock(int fd) { return typeOf(fd) != FILE_TYPE_DISK; }

bool screenLocaleIsUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

// The standard streams are not opened for overlapped writes, so a write here waits for the
// other end; after a hang-up what is left is dropped once the grace is over.
Sent writeAll(int fd, std::string_view bytes, const WriteBound& bound, long& writeCalls, int& error) {
  HANDLE h = handleOf(fd);
  while (!bytes.empty()) {
    if (bound.stopAtHangUp && hangUpSignalled() && nowMs() >= hangUpDeadlineMs()) return Sent::hungUp;
    DWORD wrote = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    ++writeCalls;
    if (!ok) {
      error = platform::errnoFromWindowsError(GetLastError());
      return Sent::failed;
    }
    if (wrote == 0) return Sent::stalled;
    bytes.remove_prefix(wrote);
  }
  return Sent::all;
}

}  // namespace grodlin
