// The real line on Windows: the caller and the local screen of this process.
//
// - Local mode (DOOR32.SYS comm type 0, a DORINFO naming no port): keys from the console, read
//   as key events in raw input, the game on the console with virtual-terminal output in code
//   page 437; both modes put back at every end. Keys piped in (no console) are read too.
// - Remote mode, in this order: what GRODLIN_LINE names (a COM port, or fd:N for an inherited
//   handle N); the handle a DOOR32.SYS names (comm type 2, the board's socket; comm type 1, its
//   COM port); otherwise standard input and output.
// - A socket this process inherited is one Wine and some providers know only as a handle: send,
//   WSAPoll, getsockopt and getpeername fail on it. So the wait is select, and the bytes move by
//   overlapped ReadFile and WriteFile, finished by GetOverlappedResult. Telnet is understood on
//   it as on a POSIX socket (telnet.h).
// - A COM port is read for what it holds (ClearCommError), and its carrier is its RLSD signal.
// - The caller is gone on a read of no bytes (his close), a failed read or write (a reset), a
//   dropped carrier, a broken pipe, or a console control event (line_signals.h): the program then
//   ends with exit code 1 within a second. A caller's line that takes nothing for stallMs ends
//   it with exit code 7.
// - A wait sleeps in select or on the console, in slices short enough to see a control event.
// - Standard error is the board's log, and the game's mirror beside a remote caller when
//   GRODLIN_MIRROR=always.
#include <winsock2.h>
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "base/cp437.h"
#include "base/program_end.h"
#include "console/line_io.h"
#include "console/line_keys.h"
#include "console/line_settings.h"
#include "console/line_signals.h"
#include "console/local_screen.h"
#include "console/serial_device.h"
#include "console/system_line.h"
#include "console/telnet.h"
#include "console/terminal_modes.h"
#include "console/windows_line.h"

namespace grodlin {
namespace {

constexpr std::size_t autoFlushBytes = 32 * 1024;
constexpr int readsPerLook = 64;
// The longest a wait sleeps before it looks for a control event again.
constexpr int sliceMs = 50;
constexpr int mirrorStallMs = 1000;
constexpr int negotiationWaitMs = 1000;
constexpr int telnetHoldMs = 200;

HANDLE handleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
HANDLE handleFromNumber(int number) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(number)); }

bool openHandle(HANDLE h) {
  DWORD flags = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags);
}

// A socket answers select, whoever made it.
bool answersSelect(HANDLE h) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(reinterpret_cast<SOCKET>(h), &readable);
  timeval now{0, 0};
  return select(0, &readable, nullptr, nullptr, &now) != SOCKET_ERROR;
}

bool isPort(HANDLE h) {
  DWORD status = 0;
  return GetCommModemStatus(h, &status) != 0;
}

bool isConsoleInput(HANDLE h) {
  DWORD events = 0;
  return GetNumberOfConsoleInputEvents(h, &events) != 0;
}

// A key the console typed, in code page 437.
std::string consoleKey(wchar_t ch) {
  char utf8[8];
  int n = WideCharToMultiByte(CP_UTF8, 0, &ch, 1, utf8, sizeof utf8, nullptr, nullptr);
  return n > 0 ? utf8ToCp437(std::string(utf8, static_cast<std::size_t>(n))) : std::string("?");
}

}  // namespace

struct WindowsLine final : Line {
  explicit WindowsLine(WindowsLineOptions options);
  ~WindowsLine() override;
  WindowsLine(const WindowsLine&) = delete;
  WindowsLine& operator=(const WindowsLine&) = delete;

  bool open(const LineRequest& request) override;
  std::string problem() const override { return problem_; }
  void close() override;
  void toCaller(std::string_view bytes) override;
  void toScreen(std::string_view bytes) override { screen_.show(bytes); }
  void localMessage(std::string_view line) override;
  std::string description() const override;
  void screenEnd() override;
  void screenCleared() override { screen_.cleared(); }
  void flush() override;
  KeyWait waitForKey(int timeoutMs) override;
  void watch() override;
  bool carrier() override { return !gone_ && !hangUpSignalled(); }

 private:
  enum class Kind { socket, port, stream };
  struct Source {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    std::string pending;
    bool ended = false;
    bool afterCr = false;
    Utf8Keys utf8;
  };

  bool fail(std::string problem);
  bool chooseCaller(const LineRequest& request);
  bool takeHandle(HANDLE h, bool asPort, const std::string& where);
  void startTelnet();
  void sendCaller();
  bool moveBytes(bool reading, char* data, DWORD size, DWORD& moved, DWORD limitMs);
  void flushScreen();
  bool pollOnce(int timeoutMs);
  bool readCaller();
  bool readSource(Source& source, bool isCaller);
  void addKeys(Source& source, std::string data, bool isCaller, bool decoded);
  std::string fromCaller(std::string_view bytes);
  int pollWait(long left) const;
  void releaseHeldKeys();
  std::optional<char> takeKey();

  LineSettings settings_;
  int stallMs_;
  SignalScope signals_;
  bool winsock_ = false;
  bool opened_ = false;
  bool localMode_ = true;
  bool gone_ = false;
  Kind kind_ = Kind::stream;
  HANDLE done_ = nullptr;  // the event of every overlapped read and write
  int portFd_ = -1;        // the COM port, as a descriptor, whose carrier is watched
  int openedPortFd_ = -1;  // a COM port the line opened itself
  Source caller_;
  Source keyboard_;
  LocalScreen screen_;
  LocalScreen log_;
  CallerTelnet telnet_;
  bool callerUtf8_ = false;
  long callerWrites_ = 0;
  std::string where_;
  std::string problem_;
  std::string callerBuffer_;
};

WindowsLine::WindowsLine(WindowsLineOptions options)
    : settings_(std::move(options.settings)), stallMs_(options.stallMs) {
  WSADATA wsa;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  screen_.attach(1, std::nullopt, std::nullopt);
  screen_.setRole(LocalScreen::Role::game, stallMs_);
  log_.attach(isSocket(2) ? -1 : 2, std::nullopt, false);
  log_.setRole(LocalScreen::Role::messages, mirrorStallMs);
}

WindowsLine::~WindowsLine() {
  forget(0);
  forget(1);
  forget(portFd_);
  if (openedPortFd_ >= 0) _close(openedPortFd_);
  if (done_) CloseHandle(done_);
  if (winsock_) WSACleanup();
}

bool WindowsLine::fail(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

bool WindowsLine::open(const LineRequest& request) {
  flushScreen();
  localMode_ = request.localMode;
  problem_.clear();
  if (!settings_.problem.empty()) return fail(settings_.problem);
  keyboard_.handle = GetStdHandle(STD_INPUT_HANDLE);
  keyboard_.console = isConsoleInput(keyboard_.handle);
  if (localMode_) {
    if (keyboard_.console && remember(0)) makeRaw(0, false);
    if (isTerminalLine(1) && remember(1)) {
      makeRaw(1, false);
      screen_.attach(1, true, false);  // the console now shows code page 437 itself
    }
    if (!keyboard_.console && !openHandle(keyboard_.handle)) keyboard_.ended = true;
    opened_ = true;
    return true;
  }
  if (!chooseCaller(request)) return false;
  // Beside a remote caller the console, when there is one, is the sysop's keyboard.
  if (keyboard_.console && caller_.handle != keyboard_.handle) {
    if (remember(0)) makeRaw(0, false);
  } else {
    keyboard_.handle = INVALID_HANDLE_VALUE;
  }
  bool mirror = settings_.mirror == MirrorMode::always && !isSocket(2);
  screen_.attach(mirror ? 2 : -1, std::nullopt, std::nullopt);
  screen_.setRole(LocalScreen::Role::mirror, mirrorStallMs);
  callerUtf8_ = settings_.charset == CallerCharset::utf8;
  opened_ = true;
  startTelnet();
  if (carrierDropped(portFd_)) gone_ = true;
  return true;
}

bool WindowsLine::takeHandle(HANDLE h, bool asPort, const std::string& where) {
  caller_.handle = h;
  kind_ = asPort ? Kind::port : Kind::socket;
  where_ = where;
  if (asPort) {
    portFd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), 0);
    takeSerialLine(portFd_);
  }
  return true;
}

// GRODLIN_LINE first, then the drop file's handle, then standard input and output.
bool WindowsLine::chooseCaller(const LineRequest& request) {
  const LineSetting& s = settings_.line;
  if (s.kind == LineSetting::device) {
    std::string reason;
    openedPortFd_ = openSerialDevice(s.path, reason);
    if (openedPortFd_ < 0) return fail("GRODLIN_LINE=" + s.path + ": " + reason);
    caller_.handle = handleOf(openedPortFd_);
    kind_ = Kind::port;
    portFd_ = openedPortFd_;
    takeSerialLine(portFd_);
    where_ = "serial device " + s.path;
    return true;
  }
  if (s.kind == LineSetting::descriptor) {
    HANDLE h = handleFromNumber(s.fd);
    std::string value = "GRODLIN_LINE=fd:" + std::to_string(s.fd) + ": handle " + std::to_string(s.fd);
    if (!openHandle(h)) return fail(value + " is not open");
    if (answersSelect(h)) return takeHandle(h, false, "socket handle " + std::to_string(s.fd));
    if (isPort(h)) return takeHandle(h, true, "serial handle " + std::to_string(s.fd));
    return fail(value + " is neither a socket nor a COM port");
  }
  HANDLE named = handleFromNumber(request.handle);
  if (request.commType == 2 && request.handle > 0 && openHandle(named) && answersSelect(named))
    return takeHandle(named, false, "socket handle " + std::to_string(request.handle));
  if (request.commType == 1 && request.handle > 0 && openHandle(named) && isPort(named))
    return takeHandle(named, true, "serial handle " + std::to_string(request.handle));
  caller_.handle = GetStdHandle(STD_INPUT_HANDLE);
  caller_.console = isConsoleInput(caller_.handle);
  kind_ = Kind::stream;
  where_ = "standard input and output";
  if (!openHandle(caller_.handle) || !accessible(1, true)) return false;
  // A caller on the console (a board that runs the door in a console window of its own) gets
  // raw input, its keys one by one, and virtual-terminal output in code page 437, as a caller
  // on a terminal does on Linux.
  if (caller_.console && remember(0)) makeRaw(0, false);
  if (isTerminalLine(1) && remember(1)) makeRaw(1, false);
  return true;
}

void WindowsLine::startTelnet() {
  TelnetMode mode = settings_.telnet;
  if (mode == TelnetMode::off) return;
  if (mode == TelnetMode::automatic) {
    if (kind_ == Kind::socket) telnet_.watch();
    return;
  }
  TelnetCodec& codec = telnet_.takeUp();
  if (mode != TelnetMode::negotiate) return;
  codec.negotiate();
  callerBuffer_ += codec.takeReplies();
  sendCaller();
  long deadline = nowMs() + negotiationWaitMs;
  while (carrier() && !codec.terminalTypeAnswered() && nowMs() < deadline)
    pollOnce(static_cast<int>(deadline - nowMs()));
}

std::string WindowsLine::description() const {
  if (!opened_) return {};
  if (localMode_) return "Local play on the console";
  std::string text = "Caller on " + where_;
  if (const TelnetCodec* t = telnet_.codec()) text += t->terminalType().empty() ? ", telnet" : ", telnet terminal " + t->terminalType();
  text += callerUtf8_ ? ", UTF-8" : ", code page 437";
  return text;
}

void WindowsLine::close() {
  flush();
  forget(0);
  forget(1);
  forget(portFd_);
  if (openedPortFd_ >= 0) _close(openedPortFd_);
  openedPortFd_ = portFd_ = -1;
  caller_.handle = INVALID_HANDLE_VALUE;
  opened_ = false;
}

void WindowsLine::toCaller(std::string_view bytes) {
  if (!opened_ || localMode_ || gone_) return;
  telnet_.send(bytes, callerUtf8_, callerBuffer_);
  if (callerBuffer_.size() >= autoFlushBytes) sendCaller();
}

void WindowsLine::localMessage(std::string_view line) {
  flushScreen();
  std::string text(line);
  text += '\n';
  log_.message(text);
}

void WindowsLine::screenEnd() {
  screen_.resetAttributes();
  flushScreen();
}

void WindowsLine::flush() {
  sendCaller();
  flushScreen();
}

void WindowsLine::flushScreen() {
  if (screen_.flush() == LocalScreen::State::gone && localMode_) gone_ = true;
}

// One overlapped read or write on the caller's handle, waited for at most limitMs and cut short
// by a control event once its grace is over. False when it failed, or ran out of time (moved
// 0, GetLastError WAIT_TIMEOUT).
bool WindowsLine::moveBytes(bool reading, char* data, DWORD size, DWORD& moved, DWORD limitMs) {
  OVERLAPPED io{};
  io.hEvent = done_;
  ResetEvent(done_);
  moved = 0;
  BOOL started = reading ? ReadFile(caller_.handle, data, size, &moved, &io)
                         : WriteFile(caller_.handle, data, size, &moved, &io);
  if (started) return GetOverlappedResult(caller_.handle, &io, &moved, TRUE) || moved > 0;
  if (GetLastError() != ERROR_IO_PENDING) return false;
  long deadline = std::min(nowMs() + static_cast<long>(limitMs), hangUpDeadlineMs());
  while (WaitForSingleObject(done_, sliceMs) == WAIT_TIMEOUT) {
    if (nowMs() < deadline) continue;
    CancelIoEx(caller_.handle, &io);
    GetOverlappedResult(caller_.handle, &io, &moved, TRUE);
    SetLastError(WAIT_TIMEOUT);
    return false;
  }
  return GetOverlappedResult(caller_.handle, &io, &moved, FALSE) != 0;
}

void WindowsLine::sendCaller() {
  if (callerBuffer_.empty()) return;
  std::string out;
  out.swap(callerBuffer_);
  if (!opened_ || localMode_ || gone_) return;
  if (kind_ == Kind::stream) {
    int error = 0;
    Sent sent = writeAll(1, out, WriteBound{stallMs_, true, true, -1}, callerWrites_, error);
    if (sent != Sent::all) gone_ = true;
    return;
  }
  std::string_view left = out;
  while (!left.empty()) {
    DWORD sent = 0;
    bool ok = moveBytes(false, const_cast<char*>(left.data()), static_cast<DWORD>(left.size()), sent,
                        static_cast<DWORD>(stallMs_));
    ++callerWrites_;
    if (ok && sent > 0) {
      left.remove_prefix(sent);
      continue;
    }
    bool stalled = !ok && GetLastError() == WAIT_TIMEOUT;
    gone_ = true;
    if (stalled && !hangUpSignalled()) endProgram(exitOutputStalled);
    return;
  }
}

std::optional<char> WindowsLine::takeKey() { return takeFirstKey(keyboard_.pending, caller_.pending); }

std::string WindowsLine::fromCaller(std::string_view bytes) {
  std::string replies;
  std::string keys = telnet_.keys(bytes, nowMs(), replies);
  if (!replies.empty()) {
    callerBuffer_ += replies;
    sendCaller();
  }
  if (!settings_.charset) callerUtf8_ = telnet_.utf8ByTerminalType().value_or(callerUtf8_);
  return keys;
}

// What a source sent, as keys: decoded from UTF-8 when it types UTF-8 (the console's keys come
// decoded), one key per Enter, type-ahead bounded.
void WindowsLine::addKeys(Source& source, std::string data, bool isCaller, bool decoded) {
  if (!decoded && isCaller && callerUtf8_) data = source.utf8.decode(data);
  std::string keys = oneKeyPerEnter(data, source.afterCr);
  std::size_t room = typeAheadKeys - std::min(source.pending.size(), typeAheadKeys);
  source.pending.append(keys, 0, std::min(room, keys.size()));
}

// Reads what the caller's socket or port holds, without waiting. True when something was read
// or the line ended.
bool WindowsLine::readCaller() {
  char buf[4096];
  DWORD size = sizeof buf;
  if (kind_ == Kind::port) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(caller_.handle, &errors, &stat)) {
      gone_ = true;
      return true;
    }
    if (stat.cbInQue == 0) return false;
    size = std::min<DWORD>(size, stat.cbInQue);
  }
  DWORD got = 0;
  bool ok = moveBytes(true, buf, size, got, static_cast<DWORD>(stallMs_));
  if (!ok || (got == 0 && kind_ == Kind::socket)) {
    gone_ = true;  // a close reads no bytes; a reset fails
    return true;
  }
  addKeys(caller_, fromCaller(std::string_view(buf, got)), true, false);
  return got > 0;
}

// Reads what a console, pipe or file on the standard input holds, without waiting.
bool WindowsLine::readSource(Source& source, bool isCaller) {
  if (source.ended || source.handle == INVALID_HANDLE_VALUE) return false;
  auto end = [&] {
    source.ended = true;
    if (isCaller || localMode_) gone_ = true;
    return true;
  };
  if (source.console) {
    DWORD events = 0;
    if (!GetNumberOfConsoleInputEvents(source.handle, &events)) return end();
    if (events == 0) return false;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(source.handle, records, std::min<DWORD>(events, 64), &got)) return end();
    std::string keys;
    for (DWORD i = 0; i < got; ++i) {
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      if (records[i].EventType != KEY_EVENT || !k.bKeyDown || k.uChar.UnicodeChar == 0) continue;
      for (WORD r = 0; r < std::max<WORD>(k.wRepeatCount, 1); ++r) keys += consoleKey(k.uChar.UnicodeChar);
    }
    addKeys(source, keys, isCaller, true);
    return !keys.empty();
  }
  DWORD available = 0;
  bool pipe = GetFileType(source.handle) == FILE_TYPE_PIPE;
  if (pipe && !PeekNamedPipe(source.handle, nullptr, 0, nullptr, &available, nullptr)) return end();
  if (pipe && available == 0) return false;
  char buf[4096];
  DWORD got = 0;
  DWORD size = pipe ? std::min<DWORD>(available, sizeof buf) : DWORD{sizeof buf};
  if (!ReadFile(source.handle, buf, size, &got, nullptr) || got == 0) return end();
  std::string data(buf, got);
  addKeys(source, isCaller ? fromCaller(data) : data, isCaller, false);
  return true;
}

// Waits at most a slice of timeoutMs for the caller or the keyboard, then reads what they hold.
// True when something was read (or ended).
bool WindowsLine::pollOnce(int timeoutMs) {
  DWORD wait = static_cast<DWORD>(std::clamp(timeoutMs, 0, sliceMs));
  bool remote = opened_ && !localMode_;
  // In local mode piped keys are read on only once the game took the last ones: keys sent
  // before the pipe's end are all played.
  bool keyboardWaits = localMode_ && !keyboard_.pending.empty();
  bool read = false;
  if (remote && kind_ == Kind::socket) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(reinterpret_cast<SOCKET>(caller_.handle), &readable);
    timeval limit{0, static_cast<long>(wait) * 1000};
    int n = select(0, &readable, nullptr, nullptr, &limit);
    if (n == SOCKET_ERROR) gone_ = true;
    if (n > 0) read = readCaller();
  } else if (keyboard_.console && !keyboard_.ended && !keyboardWaits && keyboard_.handle != INVALID_HANDLE_VALUE) {
    WaitForSingleObject(keyboard_.handle, wait);
  } else if (remote && kind_ == Kind::stream && caller_.console && !caller_.ended) {
    // A caller on the console: the wait is on its input, which is also what has Wine's console
    // take the terminal's keys in at all.
    WaitForSingleObject(caller_.handle, wait);
  } else if (wait > 0) {
    Sleep(wait);
  }
  if (remote && kind_ == Kind::port) read = readCaller() || read;
  if (remote && kind_ == Kind::stream) read = readSource(caller_, true) || read;
  if (!keyboardWaits) read = readSource(keyboard_, false) || read;
  if (carrierDropped(portFd_)) gone_ = true;
  return read;
}

int WindowsLine::pollWait(long left) const { return static_cast<int>(telnet_.waitBound(left, nowMs(), telnetHoldMs)); }

void WindowsLine::releaseHeldKeys() {
  std::string keys = telnet_.releaseHeld(nowMs(), telnetHoldMs);
  if (!keys.empty()) addKeys(caller_, keys, true, false);
}

void WindowsLine::watch() {
  if (!opened_) return;
  for (int i = 0; i < readsPerLook && carrier() && pollOnce(0); ++i) {
  }
  releaseHeldKeys();
}

KeyWait WindowsLine::waitForKey(int timeoutMs) {
  flush();
  long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    watch();
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    if (std::optional<char> key = takeKey()) return KeyWait{KeyWait::key, *key};
    long left = deadline - nowMs();
    if (left < 0) return KeyWait{};
    pollOnce(pollWait(left));
    releaseHeldKeys();
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    if (std::optional<char> key = takeKey()) return KeyWait{KeyWait::key, *key};
    if (nowMs() >= deadline) return KeyWait{};
  }
}

// A standard handle the board left out is simply not used: files here get handles, never the
// number a missing stream would have had.
void keepStandardDescriptors() {}

std::unique_ptr<Line> makeWindowsLine(WindowsLineOptions options) {
  return std::make_unique<WindowsLine>(std::move(options));
}

std::unique_ptr<Line> makeSystemLine() { return makeWindowsLine(WindowsLineOptions{lineSettingsFromEnvironment()}); }

void finishLine(Line& line) noexcept {
  try {
    line.flush();
  } catch (...) {
    // The program has ended already; a line that fails now changes nothing.
  }
  restoreTerminals();
}

}  // namespace grodlin
