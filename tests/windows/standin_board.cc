// A stand-in for a Windows board that runs a native socket door, as DOOR32.SYS was made for: it
// accepts a telnet caller on loopback, writes DOOR32.SYS with comm type 2 and the socket's
// handle, and starts the door with CreateProcess, the handle inherited. Each way a board hands the
// socket over is tried: the accepted socket as it is, and an inheritable DuplicateHandle copy
// (what Synchronet does). Each call ends one way: the caller quits, hangs up (a close), or the
// line is reset. A hang-up must end the door with 1 within a second.
//
//   grodlin_standin_board DOOR.EXE
//
// Prints one line a call and "N passed, N failed"; the exit code is 0 when every call passed.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

enum class Handover { asAccepted, duplicated };
enum class Ending { quit, hangUp, reset };

constexpr DWORD hangUpFloorMs = 1000;

struct Result {
  bool passed = false;
  std::string said;
};

void keepFromChildren(SOCKET s) { SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0); }

// A connected pair on loopback: the caller's end and the board's accepted end.
bool connectCaller(SOCKET& caller, SOCKET& accepted) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  keepFromChildren(listener);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof at;
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0;
  caller = ok ? socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
  if (caller != INVALID_SOCKET) keepFromChildren(caller);
  ok = caller != INVALID_SOCKET && connect(caller, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  accepted = ok ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
  closesocket(listener);
  return accepted != INVALID_SOCKET;
}

// The caller reads until text shows, for at most five seconds.
bool callerSees(SOCKET caller, std::string_view text) {
  DWORD limit = 5000;
  setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  std::string seen;
  char buffer[256];
  while (seen.find(text) == std::string::npos) {
    int n = recv(caller, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool writeDropFile(const std::string& path, unsigned long long handle) {
  std::string text = "2\r\n" + std::to_string(handle) +
                     "\r\n38400\r\nStand-in Board 1.0\r\n1\r\nJane Doe\r\nJane\r\n10\r\n15\r\n1\r\n1\r\n";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
  CloseHandle(file);
  return ok && wrote == text.size();
}

// Starts the door on DOOR32.SYS, every inheritable handle inherited, as boards start doors.
HANDLE startDoor(const std::string& door, const std::string& dropFile) {
  std::string command = "\"" + door + "\" \"" + dropFile + "\"";
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &started))
    return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

// How the caller ends the call, and the door's exit code that must follow.
DWORD endCall(SOCKET caller, Ending ending, ULONGLONG& endedAt) {
  if (ending == Ending::quit) {
    Sleep(300);  // long enough for the door's timed wait to time out at least once
    send(caller, "Q", 1, 0);
    callerSees(caller, "BYE");
  }
  if (ending == Ending::reset) {
    linger abrupt{1, 0};  // a close that sends a reset, not an orderly end
    setsockopt(caller, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt), sizeof abrupt);
  }
  endedAt = GetTickCount64();
  closesocket(caller);
  return ending == Ending::quit ? 0 : 1;
}

Result call(const std::string& door, const std::string& folder, Handover handover, Ending ending) {
  SOCKET caller = INVALID_SOCKET, accepted = INVALID_SOCKET;
  if (!connectCaller(caller, accepted)) return {false, "no loopback connection"};
  keepFromChildren(accepted);
  HANDLE given = reinterpret_cast<HANDLE>(accepted);
  if (handover == Handover::duplicated) {
    if (!DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &given, 0, TRUE, DUPLICATE_SAME_ACCESS))
      return {false, "DuplicateHandle failed"};
  } else {
    SetHandleInformation(given, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  std::string dropFile = folder + "\\DOOR32.SYS";
  Result result;
  HANDLE process = nullptr;
  if (!writeDropFile(dropFile, reinterpret_cast<std::uintptr_t>(given))) {
    result.said = "cannot write DOOR32.SYS";
  } else if (ULONGLONG startedAt = GetTickCount64(); !(process = startDoor(door, dropFile))) {
    result.said = "cannot start the door";
  } else {
    if (handover == Handover::duplicated) CloseHandle(given);  // the door has its own copy now
    bool greeted = callerSees(caller, "MENU");
    ULONGLONG endedAt = 0;
    DWORD expected = endCall(caller, ending, endedAt);
    caller = INVALID_SOCKET;
    bool exited = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    ULONGLONG now = GetTickCount64();
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    if (!exited) TerminateProcess(process, 99);
    ULONGLONG afterEnd = now - endedAt;
    result.passed = greeted && exited && code == expected && (ending == Ending::quit || afterEnd < hangUpFloorMs);
    result.said = std::string(greeted ? "" : "no greeting; ") + "exit code " + std::to_string(code) + " (wanted " +
                  std::to_string(expected) + "), " + std::to_string(afterEnd) + " ms after the caller's end, " +
                  std::to_string(now - startedAt) + " ms the whole call";
    CloseHandle(process);
  }
  if (caller != INVALID_SOCKET) closesocket(caller);
  closesocket(accepted);
  DeleteFileA(dropFile.c_str());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: grodlin_standin_board DOOR.EXE\n");
    return 2;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + "grodlin-standin-" + std::to_string(GetCurrentProcessId());
  if (!CreateDirectoryA(folder.c_str(), nullptr)) return 2;
  struct Case {
    const char* name;
    Handover handover;
    Ending ending;
  };
  const Case cases[] = {
      {"accepted socket, quit", Handover::asAccepted, Ending::quit},
      {"accepted socket, hang-up", Handover::asAccepted, Ending::hangUp},
      {"accepted socket, reset", Handover::asAccepted, Ending::reset},
      {"duplicated handle, quit", Handover::duplicated, Ending::quit},
      {"duplicated handle, hang-up", Handover::duplicated, Ending::hangUp},
      {"duplicated handle, reset", Handover::duplicated, Ending::reset},
  };
  int passed = 0, failed = 0;
  for (const Case& c : cases) {
    Result r = call(argv[1], folder, c.handover, c.ending);
    std::printf("%s %s: %s\n", r.passed ? "PASS" : "FAIL", c.name, r.said.c_str());
    ++(r.passed ? passed : failed);
  }
  RemoveDirectoryA(folder.c_str());
  WSACleanup();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
