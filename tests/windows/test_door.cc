// A door of the tests' own, for the stand-in board: it takes the caller's socket handle from
// DOOR32.SYS (comm type 2), as a Windows door inherits it from its board, and talks on it the way
// the Windows line will: select for the wait with a time limit, then ReadFile and WriteFile with
// an OVERLAPPED, finished by GetOverlappedResult. The handle may be the board's accepted socket
// or an inheritable DuplicateHandle copy of it; either way it was made by another process, so
// the socket calls that need the process's own sockets (send, WSAPoll) are not used.
//
//   grodlin_test_door PATH\DOOR32.SYS
//
// Greets with "MENU", then reads keys: "Q" answers "BYE" and ends with 0. A hang-up (a read of no
// bytes at the caller's close, a failed read at a reset) ends with 1, ten seconds without a key
// with 3, a DOOR32.SYS it cannot use with 8. A "Q" before any wait has timed out ends with 4: the
// stand-in board waits before it types, so the wait's time limit must have been met once.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr DWORD boundMs = 5000;  // the longest a read or write may take once select said go

struct Line {
  HANDLE handle = INVALID_HANDLE_VALUE;
  SOCKET socket = INVALID_SOCKET;
  HANDLE done = nullptr;  // the event of every overlapped read and write
};

// The first two lines of DOOR32.SYS: the comm type and the handle.
bool readDropFile(const char* path, int& commType, unsigned long long& handle) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[512] = {};
  DWORD got = 0;
  BOOL read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
  CloseHandle(file);
  return read && std::sscanf(text, "%d %llu", &commType, &handle) == 2;
}

enum class Wait { ready, timedOut, failed };

Wait waitForKey(const Line& line, int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(line.socket, &readable);
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  int n = select(0, &readable, nullptr, nullptr, &limit);
  return n < 0 ? Wait::failed : n == 0 ? Wait::timedOut : Wait::ready;
}

// Finishes one overlapped read or write: the bytes it moved, or false with the error.
bool finish(const Line& line, OVERLAPPED& io, BOOL started, DWORD& moved, DWORD& error) {
  if (!started && (error = GetLastError()) != ERROR_IO_PENDING) return false;
  if (WaitForSingleObject(line.done, boundMs) != WAIT_OBJECT_0) {
    CancelIoEx(line.handle, &io);
    GetOverlappedResult(line.handle, &io, &moved, TRUE);
    error = WAIT_TIMEOUT;
    return false;
  }
  if (!GetOverlappedResult(line.handle, &io, &moved, FALSE)) {
    error = GetLastError();
    return false;
  }
  return true;
}

bool readSome(const Line& line, char* buffer, DWORD size, DWORD& got, DWORD& error) {
  OVERLAPPED io{};
  io.hEvent = line.done;
  ResetEvent(line.done);
  got = 0;
  return finish(line, io, ReadFile(line.handle, buffer, size, nullptr, &io), got, error);
}

bool writeAll(const Line& line, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED io{};
    io.hEvent = line.done;
    ResetEvent(line.done);
    DWORD sent = 0, error = 0;
    BOOL started = WriteFile(line.handle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &io);
    if (!finish(line, io, started, sent, error) || sent == 0) return false;
    bytes.remove_prefix(sent);
  }
  return true;
}

int play(const Line& line) {
  if (!writeAll(line, "MENU\r\n")) return 1;
  int timeouts = 0;
  ULONGLONG idleSince = GetTickCount64();
  for (;;) {
    Wait wait = waitForKey(line, 100);
    if (wait == Wait::failed) {
      std::fprintf(stderr, "test door: select failed (%d)\n", WSAGetLastError());
      return 1;
    }
    if (wait == Wait::timedOut) {
      ++timeouts;
      if (GetTickCount64() - idleSince > 10000) return 3;
      continue;
    }
    char keys[64];
    DWORD got = 0, error = 0;
    if (!readSome(line, keys, sizeof keys, got, error)) {
      std::fprintf(stderr, "test door: the read failed with error %lu: hang-up\n", error);
      return 1;
    }
    if (got == 0) {
      std::fprintf(stderr, "test door: the read gave no bytes: hang-up\n");
      return 1;
    }
    idleSince = GetTickCount64();
    if (std::string_view(keys, got).find_first_of("Qq") != std::string_view::npos) {
      if (!writeAll(line, "BYE\r\n")) return 1;
      return timeouts > 0 ? 0 : 4;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int commType = -1;
  unsigned long long handle = 0;
  if (argc != 2 || !readDropFile(argv[1], commType, handle) || commType != 2) return 8;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 8;
  Line line;
  line.handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
  line.socket = static_cast<SOCKET>(handle);
  line.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  int code = play(line);
  CloseHandle(line.done);
  CloseHandle(line.handle);
  WSACleanup();
  return code;
}
