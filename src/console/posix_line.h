// The real line: the caller on standard input/output, an inherited descriptor (GRODLIN_LINE=fd:N)
// or a serial device (GRODLIN_LINE=/dev/...), and the local screen.
//
// - Local mode: keys from standard input, the screen on standard output.
// - Remote mode: the caller as GRODLIN_LINE names him. With the caller on standard output the
//   local screen is standard error; otherwise it is standard output, and the local keyboard is
//   standard input when that is a terminal. A screen that is the caller's own descriptor is not
//   mirrored (boards that hand the socket on 0, 1 and 2 would show the caller everything twice).
// - Every terminal among the lines is switched to raw mode and put back at every end.
// - The caller is gone on end of input, POLLHUP/POLLERR/POLLRDHUP, a failed read or write, SIGHUP
//   or SIGTERM, or on a serial device a dropped DCD. carrier() only reports what was seen.
// - Output is collected and sent in as few write calls as the line takes; a caller's line that
//   takes nothing for stallMs ends the program with exit code 7.
// - A key wait sleeps in poll: until a key, a hang-up, a signal or its timeout.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/line.h"

struct pollfd;

namespace grodlin {

// Where the caller is in remote mode, as GRODLIN_LINE says.
struct LineSetting {
  enum Kind { standardStreams, descriptor, device };
  Kind kind = standardStreams;
  int fd = -1;       // descriptor: the inherited descriptor (-1 when the setting is malformed)
  std::string path;  // device: the serial device
};

// Unset or empty: standard streams; "fd:N": descriptor N; anything else: a device path.
LineSetting parseLineSetting(const char* value);

// True when the locale settings (LC_ALL, then LC_CTYPE, then LANG; the first that is set and not
// empty) name UTF-8.
bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

struct PosixLineOptions {
  LineSetting setting;
  // The process's standard descriptors; tests put pipes and terminals of their own here.
  int standardInput = 0;
  int standardOutput = 1;
  int standardError = 2;
  // How long a caller's line may take nothing before the program ends with exit code 7.
  int stallMs = 30000;
  // The local screen's form; decided from the descriptor and the locale when not given.
  std::optional<bool> screenIsTerminal;
  std::optional<bool> utf8Screen;
};

// Installs the signal handlers of the line for its lifetime (and puts the previous ones back):
// SIGHUP and SIGTERM mark the caller gone and wake a key wait; SIGPIPE is ignored; a crash signal
// puts the terminals back and then takes its previous action.
struct SignalScope {
  SignalScope();
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
};

// The keys of a read from a local keyboard that is a terminal: cursor and function keys, which it
// sends as escape sequences (ESC [ ... final, ESC O x) and which produce no character, are left
// out. A lone ESC stays a key.
std::string keyboardKeys(std::string_view bytes);

// Telnet clients and some terminals send Enter as CR LF or CR NUL. The byte after the CR belongs
// to the same key and is dropped, or it would answer the next prompt; afterCr carries the state
// from one read to the next.
std::string oneKeyPerEnter(std::string_view bytes, bool& afterCr);

// True once SIGHUP or SIGTERM arrived while a SignalScope was installed.
bool hangUpSignalled();

struct PosixLine final : Line {
  explicit PosixLine(PosixLineOptions options = {});
  ~PosixLine() override;
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  bool open(const LineRequest& request) override;
  void close() override;
  void toCaller(std::string_view bytes) override;
  void toScreen(std::string_view bytes) override;
  void screenCleared() override;
  void flush() override;
  KeyWait waitForKey(int timeoutMs) override;
  bool carrier() override;

  // Write calls made so far, on the caller's line and on the screen (for measuring batching).
  long callerWrites = 0;
  long screenWrites = 0;

 private:
  struct Source {
    int fd = -1;
    std::string pending;  // keys read but not yet taken
    bool ended = false;
    bool terminal = false;  // a local keyboard on a terminal, whose cursor keys are left out
    bool afterCr = false;   // the last byte read was a CR
  };

  struct Ends {
    int in, out, screen;
  };

  void chooseScreen(int fd);
  Ends remoteEnds();
  bool openRemote();
  void sendCaller();
  void sendScreen();
  void screenFailed(int error);
  void readFrom(Source& source, short revents, bool isCaller);
  int watchList(::pollfd* fds, Source** sources);
  void checkCarrierDetect();
  std::optional<char> takeKey();
  void pollOnce(int timeoutMs);

  PosixLineOptions options_;
  SignalScope signals_;
  bool opened_ = false;
  bool localMode_ = true;
  bool gone_ = false;
  bool screenBroken_ = false;
  int callerOut_ = -1;
  int deviceFd_ = -1;
  Source caller_;
  Source keyboard_;
  int screen_ = -1;
  bool screenIsTerminal_ = false;
  bool utf8Screen_ = false;
  std::string callerBuffer_;
  std::string screenBuffer_;
};

// The line this process was started with, as the environment names it.
std::unique_ptr<Line> makeSystemLine();

// Puts back every terminal that was switched to raw mode (and the descriptor flags changed with
// it). Safe to call more than once, and from a signal handler.
void restoreTerminals();

// The last step of the program: sends what is left (a line that fails now is given up quietly)
// and puts the terminals back.
void finishLine(Line& line) noexcept;

}  // namespace grodlin
