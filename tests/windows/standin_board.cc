// A stand-in for a Windows board that runs a native socket door, as DOOR32.SYS was made for: it
// accepts a telnet caller on loopback, writes DOOR32.SYS with comm type 2 and the socket's
// handle, and starts the door with CreateProcess in the node's league folder, the handle
// inherited. Each way a board hands the socket over is tried: the accepted socket as it is, and
// an inheritable DuplicateHandle copy (what Synchronet does). Each call ends one way: the caller
// quits, hangs up (a close), or the line is reset. A hang-up must end the door with 1 within a
// second.
//
//   grodlin_standin_board DOOR.EXE           the tests' own door: the six calls
//   grodlin_standin_board --game GRODLIN.EXE  the game: the six calls, played from the title to
//                                            the main menu; then two doors on one league while
//                                            another program holds its lock, the lock's wait
//                                            running out, and a league file with a second name
//
// Prints one line a case and "N passed, N failed"; the exit code is 0 when every case passed.
// The game's standard error (the board's log) goes to a file beside each call, shown when its
// case fails.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Handover { asAccepted, duplicated };
enum class Ending { quit, hangUp, reset };

constexpr DWORD hangUpFloorMs = 1000;
constexpr DWORD exitCarrierLost = 1, exitFileRefused = 12, exitLeagueBusy = 33;

// One prompt the caller waits for and the keys that answer it (no keys: nothing typed).
struct Step {
  std::string_view prompt;
  std::string_view keys;
};

// The door being tried, and how a caller plays it: the steps to its main menu, then the keys
// that quit and what the door says to them (nothing: the door just ends the call).
struct Door {
  std::string exe;
  std::vector<Step> toMenu;
  std::string_view quitKeys;
  std::string_view quitSeen;
};

Door testDoor(std::string exe) { return {std::move(exe), {{"MENU", ""}}, "Q", "BYE"}; }

// A newcomer from the title to the main menu who wants nothing: the title's two pauses and his
// welcome, three "no"s, the news' pauses; then the menu's quit and its confirmation.
Door game(std::string exe) {
  return {std::move(exe),
          {{"Press any key", " "},
           {"Press any key", " "},
           {"Press any key", " "},
           {"Champions list?", "n"},
           {"instructions?", "n"},
           {"lottery for $1?", "n"},
           {"Press any key", " "},
           {"Press any key", " "},
           {"Press any key", " "},
           {"? for Help", ""}},
          "qy",
          ""};
}

void keepFromChildren(SOCKET s) { SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0); }

// The caller's end of the line: what it has seen, and how far the last prompt matched.
struct Caller {
  SOCKET socket = INVALID_SOCKET;
  std::string seen;
  std::size_t matched = 0;
  bool gone = false;  // the door closed the line

  HANDLE door = nullptr;  // the door's process: once it has ended, nothing more can come

  // Reads until text shows after the last match, for at most ms; false when the line or the
  // door ends first. An empty text waits for the line's end.
  bool expect(std::string_view text, DWORD ms = 5000) {
    DWORD slice = 100;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&slice), sizeof slice);
    for (ULONGLONG end = GetTickCount64() + ms;;) {
      if (!text.empty()) {
        if (std::size_t at = seen.find(text, matched); at != std::string::npos) {
          matched = at + text.size();
          return true;
        }
      }
      if (gone) return text.empty();
      char buffer[512];
      int n = recv(socket, buffer, sizeof buffer, 0);
      if (n > 0) {
        seen.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) {
        gone = true;
        continue;
      }
      if (WSAGetLastError() != WSAETIMEDOUT) return false;
      if (GetTickCount64() >= end) return false;
      if (door && WaitForSingleObject(door, 0) == WAIT_OBJECT_0) return false;
    }
  }
  void send(std::string_view keys) {
    if (!keys.empty()) ::send(socket, keys.data(), static_cast<int>(keys.size()), 0);
  }
  // Answers the steps in order; false at the first prompt that does not come.
  bool play(const std::vector<Step>& steps, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    for (std::size_t i = from; i < steps.size() && i < to; ++i) {
      if (!expect(steps[i].prompt)) return false;
      send(steps[i].keys);
    }
    return true;
  }
  void close() {
    if (socket != INVALID_SOCKET) closesocket(socket);
    socket = INVALID_SOCKET;
  }
};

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
  if (accepted != INVALID_SOCKET) keepFromChildren(accepted);
  return accepted != INVALID_SOCKET;
}

bool writeFile(const std::string& path, std::string_view text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
  CloseHandle(file);
  return ok && wrote == text.size();
}

// A file's whole contents, however another process holds it open ("" when there is none).
std::string readFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// DOOR32.SYS for a caller on the socket: comm type 2, the handle, the node.
std::string door32(std::uintptr_t handle, std::string_view name, int node) {
  std::string text = "2\r\n" + std::to_string(handle) + "\r\n38400\r\nStand-in Board 1.0\r\n1\r\n";
  for (int i = 0; i < 2; ++i) text.append(name).append("\r\n");
  return text + "10\r\n15\r\n1\r\n" + std::to_string(node) + "\r\n";
}

// One call in progress: the caller's end, the door's process and its log.
struct Call {
  Caller caller;
  SOCKET accepted = INVALID_SOCKET;
  HANDLE process = nullptr;
  std::string log;  // the door's standard error
  ULONGLONG startedAt = 0;
  std::string problem;

  std::string logText() const { return readFile(log); }
  // Waits for the door's end: its exit code, or 99 after ms (the door is then ended).
  DWORD finish(DWORD ms, ULONGLONG& endedAt) {
    DWORD code = 99;
    if (WaitForSingleObject(process, ms) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process, &code);
    } else {
      TerminateProcess(process, 99);
      WaitForSingleObject(process, 5000);
    }
    endedAt = GetTickCount64();
    CloseHandle(process);
    process = nullptr;
    return code;
  }
  ~Call() {
    if (process) {
      TerminateProcess(process, 99);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
    caller.close();
    if (accepted != INVALID_SOCKET) closesocket(accepted);
  }
};

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     disposition, 0, nullptr);
}

// Starts the door in folder on its DOOR32.SYS, every inheritable handle inherited, as boards
// start doors; its standard error to log, its input and output nowhere. settings are set in the
// door's environment alone.
HANDLE startDoor(const std::string& exe, const std::string& folder, const std::string& dropFile,
                 const std::string& log, const std::vector<std::pair<const char*, const char*>>& settings) {
  std::string command = "\"" + exe + "\" \"" + dropFile + "\"";
  HANDLE nowhere = inheritable("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  HANDLE logFile = inheritable(log, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = start.hStdOutput = nowhere;
  start.hStdError = logFile;
  for (const auto& [name, value] : settings) SetEnvironmentVariableA(name, value);
  PROCESS_INFORMATION started{};
  BOOL ok = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &start,
                           &started);
  for (const auto& setting : settings) SetEnvironmentVariableA(setting.first, nullptr);
  CloseHandle(nowhere);
  CloseHandle(logFile);
  if (!ok) return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

// Connects a caller, hands the socket to the door as a board would, and starts the door in
// folder. The door's own copy of the handle is the only one a later door can never inherit.
bool startCall(Call& call, const Door& door, const std::string& folder, Handover handover, std::string_view name,
               const std::vector<std::pair<const char*, const char*>>& settings = {}, int node = 1) {
  if (!connectCaller(call.caller.socket, call.accepted)) return (call.problem = "no loopback connection"), false;
  HANDLE given = reinterpret_cast<HANDLE>(call.accepted);
  if (handover == Handover::duplicated) {
    if (!DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &given, 0, TRUE, DUPLICATE_SAME_ACCESS))
      return (call.problem = "DuplicateHandle failed"), false;
  } else {
    SetHandleInformation(given, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  // The node's own folder, beside the league's: the drop file is never written among the league.
  std::string nodeFolder = folder + " node " + std::to_string(node);
  CreateDirectoryA(nodeFolder.c_str(), nullptr);
  std::string dropFile = nodeFolder + "\\DOOR32.SYS";
  call.log = nodeFolder + "\\door.log";
  bool ok = writeFile(dropFile, door32(reinterpret_cast<std::uintptr_t>(given), name, node));
  call.startedAt = GetTickCount64();
  if (ok) call.process = startDoor(door.exe, folder, dropFile, call.log, settings);
  call.caller.door = call.process;
  if (handover == Handover::duplicated) {
    CloseHandle(given);  // the door has its own copy now
  } else {
    keepFromChildren(call.accepted);
  }
  if (!ok) call.problem = "cannot write DOOR32.SYS";
  else if (!call.process) call.problem = "cannot start the door";
  return call.problem.empty();
}

// How the caller ends the call at the menu; the door's exit code that must follow.
DWORD endCall(Caller& caller, const Door& door, Ending ending, ULONGLONG& endedAt) {
  if (ending == Ending::quit) {
    Sleep(300);  // long enough for the door's timed wait to time out at least once
    caller.send(door.quitKeys);
    // The caller stays on the line until the door has said goodbye, or has ended by itself.
    if (!door.quitSeen.empty()) caller.expect(door.quitSeen);
    else WaitForSingleObject(caller.door, 10000);
  }
  if (ending == Ending::reset) {
    linger abrupt{1, 0};  // a close that sends a reset, not an orderly end
    setsockopt(caller.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt), sizeof abrupt);
  }
  endedAt = GetTickCount64();
  caller.close();
  return ending == Ending::quit ? 0 : exitCarrierLost;
}

struct Result {
  bool passed = false;
  std::string said;
  std::string log;  // the door's log, shown when the case failed
};

// The door's exit code after the caller's end, and the ms between them.
std::string exitSaid(DWORD code, DWORD wanted, ULONGLONG afterEnd) {
  return "exit code " + std::to_string(code) + " (wanted " + std::to_string(wanted) + "), " +
         std::to_string(afterEnd) + " ms after the caller's end";
}

// A newcomer's call from the title to the menu, ended one way.
Result call(const Door& door, const std::string& folder, Handover handover, Ending ending) {
  Call c;
  if (!startCall(c, door, folder, handover, "Jane Doe")) return {false, c.problem, ""};
  bool greeted = c.caller.play(door.toMenu);
  ULONGLONG endedAt = 0, exitedAt = 0;
  DWORD expected = endCall(c.caller, door, ending, endedAt);
  DWORD code = c.finish(10000, exitedAt);
  ULONGLONG afterEnd = exitedAt - endedAt;
  Result r;
  r.passed = greeted && code == expected && (ending == Ending::quit || afterEnd < hangUpFloorMs);
  std::string exit = ending == Ending::quit ? "exit code " + std::to_string(code) + " (wanted 0)"
                                            : exitSaid(code, expected, afterEnd);
  r.said = std::string(greeted ? "" : "the menu never came; ") + exit + ", " +
           std::to_string(exitedAt - c.startedAt) + " ms the whole call";
  r.log = c.logText();
  return r;
}

// A league folder of its own for each case, in the board's folder.
std::string leagueFolder(const std::string& folder, std::string_view name) {
  std::string league = folder + "\\" + std::string(name);
  CreateDirectoryA(league.c_str(), nullptr);
  return league;
}

// Another program holding the league's lock, shared, over every byte of the lock file, as a
// reader of the league would: every change waits for it.
struct HeldLock {
  HANDLE file = INVALID_HANDLE_VALUE;
  OVERLAPPED range{};
  explicit HeldLock(const std::string& path) {
    file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE && !LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &range))
      release();
  }
  bool held() const { return file != INVALID_HANDLE_VALUE; }
  void release() {
    if (file == INVALID_HANDLE_VALUE) return;
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &range);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
  ~HeldLock() { release(); }
};

// Waits (at most ten seconds) until the door's log says text.
bool logSays(const Call& call, std::string_view text) {
  for (ULONGLONG end = GetTickCount64() + 10000; GetTickCount64() < end; Sleep(20)) {
    if (call.logText().find(text) != std::string::npos) return true;
  }
  return false;
}

// The first caller of a league plays to the menu and quits: the league's files are made.
bool firstCall(const Door& door, const std::string& league, std::string& said) {
  Result r = call(door, league, Handover::duplicated, Ending::quit);
  if (!r.passed) said = "the league's first call failed: " + r.said + "\n" + r.log;
  return r.passed;
}

// Where each door first waits for the lock: a returning caller after the title's two pauses, a
// newcomer after his welcome too. From the questions on, both callers answer the same steps.
constexpr std::size_t returningBeforeTheLeague = 2, newcomerBeforeTheLeague = 3, questions = 3;
constexpr std::string_view waiting = "waiting for the league";

// Two callers enter one league at once while another program holds its lock: both doors wait,
// and once it is let go both play to the menu and quit, and both managers are in the league.
Result twoDoorsOnOneLeague(const Door& door, const std::string& folder) {
  std::string league = leagueFolder(folder, "two-doors");
  Result r;
  if (!firstCall(door, league, r.said)) return r;
  HeldLock lock(league + "\\Grodlin.Lck");
  if (!lock.held()) return {false, "cannot lock Grodlin.Lck from outside", ""};
  Call first, second;
  if (!startCall(first, door, league, Handover::duplicated, "Jane Doe") ||
      !startCall(second, door, league, Handover::asAccepted, "John Roe", {}, 2))
    return {false, first.problem + second.problem, ""};
  // Jane has been here before (the league's first call); John is new.
  bool bothWait = first.caller.play(door.toMenu, 0, returningBeforeTheLeague) &&
                  second.caller.play(door.toMenu, 0, newcomerBeforeTheLeague) && logSays(first, waiting) &&
                  logSays(second, waiting);
  lock.release();
  bool bothPlay = first.caller.play(door.toMenu, questions) && second.caller.play(door.toMenu, questions);
  ULONGLONG endedAt = 0, exitedAt = 0;
  endCall(first.caller, door, Ending::quit, endedAt);
  endCall(second.caller, door, Ending::quit, endedAt);
  DWORD firstCode = first.finish(10000, exitedAt), secondCode = second.finish(10000, exitedAt);
  std::string stored = readFile(league + "\\Grodlin.Dat");
  bool bothStored = stored.find("Jane Doe") != std::string::npos && stored.find("John Roe") != std::string::npos;
  r.passed = bothWait && bothPlay && firstCode == 0 && secondCode == 0 && bothStored;
  r.said = std::string(bothWait ? "both waited for the lock" : "the doors did not both wait for the lock") + "; " +
           (bothPlay ? "both played to the menu" : "a caller never reached the menu") + "; exit codes " +
           std::to_string(firstCode) + " and " + std::to_string(secondCode) + " (wanted 0 and 0); " +
           (bothStored ? "both managers stored" : "a manager is missing from Grodlin.Dat");
  r.log = first.logText() + second.logText();
  return r;
}

// A lock held past GRODLIN_LOCK_WAIT: the door ends with 33 and names the lock file.
Result lockWaitRunsOut(const Door& door, const std::string& folder) {
  std::string league = leagueFolder(folder, "busy");
  Result r;
  if (!firstCall(door, league, r.said)) return r;
  HeldLock lock(league + "\\Grodlin.Lck");
  if (!lock.held()) return {false, "cannot lock Grodlin.Lck from outside", ""};
  Call c;
  if (!startCall(c, door, league, Handover::duplicated, "Jane Doe", {{"GRODLIN_LOCK_WAIT", "1"}}))
    return {false, c.problem, ""};
  c.caller.play(door.toMenu, 0, returningBeforeTheLeague);
  ULONGLONG exitedAt = 0;
  DWORD code = c.finish(10000, exitedAt);
  r.log = c.logText();
  bool named = r.log.find("Grodlin.Lck is held by another program") != std::string::npos;
  r.passed = code == exitLeagueBusy && named;
  r.said = "exit code " + std::to_string(code) + " (wanted 33)" +
           (named ? ", the lock file named" : ", the log does not name Grodlin.Lck as held");
  return r;
}

// Grodlin.Dat with a second name (CreateHardLinkW, as anyone who can write the folder can): the
// door refuses the league with 12 and names the file, and writes nothing through it.
Result hardLinkRefused(const Door& door, const std::string& folder) {
  std::string league = leagueFolder(folder, "hard-link");
  Result r;
  if (!firstCall(door, league, r.said)) return r;
  std::wstring at(league.begin(), league.end());
  if (!CreateHardLinkW((at + L"\\Elsewhere.Dat").c_str(), (at + L"\\Grodlin.Dat").c_str(), nullptr))
    return {false, "CreateHardLinkW failed with " + std::to_string(GetLastError()), ""};
  std::string before = readFile(league + "\\Grodlin.Dat");
  Call c;
  if (!startCall(c, door, league, Handover::duplicated, "John Roe")) return {false, c.problem, ""};
  c.caller.play(door.toMenu);  // as far as the door lets him
  c.caller.close();
  ULONGLONG exitedAt = 0;
  DWORD code = c.finish(10000, exitedAt);
  r.log = c.logText();
  bool named = r.log.find("Grodlin.Dat") != std::string::npos && r.log.find("hard link") != std::string::npos;
  bool untouched = readFile(league + "\\Grodlin.Dat") == before;
  r.passed = code == exitFileRefused && named && untouched;
  r.said = "exit code " + std::to_string(code) + " (wanted 12)" +
           (named ? ", Grodlin.Dat named as a hard link" : ", the log does not name Grodlin.Dat as a hard link") +
           (untouched ? "" : ", and the league was changed");
  return r;
}

// Removes a folder and everything in it.
void removeAll(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName, path = folder + "\\" + name;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeAll(path);
      else DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool real = argc == 3 && std::string_view(argv[1]) == "--game";
  if (argc != 2 && !real) {
    std::fprintf(stderr, "usage: grodlin_standin_board DOOR.EXE | --game GRODLIN.EXE\n");
    return 2;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  Door door = real ? game(argv[2]) : testDoor(argv[1]);
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + "grodlin-standin-" + std::to_string(GetCurrentProcessId());
  if (!CreateDirectoryA(folder.c_str(), nullptr)) return 2;
  struct Case {
    const char* name;
    Handover handover;
    Ending ending;
  };
  const Case calls[] = {
      {"accepted socket, quit", Handover::asAccepted, Ending::quit},
      {"accepted socket, hang-up", Handover::asAccepted, Ending::hangUp},
      {"accepted socket, reset", Handover::asAccepted, Ending::reset},
      {"duplicated handle, quit", Handover::duplicated, Ending::quit},
      {"duplicated handle, hang-up", Handover::duplicated, Ending::hangUp},
      {"duplicated handle, reset", Handover::duplicated, Ending::reset},
  };
  int passed = 0, failed = 0;
  auto report = [&](const char* name, const Result& r) {
    std::printf("%s %s: %s\n", r.passed ? "PASS" : "FAIL", name, r.said.c_str());
    if (!r.passed && !r.log.empty()) std::printf("  the door's log:\n%s\n", r.log.c_str());
    ++(r.passed ? passed : failed);
  };
  for (const Case& c : calls) report(c.name, call(door, leagueFolder(folder, c.name), c.handover, c.ending));
  if (real) {
    report("two doors on one league, its lock held", twoDoorsOnOneLeague(door, folder));
    report("the lock held past GRODLIN_LOCK_WAIT", lockWaitRunsOut(door, folder));
    report("a hard link onto Grodlin.Dat", hardLinkRefused(door, folder));
  }
  if (failed == 0) removeAll(folder);  // a failure's files stay behind to be looked at
  else std::printf("the calls' folders: %s\n", folder.c_str());
  WSACleanup();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
