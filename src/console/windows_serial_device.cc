// A caller on a COM port, on Windows: the port named by GRODLIN_LINE (COM1, or \\.\COM10 for
// the ports past 9), or the port's handle a board hands over in DOOR32.SYS (comm type 1). Reads
// return at once with what the port holds, writes are bounded by the port's own time-out, and
// the carrier is the port's RLSD (DCD) signal, from GetCommModemStatus.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "base/platform.h"
#include "console/serial_device.h"
#include "console/terminal_modes.h"

namespace grodlin {
namespace {

HANDLE handleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::wstring portPath(const std::string& path) {
  std::string full = path.rfind("\\\\.\\", 0) == 0 ? path : "\\\\.\\" + path;
  return std::wstring(full.begin(), full.end());
}

}  // namespace

int openSerialDevice(const std::string& path, std::string& reason) {
  HANDLE h = CreateFileW(portPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = "cannot open: error " + std::to_string(GetLastError());
    return -1;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {
    CloseHandle(h);
    reason = "not a serial device";
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    reason = "cannot open: no descriptor left";
  }
  return fd;
}

void takeSerialLine(int fd) {
  HANDLE h = handleOf(fd);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!remember(fd) || !GetCommState(h, &dcb)) return;  // noted first, to be put back
  // Eight bits as they come, at the speed the board set; no character of the game is a control.
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.fOutX = dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  SetCommState(h, &dcb);
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;  // a read takes what is there and returns
  t.WriteTotalTimeoutConstant = 30000;
  SetCommTimeouts(h, &t);
}

bool carrierDropped(int fd) {
  DWORD status = 0;
  return fd >= 0 && GetCommModemStatus(handleOf(fd), &status) && !(status & MS_RLSD_ON);
}

}  // namespace grodlin
