#include "console/posix_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/cp437.h"
#include "console/program_end.h"

namespace grodlin {
namespace {

// What a signal handler must reach lives here, outside any object: the hang-up flag, the pipe
// that wakes a key wait, and the terminal modes to put back.
volatile sig_atomic_t hangUpFlag = 0;
int wakeRead = -1;
int wakeWrite = -1;
int scopeDepth = 0;

constexpr int handledSignals[] = {SIGHUP, SIGTERM, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = sizeof handledSignals / sizeof handledSignals[0];
struct sigaction previousActions[signalCount];

struct SavedLine {
  int fd = -1;
  bool hasMode = false;
  termios mode{};
  int flags = -1;
};
constexpr int maxSaved = 8;
SavedLine savedLines[maxSaved];
volatile sig_atomic_t savedCount = 0;

constexpr std::size_t autoFlushBytes = 32 * 1024;

long nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int signalIndex(int sig) {
  for (int i = 0; i < signalCount; ++i)
    if (handledSignals[i] == sig) return i;
  return -1;
}

void onHangUp(int) {
  int saved = errno;
  hangUpFlag = 1;
  if (wakeWrite >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

// Puts the terminals back, then lets the signal take the action it had before the line was set
// up: a fault (sent by the kernel) meets it when the faulting instruction runs again; a signal sent
// by kill or raise is sent again.
void onCrash(int sig, siginfo_t* info, void*) {
  restoreTerminals();
  int i = signalIndex(sig);
  if (i >= 0) sigaction(sig, &previousActions[i], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void drainWakePipe() {
  char buf[64];
  while (wakeRead >= 0 && ::read(wakeRead, buf, sizeof buf) > 0) {
  }
}

void putBack(const SavedLine& s) {
  if (s.hasMode) tcsetattr(s.fd, TCSANOW, &s.mode);
  if (s.flags != -1) fcntl(s.fd, F_SETFL, s.flags);
}

// Notes how a descriptor is set before the line changes it (once per descriptor). False when
// it cannot be noted, and so must not be changed.
bool remember(int fd) {
  if (fd < 0) return false;
  for (int i = 0; i < savedCount; ++i)
    if (savedLines[i].fd == fd) return true;
  if (savedCount >= maxSaved) return false;
  SavedLine& s = savedLines[savedCount];
  s.fd = fd;
  s.hasMode = tcgetattr(fd, &s.mode) == 0;
  s.flags = fcntl(fd, F_GETFL);
  savedCount = savedCount + 1;
  return true;
}

// Puts one descriptor back and stops tracking it.
void forget(int fd) {
  for (int i = 0; i < savedCount; ++i) {
    if (savedLines[i].fd != fd) continue;
    putBack(savedLines[i]);
    savedLines[i] = savedLines[savedCount - 1];
    savedCount = savedCount - 1;
    return;
  }
}

// Raw mode: no echo, no line editing, no signals from keys, and bytes out exactly as sent (every
// line the game writes ends in CR LF). A serial device also watches its carrier (DCD).
void makeRaw(int fd, bool watchCarrier) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  if (watchCarrier) t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CLOCAL)) | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

bool accessible(int fd, bool forWriting) {
  if (fd < 0) return false;
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return false;
  int mode = flags & O_ACCMODE;
  return mode == O_RDWR || mode == (forWriting ? O_WRONLY : O_RDONLY);
}

bool sameFile(int a, int b) {
  struct stat sa{}, sb{};
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

enum class Writable { ready, timedOut, failed, signalled };

// Waits until fd takes bytes, the deadline passes, the descriptor fails or a hang-up signal comes.
Writable waitWritable(int fd, long deadlineMs) {
  for (;;) {
    long left = deadlineMs - nowMs();
    if (left <= 0) return Writable::timedOut;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead, POLLIN, 0}};
    int n = ::poll(fds, wakeRead >= 0 ? 2 : 1, static_cast<int>(left));
    if (hangUpFlag) return Writable::signalled;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Writable::failed;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Writable::failed;
    if (fds[0].revents & POLLOUT) return Writable::ready;
    if (fds[1].revents & POLLIN) drainWakePipe();
  }
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

LineSetting parseLineSetting(const char* value) {
  LineSetting s;
  if (value == nullptr || *value == 0) return s;
  std::string_view text(value);
  if (!text.starts_with("fd:")) {
    s.kind = LineSetting::device;
    s.path = text;
    return s;
  }
  s.kind = LineSetting::descriptor;
  text.remove_prefix(3);
  if (text.empty() || text.size() > 6) return s;
  int fd = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return s;
    fd = fd * 10 + (ch - '0');
  }
  s.fd = fd;
  return s;
}

bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = nullptr;
  for (const char* v : {lcAll, lcCtype, lang})
    if (chosen == nullptr && v != nullptr && *v != 0) chosen = v;
  if (chosen == nullptr) return false;
  std::string upper;
  for (const char* p = chosen; *p; ++p) upper += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

std::string keyboardKeys(std::string_view bytes) {
  std::string keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bool introducer = bytes[i] == 27 && i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
    if (!introducer) {
      keys += bytes[i];
      continue;
    }
    std::size_t j = i + 2;
    if (bytes[i + 1] == '[')
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;  // parameters
    i = j < bytes.size() ? j : bytes.size();  // the final byte goes with the sequence
  }
  return keys;
}

std::string oneKeyPerEnter(std::string_view bytes, bool& afterCr) {
  std::string keys;
  for (char ch : bytes) {
    bool sameEnter = afterCr && (ch == '\n' || ch == '\0');
    afterCr = ch == '\r';
    if (!sameEnter) keys += ch;
  }
  return keys;
}

bool hangUpSignalled() { return hangUpFlag != 0; }

SignalScope::SignalScope() {
  if (scopeDepth++ > 0) return;
  hangUpFlag = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  for (int i = 0; i < signalCount; ++i) {
    int sig = handledSignals[i];
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    bool hangUp = sig == SIGHUP || sig == SIGTERM;
    // A hang-up interrupts a blocked write, so that a stalled screen cannot hold the program.
    action.sa_flags = hangUp ? 0 : SA_RESTART;
    action.sa_handler = sig == SIGPIPE ? SIG_IGN : onHangUp;
    if (!hangUp && sig != SIGPIPE) {
      action.sa_flags |= SA_SIGINFO;
      action.sa_sigaction = onCrash;
    }
    sigaction(sig, &action, &previousActions[i]);
  }
}

SignalScope::~SignalScope() {
  if (--scopeDepth > 0) return;
  for (int i = 0; i < signalCount; ++i) sigaction(handledSignals[i], &previousActions[i], nullptr);
  if (wakeRead >= 0) ::close(wakeRead);
  if (wakeWrite >= 0) ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
  hangUpFlag = 0;
}

void restoreTerminals() {
  for (int i = 0; i < savedCount; ++i) putBack(savedLines[i]);
}

void finishLine(Line& line) noexcept {
  try {
    line.flush();
  } catch (...) {
    // The program has ended already; a line that fails now changes nothing.
  }
  restoreTerminals();
}

PosixLine::PosixLine(PosixLineOptions options) : options_(std::move(options)) {
  chooseScreen(options_.standardOutput);
}

PosixLine::~PosixLine() {
  for (int fd : {caller_.fd, callerOut_, keyboard_.fd}) forget(fd);
  if (deviceFd_ >= 0) ::close(deviceFd_);
}

void PosixLine::chooseScreen(int fd) {
  screen_ = accessible(fd, true) ? fd : -1;
  screenIsTerminal_ = options_.screenIsTerminal.value_or(screen_ >= 0 && isatty(screen_));
  utf8Screen_ = options_.utf8Screen.value_or(
      screenIsTerminal_ && localeIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
}

bool PosixLine::open(const LineRequest& request) {
  sendScreen();  // what start-up wrote so far belongs on standard output
  localMode_ = request.localMode;
  if (localMode_) {
    keyboard_.fd = options_.standardInput;
    keyboard_.terminal = isatty(keyboard_.fd);
    if (keyboard_.terminal && remember(keyboard_.fd)) makeRaw(keyboard_.fd, false);
    opened_ = true;
    return true;
  }
  opened_ = openRemote();
  return opened_;
}

// The caller's descriptors and the local screen as the setting names them.
PosixLine::Ends PosixLine::remoteEnds() {
  const LineSetting& s = options_.setting;
  if (s.kind == LineSetting::standardStreams)
    return Ends{options_.standardInput, options_.standardOutput, options_.standardError};
  if (s.kind == LineSetting::device) {
    deviceFd_ = ::open(s.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return Ends{deviceFd_, deviceFd_, options_.standardOutput};
  }
  return Ends{s.fd, s.fd, options_.standardOutput};
}

bool PosixLine::openRemote() {
  Ends ends = remoteEnds();
  bool isDevice = options_.setting.kind == LineSetting::device;
  if (!accessible(ends.in, false) || !accessible(ends.out, true) || (isDevice && !isatty(ends.in))) {
    if (deviceFd_ >= 0) ::close(deviceFd_);
    deviceFd_ = -1;
    return false;
  }
  caller_.fd = ends.in;
  callerOut_ = ends.out;
  if (remember(ends.in) && isatty(ends.in)) makeRaw(ends.in, isDevice);
  // Writes to the caller never block, so that a stalled line can be timed.
  if (remember(ends.out)) fcntl(ends.out, F_SETFL, fcntl(ends.out, F_GETFL) | O_NONBLOCK);
  int keyboard = options_.standardInput;
  bool keyboardBeside = options_.setting.kind != LineSetting::standardStreams;
  if (keyboardBeside && isatty(keyboard) && !sameFile(keyboard, ends.in) && remember(keyboard)) {
    keyboard_.fd = keyboard;
    keyboard_.terminal = true;
    makeRaw(keyboard, false);
  }
  chooseScreen(sameFile(ends.screen, ends.out) || sameFile(ends.screen, ends.in) ? -1 : ends.screen);
  checkCarrierDetect();
  return true;
}

void PosixLine::close() {
  flush();
  forget(caller_.fd);
  forget(callerOut_);
  if (deviceFd_ >= 0) ::close(deviceFd_);
  deviceFd_ = callerOut_ = caller_.fd = -1;
  opened_ = false;
}

void PosixLine::toCaller(std::string_view bytes) {
  if (!opened_ || localMode_ || gone_) return;
  callerBuffer_ += bytes;
  if (callerBuffer_.size() >= autoFlushBytes) sendCaller();
}

void PosixLine::toScreen(std::string_view bytes) {
  if (screen_ < 0 || screenBroken_) return;
  if (utf8Screen_)
    appendCp437AsUtf8(screenBuffer_, bytes);
  else
    screenBuffer_ += bytes;
  if (screenBuffer_.size() >= autoFlushBytes) sendScreen();
}

void PosixLine::screenCleared() {
  if (screen_ < 0 || !screenIsTerminal_) return;
  // A terminal ignores a form feed and does not home on ESC[2J; make both clear and home.
  if (endsWith(screenBuffer_, "\f")) {
    screenBuffer_.pop_back();
    screenBuffer_ += "\x1b[2J";
  }
  screenBuffer_ += "\x1b[H";
}

void PosixLine::flush() {
  sendCaller();
  sendScreen();
}

void PosixLine::sendCaller() {
  if (callerBuffer_.empty()) return;
  std::string out;
  out.swap(callerBuffer_);
  if (!opened_ || localMode_ || gone_) return;
  std::size_t done = 0;
  long deadline = nowMs() + options_.stallMs;
  while (done < out.size()) {
    ssize_t n = ::write(callerOut_, out.data() + done, out.size() - done);
    ++callerWrites;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = nowMs() + options_.stallMs;
      continue;
    }
    if (n < 0 && errno == EINTR && !hangUpFlag) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Writable w = waitWritable(callerOut_, deadline);
      if (w == Writable::ready) continue;
      gone_ = true;  // in every case nothing more goes to this caller
      if (w == Writable::timedOut) endProgram(exitOutputStalled);
      return;
    }
    gone_ = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
    return;
  }
}

void PosixLine::sendScreen() {
  if (screenBuffer_.empty()) return;
  std::string out;
  out.swap(screenBuffer_);
  if (screen_ < 0 || screenBroken_) return;
  std::size_t done = 0;
  long deadline = nowMs() + options_.stallMs;
  while (done < out.size()) {
    ssize_t n = ::write(screen_, out.data() + done, out.size() - done);
    ++screenWrites;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (hangUpFlag) return;  // the call is over; the rest of the mirror is dropped
      continue;
    }
    // A screen that takes nothing in time loses this text, but the call goes on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitWritable(screen_, deadline) == Writable::ready) continue;
      return;
    }
    screenFailed(n < 0 ? errno : EIO);
    return;
  }
}

// A local screen that cannot be written is not written again. In local mode it is the player's
// terminal, and losing it is a hang-up; otherwise the program ends with a run-time error.
void PosixLine::screenFailed(int error) {
  screenBroken_ = true;
  if (localMode_ && (error == EIO || error == EPIPE || error == ECONNRESET || error == ENXIO)) {
    gone_ = true;
    return;
  }
  errno = error;
  fileError(true);
}

bool PosixLine::carrier() { return !gone_ && hangUpFlag == 0; }

std::optional<char> PosixLine::takeKey() {
  for (Source* s : {&keyboard_, &caller_}) {
    if (s->pending.empty()) continue;
    char ch = s->pending.front();
    s->pending.erase(0, 1);
    return ch;
  }
  return std::nullopt;
}

// Reads what a descriptor has. It has ended on end of input or a failed read; a hang-up flag
// with nothing left to read ends it too. A caller that ended is gone; so is the keyboard in local
// mode, while in remote mode the local keyboard simply stops being read.
void PosixLine::readFrom(Source& source, short revents, bool isCaller) {
  if (revents == 0) return;
  char buf[256];
  ssize_t n = ::read(source.fd, buf, sizeof buf);
  if (n > 0) {
    std::string_view got(buf, static_cast<std::size_t>(n));
    std::string keys = oneKeyPerEnter(got, source.afterCr);
    source.pending += source.terminal && !isCaller ? keyboardKeys(keys) : keys;
    return;
  }
  bool retry = n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
  if (retry && !(revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))) return;
  source.ended = true;
  if (isCaller || localMode_) gone_ = true;
}

void PosixLine::checkCarrierDetect() {
  int bits = 0;
  if (deviceFd_ >= 0 && ioctl(deviceFd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) gone_ = true;
}

// The descriptors a key wait watches: the wake-up pipe, the local keyboard, the caller, and the
// caller's output descriptor when it is another one (for its hang-up only).
int PosixLine::watchList(pollfd* fds, Source** sources) {
  int count = 0;
  auto add = [&](int fd, short events, Source* source) {
    sources[count] = source;
    fds[count++] = pollfd{fd, events, 0};
  };
  if (wakeRead >= 0) add(wakeRead, POLLIN, nullptr);
  if (keyboard_.fd >= 0 && !keyboard_.ended) add(keyboard_.fd, POLLIN, &keyboard_);
  if (opened_ && !localMode_ && caller_.fd >= 0) {
    add(caller_.fd, static_cast<short>(POLLIN | POLLRDHUP), &caller_);
    if (callerOut_ != caller_.fd) add(callerOut_, 0, nullptr);
  }
  return count;
}

void PosixLine::pollOnce(int timeoutMs) {
  pollfd fds[4];
  Source* sources[4] = {};
  int count = watchList(fds, sources);
  if (::poll(fds, static_cast<nfds_t>(count), timeoutMs) < 0) return;
  for (int i = 0; i < count; ++i) {
    if (sources[i]) readFrom(*sources[i], fds[i].revents, sources[i] == &caller_);
    else if (fds[i].fd == wakeRead && fds[i].revents) drainWakePipe();
    else if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) gone_ = true;  // the caller's output
  }
  checkCarrierDetect();
}

KeyWait PosixLine::waitForKey(int timeoutMs) {
  flush();
  long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    if (std::optional<char> key = takeKey()) return KeyWait{KeyWait::key, *key};
    long left = deadline - nowMs();
    if (left < 0) return KeyWait{};
    pollOnce(static_cast<int>(left));
    if (!carrier()) return KeyWait{KeyWait::hungUp, 0};
    if (std::optional<char> key = takeKey()) return KeyWait{KeyWait::key, *key};
    if (nowMs() >= deadline) return KeyWait{};
  }
}

std::unique_ptr<Line> makeSystemLine() {
  PosixLineOptions options;
  options.setting = parseLineSetting(std::getenv("GRODLIN_LINE"));
  return std::make_unique<PosixLine>(std::move(options));
}

}  // namespace grodlin
