// The Windows line on a loopback socket of the test's own, handed over as DOOR32.SYS hands a
// door its caller: keys in, bytes out through the overlapped calls, telnet understood, and a
// hang-up seen within a second; and a GRODLIN_LINE that names no open handle refused.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/program_end.h"
#include "console/line_signals.h"
#include "console/system_line.h"
#include "console/windows_line.h"

namespace grodlin {
namespace {

struct Sockets {
  SOCKET caller = INVALID_SOCKET;  // the test's end
  SOCKET door = INVALID_SOCKET;    // the door's end
  Sockets() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(caller, reinterpret_cast<sockaddr*>(&at), sizeof at);
    door = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  ~Sockets() {
    if (caller != INVALID_SOCKET) closesocket(caller);
    if (door != INVALID_SOCKET) closesocket(door);
    WSACleanup();
  }
  LineRequest request() const { return LineRequest{false, 0, 2, static_cast<int>(door), 1}; }
  void type(const std::string& bytes) const { send(caller, bytes.data(), static_cast<int>(bytes.size()), 0); }
  // What the door sent, within a second.
  std::string seen() const {
    DWORD limit = 1000;
    setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    char buf[256];
    int n = recv(caller, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
};

std::string keys(Line& line, int count) {
  std::string got;
  for (int i = 0; i < count; ++i) {
    KeyWait w = line.waitForKey(1000);
    if (w.kind != KeyWait::key) break;
    got += w.ch;
  }
  return got;
}

TEST(WindowsLine, KeysInAndBytesOutOnTheCallersSocket) {
  Sockets s;
  std::unique_ptr<Line> line = makeSystemLine();
  ASSERT_TRUE(line->open(s.request())) << line->problem();
  EXPECT_EQ(line->description(), "Caller on socket handle " + std::to_string(s.door) + ", code page 437");
  line->toCaller("MENU\r\n");
  line->flush();
  EXPECT_EQ(s.seen(), "MENU\r\n");
  s.type("Y\r\nN");
  EXPECT_EQ(keys(*line, 3), "Y\rN");  // CR LF is one Enter
  EXPECT_EQ(line->waitForKey(100).kind, KeyWait::timedOut);
}

// The caller's telnet client speaks first: its command never reaches the game, and from then on
// a 255 of the game goes out doubled.
TEST(WindowsLine, TelnetIsTakenUpOnTheSocket) {
  Sockets s;
  std::unique_ptr<Line> line = makeSystemLine();
  ASSERT_TRUE(line->open(s.request()));
  s.type("\xff\xfb\x18" "A");  // IAC WILL TERMINAL-TYPE, then a key
  EXPECT_EQ(keys(*line, 1), "A");
  line->toCaller("\xff");
  line->flush();
  std::string out;
  for (int i = 0; i < 3 && out.find("\xff\xff") == std::string::npos; ++i) out += s.seen();
  EXPECT_NE(out.find("\xff\xff"), std::string::npos);
}

TEST(WindowsLine, AHangUpIsSeenWithinASecond) {
  for (bool reset : {false, true}) {
    Sockets s;
    std::unique_ptr<Line> line = makeSystemLine();
    ASSERT_TRUE(line->open(s.request()));
    if (reset) {
      linger abrupt{1, 0};
      setsockopt(s.caller, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt), sizeof abrupt);
    }
    closesocket(s.caller);
    s.caller = INVALID_SOCKET;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(line->waitForKey(5000).kind, KeyWait::hungUp) << (reset ? "reset" : "close");
    EXPECT_LT(GetTickCount64() - start, 1000u);
    EXPECT_FALSE(line->carrier());
  }
}

// A caller who takes nothing ends the program with exit code 7 once the bound is past, and no
// later than a little after it.
TEST(WindowsLine, AWritePastItsBoundEndsWithSeven) {
  Sockets s;
  std::unique_ptr<Line> line = makeWindowsLine(WindowsLineOptions{LineSettings{}, 300});
  ASSERT_TRUE(line->open(s.request()));
  ULONGLONG start = GetTickCount64();
  int code = -1;
  try {
    for (int i = 0; i < 64; ++i) {
      line->toCaller(std::string(1 << 20, 'x'));
      line->flush();
    }
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, exitOutputStalled);
  EXPECT_LT(GetTickCount64() - start, 3000u);
  EXPECT_FALSE(line->carrier());
}

// Ctrl+Break at the board's console (or a board that sends it) ends the call as a hang-up does,
// and the line's end takes the handler away again.
TEST(WindowsLine, ACtrlBreakIsAHangUp) {
  Sockets s;
  std::unique_ptr<Line> line = makeSystemLine();
  ASSERT_TRUE(line->open(s.request()));
  bool own = AllocConsole() != 0;  // one of the test's own, when it was started without any
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) GTEST_SKIP() << "no console for the control event";
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(line->waitForKey(5000).kind, KeyWait::hungUp);
  EXPECT_LT(GetTickCount64() - start, 1000u);
  line.reset();
  EXPECT_FALSE(hangUpSignalled());
  if (own) FreeConsole();
}

TEST(WindowsLine, ALineSettingThatNamesNoOpenHandleIsRefused) {
  SetEnvironmentVariableW(L"GRODLIN_LINE", L"fd:4092");
  std::unique_ptr<Line> line = makeSystemLine();
  SetEnvironmentVariableW(L"GRODLIN_LINE", nullptr);
  EXPECT_FALSE(line->open(LineRequest{false, 0, 2, 4092, 1}));
  EXPECT_EQ(line->problem(), "GRODLIN_LINE=fd:4092: handle 4092 is not open");
}

}  // namespace
}  // namespace grodlin
