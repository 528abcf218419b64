// The real line: the caller and the local screen on the descriptors of this process.
//
// - Local mode: keys from standard input, the game on standard output (local_screen.h).
// - Remote mode: the caller is, in this order of precedence, what GRODLIN_LINE names (fd:N, or a
//   serial device: serial_device.h); the inherited handle a DOOR32.SYS names (comm type 2, a
//   socket; comm type 1, a serial line) when it is an open socket or device; otherwise standard
//   input and output (DOOR32.SYS comm type 0, a handle that is not open, a DORINFO naming COM1).
//   The local keyboard is standard input when that is a terminal and not the caller's.
// - Standard error is the board's log: the door's own lines (localMessage), and beside a remote
//   caller the game's mirror when GRODLIN_MIRROR=always. Standard output is never written beside
//   a remote caller, and standard error not when it is the caller's own line.
// - Telnet (telnet.h) is understood on a TCP socket, or as GRODLIN_TELNET says. The caller gets
//   code page 437, or UTF-8 when GRODLIN_CHARSET or his telnet terminal type says so; never what
//   the board's locale says (that is the local screen's business).
// - Every terminal among the lines is switched to raw mode and put back at every end.
// - The caller is gone on end of input, POLLHUP/POLLERR/POLLRDHUP, a failed read or write, SIGHUP
//   or SIGTERM, or on a serial line a dropped DCD. carrier() only reports what was seen.
// - Output is collected and sent in as few write calls as the line takes; a caller's line that
//   takes nothing for stallMs ends the program with exit code 7.
// - A key wait sleeps in poll: until a key, a hang-up, a signal or its timeout.
// - Type-ahead is bounded, as a modem's buffer is: keys beyond typeAheadKeys not yet taken are
//   dropped, while the line goes on being read, so that a hang-up behind a flood of keys is seen
//   at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/line.h"
#include "console/line_keys.h"
#include "console/line_settings.h"
#include "console/line_signals.h"
#include "console/local_screen.h"
#include "console/telnet.h"
#include "console/system_line.h"
#include "console/terminal_modes.h"

struct pollfd;

namespace grodlin {

struct PosixLineOptions {
  LineSetting setting;
  TelnetMode telnet = TelnetMode::automatic;
  std::optional<CallerCharset> charset;
  MirrorMode mirror = MirrorMode::automatic;
  std::string settingProblem;  // a setting that cannot be used: open fails with this message
  // The process's standard descriptors; tests put pipes and terminals of their own here.
  int standardInput = 0;
  int standardOutput = 1;
  int standardError = 2;
  // How long a caller's line (or, in local mode, the screen) may take nothing before the program
  // ends with exit code 7.
  int stallMs = 30000;
  // How long a mirror or log beside a remote caller may take nothing before it is dropped.
  int mirrorStallMs = 1000;
  // How long an open that negotiates waits for the client's terminal type.
  int negotiationWaitMs = 1000;
  // How long a 255 from a TCP caller (GRODLIN_TELNET=auto, before any telnet) may wait for the
  // byte that would make it a telnet command; then it is a key.
  int telnetHoldMs = 200;
  // The local screen's form; decided from the descriptor and the locale when not given.
  std::optional<bool> screenIsTerminal;
  std::optional<bool> utf8Screen;
};

// The options as the environment sets them.
PosixLineOptions optionsFromEnvironment();

struct PosixLine final : Line {
  explicit PosixLine(PosixLineOptions options = {});
  ~PosixLine() override;
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  bool open(const LineRequest& request) override;
  std::string problem() const override { return problem_; }
  void close() override;
  void toCaller(std::string_view bytes) override;
  void toScreen(std::string_view bytes) override;
  void localMessage(std::string_view line) override;
  void screenEnd() override;
  void screenCleared() override;
  void flush() override;
  KeyWait waitForKey(int timeoutMs) override;
  void watch() override;
  bool carrier() override;

  // Write calls made so far, on the caller's line and on the screen (for measuring batching).
  long callerWrites = 0;
  long screenWrites() const { return screen_.writes; }
  // What the line found at open (for the start-up message and the tests).
  bool telnetActive() const { return telnet_.active(); }
  bool telnetTakenUp() const { return telnet_.codec() != nullptr; }
  bool callerUtf8() const { return callerUtf8_; }
  std::string description() const override;

 private:
  struct Source {
    int fd = -1;
    std::string pending;  // keys read but not yet taken
    bool ended = false;
    bool terminal = false;  // a local keyboard on a terminal, whose cursor keys are left out
    bool afterCr = false;   // the last byte read was a CR
    Utf8Keys utf8;          // for a caller or keyboard that types UTF-8
  };

  // Where the caller is, as the setting and the drop file name him.
  struct Ends {
    int in = -1, out = -1;
    bool serial = false;  // a serial line whose carrier is watched
    std::string where;    // for the start-up message
  };

  bool fail(std::string problem);
  bool chooseEnds(const LineRequest& request, Ends& ends);
  bool openRemote(const LineRequest& request);
  void takeKeyboardBeside(int keyboard, int callerIn);
  void startTelnet();
  void waitForTerminalType();
  void sendCaller();
  void flushScreen();
  void readFrom(Source& source, short revents, bool isCaller);
  void addKeys(Source& source, std::string data, bool isCaller);
  int pollWait(long left) const;
  void keyboardPlayedOut();
  void releaseHeldKeys();
  std::string fromCaller(std::string_view bytes);
  int watchList(::pollfd* fds, Source** sources);
  std::optional<char> takeKey();
  bool pollOnce(int timeoutMs);

  PosixLineOptions options_;
  SignalScope signals_;
  bool opened_ = false;
  bool localMode_ = true;
  bool gone_ = false;
  int callerOut_ = -1;
  int deviceFd_ = -1;   // a serial device the line opened itself
  int carrierFd_ = -1;  // the serial line whose DCD is watched
  Source caller_;
  Source keyboard_;
  LocalScreen screen_;  // the game in local mode; beside a remote caller, the mirror when asked for
  LocalScreen log_;     // standard error: the door's own lines for the board's log
  CallerTelnet telnet_;
  bool callerUtf8_ = false;
  std::string where_;
  std::string problem_;
  std::string callerBuffer_;
};

}  // namespace grodlin
